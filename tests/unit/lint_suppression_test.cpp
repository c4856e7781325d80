#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lint/suppression.hpp"
#include "python/tokenizer.hpp"

namespace tw {
namespace {

// Comment tokens for fixtures without strings: each line's first '#' runs to the line end.
std::vector<py::Token> comment_tokens(std::string_view source) {
  std::vector<py::Token> tokens;
  size_t line_start = 0;
  while (line_start <= source.size()) {
    size_t line_end = source.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = source.size();
    size_t hash = source.find('#', line_start);
    if (hash != std::string_view::npos && hash < line_end) {
      tokens.push_back(
          {py::TokenKind::Comment, static_cast<uint32_t>(hash), static_cast<uint32_t>(line_end)});
    }
    line_start = line_end + 1;
  }
  return tokens;
}

Diagnostic finding(std::string code, uint32_t start, uint32_t end) {
  Diagnostic d;
  d.code = std::move(code);
  d.range = {start, end};
  return d;
}

TEST(Suppressions, CommentForms) {
  struct Case {
    const char* comment;
    bool is_suppression;
    std::vector<std::string> codes;  // empty: every code
  } cases[] = {
      {"# noqa", true, {}},
      {"#noqa", true, {}},
      {"## noqa", true, {}},
      {"#\t noqa", true, {}},
      {"# noqa: TWK050", true, {"TWK050"}},
      {"# noqa:TWK010,TWK001", true, {"TWK010", "TWK001"}},
      {"# noqa: TWK010 , TWK001", true, {"TWK010", "TWK001"}},
      {"# noqa: TWK010 because the vendor requires it", true, {"TWK010"}},
      {"# noqa: TWK010 see TWK001", true, {"TWK010"}},  // free text ends the list
      {"# noqa: E501", true, {"E501"}},
      {"# noqa: twk010", true, {}},  // no code taken: every code
      {"# noqa:", true, {}},
      {"# noqa: ", true, {}},
      {"# noqa: TWK", true, {}},  // a code needs a digit
      {"# noqa : TWK010", true, {}},
      {"# noqa - generated", true, {}},
      {"# noqa\xC2\xA0TWK010", true, {}},  // non-breaking space is not a word character
      {"# NOQA", false, {}},
      {"# noqa_foo", false, {}},
      {"# noqa1", false, {}},
      {"# noqa\xC3\xA9", false, {}},  // a letter continues the word
      {"# fixme, noqa", false, {}},
      {"# no qa", false, {}},
  };
  for (const auto& c : cases) {
    std::string source = std::string("x = 1  ") + c.comment + "\n";
    auto tokens = comment_tokens(source);
    Suppressions s = Suppressions::parse(source, tokens);
    if (!c.is_suppression) {
      EXPECT_TRUE(s.empty()) << c.comment;
      continue;
    }
    ASSERT_EQ(s.entries().size(), 1u) << c.comment;
    EXPECT_EQ(s.entries()[0].line, 1u) << c.comment;
    EXPECT_EQ(s.entries()[0].codes, c.codes) << c.comment;
  }
}

TEST(Suppressions, MatchesByStartLineAndWholeCode) {
  std::string source =
      "a = 1  # noqa\n"                // line 1
      "b = 2  # noqa: TWK050\n"        // line 2
      "c = 3\n"                        // line 3
      "d = 4  # noqa: TWK01,TWK020\n"  // line 4
      "e = 5\n";
  auto tokens = comment_tokens(source);
  Suppressions s = Suppressions::parse(source, tokens);
  uint32_t l2 = static_cast<uint32_t>(source.find("b ="));
  uint32_t l3 = static_cast<uint32_t>(source.find("c ="));
  uint32_t l4 = static_cast<uint32_t>(source.find("d ="));
  uint32_t l5 = static_cast<uint32_t>(source.find("e ="));

  EXPECT_TRUE(s.suppresses(finding("TWK010", 0, 1)));
  EXPECT_TRUE(s.suppresses(finding("TWK230", 4, 5)));
  EXPECT_TRUE(s.suppresses(finding("TWK050", l2 + 4, l2 + 5)));
  EXPECT_FALSE(s.suppresses(finding("TWK010", l2, l2 + 1)));
  // The line of the start counts, not lines the range reaches.
  EXPECT_FALSE(s.suppresses(finding("TWK050", l3, l4 + 2)));
  EXPECT_FALSE(s.suppresses(finding("TWK050", l3, l3 + 1)));
  // Whole-code comparison: TWK01 is not a prefix match for TWK010.
  EXPECT_FALSE(s.suppresses(finding("TWK010", l4, l4 + 1)));
  EXPECT_TRUE(s.suppresses(finding("TWK020", l4, l4 + 1)));
  EXPECT_FALSE(s.suppresses(finding("TWK020", l5, l5 + 1)));
}

// The directory and file-length findings sit at 1:1 but concern the directory or the whole
// file: a bare noqa on line 1 was written for that line's code and leaves them be.
TEST(Suppressions, WholeFileFindingsNeedTheirCodeNamed) {
  struct Case {
    const char* first_line;
    bool fanout, length, other;  // TWK090, TWK080, TWK180 at 1:1 silenced
  } cases[] = {
      {"import os  # noqa\n", false, false, true},
      {"import os  # noqa: F401\n", false, false, false},
      {"import os  # noqa: TWK090\n", true, false, false},
      {"import os  # noqa: TWK080, TWK090\n", true, true, false},
      {"import os  # noqa: TWK180\n", false, false, true},
  };
  for (const Case& c : cases) {
    std::string source = std::string(c.first_line) + "x = 1\n";
    Suppressions s = Suppressions::parse(source, comment_tokens(source));
    EXPECT_EQ(s.suppresses(finding("TWK090", 0, 0)), c.fanout) << c.first_line;
    EXPECT_EQ(s.suppresses(finding("TWK080", 0, 0)), c.length) << c.first_line;
    EXPECT_EQ(s.suppresses(finding("TWK180", 0, 9)), c.other) << c.first_line;
  }
}

TEST(Suppressions, NoCommentsSuppressNothing) {
  std::string source = "x = 1\n";
  Suppressions s = Suppressions::parse(source, {});
  EXPECT_TRUE(s.empty());
  EXPECT_FALSE(s.suppresses(finding("TWK010", 0, 1)));
  EXPECT_FALSE(Suppressions{}.suppresses(finding("TWK010", 0, 0)));
}

TEST(Suppressions, TextInsideStringsIsNotAComment) {
  std::string source = "x = '# noqa'\ny = 2  # noqa: TWK050\n";
  auto tokens = py::tokenize(source);
  ASSERT_TRUE(tokens.ok()) << tokens.error().display();
  Suppressions s = Suppressions::parse(source, *tokens);
  ASSERT_EQ(s.entries().size(), 1u);
  EXPECT_EQ(s.entries()[0].line, 2u);
  EXPECT_FALSE(s.suppresses(finding("TWK010", 0, 1)));
}

TEST(IsGenerated, NamesAndHeaders) {
  std::string forty_first;
  for (int i = 0; i < 40; ++i) forty_first += "x = 1\n";
  forty_first += "# @generated\n";
  std::string fortieth;
  for (int i = 0; i < 39; ++i) fortieth += "x = 1\n";
  fortieth += "# @generated\n";

  struct Case {
    std::string path;
    std::string source;
    bool generated;
  } cases[] = {
      {"api_pb2.py", "", true},
      {"dir\\svc_pb2_grpc.py", "", true},
      {"pkg/api_pb2.py", "x = 1\n", true},
      {"pb2.py", "", false},
      {"api_pb2.pyi", "", false},
      {"a.py", "", false},
      {"a.py", "# DO NOT EDIT\r\n", true},
      {"a.py", "# Code generated by openapi-generator\n", true},
      {"a.py", "x = 1\n# Swagger-Codegen output", true},
      {"a.py", "# edit freely\n", false},
      {"a.py", "# do not\n# edit\n", false},  // a marker lies within one line
      {"a.py", fortieth, true},
      {"a.py", forty_first, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_generated(c.source, c.path), c.generated) << c.path << ": " << c.source;
  }
}

}  // namespace
}  // namespace tw

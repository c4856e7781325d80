// TWK060: identifiers made of more words than the limit. Words are the `_`-separated pieces,
// each further split where a lowercase letter meets an uppercase one, so an acronym run such
// as `JSON` stays one word. Each distinct name is reported once per file, where it first occurs.
// The names of tests (functions, methods, test case classes) in test files are not judged: a
// test's name is its sentence.
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/utf8.hpp"
#include "lint/rule.hpp"
#include "python/python.hpp"

namespace tw {

namespace {

uint64_t count_words(std::string_view name) {
  uint64_t words = 0;
  bool in_piece = false;
  bool previous_lower = false;
  size_t pos = 0;
  while (pos < name.size()) {
    char32_t cp = decode_utf8(name, pos);
    if (cp == U'_') {
      in_piece = false;
      previous_lower = false;
      continue;
    }
    if (!in_piece) {
      in_piece = true;
      ++words;
    } else if (previous_lower && is_unicode_uppercase(cp)) {
      ++words;
    }
    previous_lower = is_unicode_lowercase(cp);
  }
  return words == 0 ? 1 : words;
}

bool is_ascii_upper(char c) {
  return c >= 'A' && c <= 'Z';
}

// What pytest and unittest collect as tests: `test_total_is_zero`, `testTotalIsZero`.
bool is_test_function_name(std::string_view name) {
  return name.size() > 4 && name.starts_with("test") && (name[4] == '_' || is_ascii_upper(name[4]));
}

// A test case: `TestCartTotals`, `Test_cart`, `CartTotalsTest`, `CartTotalsTests`,
// `CartTotalsTestCase`.
bool is_test_class_name(std::string_view name) {
  if (name.size() > 4 && name.starts_with("Test") && (name[4] == '_' || is_ascii_upper(name[4]))) {
    return true;
  }
  return name.ends_with("Test") || name.ends_with("Tests") || name.ends_with("TestCase");
}

// The names of the test functions, test methods and test case classes the file defines.
std::set<std::string_view> test_names(const LintContext& ctx) {
  std::set<std::string_view> names;
  const std::vector<py::Token>& tokens = ctx.module.tokens();
  for (size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i].kind() != py::TokenKind::Name) continue;
    const py::TokenKind before = tokens[i - 1].kind();
    std::string_view name = ctx.source.substr(tokens[i].start(), tokens[i].length());
    if ((before == py::TokenKind::Def && is_test_function_name(name)) ||
        (before == py::TokenKind::Class && is_test_class_name(name))) {
      names.insert(name);
    }
  }
  return names;
}

class VerboseNaming final : public Rule {
 public:
  std::string_view name() const override { return "VerboseNaming"; }
  std::string_view code() const override { return "TWK060"; }

  void check_names(const LintContext& ctx, NameRanges names,
                   std::vector<Diagnostic>& out) const override {
    const uint64_t limit = ctx.limits.max_identifier_words;
    std::set<std::string_view> reported;
    // The tests the file defines, looked for once a verbose name could be one.
    std::optional<std::set<std::string_view>> tests;
    const bool test_file = is_test_file(ctx);
    for (TextRange range : names) {
      // A word takes at least one byte: most names are too short to need counting.
      if (range.end - range.start <= limit) continue;
      std::string_view text = ctx.source.substr(range.start, range.end - range.start);
      uint64_t words = count_words(text);
      if (words <= limit || reported.contains(text)) continue;
      if (test_file && (is_test_function_name(text) || is_test_class_name(text))) {
        if (!tests) tests = test_names(ctx);
        if (tests->contains(text)) continue;
      }
      reported.insert(text);
      out.push_back(Diagnostic{.code = std::string(code()),
                               .severity = Severity::Warning,
                               .message = "identifier `" + std::string(text) + "` is verbose (" +
                                          std::to_string(words) + " words)",
                               .fix = std::nullopt,
                               .range = range});
    }
  }
};

}  // namespace

std::unique_ptr<Rule> make_VerboseNaming() {
  return std::make_unique<VerboseNaming>();
}

}  // namespace tw

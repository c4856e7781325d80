// The formats and fingerprints teams use to adopt the linter in CI: GitHub Actions workflow
// commands, GitLab Code Quality, per-code statistics and the finding keys that baselines match.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "report/fingerprint.hpp"
#include "report/writers.hpp"

namespace tw {
namespace {

Diagnostic finding(std::string code, TextRange range, std::string message = "m",
                   Severity severity = Severity::Warning) {
  return Diagnostic{.code = std::move(code),
                    .severity = severity,
                    .message = std::move(message),
                    .fix = std::nullopt,
                    .range = range};
}

TEST(GithubActionsReport, OneCommandPerFindingWithStartAndEnd) {
  std::vector<FileReport> files = {
      {"src/app.py",
       "x = 1\n\xC3\xA9 = foo(\n  1)\n",
       {finding("TWK010", {8, 19}, "spans two lines"),
        finding("TWK004", {0, 0}, "whole file", Severity::Error)}},
      {"clean.py", "", {}},
  };
  EXPECT_EQ(
      to_github_actions(files),
      "::warning file=src/app.py,line=2,col=2,endLine=3,endColumn=4,title=TWK010::spans two "
      "lines\n"
      "::error file=src/app.py,line=1,col=1,endLine=1,endColumn=1,title=TWK004::whole file\n");
  EXPECT_EQ(to_github_actions({}), "");
}

TEST(GithubActionsReport, EscapesWhatTheRunnerWouldSplitOn) {
  // Properties escape %, CR, LF, ":" and ","; the message escapes %, CR and LF only.
  std::vector<FileReport> files = {
      {"100%: a,b\r\nc.py", "", {finding("TWK010", {0, 0}, "50% done: a, b\r\nnext line")}},
  };
  EXPECT_EQ(to_github_actions(files),
            "::warning file=100%25%3A a%2Cb%0D%0Ac.py,line=1,col=1,endLine=1,endColumn=1,"
            "title=TWK010::50%25 done: a, b%0D%0Anext line\n");
  // Nothing but the final line break ends a command.
  std::string out = to_github_actions(files);
  EXPECT_EQ(out.find('\n'), out.size() - 1);
  EXPECT_EQ(out.find('\r'), std::string::npos);
}

TEST(GitlabReport, IssuesCarryTheDocumentedFields) {
  std::vector<FileReport> files = {
      {"pkg/a.py",
       "x = 1\n# note\n",
       {finding("TWK010", {6, 12}, "comment"),
        finding("TWK004", {6, 12}, "todo", Severity::Error)}},
  };
  nlohmann::json doc = nlohmann::json::parse(to_gitlab(files));
  ASSERT_TRUE(doc.is_array());
  ASSERT_EQ(doc.size(), 2u);
  const nlohmann::json& first = doc[0];
  EXPECT_EQ(first["check_name"], "TWK010");
  EXPECT_EQ(first["description"], "TWK010 comment");
  EXPECT_EQ(first["severity"], "minor");
  EXPECT_EQ(first["location"], (nlohmann::json{{"lines", {{"begin", 2}}}, {"path", "pkg/a.py"}}));
  EXPECT_EQ(doc[1]["severity"], "major");
  EXPECT_NE(first["fingerprint"], doc[1]["fingerprint"]);
  EXPECT_EQ(to_gitlab({}), "[]");
}

TEST(GitlabReport, FingerprintsAreUniqueAndSurviveInsertedLines) {
  // The same finding on two identical lines, then the file with lines inserted above both.
  std::string before = "pass  # x\npass  # x\n";
  std::string after = "import os\n\n" + before;
  auto run = [](const std::string& text, uint32_t shift) {
    std::vector<FileReport> files = {
        {"a.py",
         text,
         {finding("TWK010", {6 + shift, 9 + shift}), finding("TWK010", {16 + shift, 19 + shift})}}};
    nlohmann::json doc = nlohmann::json::parse(to_gitlab(files));
    return std::vector<std::string>{doc[0]["fingerprint"], doc[1]["fingerprint"]};
  };
  std::vector<std::string> first = run(before, 0);
  EXPECT_NE(first[0], first[1]);
  EXPECT_EQ(run(after, 11), first);
}

TEST(FindingKeys, LineTextOccurrenceAndWholeFile) {
  FileReport file{"a.py",
                  "def f():\n    pass  # x\n\tpass  # x \npass  # y\n",
                  {finding("TWK010", {27, 30}),  // third line, produced first
                   finding("TWK010", {15, 18}),  // second line
                   finding("TWK060", {15, 18}),  // same line, other code
                   finding("TWK010", {38, 41}),  // "pass  # y"
                   finding("TWK090", {0, 0})}};  // whole file
  std::vector<FindingKey> keys = finding_keys(file);
  ASSERT_EQ(keys.size(), 5u);
  // Indentation and trailing blanks do not count: lines two and three have one hash, and the
  // occurrence follows their position, not the order the findings were produced in.
  EXPECT_EQ(keys[0].line_hash, keys[1].line_hash);
  EXPECT_EQ(keys[1].occurrence, 0u);
  EXPECT_EQ(keys[0].occurrence, 1u);
  EXPECT_EQ(keys[2].occurrence, 0u);
  EXPECT_NE(keys[3].line_hash, keys[1].line_hash);
  EXPECT_EQ(keys[4].line_hash, line_hash_hex(line_hash("", {0, 0})));
  EXPECT_EQ(keys[4].line_hash, line_hash_hex(line_hash("anything\n", {0, 0})));
  // A finding at offset 0 that is not whole-file hashes its line.
  EXPECT_NE(line_hash_hex(line_hash("anything\n", {0, 3})), keys[4].line_hash);
  EXPECT_EQ(keys[0].line_hash.size(), 16u);
}

TEST(FindingKeys, OffsetsAtLineEndsAndPastTheEnd) {
  std::string text = "a = 1\nb = 2";
  EXPECT_EQ(line_hash(text, {5, 6}), line_hash("a = 1", {1, 2}));  // at the line feed
  EXPECT_EQ(line_hash(text, {6, 7}), line_hash("b = 2", {1, 2}));  // right after it
  EXPECT_EQ(line_hash(text, {99, 99}), line_hash("b = 2", {1, 2}));
}

TEST(Statistics, MostFrequentFirstTiesByCodeWithTheRuleName) {
  std::vector<FileReport> files = {
      {"a.py", "", {finding("TWK060", {0, 1}, "first 060"), finding("TWK010", {0, 1}, "c")}},
      {"b.py",
       "",
       {finding("TWK060", {0, 1}, "second 060"), finding("TWK004", {0, 1}, "d"),
        finding("TWK010", {0, 1}, "c")}},
  };
  for (int i = 0; i < 10; ++i) files[1].diagnostics.push_back(finding("TWK130", {0, 1}, "l"));
  // The name, not a finding's message; a code without a name ends its line.
  auto name_of = [](std::string_view code) -> std::string {
    return code == "TWK004" ? "" : "name-of-" + std::string(code);
  };
  EXPECT_EQ(to_statistics(files, name_of),
            "10  TWK130  name-of-TWK130\n"
            " 2  TWK010  name-of-TWK010\n"
            " 2  TWK060  name-of-TWK060\n"
            " 1  TWK004\n");
  EXPECT_EQ(to_statistics({}, name_of), "");
}

}  // namespace
}  // namespace tw

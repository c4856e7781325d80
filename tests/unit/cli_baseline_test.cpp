// Baseline files: what is refused, how findings are matched and what counts as stale.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/baseline.hpp"

namespace tw::cli {
namespace {

// Builds a warning with the fixed message "msg" and no fix, so each test varies only the code and
// the byte range; start and end are offsets into the report's text, as the traced cases below
// show.
Diagnostic finding(std::string code, uint32_t start, uint32_t end) {
  return Diagnostic{.code = std::move(code),
                    .severity = Severity::Warning,
                    .message = "msg",
                    .fix = std::nullopt,
                    .range = {start, end}};
}

// RuleRun callback for count_unmatched that says every code ran on every path, so every leftover
// entry of a file that counts is tallied as stale rather than as preview-off or not selected.
RuleRun every_rule_ran(std::string_view, std::string_view) { return RuleRun::Ran; }

// Each malformed text is paired with a fragment of the expected error; the check is a substring
// search, so the full display may say more than the fragment.
TEST(BaselineParse, RefusesWhatIsNotABaseline) {
  // A valid entry with its keys in alphabetical order; placing it first lets the next case show
  // that the error names the failing entry by its index, here 1.
  const std::string good_entry =
      R"({"code": "TWK010", "line_hash": "0123456789abcdef", "occurrence": 0, "path": "a.py"})";
  // Cases run from a syntax error through the top-level shape, version 1 only, unknown keys at
  // both levels, field types, a line_hash that is short or upper-case, a negative occurrence, and
  // 200 nested arrays that must hit the parser's recursion limit.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "syntax error"},
      {"[]", "expected a JSON object with `entries` and `version`"},
      {R"({"entries": []})", "`version` must be a whole number"},
      {R"({"entries": [], "version": 2})", "unsupported version 2 (expected 1)"},
      {R"({"version": 1})", "`entries` must be an array"},
      {R"({"entries": {}, "version": 1})", "`entries` must be an array"},
      {R"({"entries": [], "version": 1, "extra": 0})", "unknown key `extra`"},
      {R"({"entries": [1], "version": 1})", "entries[0]: not an object"},
      {R"({"entries": [)" + good_entry + R"(, {"code": "TWK010"}], "version": 1})",
       "entries[1]: `path` must be a string"},
      {R"({"entries": [{"code": "X", "path": "a.py", "line_hash": "0123", "occurrence": 0}],
          "version": 1})",
       "entries[0]: `line_hash` must be 16 lowercase hexadecimal digits"},
      {R"({"entries": [{"code": "X", "path": "a.py", "line_hash": "0123456789ABCDEF",
          "occurrence": 0}], "version": 1})",
       "entries[0]: `line_hash` must be 16 lowercase hexadecimal digits"},
      {R"({"entries": [{"code": "X", "path": "a.py", "line_hash": "0123456789abcdef",
          "occurrence": -1}], "version": 1})",
       "entries[0]: `occurrence` must be a whole number"},
      {R"({"entries": [{"code": "X", "path": "a.py", "line_hash": "0123456789abcdef",
          "occurrence": 0, "line": 3}], "version": 1})",
       "entries[0]: unknown key `line`"},
      {std::string(200, '[') + std::string(200, ']'), "recursion limit exceeded"},
  };
  // Every case must fail; on a mismatch the text and the actual message are printed to identify
  // which case broke.
  for (const Case& c : cases) {
    Expected<Baseline> parsed = Baseline::parse(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_NE(parsed.error().display().find(c.error), std::string::npos)
        << c.text << "\n  got: " << parsed.error().display();
  }
  // An empty entries array with version 1 is accepted and holds nothing.
  Expected<Baseline> empty = Baseline::parse(R"({"entries": [], "version": 1})");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->size(), 0u);
  // The same good entry alone parses, so each refusal above comes from the field that was altered.
  EXPECT_TRUE(Baseline::parse(R"({"entries": [)" + good_entry + R"(], "version": 1})").ok());
}

TEST(BaselineLoad, MissingFileIsAnErrorNotAnEmptyBaseline) {
  Expected<Baseline> loaded = Baseline::load("/nonexistent/baseline.json");
  ASSERT_FALSE(loaded.ok());
  // The message names the path and carries the OS text with its errno, 2 here.
  EXPECT_EQ(loaded.error().display(),
            "reading baseline /nonexistent/baseline.json: No such file or directory (os error 2)");
}

// The findings of a run as the writer records them, matched against a later run of changed
// files.
TEST(BaselineMatch, WrittenBaselineDropsTheSameFindingsAfterLinesMove) {
  std::vector<FileReport> before = {
      {"a.py",
       "x = 1  # one\ny = 2  # one\n",
       {finding("TWK010", 7, 12), finding("TWK010", 20, 25)}},
      {"b.py", "# gone\n", {finding("TWK010", 0, 6)}},
  };
  // The written document must read back through parse: one entry per finding, three in all.
  Expected<Baseline> baseline = Baseline::parse(baseline_document(before));
  ASSERT_TRUE(baseline.ok()) << baseline.error().display();
  EXPECT_EQ(baseline->size(), 3u);

  // Two lines inserted above a.py's findings, a third finding of the same kind added below, and
  // b.py's finding fixed.
  std::vector<FileReport> after = {
      {"a.py",
       "import os\n\nx = 1  # one\ny = 2  # one\nz = 3  # one\n",
       {finding("TWK010", 18, 23), finding("TWK010", 31, 36), finding("TWK010", 44, 49)}},
      {"b.py", "\n", {}},
  };
  // drop_known removes matched diagnostics from the reports in place and returns the entries that
  // matched nothing. Entries keep no offset, only code, path, line hash and occurrence, so the
  // findings moved to 18 and 31 still match, while the one at 44 sits on "z = 3  # one", a line
  // with another hash.
  std::vector<BaselineEntry> unmatched = baseline->drop_known(after);
  ASSERT_EQ(after[0].diagnostics.size(), 1u);
  EXPECT_EQ(after[0].diagnostics[0].range.start, 44u);  // the new one stays
  ASSERT_EQ(unmatched.size(), 1u);
  EXPECT_EQ(unmatched[0].path, "b.py");

  // b.py was looked at and its rule ran, so its leftover entry is the one stale entry.
  std::vector<std::string> discovered = {"a.py", "b.py"};
  EXPECT_EQ(count_unmatched(unmatched, after, discovered, every_rule_ran).stale, 1u);
}

TEST(BaselineMatch, OnlyEntriesOfFilesThisRunLookedAtAreStale) {
  // Four entries, one per file, each a different case for staleness.
  std::vector<FileReport> recorded = {
      {"checked.py", "# a\n", {finding("TWK010", 0, 3)}},
      {"elsewhere.py", "# b\n", {finding("TWK010", 0, 3)}},  // exists, not checked now
      {"deleted.py", "# c\n", {finding("TWK010", 0, 3)}},    // no longer exists
      {"unparsed.py", "# d\n", {finding("TWK010", 0, 3)}},   // discovered, did not parse
  };
  Expected<Baseline> baseline = Baseline::parse(baseline_document(recorded));
  ASSERT_TRUE(baseline.ok());

  // mkdtemp fills in the X's and creates the directory; switching into it makes the relative names
  // below resolve there. Only elsewhere.py and unparsed.py are created, so checked.py and
  // deleted.py are absent from disk.
  char tmpl[] = "/tmp/tarnwick-baseline-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(tmpl);
  std::ofstream("elsewhere.py") << "# b\n";
  std::ofstream("unparsed.py") << "def (\n";

  // checked.py is reported with no findings, so none of the four entries is matched.
  std::vector<FileReport> now = {{"checked.py", "x = 1\n", {}}};
  std::vector<BaselineEntry> unmatched = baseline->drop_known(now);
  EXPECT_EQ(unmatched.size(), 4u);
  // Stale are the entry of the reported file and the entry whose file is gone; an existing file
  // outside this run and a discovered file with no report are not counted.
  std::vector<std::string> discovered = {"checked.py", "unparsed.py"};
  EXPECT_EQ(count_unmatched(unmatched, now, discovered, every_rule_ran).stale,
            2u);  // checked.py and deleted.py

  // The old directory is restored before the temporary one is removed.
  std::filesystem::current_path(old);
  std::filesystem::remove_all(tmpl);
}

// Input is in b, a order; the document lists entries sorted by path, keys in alphabetical order,
// two-space indent, the message included and a final newline.
TEST(BaselineDocument, SortedWithMessagesAndALineBreak) {
  std::vector<FileReport> run = {
      {"b.py", "# x\n", {finding("TWK010", 0, 3)}},
      {"a.py", "", {finding("TWK090", 0, 0)}},
  };
  // The hashes are FNV-1a 64 of the trimmed line: of "" and of "# x".
  std::string doc = baseline_document(run);
  EXPECT_EQ(doc, R"({
  "entries": [
    {
      "code": "TWK090",
      "line_hash": "cbf29ce484222325",
      "message": "msg",
      "occurrence": 0,
      "path": "a.py"
    },
    {
      "code": "TWK010",
      "line_hash": "cc5ac517d39b896a",
      "message": "msg",
      "occurrence": 0,
      "path": "b.py"
    }
  ],
  "version": 1
}
)");
  // With no reports the entries array is written inline as [].
  EXPECT_EQ(baseline_document({}), "{\n  \"entries\": [],\n  \"version\": 1\n}\n");
}

TEST(BaselineMatch, EntriesOfRulesThatDidNotRunAreNotStale) {
  // Four findings on four lines; the new run reports none, so all four entries are left over.
  std::vector<FileReport> recorded = {
      {"a.py", "# a\nx = 1  # b\ny = 2  # c\nz = 3  # d\n",
       {finding("TWK010", 0, 3), finding("TWK004", 10, 13), finding("TWK060", 24, 27),
        finding("TWK999", 36, 39)}},
  };
  Expected<Baseline> baseline = Baseline::parse(baseline_document(recorded));
  ASSERT_TRUE(baseline.ok());
  std::vector<FileReport> now = {{"a.py", "x = 1\n", {}}};
  std::vector<BaselineEntry> unmatched = baseline->drop_known(now);
  ASSERT_EQ(unmatched.size(), 4u);
  // Only codes that ran count as stale; TWK999 is in no registry, yet the callback says Ran, so it
  // is stale too.
  auto rule_run = [](std::string_view code, std::string_view path) {
    EXPECT_EQ(path, "a.py");
    if (code == "TWK004") return RuleRun::PreviewOff;
    if (code == "TWK060") return RuleRun::NotSelected;
    return RuleRun::Ran;  // TWK010 ran and found nothing; TWK999 is no rule at all
  };
  std::vector<std::string> discovered = {"a.py"};
  UnmatchedCounts counts = count_unmatched(unmatched, now, discovered, rule_run);
  // Two stale (TWK010 and TWK999), while the preview-off and not-selected entries land in their
  // own counts instead.
  EXPECT_EQ(counts.stale, 2u);
  EXPECT_EQ(counts.preview_off, 1u);
  EXPECT_EQ(counts.not_selected, 1u);
}

}  // namespace
}  // namespace tw::cli

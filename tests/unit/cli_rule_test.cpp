/*
 * Tests the `tarnwick rule` command through `explain_rule`. With nullopt it lists every rule, and
 * with an argument it explains one rule found by code or by name, in text or JSON. Also covered
 * are `kebab_case` and each rule's documentation from `Registry::shipped()`. The shipped registry
 * holds 21 rules, and the listing, the JSON and the doc checks all count that many.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/rule.hpp"
#include "lint/registry.hpp"

namespace tw::cli {
namespace {

// Splits text on '\n' with getline, so a final newline does not add an empty last line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A failed lookup is recorded as a test failure with its error text, and an empty string is
// returned so the calling test can go on.
std::string explain_ok(const std::optional<std::string>& code, RuleFormat format) {
  auto text = explain_rule(code, format);
  EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error().display());
  return text.ok() ? *text : std::string();
}

// Every capital letter after the first character gets a hyphen before it, and everything is
// lowercased. So "ABC" becomes "a-b-c", and in "x_Y9" the underscore is kept and still gets a
// hyphen after it.
TEST(KebabCase, CapitalsBecomeHyphenatedLowercase) {
  struct Case {
    const char* name;
    const char* kebab;
  } cases[] = {
      {"DefensiveExcept", "defensive-except"},
      {"AsciiOnly", "ascii-only"},
      {"Clones", "clones"},
      {"ABC", "a-b-c"},
      {"lowerThen", "lower-then"},
      {"x_Y9", "x_-y9"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(kebab_case(c.name), c.kebab) << c.name;
}

// Each listed line reads "CODE  name  (stability)". Sorting the lines as strings matches code
// order because every code has the same fixed width.
TEST(RuleCommand, ListsEveryRuleInCodeOrder) {
  auto lines = lines_of(explain_ok(std::nullopt, RuleFormat::Text));
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines.front(), "TWK001  redundant-comment  (preview)");
  EXPECT_EQ(lines.back(), "TWK250  cross-language  (preview)");
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
  // Project-level rules sit at their code positions, not after the per-file ones.
  EXPECT_EQ(lines[3], "TWK010  comment-policy  (stable)");
  EXPECT_EQ(lines[4], "TWK020  clones  (stable)");
  EXPECT_EQ(lines[12], "TWK090  fanout  (stable)");
  EXPECT_EQ(lines[15], "TWK180  undeclared-imports  (preview)");
}

TEST(RuleCommand, LookupIgnoresAsciiCase) {
  std::string upper = explain_ok("TWK010", RuleFormat::Text);
  EXPECT_EQ(explain_ok("twk010", RuleFormat::Text), upper);
  EXPECT_EQ(explain_ok("tWk010", RuleFormat::Text), upper);
  EXPECT_EQ(upper, "TWK010 (comment-policy) [stable]\n\n" + std::string(rule_doc("TWK010")) + "\n");
  EXPECT_EQ(lines_of(explain_ok("twk220", RuleFormat::Text)).front(),
            "TWK220 (corrupted) [preview]");
}

// The same rule is found by its kebab, Pascal, snake, upper-case and unseparated spellings of the
// name.
TEST(RuleCommand, LookupByNameInItsSpellings) {
  std::string by_code = explain_ok("TWK010", RuleFormat::Text);
  for (const char* name : {"comment-policy", "CommentPolicy", "comment_policy", "COMMENT-POLICY",
                           "commentpolicy"}) {
    EXPECT_EQ(explain_ok(name, RuleFormat::Text), by_code) << name;
  }
  EXPECT_EQ(explain_ok("defensive-except", RuleFormat::Json),
            explain_ok("TWK030", RuleFormat::Json));
  // Every rule is found by its listed name.
  for (const std::string& line : lines_of(explain_ok(std::nullopt, RuleFormat::Text))) {
    // A code is six characters, and the name starts after the two-space gap, at column 8, and runs
    // to the next two-space gap.
    std::string code = line.substr(0, 6);
    std::string name = line.substr(8, line.find("  ", 8) - 8);
    EXPECT_EQ(lines_of(explain_ok(name, RuleFormat::Text)).front().substr(0, 6), code) << name;
  }
}

// Partial or overlong codes, the empty string and near-miss names are all rejected in both
// formats. The error echoes the argument exactly as typed, lower case included.
TEST(RuleCommand, UnknownRuleNamesTheArgumentAsTyped) {
  for (const char* code : {"TWK999", "twk999", "TWK01", "TWK0100", "", "comment", "comment-",
                           "-", "comment policy"}) {
    auto text = explain_rule(std::string(code), RuleFormat::Text);
    ASSERT_FALSE(text.ok()) << code;
    EXPECT_EQ(text.error().display(),
              "unknown rule `" + std::string(code) + "` (run `tarnwick rule` to list all rules)");
    EXPECT_FALSE(explain_rule(std::string(code), RuleFormat::Json).ok()) << code;
  }
}

// The list is a pretty-printed array with a final newline. Each object has exactly four keys, and
// the registry is cross-checked for name, preview flag and documentation.
TEST(RuleCommand, JsonListHasFourKeysPerRule) {
  std::string text = explain_ok(std::nullopt, RuleFormat::Json);
  ASSERT_EQ(text.back(), '\n');
  EXPECT_EQ(text.rfind("[\n  {\n    \"code\": \"TWK001\",\n", 0), 0u) << text.substr(0, 60);
  auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  ASSERT_TRUE(doc.is_array());
  ASSERT_EQ(doc.size(), 21u);
  Registry registry = Registry::shipped();
  std::string previous;
  for (const auto& rule : doc) {
    ASSERT_TRUE(rule.is_object());
    std::vector<std::string> keys;
    for (const auto& item : rule.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"code", "explanation", "name", "preview"}));
    std::string code = rule["code"].get<std::string>();
    // A strict less-than check against the previous code, starting from the empty string, proves
    // the codes are ascending and unique.
    EXPECT_LT(previous, code);
    previous = code;
    const RegistryEntry* entry = registry.find(code);
    ASSERT_NE(entry, nullptr) << code;
    EXPECT_EQ(rule["name"], kebab_case(entry->name));
    EXPECT_EQ(rule["preview"], entry->preview);
    EXPECT_EQ(rule["explanation"], std::string(rule_doc(code)));
  }
}

// A single rule is printed as one object, not inside an array. It has the same key order and
// two-space indentation, and it ends with a newline.
TEST(RuleCommand, JsonSingleRuleIsOnePrettyObject) {
  std::string text = explain_ok("twk030", RuleFormat::Json);
  EXPECT_EQ(text.rfind("{\n  \"code\": \"TWK030\",\n  \"explanation\": \"## What it does\\n", 0),
            0u);
  EXPECT_TRUE(text.ends_with("\n  \"name\": \"defensive-except\",\n  \"preview\": false\n}\n"));
}

// Every document has the three sections in order and ends with a fenced example.
TEST(RuleDocs, EveryRuleHasSectionsAndAnExample) {
  // Headings must be whole lines. "What it does" must be the first line, followed in order by "Why
  // is this bad?" and the only "Example" heading.
  Registry registry = Registry::shipped();
  auto entries = registry.all();
  ASSERT_EQ(entries.size(), 21u);
  for (const RegistryEntry* entry : entries) {
    SCOPED_TRACE(std::string(entry->code));
    auto lines = lines_of(std::string(entry->doc()));
    ASSERT_FALSE(lines.empty());
    auto find = [&](const std::string& wanted) {
      return std::find(lines.begin(), lines.end(), wanted) - lines.begin();
    };
    auto what = find("## What it does");
    auto why = find("## Why is this bad?");
    auto example = find("## Example");
    EXPECT_EQ(what, 0);
    EXPECT_LT(what, why);
    ASSERT_LT(why, example);
    ASSERT_LT(static_cast<size_t>(example), lines.size());
    // TWK090's example is fenced as text, and every other rule's as Python.
    std::string fence = entry->code == "TWK090" ? "```text" : "```python";
    auto open = std::find(lines.begin() + example, lines.end(), fence);
    ASSERT_NE(open, lines.end());
    EXPECT_EQ(lines.back(), "```");
    // At least one line must sit between the opening fence and the closing fence on the last line.
    EXPECT_GT(lines.end() - open, 2) << "empty example";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "## Example"), 1);
  }
  // Paths that want comments learn how to get them back.
  EXPECT_NE(rule_doc("TWK010").find("opt back in via `allow_comments` in config"),
            std::string_view::npos);
}

}  // namespace
}  // namespace tw::cli

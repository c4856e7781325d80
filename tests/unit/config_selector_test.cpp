/*
 * Checks how a `Selector` prepared from a `Config` decides, per path, which profiles claim the
 * path, which rule codes are on, which limits hold and which paths the walk skips. Each test
 * builds its config from the built-in defaults or from inline TOML, prepares it, and then compares
 * the answers against a table of cases. The three helpers keep the tables short: one prepares, one
 * parses, and one turns profile indices into names. Preparation has to succeed before a `Selector`
 * exists, and a bad glob anywhere stops it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.hpp"
#include "config/selector.hpp"

namespace tw {
namespace {

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void. A failure therefore reports the error's display text and the test carries on.
Selector prepared(const Config& config) {
  auto selector = config.prepare();
  EXPECT_TRUE(selector.ok()) << (selector.ok() ? "" : selector.error().display());
  return std::move(selector).value();
}

// Parses TOML text the same way `prepared` prepares a config: a parse failure is recorded with its
// display text, and the parsed value is moved out.
Config from_toml(std::string_view text) {
  auto config = Config::from_toml_str(text);
  EXPECT_TRUE(config.ok()) << (config.ok() ? "" : config.error().display());
  return std::move(config).value();
}

// Turns the indices from `matching_profiles` into profile names, keeping their order. It looks the
// names up in the selector's own config, so the expected lists can be written as names.
std::vector<std::string> names(const Selector& selector, const std::vector<size_t>& indices) {
  std::vector<std::string> out;
  for (size_t i : indices) out.push_back(selector.config().profiles[i].name);
  return out;
}

using Names = std::vector<std::string>;

// A path can be claimed by more than one built-in profile, and the names come back in profile
// order. For example, "tests/fixtures_pb2.py" gives {"tests", "generated"}. The generated flag
// adds "generated", and "production" takes a path only when nothing else claims it.
TEST(Selector, BuiltInProfilesClaimPaths) {
  const struct {
    const char* path;
    bool generated;
    Names expected;
  } cases[] = {
      {"tests/test_api.py", false, {"tests"}},
      {"pkg/tests/helpers.py", false, {"tests"}},
      {"pkg/a_test.py", false, {"tests"}},
      {"test_api.py", false, {"tests"}},
      {"pkg/test_api.py", false, {"tests"}},
      {"conftest.py", false, {"tests"}},
      {"pkg/conftest.py", false, {"tests"}},
      {"test/unit.py", false, {"tests"}},
      {"api/v1_pb2.py", false, {"generated"}},
      {"v1_pb2_grpc.py", false, {"generated"}},
      {"tests/fixtures_pb2.py", false, {"tests", "generated"}},
      {"src/app.py", false, {"production"}},
      {"src/contest.py", false, {"production"}},
      {"src/latest.py", false, {"production"}},
      {"src/tests.py", false, {"production"}},
      {"src/test_api.pyi", false, {"production"}},
      {"src/app.py", true, {"generated"}},
      {"tests/test_api.py", true, {"tests", "generated"}},
  };
  Selector selector = prepared(Config::defaults());
  for (const auto& c : cases) {
    // The failure message adds the path and the flag, so a row that fails can be told apart from
    // the other row with the same path.
    EXPECT_EQ(names(selector, selector.matching_profiles(c.path, c.generated)), c.expected)
        << c.path << (c.generated ? " (generated)" : "");
  }
}

// Non-default profiles claim a path when it matches one of their `match` globs and none of their
// `exclude` globs. When none claims it, only the first default profile applies, and its own
// patterns are never consulted. A `generated = true` profile joins every path flagged as
// generated, alongside any profile that claims it by pattern.
TEST(Selector, ProfileMatchingRules) {
  Selector selector = prepared(from_toml(R"(
[[profiles]]
name = "fallback"
default = true
match = ["vendor/**"]

[[profiles]]
name = "src"
match = ["src/**"]
exclude = ["src/vendor/**", "**/skip.py"]

[[profiles]]
name = "second-default"
default = true

[[profiles]]
name = "nothing"
generated = true
)"));
  const struct {
    const char* path;
    bool generated;
    Names expected;
  } cases[] = {
      {"src/a.py", false, {"src"}},
      {"src/vendor/x.py", false, {"fallback"}},  // excluded
      {"src/pkg/skip.py", false, {"fallback"}},
      {"vendor/x.py", false, {"fallback"}},  // a default profile's patterns are unused
      {"other.py", false, {"fallback"}},     // only the first default ever applies
      {"other.py", true, {"nothing"}},       // no patterns, claims only through the flag
      {"src/a.py", true, {"src", "nothing"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(selector, selector.matching_profiles(c.path, c.generated)), c.expected)
        << c.path;
  }

  // With no profiles at all, nothing is claimed, even for a generated path.
  Selector none = prepared(from_toml("profiles = []"));
  EXPECT_TRUE(none.matching_profiles("src/a.py", true).empty());
  // With no default profile, a path that no pattern matches gets an empty list rather than a
  // fallback.
  Selector no_default = prepared(from_toml("[[profiles]]\nname = \"t\"\nmatch = [\"t/**\"]"));
  EXPECT_TRUE(no_default.matching_profiles("src/a.py", false).empty());
}

// `select` entries are case-sensitive prefixes of a rule code. For example, "TWK0" turns on TWK001
// and TWK090 but not TWK120. An empty `select` list turns every rule off, while an empty-string
// prefix turns every rule on. An `ignore` prefix wins over a matching `select`.
TEST(Selector, RuleEnablingByPrefixes) {
  const struct {
    const char* config;
    const char* code;
    const char* path;
    bool enabled;
  } cases[] = {
      {"", "TWK010", "src/app.py", true},
      {"select = [\"TWK0\"]", "TWK001", "src/app.py", true},
      {"select = [\"TWK0\"]", "TWK090", "src/app.py", true},
      {"select = [\"TWK0\"]", "TWK120", "src/app.py", false},
      {"select = [\"TWK010\"]", "TWK010", "src/app.py", true},
      {"select = [\"TWK010\"]", "TWK011", "src/app.py", false},
      {"select = [\"twk\"]", "TWK010", "src/app.py", false},  // case-sensitive
      {"select = []", "TWK010", "src/app.py", false},
      {"select = [\"\"]", "TWK999", "src/app.py", true},
      {"select = [\"TWK010\"]\nignore = [\"TWK01\"]", "TWK010", "src/app.py", false},
      {"ignore = [\"TWK01\"]", "TWK020", "src/app.py", true},
      // A profile's ignore list applies on the paths it claims only.
      {"[[profiles]]\nname = \"tests\"\nmatch = [\"tests/**\"]\nignore = [\"TWK230\"]", "TWK230",
       "tests/test_a.py", false},
      {"[[profiles]]\nname = \"tests\"\nmatch = [\"tests/**\"]\nignore = [\"TWK230\"]", "TWK230",
       "src/app.py", true},
      // A default profile's ignore list applies on the paths nobody else claims.
      {"[[profiles]]\nname = \"prod\"\ndefault = true\nignore = [\"TWK2\"]", "TWK230", "src/app.py",
       false},
      // allow_comments lifts the comment ban, and only that rule, on the profile's paths.
      {"[[profiles]]\nname = \"docs\"\nmatch = [\"docs/**\"]\nallow_comments = true", "TWK010",
       "docs/a.py", false},
      {"[[profiles]]\nname = \"docs\"\nmatch = [\"docs/**\"]\nallow_comments = true", "TWK010",
       "src/a.py", true},
      {"[[profiles]]\nname = \"docs\"\nmatch = [\"docs/**\"]\nallow_comments = true", "TWK004",
       "docs/a.py", true},
      // The generated flag does not count when enabling rules.
      {"[[profiles]]\nname = \"gen\"\ngenerated = true\nignore = [\"TWK\"]", "TWK010", "src/app.py",
       true},
  };
  for (const auto& c : cases) {
    // Each case has its own config, so each one prepares a fresh selector.
    Selector selector = prepared(from_toml(c.config));
    EXPECT_EQ(selector.is_enabled(c.code, c.path), c.enabled)
        << c.config << " / " << c.code << " / " << c.path;
    // The per-path selection has to give the same answer as asking the selector directly.
    EXPECT_EQ(selector.for_path(c.path).is_enabled(c.code), c.enabled) << c.config;
    // A rule on somewhere is never taken for one off everywhere.
    if (c.enabled) {
      // `enabled_anywhere` may say yes for a rule that some path turns off, but it must never say
      // no for a rule that is on somewhere.
      EXPECT_TRUE(enabled_anywhere(selector.config(), c.code)) << c.config;
    }
  }
  // A top-level ignore, or a rule left out of `select`, turns the rule off on every path, so here
  // `enabled_anywhere` must say no.
  EXPECT_FALSE(enabled_anywhere(from_toml("ignore = [\"TWK2\"]"), "TWK240"));
  EXPECT_FALSE(enabled_anywhere(from_toml("select = [\"TWK0\"]"), "TWK240"));
}

// Limits start from the top-level table, and each claiming profile then overrides only the keys it
// sets, in profile order. For example, "pkg/big.py" gets 200 lines from "first" and then 900 from
// "second", while keeping 30 modules from "first". The default profile's depth of 7 applies only
// to paths that no other profile claims.
TEST(Selector, LaterProfilesOverrideLimitsKeyByKey) {
  Selector selector = prepared(from_toml(R"(
[limits]
file_max_lines = 100
nesting_max_depth = 5

[[profiles]]
name = "first"
match = ["pkg/**"]
limits = { file_max_lines = 200, dir_max_modules = 30, corrupted_prose_ratio = 0.9 }

[[profiles]]
name = "second"
match = ["**/big.py"]
limits = { file_max_lines = 900 }

[[profiles]]
name = "default"
default = true
limits = { nesting_max_depth = 7 }
)"));
  const struct {
    const char* path;
    uint64_t file_max_lines;
    uint64_t nesting_max_depth;
    uint64_t dir_max_modules;
    double ratio;
  } cases[] = {
      {"pkg/big.py", 900, 5, 30, 0.9},
      {"pkg/small.py", 200, 5, 30, 0.9},
      {"big.py", 900, 5, 15, 0.5},
      {"src/app.py", 100, 7, 15, 0.5},
  };
  for (const auto& c : cases) {
    // Limits are checked both through the selector and through the per-path selection. Keys that
    // no table sets keep the values the cases give as 15, 0.5 and 3.
    for (const Limits& limits : {selector.limits(c.path), selector.for_path(c.path).limits()}) {
      EXPECT_EQ(limits.file_max_lines, c.file_max_lines) << c.path;
      EXPECT_EQ(limits.nesting_max_depth, c.nesting_max_depth) << c.path;
      EXPECT_EQ(limits.dir_max_modules, c.dir_max_modules) << c.path;
      EXPECT_EQ(limits.corrupted_prose_ratio, c.ratio) << c.path;
      EXPECT_EQ(limits.lcom4_min_methods, 3u) << c.path;
    }
  }

  // Without profiles, the top-level limits are the answer for every path.
  Selector none = prepared(from_toml("profiles = []\nlimits.file_max_lines = 50"));
  EXPECT_EQ(none.limits("tests/test_a.py").file_max_lines, 50u);
}

// A check run matches one path for all when no profile changes an answer.
TEST(Selector, VariesByPathOnlyWhenAProfileChangesAnAnswer) {
  // Setting a value that is already in force does not count as a change. The 400-line case holds
  // false, so 400 must already be the line limit in force, and the default profile repeating depth
  // 6 changes nothing. A top-level ignore is the same on every path.
  const struct {
    const char* toml;
    bool varies;
  } cases[] = {
      // The built-in tests profile names the files whose test functions TWK060 leaves alone.
      {"", true},
      {"profiles = []", false},
      {"[[profiles]]\nname = \"tests\"\nmatch = [\"spec/**\"]", true},
      {"[[profiles]]\nname = \"t\"\nmatch = [\"tests/**\"]\nignore = [\"TWK001\"]", true},
      {"[[profiles]]\nname = \"t\"\nmatch = [\"tests/**\"]\nallow_comments = true", true},
      {"[[profiles]]\nname = \"t\"\nmatch = [\"a/**\"]\nlimits = { file_max_lines = 200 }",
       true},
      {"[[profiles]]\nname = \"t\"\nmatch = [\"a/**\"]\nlimits = { file_max_lines = 400 }",
       false},
      {"limits.nesting_max_depth = 6\n[[profiles]]\nname = \"d\"\ndefault = true\n"
       "limits = { nesting_max_depth = 6 }",
       false},
      {"ignore = [\"TWK0\"]\n[[profiles]]\nname = \"t\"\nmatch = [\"a/**\"]", false},
  };
  for (const auto& c : cases) {
    // Each TOML text is parsed and prepared on its own before asking whether answers vary.
    EXPECT_EQ(prepared(from_toml(c.toml)).varies_by_path(), c.varies) << c.toml;
  }
}

// Profile "a" has a bad exclude glob and comes first, so its error is reported and the bad match
// glob in "b" never shows up in the message.
TEST(Selector, PrepareFailsOnTheFirstInvalidPattern) {
  Config config = from_toml(R"(
[[profiles]]
name = "a"
match = ["ok/**"]
exclude = ["[never-reached"]

[[profiles]]
name = "b"
match = ["{also-bad"]
)");
  auto selector = config.prepare();
  ASSERT_FALSE(selector.ok());
  EXPECT_EQ(selector.error().display(),
            "error parsing glob '[never-reached': unclosed character class; missing ']'");
}

TEST(Selector, ExcludeGlobsMatchTheWholePathLikeProfilePatterns) {
  Selector none = prepared(Config::defaults());
  // The built-in defaults exclude nothing, so every path is walked.
  EXPECT_FALSE(none.excludes_paths());
  EXPECT_FALSE(none.is_excluded("build/a.py"));

  Selector selector = prepared(from_toml(R"(
exclude = ["build", "vendor/**"]
extend-exclude = ["**/migrations", "*_pb2.py", "gen/{a,b}.py"]
)"));
  EXPECT_TRUE(selector.excludes_paths());
  const struct {
    const char* path;
    bool excluded;
  } cases[] = {
      {"build", true},  // the directory itself; the walk then never enters it
      {"build/a.py", false},
      {"src/build", false},  // anchored at the start
      {"vendor/a.py", true},
      {"vendor/deep/er/a.py", true},
      {"vendors/a.py", false},
      {"migrations", true},
      {"app/db/migrations", true},
      {"app/db/migrations.py", false},
      {"api_pb2.py", true},
      {"pkg/api_pb2.py", true},  // `*` crosses `/`
      {"gen/a.py", true},
      {"gen/c.py", false},
      {"Vendor/a.py", false},  // case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(selector.is_excluded(c.path), c.excluded) << c.path;
  // Exclusion is no profile matter: whether the answers vary by path is as without it.
  EXPECT_EQ(selector.varies_by_path(), none.varies_by_path());
}

TEST(Selector, InvalidExcludeGlobFailsPreparation) {
  // A bad glob in either list fails preparation, even when a valid glob comes before it.
  for (const char* toml : {"exclude = [\"ok\", \"[abc\"]", "extend-exclude = [\"[abc\"]"}) {
    auto selector = from_toml(toml).prepare();
    ASSERT_FALSE(selector.ok()) << toml;
    EXPECT_EQ(selector.error().display(),
              "error parsing glob '[abc': unclosed character class; missing ']'");
  }
}

// The original selector is destroyed through the optional before the copy and the selection are
// used. Both still answer correctly, and the "tests" profile sits at index 0 in the defaults.
TEST(Selector, CopiesAndPathSelectionsOwnTheirConfiguration) {
  std::optional<Selector> original = prepared(Config::defaults());
  Selector copy = *original;
  PathSelection selection = original->for_path("tests/a.py");
  original.reset();
  EXPECT_EQ(names(copy, copy.matching_profiles("tests/a.py", false)), Names{"tests"});
  EXPECT_EQ(selection.profiles(), std::vector<size_t>{0});
  EXPECT_TRUE(selection.is_enabled("TWK010"));
}

}  // namespace
}  // namespace tw

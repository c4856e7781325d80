/*
 * Tests the configuration loader through four entry points: parsing TOML text into a Config,
 * reading the tool table out of pyproject text, discovering the nearest config file upward from a
 * directory, and load_config, which joins an explicit path or discovery with the preview flag,
 * strictness and warning output. Most parsing tests compare whole error messages, so any change to
 * wording, line and column numbers or the order of the expected-key lists must be mirrored here.
 * File tests build trees inside a TempDir and move the working directory with ScopedCwd, and each
 * undoes its effect in its destructor. ConfigOverrides tests check how command-line lists combine
 * with values read from a file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/io.hpp"
#include "config/config.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

::testing::AssertionResult starts_with(const std::string& text, const std::string& prefix) {
  // Wrapping the check in an AssertionResult makes a failure print both strings, not just a false
  // value.
  if (text.starts_with(prefix)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "'" << text << "' does not start with '" << prefix << "'";
}

// Parses text that the test expects to be valid, recording a non-fatal failure with the parser's
// message if it is not.
Config parse_ok(std::string_view text) {
  auto config = Config::from_toml_str(text);
  // The ternary reads error() only when parsing failed, so a successful result never has its error
  // side touched.
  EXPECT_TRUE(config.ok()) << (config.ok() ? "" : config.error().display());
  // On failure a default Config is returned so the calling test can go on and report every later
  // mismatch instead of stopping here.
  return config.ok() ? std::move(config).value() : Config{};
}

// Keeps profile order, so a comparison against this list also checks the order the parser
// produced.
std::vector<std::string> profile_names(const Config& config) {
  std::vector<std::string> names;
  for (const auto& profile : config.profiles) names.push_back(profile.name);
  return names;
}

// Holds the built-in value of every top-level limit in one place; tests that change a single key
// reset it and reuse this check for all the others.
void expect_default_limits(const Limits& limits) {
  EXPECT_EQ(limits.file_max_lines, 400u);
  EXPECT_EQ(limits.nesting_max_depth, 4u);
  EXPECT_EQ(limits.data_nesting_max_depth, 3u);
  EXPECT_EQ(limits.dispatch_max_branches, 3u);
  EXPECT_EQ(limits.max_identifier_words, 4u);
  EXPECT_EQ(limits.dir_max_modules, 15u);
  EXPECT_EQ(limits.lcom4_max_components, 1u);
  EXPECT_EQ(limits.lcom4_min_methods, 3u);
  // Exact floating comparison holds here because the default and the parsed value are the same
  // literal.
  EXPECT_EQ(limits.corrupted_prose_ratio, 0.5);
}

// An empty document is valid TOML with no keys, so every field must come from the defaults,
// including three built-in profiles in a fixed order.
TEST(ConfigFromToml, EmptyTextGivesTheDefaults) {
  Config config = parse_ok("");
  EXPECT_EQ(config.select, std::vector<std::string>{"TWK"});
  EXPECT_TRUE(config.ignore.empty());
  EXPECT_FALSE(config.preview);
  EXPECT_EQ(profile_names(config), (std::vector<std::string>{"tests", "generated", "production"}));
  // Only the second built-in profile is marked generated, and only the third is the default one.
  EXPECT_TRUE(config.profiles[1].generated);
  EXPECT_TRUE(config.profiles[2].is_default);
  EXPECT_FALSE(config.profiles[0].is_default);
  expect_default_limits(config.limits);
  EXPECT_EQ(config.clone.min_statements, 3u);
  EXPECT_EQ(config.clone.similarity, 0.85);
  // include is optional: absent means not set at all, which differs from an explicitly empty list
  // (see EveryKeyIsMapped).
  EXPECT_FALSE(config.badges.include.has_value());
  EXPECT_TRUE(config.badges.summary.empty());
}

// Setting one key in a section must not reset its siblings: only file_max_lines and similarity
// change here.
TEST(ConfigFromToml, AbsentKeysOfAPartialSectionKeepTheirDefaults) {
  Config config = parse_ok("[limits]\nfile_max_lines = 800\n[clone]\nsimilarity = 0.9\n");
  Limits expected;
  expected.file_max_lines = 800;
  EXPECT_EQ(config.limits.file_max_lines, 800u);
  // Puts the one changed limit back to its default so expect_default_limits can confirm every
  // untouched limit kept its value.
  config.limits.file_max_lines = 400;
  expect_default_limits(config.limits);
  EXPECT_EQ(config.clone.min_statements, 3u);
  EXPECT_EQ(config.clone.similarity, 0.9);

  // Integers are accepted where a float is expected.
  EXPECT_EQ(parse_ok("clone.similarity = 1").clone.similarity, 1.0);
  // A TOML integer 0 must be read as the float 0.0 rather than rejected as the wrong type.
  EXPECT_EQ(parse_ok("limits.corrupted_prose_ratio = 0").limits.corrupted_prose_ratio, 0.0);
}

// Sets each key to a distinct non-default value so any key that is dropped or written to the wrong
// field shows up.
TEST(ConfigFromToml, EveryKeyIsMapped) {
  Config config = parse_ok(R"(
select = ["TWK0", "TWK1"]
ignore = ["TWK010"]
preview = true

[clone]
min_statements = 5
similarity = 0.75

[limits]
file_max_lines = 1
nesting_max_depth = 2
data_nesting_max_depth = 3
dispatch_max_branches = 4
max_identifier_words = 5
dir_max_modules = 6
lcom4_max_components = 7
lcom4_min_methods = 8
corrupted_prose_ratio = 0.25

[badges]
include = []
summary = ["cyclomatic"]

[imports]
extra = ["yaml"]
[security]
extra = ["check_token"]
[placeholders]
extra = ["acme"]
[comments]
extra = ["hack"]
[crosslang]
allow = ["TWK251"]

[[profiles]]
name = "scripts"
match = ["scripts/**"]
exclude = ["scripts/keep.py"]
default = true
generated = true
ignore = ["TWK2"]
allow_comments = true
[profiles.limits]
nesting_max_depth = 9
corrupted_prose_ratio = 1
)");
  // Two entries here check that the whole array is kept, not only its first item.
  EXPECT_EQ(config.select, (std::vector<std::string>{"TWK0", "TWK1"}));
  EXPECT_EQ(config.ignore, std::vector<std::string>{"TWK010"});
  EXPECT_TRUE(config.preview);
  EXPECT_EQ(config.clone.min_statements, 5u);
  EXPECT_EQ(config.clone.similarity, 0.75);
  const Limits& l = config.limits;
  // The eight integer limits were given the values 1 to 8 in order, so comparing them as one
  // vector also catches any two keys mapped to each other's fields.
  EXPECT_EQ((std::vector<uint64_t>{l.file_max_lines, l.nesting_max_depth, l.data_nesting_max_depth,
                                   l.dispatch_max_branches, l.max_identifier_words,
                                   l.dir_max_modules, l.lcom4_max_components, l.lcom4_min_methods}),
            (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(l.corrupted_prose_ratio, 0.25);
  // ASSERT stops the test before the dereference below if the empty include array was lost.
  ASSERT_TRUE(config.badges.include.has_value());
  // An explicit include = [] must be kept as a present but empty list, distinct from the unset
  // default.
  EXPECT_TRUE(config.badges.include->empty());
  EXPECT_EQ(config.badges.summary, std::vector<std::string>{"cyclomatic"});
  EXPECT_EQ(config.imports.extra, std::vector<std::string>{"yaml"});
  EXPECT_EQ(config.security.extra, std::vector<std::string>{"check_token"});
  EXPECT_EQ(config.placeholders.extra, std::vector<std::string>{"acme"});
  EXPECT_EQ(config.comments.extra, std::vector<std::string>{"hack"});
  EXPECT_EQ(config.crosslang.allow, std::vector<std::string>{"TWK251"});

  ASSERT_EQ(config.profiles.size(), 1u);
  const Profile& p = config.profiles[0];
  EXPECT_EQ(p.name, "scripts");
  EXPECT_EQ(p.match, std::vector<std::string>{"scripts/**"});
  EXPECT_EQ(p.exclude, std::vector<std::string>{"scripts/keep.py"});
  EXPECT_TRUE(p.is_default);
  EXPECT_TRUE(p.generated);
  EXPECT_EQ(p.ignore, std::vector<std::string>{"TWK2"});
  EXPECT_TRUE(p.allow_comments);
  // Profile limits override the top-level ones key by key; corrupted_prose_ratio = 1 is again an
  // integer read as a float.
  EXPECT_EQ(p.limits.nesting_max_depth, 9u);
  EXPECT_EQ(p.limits.corrupted_prose_ratio, 1.0);
  // Profile limits are optional per key: those not written stay unset instead of taking the
  // top-level defaults.
  EXPECT_FALSE(p.limits.file_max_lines.has_value());
  EXPECT_FALSE(p.limits.lcom4_min_methods.has_value());
}

// Any profiles key, even an empty array, replaces the three built-in profiles entirely rather than
// adding to them.
TEST(ConfigFromToml, PresentProfilesReplaceTheBuiltInOnes) {
  EXPECT_TRUE(parse_ok("profiles = []").profiles.empty());
  Config one = parse_ok("[[profiles]]\nname = \"mine\"\nmatch = [\"src/**\"]\n");
  EXPECT_EQ(profile_names(one), std::vector<std::string>{"mine"});
  // A profile that does not say default = true is not the default one.
  EXPECT_FALSE(one.profiles[0].is_default);
  // Inline tables in an array must be read the same way as [[profiles]] headers.
  Config inline_tables = parse_ok("profiles = [{name = \"a\"}, {name = \"b\", default = true}]");
  EXPECT_EQ(profile_names(inline_tables), (std::vector<std::string>{"a", "b"}));
}

// Each misspelled key must be rejected with the section it sits in and the full list of keys that
// section accepts.
TEST(ConfigFromToml, UnknownKeysAreRejectedAtEveryLevel) {
  // Each case pairs an input with the exact message display() must produce; the key lists appear
  // in a fixed order, so reordering fields in the parser changes these strings.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"selec = []",
       "TOML parse error at line 1, column 1: unknown field `selec`, expected one of `select`, "
       "`ignore`, `preview`, `exclude`, `extend-exclude`, `profiles`, `clone`, `limits`, "
       "`badges`, `imports`, `security`, `placeholders`, `comments`, `crosslang`"},
      {"[limits]\nfile_max_line = 3",
       "TOML parse error at line 2, column 1: unknown field `file_max_line` in [limits], "
       "expected one of `file_max_lines`, `nesting_max_depth`, `data_nesting_max_depth`, "
       "`dispatch_max_branches`, `max_identifier_words`, `dir_max_modules`, "
       "`lcom4_max_components`, `lcom4_min_methods`, `corrupted_prose_ratio`"},
      {"[clone]\nsimilar = 1",
       "TOML parse error at line 2, column 1: unknown field `similar` in [clone], expected "
       "`min_statements` or `similarity`"},
      {"[badges]\nexclude = []",
       "TOML parse error at line 2, column 1: unknown field `exclude` in [badges], expected "
       "`include` or `summary`"},
      {"[imports]\nextras = []",
       "TOML parse error at line 2, column 1: unknown field `extras` in [imports], expected "
       "`extra`"},
      {"[crosslang]\nextra = []",
       "TOML parse error at line 2, column 1: unknown field `extra` in [crosslang], expected "
       "`allow`"},
      {"[[profiles]]\nname = \"x\"\n  matches = []",
       "TOML parse error at line 3, column 3: unknown field `matches` in [[profiles]], expected "
       "one of `name`, `match`, `exclude`, `default`, `generated`, `ignore`, `allow_comments`, "
       "`limits`"},
      {"[[profiles]]\nname = \"x\"\n[profiles.limits]\nmax_lines = 1",
       "TOML parse error at line 4, column 1: unknown field `max_lines` in [profiles.limits], "
       "expected one of `file_max_lines`, `nesting_max_depth`, `data_nesting_max_depth`, "
       "`dispatch_max_branches`, `max_identifier_words`, `dir_max_modules`, "
       "`lcom4_max_components`, `lcom4_min_methods`, `corrupted_prose_ratio`"},
  };
  // ASSERT_FALSE ends the test before error() would be read from a result that parsed
  // successfully.
  for (const auto& c : cases) {
    auto config = Config::from_toml_str(c.text);
    ASSERT_FALSE(config.ok()) << c.text;
    EXPECT_EQ(config.error().display(), c.message);
  }
}

// Type errors point at the value, not the key. In file_max_lines = -1, the 14-character key plus "
// = " fills columns 1 to 17, so the value starts at column 18.
TEST(ConfigFromToml, WrongTypesAndMissingNamesAreRejectedWithTheirPosition) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"[limits]\nfile_max_lines = -1",
       "TOML parse error at line 2, column 18: invalid type for `file_max_lines` in [limits]: "
       "expected a non-negative integer, found integer -1"},
      {"[clone]\nmin_statements = 2.5",
       "TOML parse error at line 2, column 18: invalid type for `min_statements` in [clone]: "
       "expected a non-negative integer, found float 2.5"},
      {"select = \"TWK\"",
       "TOML parse error at line 1, column 10: invalid type for `select`: expected an array of "
       "strings, found string 'TWK'"},
      {"ignore = [\"TWK1\", 2]",
       "TOML parse error at line 1, column 19: invalid type for an item of `ignore`: expected a "
       "string, found integer 2"},
      {"preview = \"yes\"",
       "TOML parse error at line 1, column 11: invalid type for `preview`: expected a boolean, "
       "found string 'yes'"},
      {"clone.similarity = true",
       "TOML parse error at line 1, column 20: invalid type for `similarity` in [clone]: "
       "expected a number, found boolean true"},
      {"limits = 3",
       "TOML parse error at line 1, column 10: invalid type for `limits`: expected a table, "
       "found integer 3"},
      {"[badges]\ninclude = 1979-05-27",
       "TOML parse error at line 2, column 11: invalid type for `include` in [badges]: expected "
       "an array of strings, found date"},
      {"[profiles]\nname = \"x\"",
       "TOML parse error at line 1, column 1: invalid type for `profiles`: expected an array "
       "of tables, found table"},
      {"profiles = [\"tests\"]",
       "TOML parse error at line 1, column 13: invalid type for an item of `profiles`: "
       "expected a table, found string 'tests'"},
      {"[[profiles]]\nmatch = [\"tests/**\"]",
       "TOML parse error at line 1, column 1: missing field `name` in [[profiles]]"},
      {"[[profiles]]\nname = 1",
       "TOML parse error at line 2, column 8: invalid type for `name` in [[profiles]]: "
       "expected a string, found integer 1"},
      {"[[profiles]]\nname = \"x\"\nlimits.file_max_lines = -3",
       "TOML parse error at line 3, column 25: invalid type for `file_max_lines` in "
       "[profiles.limits]: expected a non-negative integer, found integer -3"},
      // Of several problems, the first in the text is reported.
      {"preview = 1\n[limits]\nbogus = 1\n[[profiles]]\nmatch = []",
       "TOML parse error at line 1, column 11: invalid type for `preview`: expected a boolean, "
       "found integer 1"},
      {"zzz = 1\naaa = 2",
       "TOML parse error at line 1, column 1: unknown field `zzz`, expected one of `select`, "
       "`ignore`, `preview`, `exclude`, `extend-exclude`, `profiles`, `clone`, `limits`, "
       "`badges`, `imports`, `security`, `placeholders`, `comments`, `crosslang`"},
  };
  // The array case for ignore reports column 19, the offending item 2 itself, since the bracket is
  // at 10 and "TWK1", takes columns 11 to 17.
  for (const auto& c : cases) {
    auto config = Config::from_toml_str(c.text);
    ASSERT_FALSE(config.ok()) << c.text;
    EXPECT_EQ(config.error().display(), c.message);
  }
}

// exclude and extend-exclude are plain string lists, and exclude defaults to empty.
TEST(ConfigFromToml, ExcludeKeysAreListsOfStrings) {
  Config config = parse_ok("exclude = [\"build/**\"]\nextend-exclude = [\"**/gen_*.py\"]\n");
  EXPECT_EQ(config.exclude, std::vector<std::string>{"build/**"});
  EXPECT_EQ(config.extend_exclude, std::vector<std::string>{"**/gen_*.py"});
  EXPECT_TRUE(parse_ok("").exclude.empty());

  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"exclude = \"build\"",
       "TOML parse error at line 1, column 11: invalid type for `exclude`: expected an array of "
       "strings, found string 'build'"},
      {"extend-exclude = [1]",
       "TOML parse error at line 1, column 19: invalid type for an item of `extend-exclude`: "
       "expected a string, found integer 1"},
      // The configuration's own keys are snake case; only this one follows other linters.
      {"extend_exclude = []",
       "TOML parse error at line 1, column 1: unknown field `extend_exclude`, expected one of "
       "`select`, `ignore`, `preview`, `exclude`, `extend-exclude`, `profiles`, `clone`, "
       "`limits`, `badges`, `imports`, `security`, `placeholders`, `comments`, `crosslang`"},
  };
  // The snake-case spelling extend_exclude must fail as an unknown key, so only the hyphenated
  // form is accepted.
  for (const auto& c : cases) {
    auto config = Config::from_toml_str(c.text);
    ASSERT_FALSE(config.ok()) << c.text;
    EXPECT_EQ(config.error().display(), c.message);
  }
}

// Only keys under [tool.tarnwick] are read; other tables such as [project] or another tool's table
// are ignored, unknown keys included.
TEST(ConfigFromPyproject, ReadsTheToolTableOnly) {
  auto config = Config::from_pyproject_str(
      "[project]\nname = \"app\"\ndependencies = [\"requests\"]\n\n"
      "[tool.tarnwick]\nselect = [\"TWK0\"]\nexclude = [\"vendor/**\"]\n\n"
      "[tool.tarnwick.limits]\nfile_max_lines = 800\n\n"
      "[[tool.tarnwick.profiles]]\nname = \"all\"\nmatch = [\"**\"]\n\n"
      "[tool.other]\nanything = 1\n");
  // from_pyproject_str returns a result that, on success, holds an optional Config, so success
  // alone does not mean a table was found.
  ASSERT_TRUE(config.ok()) << config.error().display();
  ASSERT_TRUE(config->has_value());
  // The first dereference unwraps the result and the second the optional.
  const Config& c = **config;
  EXPECT_EQ(c.select, std::vector<std::string>{"TWK0"});
  EXPECT_EQ(c.exclude, std::vector<std::string>{"vendor/**"});
  EXPECT_EQ(c.limits.file_max_lines, 800u);
  EXPECT_EQ(profile_names(c), std::vector<std::string>{"all"});

  // With no [tool.tarnwick] table the call still succeeds but holds no Config. This also holds
  // when tool is not a table at all, as in tool = 3.
  for (const char* text : {"", "[project]\nname = \"app\"\n", "[tool.ruff]\nline-length = 99\n",
                           "tool = 3\n"}) {
    auto none = Config::from_pyproject_str(text);
    ASSERT_TRUE(none.ok()) << text;
    EXPECT_FALSE(none->has_value()) << text;
  }
}

// Errors in a pyproject name the full dotted table path under tool, so a user can find the table
// in the larger file.
TEST(ConfigFromPyproject, SchemaErrorsNameTheTablesUnderTool) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"[tool.tarnwick]\nselec = []",
       "TOML parse error at line 2, column 1: unknown field `selec` in [tool.tarnwick], "
       "expected one of `select`, `ignore`, `preview`, `exclude`, `extend-exclude`, "
       "`profiles`, `clone`, `limits`, `badges`, `imports`, `security`, `placeholders`, "
       "`comments`, `crosslang`"},
      {"[tool.tarnwick.limits]\nfile_max_lines = \"many\"",
       "TOML parse error at line 2, column 18: invalid type for `file_max_lines` in "
       "[tool.tarnwick.limits]: expected a non-negative integer, found string 'many'"},
      {"[tool.tarnwick]\nignore = \"TWK0\"",
       "TOML parse error at line 2, column 10: invalid type for `ignore` in [tool.tarnwick]: "
       "expected an array of strings, found string 'TWK0'"},
      {"[[tool.tarnwick.profiles]]\nmatch = []",
       "TOML parse error at line 1, column 1: missing field `name` in "
       "[[tool.tarnwick.profiles]]"},
      {"[[tool.tarnwick.profiles]]\nname = \"x\"\n[tool.tarnwick.profiles.limits]\nmax = 1",
       "TOML parse error at line 4, column 1: unknown field `max` in "
       "[tool.tarnwick.profiles.limits], expected one of `file_max_lines`, "
       "`nesting_max_depth`, `data_nesting_max_depth`, `dispatch_max_branches`, "
       "`max_identifier_words`, `dir_max_modules`, `lcom4_max_components`, "
       "`lcom4_min_methods`, `corrupted_prose_ratio`"},
      {"[tool.tarnwick.comments]\nextras = []",
       "TOML parse error at line 2, column 1: unknown field `extras` in "
       "[tool.tarnwick.comments], expected `extra`"},
      {"[tool]\ntarnwick = 1",
       "TOML parse error at line 2, column 12: invalid type for `tarnwick` in [tool]: expected "
       "a table, found integer 1"},
  };
  // The last case shows a tarnwick key under [tool] that is not a table is an error, unlike tool =
  // 3, which counts as no table.
  for (const auto& c : cases) {
    auto config = Config::from_pyproject_str(c.text);
    ASSERT_FALSE(config.ok()) << c.text;
    EXPECT_EQ(config.error().display(), c.message);
  }
}

// Malformed TOML is reported by the parser itself, so only the position prefix is checked, not the
// wording.
TEST(ConfigFromToml, SyntaxErrorsCarryLineAndColumn) {
  const struct {
    std::string text;
    // Cases cover a missing value, a duplicate key, an integer too large for 64 bits, a raw byte
    // inside a string, an embedded NUL and 1000 levels of nested arrays.
    const char* prefix;
  } cases[] = {
      {"preview = true\nselect = \n", "TOML parse error at line 2, column 10: "},
      {"a = 1\na = 2", "TOML parse error at line 2, column "},
      {"x = 99999999999999999999", "TOML parse error at line 1, column "},
      {"select = [\"\xFF\"]", "TOML parse error at line 1, column "},
      {std::string("select = [\"a\0\"]", 15), "TOML parse error at line 1, column "},
      {"x = " + std::string(1000, '[') + std::string(1000, ']'),
       "TOML parse error at line 1, column "},
  };
  // Each result must fail, start with the prefix and carry more text after it.
  for (const auto& c : cases) {
    auto config = Config::from_toml_str(c.text);
    ASSERT_FALSE(config.ok()) << c.text;
    EXPECT_TRUE(starts_with(config.error().display(), c.prefix));
    // Being longer than the prefix means a description follows the position.
    EXPECT_GT(config.error().display().size(), std::string_view(c.prefix).size());
  }
}

// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir {
 public:
  // mkdtemp replaces the XXXXXX in place with a unique suffix and creates the directory;
  // tmpl.data() gives it a writable buffer.
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tarnwick-config-XXXXXX").string();
    path_ = fs::path(::mkdtemp(tmpl.data())).string();
  }
  // The error_code form of remove_all is used so the destructor does not throw during cleanup.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

  // Creates any missing parent directories first, so nested paths such as
  // proj/pkg/sub/pyproject.toml can be written in one call; returns the full path.
  std::string write(const std::string& relative, std::string_view contents) const {
    fs::path file = fs::path(path_) / relative;
    fs::create_directories(file.parent_path());
    // Binary mode writes the bytes unchanged, which the byte-level tests rely on.
    std::ofstream(file, std::ios::binary) << contents;
    return file.string();
  }
  std::string mkdir(const std::string& relative) const {
    fs::path dir = fs::path(path_) / relative;
    fs::create_directories(dir);
    return dir.string();
  }

 private:
  std::string path_;
};

// Walks from dir up to the file system root, returning true if any directory holds a
// tarnwick.toml.
bool has_config_above(fs::path dir) {
  for (;;) {
    if (fs::exists(dir / "tarnwick.toml")) return true;
    // At the root, parent_path() returns the same path, which ends the loop.
    if (dir == dir.parent_path()) return false;
    dir = dir.parent_path();
  }
}

constexpr const char* kBroken = "select = \n";

// The broken file at the top is never parsed: discovery stops at proj/tarnwick.toml, two levels
// above the start directory.
TEST(ConfigDiscover, ReadsOnlyTheNearestFile) {
  TempDir tmp;
  tmp.write("tarnwick.toml", kBroken);
  tmp.write("proj/tarnwick.toml", "preview = true\n");
  std::string start = tmp.mkdir("proj/pkg/sub");

  auto config = Config::discover(start);
  ASSERT_TRUE(config.ok()) << config.error().display();
  EXPECT_TRUE(config->preview);

  // A start path with a trailing slash must find the file in that same directory.
  auto from_file_dir = Config::discover(tmp.path() + "/proj/");
  ASSERT_TRUE(from_file_dir.ok());
  EXPECT_TRUE(from_file_dir->preview);
}

// A directory called tarnwick.toml is not a config file, so the search goes on to the parent
// directory's real file.
TEST(ConfigDiscover, SkipsADirectoryNamedLikeTheFile) {
  TempDir tmp;
  tmp.write("tarnwick.toml", "ignore = [\"TWK1\"]\n");
  tmp.mkdir("proj/tarnwick.toml");
  auto config = Config::discover(tmp.path() + "/proj");
  ASSERT_TRUE(config.ok()) << config.error().display();
  EXPECT_EQ(config->ignore, std::vector<std::string>{"TWK1"});
}

// Errors record the directory joined with the file name, and their kind tells a read failure from
// a parse failure.
TEST(ConfigDiscover, ErrorsNameTheJoinedPath) {
  TempDir tmp;
  tmp.write("tarnwick.toml", kBroken);
  std::string start = tmp.mkdir("a");
  auto broken = Config::discover(start);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().kind, ConfigError::Kind::Parse);
  EXPECT_EQ(broken.error().path, tmp.path() + "/tarnwick.toml");
  EXPECT_EQ(broken.error().display(), "parsing " + tmp.path() +
                                          "/tarnwick.toml: TOML parse error at line 1, column "
                                          "10: Error while parsing key-value pair: expected "
                                          "value, saw '\\n'");

  // A closer file is now found first, in a/ itself, and its contents fail while being read, before
  // TOML parsing.
  tmp.write("a/tarnwick.toml", "select = [\"\xFF\"]\n");
  auto unreadable = Config::discover(start);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().kind, ConfigError::Kind::Read);
  EXPECT_EQ(unreadable.error().display(),
            "reading " + start + "/tarnwick.toml: stream did not contain valid UTF-8");
  // The first link of the error chain is the context alone, without the underlying cause.
  EXPECT_EQ(unreadable.error().to_error().chain().front(), "reading " + start + "/tarnwick.toml");
}

// A pyproject.toml counts only if it has a [tool.tarnwick] table. The nearest one, four levels up
// from deeper, lacks the table and is skipped, as is the one two levels up.
TEST(ConfigDiscover, PyprojectCountsOnlyWithAToolTarnwickTable) {
  TempDir tmp;
  tmp.write("tarnwick.toml", "ignore = [\"TWK1\"]\n");
  tmp.write("proj/pyproject.toml", "[tool.tarnwick]\nignore = [\"TWK2\"]\n");
  // A pyproject.toml without the table is some other tool's, and one that is not even TOML
  // but does not name the table is passed over too.
  tmp.write("proj/pkg/pyproject.toml", "[project]\nname = \"pkg\"\n");
  // This file is not valid TOML but does not mention the table, so discovery passes over it rather
  // than failing.
  tmp.write("proj/pkg/sub/pyproject.toml", "[project\n");
  std::string start = tmp.mkdir("proj/pkg/sub/deeper");

  std::vector<std::string> warnings;
  auto config = Config::discover(start, &warnings);
  ASSERT_TRUE(config.ok()) << config.error().display();
  EXPECT_EQ(config->ignore, std::vector<std::string>{"TWK2"});
  // No warning is given, since no directory holds both kinds of file.
  EXPECT_TRUE(warnings.empty());

  // Once the unparsable file names [tool.tarnwick] it is treated as meant for this program, and
  // the syntax error becomes fatal.
  tmp.write("proj/pkg/sub/pyproject.toml", "[tool.tarnwick\n");
  auto broken = Config::discover(start);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().kind, ConfigError::Kind::Parse);
  EXPECT_EQ(broken.error().path, tmp.path() + "/proj/pkg/sub/pyproject.toml");
}

// In one directory, tarnwick.toml is always used; the warning appears only when the pyproject also
// has a [tool.tarnwick] table, valid or not.
TEST(ConfigDiscover, TarnwickTomlWinsOverPyprojectInTheSameDirectory) {
  TempDir tmp;
  tmp.write("proj/tarnwick.toml", "ignore = [\"TWK1\"]\n");
  std::string start = tmp.path() + "/proj";
  const struct {
    const char* pyproject;  // null: no file
    bool warns;
  } cases[] = {
      {nullptr, false},
      {"[project]\nname = \"app\"\n", false},
      {"[tool.tarnwick]\nignore = [\"TWK2\"]\n", true},
      // Broken, but plainly meant for this program: still worth the warning.
      {"[tool.tarnwick]\nbogus = 1\n", true},
  };
  for (const auto& c : cases) {
    // Clears the previous case's file; fs::remove returns false rather than throwing when the file
    // is absent, as in the first case.
    fs::remove(start + "/pyproject.toml");
    if (c.pyproject != nullptr) tmp.write("proj/pyproject.toml", c.pyproject);
    std::vector<std::string> warnings;
    auto config = Config::discover(start, &warnings);
    ASSERT_TRUE(config.ok()) << config.error().display();
    EXPECT_EQ(config->ignore, std::vector<std::string>{"TWK1"});
    std::vector<std::string> expected;
    if (c.warns) {
      expected.push_back("ignoring [tool.tarnwick] in " + start +
                         "/pyproject.toml: tarnwick.toml in the same directory takes precedence");
    }
    EXPECT_EQ(warnings, expected) << (c.pyproject ? c.pyproject : "(none)");
  }
}

// Skipped when a real tarnwick.toml above the temporary directory would be found before the
// defaults.
TEST(ConfigDiscover, NoFileUpToTheRootGivesTheDefaults) {
  TempDir tmp;
  if (has_config_above(tmp.path())) GTEST_SKIP() << "a tarnwick.toml sits above " << tmp.path();
  auto config = Config::discover(tmp.mkdir("x/y"));
  ASSERT_TRUE(config.ok());
  // Falling back to the defaults gives the three built-in profiles and the default select list.
  EXPECT_EQ(config->profiles.size(), 3u);
  EXPECT_EQ(config->select, std::vector<std::string>{"TWK"});
}

// Runs the test body in `dir`, going back to the previous working directory afterwards.
class ScopedCwd {
 public:
  // previous_ is taken before the change so the destructor can return there, even when the new
  // directory has been removed.
  explicit ScopedCwd(const std::string& dir) : previous_(fs::current_path()) {
    fs::current_path(dir);
  }
  ~ScopedCwd() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// Runs flush_streams before GetCapturedStderr, which returns what was written since CaptureStderr
// and ends the capture.
std::string captured_stderr() {
  flush_streams();
  return ::testing::internal::GetCapturedStderr();
}

// Arguments are the explicit path, the preview flag and strictness. A named file that is missing,
// invalid or a directory is an error even when strictness is off.
TEST(LoadConfig, ExplicitPathErrorsAreFatalEvenWhenLenient) {
  TempDir tmp;
  std::string missing = tmp.path() + "/missing.toml";
  auto absent = load_config(missing, false, false);
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error().display(),
            "reading config " + missing + ": No such file or directory (os error 2)");

  std::string broken = tmp.write("broken.toml", "[limits]\nfile_max_lines = -1\n");
  auto bad = load_config(broken, false, false);
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(starts_with(bad.error().display(), "parsing config " + broken +
                                                     ": TOML parse error at line 2, column 18: "));

  // Passing a directory as the config path is a read error, not a parse error.
  auto directory = load_config(tmp.path(), false, false);
  ASSERT_FALSE(directory.ok());
  EXPECT_TRUE(starts_with(directory.error().display(), "reading config " + tmp.path() + ": "));
}

// The working directory holds a broken tarnwick.toml, so success shows that an explicit path skips
// discovery entirely.
TEST(LoadConfig, ExplicitPathIsUsedInsteadOfDiscovery) {
  TempDir tmp;
  tmp.write("tarnwick.toml", kBroken);
  std::string explicit_file = tmp.write("other.toml", "ignore = [\"TWK2\"]\n");
  ScopedCwd cwd(tmp.path());
  auto config = load_config(explicit_file, false, true);
  ASSERT_TRUE(config.ok()) << config.error().display();
  EXPECT_EQ(config->ignore, std::vector<std::string>{"TWK2"});
}

// An explicit pyproject.toml must hold the table, unlike discovery, where such a file is passed
// over.
TEST(LoadConfig, ExplicitPyprojectIsReadForItsToolTable) {
  TempDir tmp;
  std::string with = tmp.write("a/pyproject.toml", "[tool.tarnwick]\nignore = [\"TWK2\"]\n");
  std::string without = tmp.write("b/pyproject.toml", "[project]\nname = \"b\"\n");
  // Only the name pyproject.toml says where the configuration sits.
  std::string other = tmp.write("c/other.toml", "[tool.tarnwick]\nignore = [\"TWK2\"]\n");

  auto config = load_config(with, false, true);
  ASSERT_TRUE(config.ok()) << config.error().display();
  EXPECT_EQ(config->ignore, std::vector<std::string>{"TWK2"});

  auto missing = load_config(without, false, true);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().display(), "parsing config " + without + ": no [tool.tarnwick] table");

  // A file not named pyproject.toml is parsed as a plain config, so [tool.tarnwick] is an unknown
  // key tool, reported at column 2 just past the bracket.
  auto plain = load_config(other, false, true);
  ASSERT_FALSE(plain.ok());
  EXPECT_TRUE(starts_with(plain.error().display(),
                          "parsing config " + other +
                              ": TOML parse error at line 1, column 2: unknown field `tool`"));
}

TEST(LoadConfig, DiscoveryWarningsGoToStandardErrorWhenAsked) {
  TempDir tmp;
  tmp.write("tarnwick.toml", "ignore = [\"TWK1\"]\n");
  tmp.write("pyproject.toml", "[tool.tarnwick]\nignore = [\"TWK2\"]\n");
  ScopedCwd cwd(tmp.path());
  // The expected path comes from fs::current_path(), the directory discovery starts from, rather
  // than from tmp.path().
  std::string warning = "tarnwick: warning: ignoring [tool.tarnwick] in " +
                        fs::current_path().string() +
                        "/pyproject.toml: tarnwick.toml in the same directory takes precedence\n";
  for (bool warnings : {true, false}) {
    ::testing::internal::CaptureStderr();
    // The fourth argument alone decides whether discovery warnings are printed to standard error;
    // the config is the same either way.
    auto config = load_config(std::nullopt, false, true, warnings);
    EXPECT_EQ(captured_stderr(), warnings ? warning : "");
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(config->ignore, std::vector<std::string>{"TWK1"});
  }
}

// select and exclude replace the file's lists when set; extend_select, ignore, extend_ignore and
// extend_exclude append to them.
TEST(ConfigOverrides, SelectReplacesAndTheOthersAdd) {
  Config config = parse_ok(
      "select = [\"TWK0\"]\nignore = [\"TWK01\"]\nexclude = [\"a/**\"]\n"
      "extend-exclude = [\"b/**\"]\n");
  ConfigOverrides none;
  // A default ConfigOverrides has nothing set, so applying it must leave every list unchanged.
  Config same = config;
  none.apply_to(same);
  EXPECT_EQ(same.select, config.select);
  EXPECT_EQ(same.ignore, config.ignore);
  EXPECT_EQ(same.exclude, config.exclude);
  EXPECT_EQ(same.extend_exclude, config.extend_exclude);

  ConfigOverrides all;
  all.select = std::vector<std::string>{"TWK2"};
  all.extend_select = {"TWK05"};
  all.ignore = {"TWK230"};
  all.extend_ignore = {"TWK25"};
  all.exclude = std::vector<std::string>{"c/**"};
  all.extend_exclude = {"d/**"};
  all.apply_to(config);
  // The replacing select is applied before extend_select is appended, giving TWK2 then TWK05.
  EXPECT_EQ(config.select, (std::vector<std::string>{"TWK2", "TWK05"}));
  EXPECT_EQ(config.ignore, (std::vector<std::string>{"TWK01", "TWK230", "TWK25"}));
  EXPECT_EQ(config.exclude, std::vector<std::string>{"c/**"});
  EXPECT_EQ(config.extend_exclude, (std::vector<std::string>{"b/**", "d/**"}));

  // An empty --select is a choice too: no rule runs.
  ConfigOverrides empty;
  // An empty but present select still replaces, unlike an unset one, and leaves no rule selected.
  empty.select = std::vector<std::string>{};
  empty.apply_to(config);
  EXPECT_TRUE(config.select.empty());
}

// The second argument can turn preview on over a file's false but never off over a file's true.
TEST(LoadConfig, PreviewFlagOnlyTurnsPreviewOn) {
  TempDir tmp;
  std::string on = tmp.write("on.toml", "preview = true\n");
  std::string off = tmp.write("off.toml", "preview = false\n");
  EXPECT_TRUE(load_config(on, false, true)->preview);
  EXPECT_TRUE(load_config(off, true, true)->preview);
  EXPECT_FALSE(load_config(off, false, true)->preview);
}

// With strictness on, a broken discovered file fails without printing anything; with it off, a
// note goes to standard error and the defaults are used.
TEST(LoadConfig, BrokenDiscoveredFileFailsWhenStrictAndWarnsWhenLenient) {
  TempDir tmp;
  tmp.write("tarnwick.toml", "preview = true\nbogus = 1\n");
  std::string start = tmp.mkdir("pkg");
  ScopedCwd cwd(start);
  // The file is found one level above the working directory, so the expected path is built from
  // the current path's parent.
  std::string path = fs::current_path().parent_path().string() + "/tarnwick.toml";
  std::string cause =
      "parsing " + path +
      ": TOML parse error at line 2, column 1: unknown field `bogus`, expected one of `select`, "
      "`ignore`, `preview`, `exclude`, `extend-exclude`, `profiles`, `clone`, `limits`, "
      "`badges`, `imports`, `security`, `placeholders`, `comments`, `crosslang`";

  ::testing::internal::CaptureStderr();
  auto strict = load_config(std::nullopt, false, true);
  EXPECT_EQ(captured_stderr(), "");
  ASSERT_FALSE(strict.ok());
  EXPECT_EQ(strict.error().display(), cause);

  ::testing::internal::CaptureStderr();
  auto lenient = load_config(std::nullopt, true, false);
  EXPECT_EQ(captured_stderr(),
            "tarnwick: ignoring discovered config for metrics (" + cause + ")\n");
  ASSERT_TRUE(lenient.ok());
  EXPECT_EQ(lenient->profiles.size(), 3u);
  // The preview flag, passed as true, is applied to the fallback defaults as well.
  EXPECT_TRUE(lenient->preview);  // the flag still applies to the defaults
}

// With no explicit path, discovery starts in the working directory and climbs from a/b to the file
// at the top.
TEST(LoadConfig, DiscoversFromTheWorkingDirectory) {
  TempDir tmp;
  tmp.write("tarnwick.toml", "select = [\"TWK0\"]\n");
  ScopedCwd cwd(tmp.mkdir("a/b"));
  auto config = load_config(std::nullopt, false, true);
  ASSERT_TRUE(config.ok()) << config.error().display();
  EXPECT_EQ(config->select, std::vector<std::string>{"TWK0"});
}

// Removing the working directory while inside it makes resolving the start directory fail;
// ScopedCwd still returns to the previous directory afterwards.
TEST(LoadConfig, RemovedWorkingDirectoryIsAnError) {
  TempDir tmp;
  std::string gone = tmp.mkdir("gone");
  ScopedCwd cwd(gone);
  fs::remove(gone);
  auto config = load_config(std::nullopt, false, false);
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().display(),
            "resolving working directory: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tw

// The walker's ignore rules checked against git itself: the same tree and ignore files, the
// Python files of `git ls-files --others --exclude-standard` against discover_files.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "discovery/discover.hpp"
#include "discovery_tree.hpp"

namespace tw {
namespace {

using testing::run_command;
using testing::ScopedEnv;
using testing::TempTree;

// Names chosen to meet the patterns below: escapes, classes, a directory that looks like a
// file, the same name at several depths.
const char* const kTreeFiles[] = {
    "a.py",
    "b.py",
    "c.txt",
    "A.PY",
    "1.py",
    "ab.py",
    "sp ace.py",
    "#hash.py",
    "!bang.py",
    "[br].py",
    "q?.py",
    "star*.py",
    "back\\slash.py",
    "trail .py",
    "src/a.py",
    "src/b.py",
    "src/gen/x.py",
    "src/gen/y_pb2.py",
    "src/deep/er/z.py",
    "src/lib/a.py",
    "build/out.py",
    "build/keep.py",
    "build/sub/keep.py",
    "docs/conf.py",
    "tests/test_a.py",
    "tests/data/fixture.py",
    "lib/a.py",
    "lib/sub/a.py",
    "x/lib/a.py",
    "foo.py/inner.py",
    "foox/y/bar.py",
    "foo/bar.py",
};

// Where an ignore text goes: a path in the repository, or one of these keys.
constexpr const char* kGlobal = "<global>";        // $XDG_CONFIG_HOME/git/ignore
// The key sends its text to home/.gitconfig. HOME points at the test's own home directory, so git
// reads only the config a case supplies.
constexpr const char* kGitConfig = "<gitconfig>";  // $HOME/.gitconfig
// Prefix test: a key starting with this string names a file under home, by the rest of the key.
// For example "<home>/my ignore" is written to home/my ignore.
constexpr const char* kHome = "<home>/";           // a file under $HOME

// One git scenario. Each (where, text) pair is written in order after the tree exists, so a later
// entry for the same destination replaces an earlier one.
struct GitCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
};

// Lets gtest show a failing parameter by its name rather than as raw struct bytes.
void PrintTo(const GitCase& c, std::ostream* os) {
  *os << c.name;
}

// The instantiation turns each name into a test name, so names must stay unique and use only
// letters, digits and underscores.
const GitCase kCases[] = {
    {"negation", {{".gitignore", "*.py\n!a.py\n"}}},
    {"last_line_wins", {{".gitignore", "!a.py\na.py\n!b.py\nb.py\n!b.py\n"}}},
    {"leading_slash_anchors", {{".gitignore", "/a.py\n"}}},
    {"middle_slash_anchors", {{".gitignore", "src/gen/\nlib/a.py\n"}}},
    {"dir_only_any_depth", {{".gitignore", "gen/\nsub/\n"}}},
    {"dir_only_skips_files", {{".gitignore", "a.py/\nfoo.py/\n"}}},
    {"leading_double_star", {{".gitignore", "**/gen\n**/lib/a.py\n"}}},
    {"middle_double_star", {{".gitignore", "src/**/a.py\nsrc/**/z.py\n"}}},
    {"trailing_double_star", {{".gitignore", "src/**\n!src/a.py\n"}}},
    {"double_star_dirs_only", {{".gitignore", "src/**/\n/**/bar.py\n"}}},
    {"double_star_after_literal", {{".gitignore", "foo**/bar.py\nsr**/a.py\n"}}},
    {"double_star_inside_component", {{".gitignore", "f*o**/bar.py\n"}}},
    {"star_stays_in_component", {{".gitignore", "*/a.py\nsrc/*\n!src/*/\n"}}},
    {"excluded_dir_keeps_children_out",
     {{".gitignore", "build/\n!build/keep.py\ntests\n!tests/test_a.py\n"}}},
    {"excluded_contents_can_return", {{".gitignore", "build/*\n!build/keep.py\n"}}},
    {"whitelist_idiom", {{".gitignore", "*\n!*/\n!a.py\n"}}},
    {"everything", {{".gitignore", "**\n"}}},
    {"escapes_and_comments", {{".gitignore", "\\#hash.py\n\\!bang.py\n# a.py\n#b.py\n"}}},
    {"escaped_wildcards", {{".gitignore", "\\[br\\].py\nstar\\*.py\nq\\?.py\nback\\\\slash.py\n"}}},
    {"trailing_spaces", {{".gitignore", "sp\\ ace.py   \nb.py  \ntrail\\ .py\n"}}},
    {"trailing_escaped_space", {{".gitignore", "a.py\\ \nb.py\\  \n"}}},
    {"classes", {{".gitignore", "[ab].py\n[!a-z]*.py\n"}}},
    {"class_forms", {{".gitignore", "[^a]b.py\n[[:digit:]].py\n[]].py\n[a-].py\nsrc[/]a.py\n"}}},
    {"question_mark", {{".gitignore", "?.py\n?\?/a.py\n"}}},
    {"crlf_and_bom",
     {{".gitignore",
       "\xEF\xBB\xBF"
       "a.py\r\nsrc/b.py\r\n\r\n"}}},
    {"case_sensitive", {{".gitignore", "A.py\nB.PY\n*.PY\n"}}},
    {"no_op_lines", {{".gitignore", "\n!\n/\n#a.py\n   \n"}}},
    {"deeper_file_overrides", {{".gitignore", "*.py\n"}, {"src/.gitignore", "!*.py\n"}}},
    {"deeper_file_ignores", {{".gitignore", "!src/a.py\n"}, {"src/.gitignore", "a.py\n"}}},
    {"deeper_whitelist_wins",
     {{".gitignore", "src/a.py\nsrc/gen/x.py\n"}, {"src/.gitignore", "!a.py\n"}}},
    {"nested_file_anchors", {{"src/.gitignore", "/gen/\n/a.py\nlib/a.py\n"}}},
    {"info_exclude", {{".git/info/exclude", "src/\n!src/a.py\n"}}},
    {"global_excludes", {{kGlobal, "*.py\n!a.py\n"}, {".gitignore", "!b.py\n"}}},
    {"exclude_beats_global", {{kGlobal, "src/a.py\nlib\n"}, {".git/info/exclude", "!src/a.py\n"}}},
    {"core_excludes_file",
     {{kGitConfig, "[user]\n\tname = x\n[core]\n\texcludesFile = \"~/my ignore\" ; comment\n"},
      {std::string(kHome) + "my ignore", "b.py\nsrc/\n"},
      {kGlobal, "a.py\n"}}},
};

// Splits git's -z output. A final NUL adds no empty entry because the loop stops once start
// reaches the end, so "a\0b\0" gives {"a", "b"} and an empty text gives nothing. Two NULs in a row
// would give an empty entry.
std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// True for a leading dot or for any later component that starts with one. For example
// ".gitignore", "src/.gitignore" and ".git/info/exclude" all count.
bool has_hidden_component(const std::string& path) {
  return path[0] == '.' || path.find("/.") != std::string::npos;
}

// git lists hidden files; the walker never takes them.
std::vector<std::string> python_files_of(const std::vector<std::string>& listed,
                                         const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& path : listed) {
    // An empty prefix keeps every path.
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    // With no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    if (!has_py_extension(name) || has_hidden_component(path)) continue;
    out.push_back(path);
  }
  // Sorted with the walker's own component-wise order so that the two vectors compare element by
  // element.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return path_less(a, b); });
  return out;
}

// Discovery below `dir`, with `strip` (an absolute directory and its slash) removed.
std::vector<std::string> discovered(const std::string& dir, const std::string& strip) {
  // The walk is given one absolute directory, so every result starts with that directory. If the
  // walk fails, only the first message is shown.
  Discovery d = discover_files({dir});
  EXPECT_FALSE(d.failed) << (d.messages.empty() ? "" : d.messages[0]);
  std::vector<std::string> out;
  for (const std::string& path : d.files) {
    // Checked before cutting, because substr would otherwise silently drop bytes of an unrelated
    // path.
    EXPECT_EQ(path.compare(0, strip.size(), strip), 0) << path;
    out.push_back(path.substr(strip.size()));
  }
  return out;
}

class GitIgnoreTest : public ::testing::TestWithParam<GitCase> {};

TEST_P(GitIgnoreTest, AgreesWithGit) {
  const GitCase& c = GetParam();
  TempTree tmp;
  std::string repo = tmp.path("repo");
  // HOME, XDG_CONFIG_HOME and GIT_CONFIG_NOSYSTEM confine both git and the walker to the ignore
  // and config files this case writes. The user's and system's settings play no part.
  ScopedEnv home("HOME", tmp.path("home"));
  ScopedEnv xdg("XDG_CONFIG_HOME", tmp.path("xdg"));
  ScopedEnv nosystem("GIT_CONFIG_NOSYSTEM", "1");
  tmp.mkdir("home");
  // The global ignore file exists but is empty unless a kGlobal entry overwrites it below.
  tmp.write("xdg/git/ignore", "");
  for (const char* file : kTreeFiles) tmp.write(std::string("repo/") + file, "");
  // Creating .git makes the tree a repository, so its .gitignore files count for both git and the
  // walker.
  ASSERT_TRUE(run_command("git init -q " + repo)) << "git init failed";
  for (const auto& [where, text] : c.files) {
    if (where == kGlobal) {
      tmp.write("xdg/git/ignore", text);
    } else if (where == kGitConfig) {
      tmp.write("home/.gitconfig", text);
    } else if (where.rfind(kHome, 0) == 0) {
      tmp.write("home/" + where.substr(std::string(kHome).size()), text);
    } else {
      tmp.write("repo/" + where, text);
    }
  }
  // Nothing is committed, so every file is untracked. --others --exclude-standard therefore lists
  // exactly the files git does not ignore. -z keeps names with spaces, backslashes or odd bytes
  // unquoted.
  auto listed = run_command("cd " + repo + " && git ls-files -z --others --exclude-standard");
  ASSERT_TRUE(listed) << "git ls-files failed";
  auto expected = python_files_of(split_nul(*listed), "");

  EXPECT_EQ(discovered(repo, repo + "/"), expected) << c.name;

  // Walking a subdirectory still honours the ignore files above it, though the walked
  // directory itself is never filtered.
  if (run_command("cd " + repo + " && git check-ignore -q src")) return;
  auto expected_src = python_files_of(split_nul(*listed), "src/");
  // The strip stays repo + "/" so the walker's paths keep their "src/" prefix, like git's.
  EXPECT_EQ(discovered(repo + "/src", repo + "/"), expected_src) << c.name << " (src)";
}

// The test name suffix is the case's name, so a failure names the pattern set.
INSTANTIATE_TEST_SUITE_P(Patterns, GitIgnoreTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// .ignore files use the same syntax everywhere, also outside a repository, where
// .gitignore files do not count.
TEST(IgnoreFiles, DotIgnoreAppliesOutsideRepositoriesAndGitignoreDoesNot) {
  TempTree tmp;
  for (const char* file : kTreeFiles) tmp.write(std::string("plain/") + file, "");
  // There is no .git here, so this rule, which would drop every file, never applies.
  tmp.write("plain/.gitignore", "*.py\n");
  tmp.write("plain/.ignore", "src/\n!src/\nsrc/*\n!src/a.py\n");
  // A pattern with no slash matches at any depth below plain/lib, so both lib/a.py and
  // lib/sub/a.py go, but x/lib/a.py stays.
  tmp.write("plain/lib/.ignore", "a.py\n");
  std::vector<std::string> expected;
  for (const char* file : kTreeFiles) {
    std::string path = file;
    bool in_src = path.rfind("src/", 0) == 0;
    bool in_lib =
        path.rfind("lib/", 0) == 0 && path.size() > 4 && path.substr(path.size() - 5) == "/a.py";
    // Only the last component needs the extension, so "foo.py/inner.py" is kept.
    if (!has_py_extension(path.substr(path.rfind('/') + 1))) continue;
    if ((in_src && path != "src/a.py") || in_lib) continue;
    expected.push_back(path);
  }
  std::sort(expected.begin(), expected.end(),
            [](const auto& a, const auto& b) { return path_less(a, b); });
  EXPECT_EQ(discovered(tmp.path("plain"), tmp.path("plain/")), expected);
}

// .ignore outranks .gitignore whatever their depth; .gitignore files above the repository
// root and those of an enclosing repository do not apply inside a nested one.
TEST(IgnoreFiles, PrecedenceAcrossKindsAndRepositories) {
  TempTree tmp;
  ScopedEnv home("HOME", tmp.path("home"));
  ScopedEnv xdg("XDG_CONFIG_HOME", tmp.path("xdg"));
  // This file sits above the repository's root, which is why a.py survives in every directory
  // below.
  tmp.write("outer/.gitignore", "a.py\n");  // outside any repository
  // A .git directory holding HEAD is enough to mark the repository.
  tmp.write("outer/repo/.git/HEAD", "");
  // b.py goes at every depth, and sub's "!b.py" cannot bring it back because .ignore outranks
  // .gitignore.
  tmp.write("outer/repo/.ignore", "b.py\n");
  tmp.write("outer/repo/.gitignore", "c.py\n");
  // "!c.py" does return sub/c.py, since a deeper .gitignore overrides the root's "c.py".
  tmp.write("outer/repo/sub/.gitignore", "!b.py\n!c.py\n");
  // nested and worktree each count as a repository of their own, so the outer "c.py" rule skips
  // their c.py. The outer .ignore still removes their b.py.
  tmp.write("outer/repo/nested/.jj/repo", "");
  tmp.write("outer/repo/worktree/.git", "gitdir: ../.git\n");
  for (const char* dir :
       {"outer/repo/", "outer/repo/sub/", "outer/repo/nested/", "outer/repo/worktree/"}) {
    for (const char* name : {"a.py", "b.py", "c.py"}) tmp.write(std::string(dir) + name, "");
  }
  std::string base = tmp.path("outer/repo/");
  EXPECT_EQ(discovered(tmp.path("outer/repo"), base),
            (std::vector<std::string>{"a.py", "nested/a.py", "nested/c.py", "sub/a.py", "sub/c.py",
                                      "worktree/a.py", "worktree/c.py"}));
}

}  // namespace
}  // namespace tw

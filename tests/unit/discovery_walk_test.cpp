// discover_files: path arguments, the walker's filters, walk errors, ordering of the result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "discovery/discover.hpp"
#include "discovery_tree.hpp"

namespace tw {
namespace {

using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempTree;
using Paths = std::vector<std::string>;

// Isolates a test from the user's global git excludes.
struct IsolatedTree : TempTree {
  ScopedEnv home{"HOME", root() + "/home"};
  ScopedEnv xdg{"XDG_CONFIG_HOME", root() + "/xdg"};
};

TEST(HasPyExtension, OnlyExactlyPyAfterTheLastDot) {
  struct Case {
    const char* name;
    bool expected;
  } cases[] = {{"a.py", true},  {"a.b.py", true}, {"..py", true}, {".py", false},
               {"a.PY", false}, {"a.pyc", false}, {"apy", false}, {"a.py.txt", false},
               {"py", false},   {"", false}};
  for (const Case& c : cases) EXPECT_EQ(has_py_extension(c.name), c.expected) << c.name;
}

TEST(PathOrder, ComparesComponentByComponent) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
    bool equal;
  } cases[] = {
      {"a/b.py", "a.py", true, false},    // component "a" before "a.py"
      {"a.py", "a/b.py", false, false},   //
      {"a/b.py", "a-b.py", true, false},  // a byte-wise string compare would say the opposite
      {"a/b.py", "a/b.py", false, true},  //
      {"a//b.py", "a/./b.py", false, true},
      {"/a.py", "a.py", true, false},  // absolute paths are not relative ones
      {"B.py", "a.py", true, false},   // bytes, not locale
      {"src", "src/a.py", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_less(c.a, c.b), c.less) << c.a << " < " << c.b;
    EXPECT_EQ(path_equal(c.a, c.b), c.equal) << c.a << " == " << c.b;
  }
}

TEST(DiscoverFiles, ExplicitPaths) {
  IsolatedTree t;
  t.write("a.py");
  t.write("notes.txt");
  t.write("upper.PY");
  t.write(".py");
  t.write("repo/.git/HEAD");
  t.write("repo/.gitignore", "ignored.py\n");
  t.write("repo/ignored.py");
  t.write("real.py");
  t.symlink("real.py", "link.py");
  ScopedCwd cwd(t.root());
  ASSERT_TRUE(cwd.ok());

  struct Case {
    Paths args;
    Paths files;
    std::vector<std::string> messages;
  } cases[] = {
      {{"a.py"}, {"a.py"}, {}},
      {{"./a.py"}, {"a.py"}, {}},
      {{"notes.txt", "upper.PY", ".py"}, {}, {}},
      {{"repo/ignored.py"}, {"repo/ignored.py"}, {}},  // named files bypass ignore files
      {{"link.py"}, {"link.py"}, {}},
      {{"missing", "a.py", "gone.py"},
       {"a.py"},
       {"error: path not found: missing", "error: path not found: gone.py"}},
      {{"bad\xff.py"}, {}, {"error: path not found: bad\xEF\xBF\xBD.py"}},
  };
  for (const Case& c : cases) {
    Discovery d = discover_files(c.args);
    EXPECT_EQ(d.files, c.files) << c.args[0];
    EXPECT_EQ(d.messages, c.messages) << c.args[0];
    EXPECT_EQ(d.failed, !c.messages.empty()) << c.args[0];
  }
}

TEST(DiscoverFiles, NoPathsWalksTheCurrentDirectoryWithoutDotSlash) {
  IsolatedTree t;
  t.write("w/a.py");
  t.write("w/pkg/b.py");
  t.write("other/c.py");
  ScopedCwd cwd(t.path("w"));
  ASSERT_TRUE(cwd.ok());
  EXPECT_EQ(discover_files({}).files, (Paths{"a.py", "pkg/b.py"}));
  EXPECT_EQ(discover_files({"."}).files, (Paths{"a.py", "pkg/b.py"}));
  EXPECT_EQ(discover_files({"./"}).files, (Paths{"a.py", "pkg/b.py"}));
  EXPECT_EQ(discover_files({"./pkg"}).files, (Paths{"pkg/b.py"}));
  EXPECT_EQ(discover_files({"../other"}).files, (Paths{"../other/c.py"}));
  EXPECT_EQ(discover_files({"pkg/"}).files, (Paths{"pkg/b.py"}));
}

TEST(DiscoverFiles, SortsAcrossArgumentsAndDropsDuplicates) {
  IsolatedTree t;
  for (const char* f : {"src/a.py", "src/b.py", "src/a/z.py", "a.py", "a/b.py", "B.py"}) t.write(f);
  ScopedCwd cwd(t.root());
  ASSERT_TRUE(cwd.ok());
  Discovery d = discover_files({"src/b.py", "src", "src/a.py", "./src/a.py", "a.py", "a", "B.py"});
  EXPECT_EQ(d.files, (Paths{"B.py", "a/b.py", "a.py", "src/a/z.py", "src/a.py", "src/b.py"}));
  EXPECT_FALSE(d.failed);
}

TEST(DiscoverFiles, WalkSkipsHiddenEntriesButNotANamedHiddenDirectory) {
  IsolatedTree t;
  for (const char* f : {"p/a.py", "p/.hidden.py", "p/.venv/lib/x.py", "p/.tox/y.py", "p/b.txt",
                        "p/c.PY", "p/.py", "p/d.pyc", "p/dir.py/e.py"}) {
    t.write(f);
  }
  EXPECT_EQ(discover_files({t.path("p")}).files,
            (Paths{t.path("p/a.py"), t.path("p/dir.py/e.py")}));
  EXPECT_EQ(discover_files({t.path("p/.venv")}).files, (Paths{t.path("p/.venv/lib/x.py")}));
}

TEST(DiscoverFiles, GitignoreOnlyInsideRepositories) {
  IsolatedTree t;
  for (const char* dir : {"plain/", "repo/", "repo/sub/"}) {
    t.write(std::string(dir) + ".gitignore", "gen.py\n");
    t.write(std::string(dir) + "gen.py");
    t.write(std::string(dir) + "main.py");
  }
  t.write("repo/.git/HEAD");
  EXPECT_EQ(discover_files({t.path("plain")}).files,
            (Paths{t.path("plain/gen.py"), t.path("plain/main.py")}));
  EXPECT_EQ(discover_files({t.path("repo")}).files,
            (Paths{t.path("repo/main.py"), t.path("repo/sub/main.py")}));
  // The repository is found above the walked directory too.
  EXPECT_EQ(discover_files({t.path("repo/sub")}).files, (Paths{t.path("repo/sub/main.py")}));
}

TEST(DiscoverFiles, SymbolicLinks) {
  IsolatedTree t;
  t.write("outside/o.py");
  t.write("p/real.py");
  t.symlink("real.py", "p/file_link.py");    // a link to a file is a file
  t.symlink("../outside", "p/dir_link");     // links to directories are not followed
  t.symlink("../outside", "p/dir_link.py");  // not even when named like a file
  t.symlink("nowhere", "p/broken");          // not Python: nothing to report
  t.symlink("nowhere.py", "p/broken.py");    // reported, and the walk goes on
  t.write("p/z/after.py");
  Discovery d = discover_files({t.path("p")});
  EXPECT_EQ(d.files,
            (Paths{t.path("p/file_link.py"), t.path("p/real.py"), t.path("p/z/after.py")}));
  EXPECT_EQ(d.messages, (Paths{"error: walking " + t.path("p") + ": " + t.path("p/broken.py") +
                               ": No such file or directory (os error 2)"}));
  EXPECT_TRUE(d.failed);
}

TEST(DiscoverFiles, IgnoredDirectoryIsNotEntered) {
  IsolatedTree t;
  t.write("p/.ignore", "skip/\n");
  t.write("p/keep.py");
  t.write("p/skip/x.py");
  // A broken link inside would be reported if the walk entered the directory.
  t.symlink("nowhere.py", "p/skip/broken.py");
  Discovery d = discover_files({t.path("p")});
  EXPECT_EQ(d.files, (Paths{t.path("p/keep.py")}));
  EXPECT_FALSE(d.failed);
}

TEST(DiscoverFiles, ExcludedEntriesAreSkippedButNamedPathsNeverAre) {
  IsolatedTree t;
  for (const char* f : {"p/keep.py", "p/skip.py", "p/gen/x.py", "p/sub/gen/y.py", "p/sub/z.py"}) {
    t.write(f);
  }
  // A broken link inside would be reported if the walk entered the directory.
  t.symlink("nowhere.py", "p/gen/broken.py");
  ScopedCwd cwd(t.root());
  ASSERT_TRUE(cwd.ok());
  std::vector<std::string> asked;
  ExcludedPath excluded = [&](std::string_view path) {
    asked.emplace_back(path);
    return path == "p/skip.py" || path == "p/gen" || path == "p/sub/gen" || path == "named";
  };
  Discovery d = discover_files({"./p"}, {}, excluded);
  EXPECT_EQ(d.files, (Paths{"p/keep.py", "p/sub/z.py"}));
  EXPECT_FALSE(d.failed);
  // Paths are asked in the form the run shows them, without the leading "./".
  EXPECT_EQ(asked, (Paths{"p/gen", "p/keep.py", "p/skip.py", "p/sub", "p/sub/gen",
                          "p/sub/z.py"}));

  // A file or directory named on the command line is taken whatever the filter says.
  t.write("named/a.py");
  EXPECT_EQ(discover_files({"p/skip.py", "p/gen", "named"}, {}, excluded).files,
            (Paths{"named/a.py", "p/gen/x.py", "p/skip.py"}));
}

// A subtree below the limit of path length cannot be opened, even by root.
TEST(DiscoverFiles, UnopenableDirectoryIsReportedAndTheWalkGoesOn) {
  IsolatedTree t;
  t.write("p/a.py");
  t.write("p/z.py");
  std::string name(200, 'd');
  // Made and removed through descriptors: the full path is too long for either.
  std::vector<int> fds{::open(t.path("p").c_str(), O_RDONLY | O_DIRECTORY)};
  for (int i = 0; i < 25 && fds.back() >= 0; ++i) {
    ::mkdirat(fds.back(), name.c_str(), 0755);
    fds.push_back(::openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
  }
  bool made = fds.back() >= 0;
  Discovery d = discover_files({t.path("p")});
  for (size_t i = fds.size(); i-- > 0;) {
    if (i + 1 < fds.size()) ::unlinkat(fds[i], name.c_str(), AT_REMOVEDIR);
    if (fds[i] >= 0) ::close(fds[i]);
  }
  ASSERT_TRUE(made);
  EXPECT_EQ(d.files, (Paths{t.path("p/a.py"), t.path("p/z.py")}));
  ASSERT_EQ(d.messages.size(), 1u);
  EXPECT_EQ(d.messages[0].rfind("error: walking " + t.path("p") + ": " + t.path("p/ddd"), 0), 0u)
      << d.messages[0];
  EXPECT_NE(d.messages[0].find(": File name too long (os error 36)"), std::string::npos);
  EXPECT_TRUE(d.failed);
}

// The walk keeps the directories above it open only so deep; below, it opens them by path.
TEST(DiscoverFiles, DeepTreesAreWalkedWhole) {
  IsolatedTree t;
  std::string dir = "p";
  Paths expected;
  for (int depth = 0; depth < 150; ++depth) {
    dir += "/d";
    if (depth % 30 == 0 || depth == 149) {
      t.write(dir + "/z.py");
      expected.push_back(t.path(dir + "/z.py"));
    }
  }
  // A directory's own files come after its subdirectory "d", whose name sorts first.
  std::reverse(expected.begin(), expected.end());
  auto open_descriptors = [] {
    auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return std::distance(begin(entries), end(entries));
  };
  auto before = open_descriptors();
  Discovery d = discover_files({t.path("p")});
  EXPECT_EQ(d.files, expected);
  EXPECT_FALSE(d.failed);
  EXPECT_EQ(open_descriptors(), before);
}

TEST(DiscoverFiles, UnreadableDirectoryIsReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions are not enforced for root";
  IsolatedTree t;
  t.write("p/a.py");
  t.write("p/locked/x.py");
  ::chmod(t.path("p/locked").c_str(), 0);
  Discovery d = discover_files({t.path("p")});
  EXPECT_EQ(d.files, (Paths{t.path("p/a.py")}));
  EXPECT_EQ(d.messages, (Paths{"error: walking " + t.path("p") + ": " + t.path("p/locked") +
                               ": Permission denied (os error 13)"}));
  EXPECT_TRUE(d.failed);
}

TEST(DiscoverFiles, InvalidUtf8NamesAreKeptAsBytes) {
  IsolatedTree t;
  t.write("p/caf\xe9.py");
  t.write("p/\xff\xfe/x.py");
  t.write("p/.ignore", "\xff\xfe/\n");
  t.symlink("nowhere", "p/bad\xff.py");
  Discovery d = discover_files({t.path("p")});
  EXPECT_EQ(d.files, (Paths{t.path("p/caf\xe9.py")}));
  // Messages are text: the bytes are shown replaced.
  EXPECT_EQ(d.messages,
            (Paths{"error: walking " + t.path("p") + ": " + t.path("p/bad\xEF\xBF\xBD.py") +
                   ": No such file or directory (os error 2)"}));
}

}  // namespace
}  // namespace tw

// `check --fix` on a real tree: the rewritten bytes of each file, and a second run that finds
// nothing left to fix and leaves every file alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out, err;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

ino_t inode(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

class CheckFix : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarnwick-fix-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome check(const std::string& args) {
    std::string command = "cd '" + dir_.string() + "' && '" TARNWICK_BINARY "' check " + args +
                          " >stdout.txt 2>stderr.txt";
    int raw = std::system(command.c_str());
    Outcome run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir_ / "stdout.txt"),
                read_file(dir_ / "stderr.txt")};
    fs::remove(dir_ / "stdout.txt");
    fs::remove(dir_ / "stderr.txt");
    return run;
  }

  fs::path dir_;
};

TEST_F(CheckFix, RewritesEachFileOnceAndKeepsWhatIsNotAFinding) {
  write_file(dir_ / "tarnwick.toml",
             "select = [\"TWK010\", \"TWK004\"]\n"
             "\n"
             "[[profiles]]\n"
             "name = \"vendor\"\n"
             "match = [\"vendor/**\"]\n"
             "ignore = [\"TWK010\"]\n");
  struct File {
    std::string path, before, after;
  } files[] = {
      {"app/lf.py",
       "#!/usr/bin/env python3\n"
       "# Load the settings\n"
       "import os  # noqa: F401 kept for plugins\n"
       "\n"
       "\n"
       "def load():\n"
       "    # ======\n"
       "    total = 1 \\\n"
       "    # the offset\n"
       "    return os.environ  # grab the environment\n"
       "    # TODO(OPS-3): cache it\n",
       "#!/usr/bin/env python3\n"
       "import os  # noqa: F401 kept for plugins\n"
       "\n"
       "\n"
       "def load():\n"
       "    total = 1\n"
       "    return os.environ\n"
       "    # TODO(OPS-3): cache it\n"},
      {"app/crlf.py", "x = 1  # one\r\n# two\r\ny = [\r\n    2,  # three\r\n]\r\n",
       "x = 1\r\ny = [\r\n    2,\r\n]\r\n"},
      {"app/cr.py", "x = 1\r    # two\ry = 2  # three\r# four", "x = 1\ry = 2\r"},
      // A noqa covers its own line only, also where lines end in a lone carriage return.
      {"app/cr_noqa.py", "x = 1  # noqa\rdef load(p):\r    return open(p)  # narrate\r",
       "x = 1  # noqa\rdef load(p):\r    return open(p)\r"},
      {"vendor/lib.py", "x = 1  # vendored as is\n", "x = 1  # vendored as is\n"},
  };
  for (const File& f : files) write_file(dir_ / f.path, f.before);

  // The divider comment TWK004 would flag is one the fix deletes: the report is of the fixed
  // files.
  Outcome first = check("--fix --preview");
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(first.err, "tarnwick: no issues found\ntarnwick: fixed 11 issue(s)\n");
  std::map<std::string, ino_t> inodes;
  for (const File& f : files) {
    EXPECT_EQ(read_file(dir_ / f.path), f.after) << f.path;
    inodes[f.path] = inode(dir_ / f.path);
  }

  // Everything fixable went in the first time; the files still parse (an unparsable file
  // would be an error line) and none of them is written again.
  Outcome second = check("--fix --preview");
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "tarnwick: no issues found\ntarnwick: fixed 0 issue(s)\n");
  for (const File& f : files) {
    EXPECT_EQ(read_file(dir_ / f.path), f.after) << f.path;
    EXPECT_EQ(inode(dir_ / f.path), inodes[f.path]) << f.path << " was rewritten";
  }
}

}  // namespace

// The check run and the hook driven in-process with rules of the test's own, so that the
// finding, suppression and fix flow is covered whatever the shipped rules do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/io.hpp"
#include "cli/check.hpp"
#include "python/python.hpp"

namespace tw::cli {
namespace {

namespace fs = std::filesystem;

// Builds a warning for the given code, message and byte range, with an optional fix.
Diagnostic finding(std::string_view code, std::string message, TextRange range,
                   std::optional<Fix> fix = std::nullopt) {
  return Diagnostic{.code = std::string(code),
                    .severity = Severity::Warning,
                    .message = std::move(message),
                    .fix = std::move(fix),
                    .range = range};
}

// TWK901: a comment holding "bad"; its safe fix deletes the comment with its line end.
class BadComment : public Rule {
 public:
  std::string_view name() const override { return "BadComment"; }
  std::string_view code() const override { return "TWK901"; }
  // start and end bound the comment's bytes in ctx.source.
  void check_comment(const LintContext& ctx, uint32_t start, uint32_t end,
                     std::vector<Diagnostic>& out) const override {
    if (ctx.source.substr(start, end - start).find("bad") == std::string_view::npos) return;
    // When a newline follows the comment the deletion takes it too, so "# bad\n" leaves no blank
    // line; at the end of a file without a newline only the comment goes.
    uint32_t through = end < ctx.source.size() && ctx.source[end] == '\n' ? end + 1 : end;
    // One edit replacing start..through with nothing; this fix is not marked unsafe.
    out.push_back(finding(code(), "bad comment", {start, end}, Fix{{Edit{"", {start, through}}}}));
  }
};

// TWK902: every `pass`, without a fix.
class PassStatement : public Rule {
 public:
  std::string_view name() const override { return "PassStatement"; }
  std::string_view code() const override { return "TWK902"; }
  // Any Pass statement is reported over its whole range; with no fix it survives --fix and keeps a
  // run from being clean.
  void check_stmt(const py::Stmt& stmt, const LintContext&,
                  std::vector<Diagnostic>& out) const override {
    if (stmt.is<py::Pass>()) out.push_back(finding(code(), "a pass", stmt.range));
  }
};

// TWK903: a comment holding "risky"; its unsafe fix rewrites the comment to "# ok".
class RiskyComment : public Rule {
 public:
  std::string_view name() const override { return "RiskyComment"; }
  std::string_view code() const override { return "TWK903"; }
  void check_comment(const LintContext& ctx, uint32_t start, uint32_t end,
                     std::vector<Diagnostic>& out) const override {
    if (ctx.source.substr(start, end - start).find("risky") == std::string_view::npos) return;
    // Marked unsafe, this fix is applied only with --unsafe-fixes, as UnsafeFixesOnlyWhenAllowed
    // shows.
    out.push_back(finding(code(), "risky comment", {start, end},
                          Fix{{Edit{"# ok", {start, end}}}, /*unsafe=*/true}));
  }
};

// TWK904: a comment holding "euro"; its safe fix writes a euro sign over it.
class EuroComment : public Rule {
 public:
  std::string_view name() const override { return "EuroComment"; }
  std::string_view code() const override { return "TWK904"; }
  void check_comment(const LintContext& ctx, uint32_t start, uint32_t end,
                     std::vector<Diagnostic>& out) const override {
    if (ctx.source.substr(start, end - start).find("euro") == std::string_view::npos) return;
    // The new text holds U+20AC, which lets the tests check writing back in a declared encoding
    // that can or cannot hold it.
    out.push_back(finding(code(), "euro comment", {start, end}, Fix{{Edit{"# \u20ac", {start, end}}}}));
  }
};

// Factory stored by pointer in the registry so each run can build its own rule object.
template <class R>
std::unique_ptr<Rule> make() {
  return std::make_unique<R>();
}

// Only the four test rules are known, so output depends on nothing the shipped rules do.
Registry test_registry() {
  return Registry({{"TWK901", "BadComment", false, RuleKind::PerFile, &make<BadComment>},
                   {"TWK902", "PassStatement", false, RuleKind::PerFile, &make<PassStatement>},
                   {"TWK903", "RiskyComment", false, RuleKind::PerFile, &make<RiskyComment>},
                   {"TWK904", "EuroComment", false, RuleKind::PerFile, &make<EuroComment>}},
                  {});
}

// Read in binary so comparisons see the exact bytes, including non-UTF-8 ones.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Parent directories are created first so tests can name nested paths directly.
void write_file(const fs::path& path, std::string_view text) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// ok tells whether the run returned a value rather than an error; clean is run_check's result,
// status the hook's exit code (-1 when no hook ran), error the error display, and out and err the
// captured streams.
struct Outcome {
  bool ok = false;
  bool clean = false;
  int status = -1;
  std::string error;
  std::string out;
  std::string err;
};

// Each test runs in a fresh directory holding an empty tarnwick.toml, so that configuration
// discovery stops there.
class CheckRunTest : public ::testing::Test {
 protected:
  // Setting HOME to the test directory and unsetting XDG_CONFIG_HOME keeps any configuration
  // looked up through them inside this directory rather than the caller's.
  void SetUp() override {
    old_cwd_ = fs::current_path();
    char tmpl[] = "/tmp/tarnwick-check-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    write_file(dir_ / "tarnwick.toml", "");
    fs::current_path(dir_);
    ::setenv("HOME", dir_.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  // Leave the directory before removing it.
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }

  // Maps a small set of command-line flags onto CheckOptions; any other argument is taken as a
  // path.
  Outcome check(std::vector<std::string> args) {
    CheckOptions options;
    for (const std::string& arg : args) {
      if (arg == "--fix") {
        options.fix = true;
      } else if (arg == "--unsafe-fixes") {
        options.unsafe_fixes = true;
      } else if (arg == "--json") {
        options.format = CheckFormat::Json;
      } else if (arg == "--agent") {
        options.format = CheckFormat::Agent;
      } else if (arg.starts_with("--select=")) {
        // --select replaces the selection with the one code after the nine-character prefix, while
        // --ignore appends; --exclude (ten characters) replaces the exclude list.
        options.overrides.select = std::vector<std::string>{arg.substr(9)};
      } else if (arg.starts_with("--ignore=")) {
        options.overrides.ignore.push_back(arg.substr(9));
      } else if (arg.starts_with("--exclude=")) {
        options.overrides.exclude = std::vector<std::string>{arg.substr(10)};
      } else if (arg.starts_with("--baseline=")) {
        options.baseline = arg.substr(std::string_view("--baseline=").size());
      } else if (arg.starts_with("--write-baseline=")) {
        options.write_baseline = arg.substr(std::string_view("--write-baseline=").size());
      } else {
        options.paths.push_back(arg);
      }
    }
    // run_check yields true when the run found no issues, which the tests read as clean.
    return capture([&](Outcome& o) {
      Expected<bool> clean = run_check(options, registry_);
      o.ok = clean.ok();
      if (clean) o.clean = *clean;
      if (!clean) o.error = clean.error().display();
    });
  }

  // Passes the payload directly instead of reading it from standard input; config, overrides and
  // baseline default to none.
  Outcome hook(std::string_view payload, std::optional<std::string> config = std::nullopt,
               ConfigOverrides overrides = {},
               std::optional<std::string> baseline = std::nullopt) {
    CheckOptions options;
    options.config = std::move(config);
    options.overrides = std::move(overrides);
    options.baseline = std::move(baseline);
    return capture([&](Outcome& o) {
      Expected<int> status = run_hook_payload(payload, options, registry_);
      o.ok = status.ok();
      if (status) o.status = *status;
      if (!status) o.error = status.error().display();
    });
  }

  // Both streams are captured around the run, and their text is taken only after flush_streams, so
  // output the run has written is included.
  template <class F>
  Outcome capture(F&& run) {
    Outcome o;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    run(o);
    flush_streams();
    o.out = ::testing::internal::GetCapturedStdout();
    o.err = ::testing::internal::GetCapturedStderr();
    return o;
  }

  // Sorted names in the test directory, used to show that a fix leaves no extra files behind.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path old_cwd_;
  fs::path dir_;
  // Tests that need the real rules replace this with Registry::shipped().
  Registry registry_ = test_registry();
};

// src/a.py has no findings and gets no header; files are listed in the order discovered, with the
// count on standard error.
TEST_F(CheckRunTest, FindingsInDiscoveredOrderWithTextSummary) {
  write_file("src/b.py", "pass\n");
  write_file("src/a.py", "x = 1\n");
  write_file("a.py", "# bad\n");
  Outcome o = check({});
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_FALSE(o.clean);
  EXPECT_EQ(o.out,
            "a.py\n1:1 warning [TWK901] bad comment\nsrc/b.py\n1:1 warning [TWK902] a pass\n");
  EXPECT_EQ(o.err, "tarnwick: 2 issue(s)\n");
}

TEST_F(CheckRunTest, FixRewritesTheFileAndReportsTheRestAtNewPositions) {
  write_file("a.py", "# bad one\n# bad two\npass\n");
  Outcome o = check({"--fix"});
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_FALSE(o.clean);
  EXPECT_EQ(read_file("a.py"), "pass\n");
  EXPECT_EQ(o.out, "a.py\n1:1 warning [TWK902] a pass\n");
  EXPECT_EQ(o.err, "tarnwick: 1 issue(s)\ntarnwick: fixed 2 issue(s)\n");
  // Only the fixed file and the configuration remain.
  EXPECT_EQ(listing(), (std::vector<std::string>{"a.py", "tarnwick.toml"}));
}

// Only the unfixable pass is found, so --fix has nothing to write.
TEST_F(CheckRunTest, FixWithNothingFixableLeavesTheFileAlone) {
  write_file("a.py", "pass\n");
  struct stat before {};
  ASSERT_EQ(::stat("a.py", &before), 0);
  Outcome o = check({"--fix"});
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_FALSE(o.clean);
  EXPECT_EQ(o.err, "tarnwick: 1 issue(s)\ntarnwick: fixed 0 issue(s)\n");
  struct stat after {};
  ASSERT_EQ(::stat("a.py", &after), 0);
  // The inode is unchanged.
  EXPECT_EQ(before.st_ino, after.st_ino);  // not even rewritten with the same bytes
}

// Without --unsafe-fixes the risky finding is reported and the file kept; with it the comment
// becomes "# ok" and the run is clean.
TEST_F(CheckRunTest, UnsafeFixesOnlyWhenAllowed) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
    bool clean;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--fix"},
       "# risky\n",
       false,
       "a.py\n1:1 warning [TWK903] risky comment\n",
       "tarnwick: 1 issue(s)\ntarnwick: fixed 0 issue(s)\n"},
      {{"--fix", "--unsafe-fixes"},
       "# ok\n",
       true,
       "",
       "tarnwick: no issues found\ntarnwick: fixed 1 issue(s)\n"},
  };
  for (const Case& c : cases) {
    write_file("a.py", "# risky\n");
    Outcome o = check(c.args);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.clean, c.clean) << c.args.size();
    EXPECT_EQ(read_file("a.py"), c.text);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
}

TEST_F(CheckRunTest, OverlappingFixesApplyTheFirstOnly) {
  // Both comment fixes start at the comment; the one produced first (TWK901) wins. The other
  // finding was about the comment it deleted, so the fixed file no longer has it.
  write_file("a.py", "# bad and risky\nx = 1\n");
  // Only TWK901's deletion is applied, and the count says 1.
  Outcome o = check({"--fix", "--unsafe-fixes"});
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_TRUE(o.clean);
  EXPECT_EQ(read_file("a.py"), "x = 1\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "tarnwick: no issues found\ntarnwick: fixed 1 issue(s)\n");
}

// Each line tests one suppression form; only the bare "# bad" line is fixed.
TEST_F(CheckRunTest, SuppressedFindingsAreNeitherReportedNorFixed) {
  std::string text =
      "# noqa: TWK901 bad\n"    // suppressed for TWK901: kept in the file
      "pass  # noqa: TWK901\n"  // another code: TWK902 stays
      "# bad\n"                 // fixed
      "pass  # noqa\n";         // every code
  write_file("a.py", text);
  Outcome o = check({"--fix"});
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_FALSE(o.clean);
  // Only the third line is removed.
  EXPECT_EQ(read_file("a.py"), "# noqa: TWK901 bad\npass  # noqa: TWK901\npass  # noqa\n");
  // The pass reported at 2:1 is the second line's, whose noqa names another code; the one with a
  // bare noqa is not reported.
  EXPECT_EQ(o.out, "a.py\n2:1 warning [TWK902] a pass\n");
  EXPECT_EQ(o.err, "tarnwick: 1 issue(s)\ntarnwick: fixed 1 issue(s)\n");
}

TEST_F(CheckRunTest, FailedWriteKeepsTheFileAndItsFindings) {
  // A file-size limit makes the write fail the same way for every user, root included (file
  // permissions do not stop root). The new text is larger than the limit; the captured output
  // stays below it.
  std::string text = "# bad\n" + std::string(16 * 1024, '\n') + "pass\n";
  write_file("a.py", text);
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // With SIGXFSZ ignored, writing past the limit fails with EFBIG instead of ending the test
  // process.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old_limit;
  // Only the soft limit is lowered; both it and the signal handler are restored right after the
  // run, before any assertion can return early.
  limit.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  Outcome o = check({"--fix"});
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_FALSE(o.clean);
  // The file is untouched and both findings are reported at their old positions, with nothing
  // counted as fixed.
  EXPECT_EQ(read_file("a.py"), text);
  EXPECT_EQ(o.out, "a.py\n1:1 warning [TWK901] bad comment\n16386:1 warning [TWK902] a pass\n");
  EXPECT_EQ(o.err,
            "error: writing fixes to a.py: File too large (os error 27)\n"
            "tarnwick: 2 issue(s)\ntarnwick: fixed 0 issue(s)\n");
  // The failed write leaves no partial file in the directory.
  EXPECT_EQ(listing(), (std::vector<std::string>{"a.py", "tarnwick.toml"}));
}

// A link named as a path is followed for the write: the target changes and the link stays a link.
TEST_F(CheckRunTest, FixThroughASymbolicLinkUpdatesItsTarget) {
  write_file("real/target.py", "# bad\nx = 1\n");
  fs::create_symlink("real/target.py", "link.py");
  Outcome o = check({"--fix", "link.py"});
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_TRUE(o.clean);
  EXPECT_TRUE(fs::is_symlink("link.py"));
  EXPECT_EQ(read_file("real/target.py"), "x = 1\n");
  EXPECT_EQ(o.err, "tarnwick: no issues found\ntarnwick: fixed 1 issue(s)\n");
}

// Of the four links under proj, only alias.py points at a .py file inside proj; the others point
// outside it or at a non-.py file, and notes.txt is not a .py file and is not walked.
TEST_F(CheckRunTest, WalkedLinksAreFixedOnlyAtPythonFilesInsideTheWalkedDirectory) {
  write_file("outside/notes.txt", "# bad\nx = 1\n");
  write_file("outside/far.py", "# bad\nx = 1\n");
  write_file("proj/notes.txt", "# bad\nx = 1\n");
  write_file("proj/real.py", "# bad\nx = 1\n");
  fs::create_symlink("../outside/notes.txt", "proj/innocent.py");
  fs::create_symlink("../outside/far.py", "proj/far.py");
  fs::create_symlink("notes.txt", "proj/notes.py");
  fs::create_symlink("real.py", "proj/alias.py");
  Outcome o = check({"--fix", "proj"});
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_FALSE(o.clean);
  EXPECT_EQ(read_file("outside/notes.txt"), "# bad\nx = 1\n");
  EXPECT_EQ(read_file("outside/far.py"), "# bad\nx = 1\n");
  EXPECT_EQ(read_file("proj/notes.txt"), "# bad\nx = 1\n");
  EXPECT_EQ(read_file("proj/real.py"), "x = 1\n");
  // Refusals are listed in name order; the three refused files keep their findings, and real.py
  // with alias.py make up the two fixes.
  EXPECT_EQ(o.err,
            "error: writing fixes to proj/far.py: refusing to write through a symbolic link to a "
            "file outside proj\n"
            "error: writing fixes to proj/innocent.py: refusing to write through a symbolic link "
            "to a file outside proj\n"
            "error: writing fixes to proj/notes.py: refusing to write through a symbolic link to "
            "a file that is not a .py file\n"
            "tarnwick: 3 issue(s)\ntarnwick: fixed 2 issue(s)\n");

  // Named on the command line, the same link is the user's choice and is fixed at its target.
  o = check({"--fix", "proj/innocent.py"});
  // Named directly, the link outside proj is written through, like any named link.
  EXPECT_TRUE(o.clean);
  EXPECT_EQ(read_file("outside/notes.txt"), "x = 1\n");
}

TEST_F(CheckRunTest, FileReachedTwiceIsFixedOnce) {
  // The link is taken beside its target, so the run holds two reports of one file; the
  // second finds the file already holding its fixed text and neither rewrites it nor fails.
  write_file("a.py", "# bad\nx = 1\n");
  fs::create_symlink("a.py", "link.py");
  // Both reports count as fixed, so the summary says 2 for one deleted comment.
  Outcome o = check({"--fix"});
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_TRUE(o.clean);
  EXPECT_EQ(read_file("a.py"), "x = 1\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "tarnwick: no issues found\ntarnwick: fixed 2 issue(s)\n");
}

TEST_F(CheckRunTest, FileChangedSinceItWasReadIsNotOverwritten) {
  // Two names of one file with different rules enabled: the first name's fix rewrites the
  // file, so the second name's fix, computed on the old text, must not be forced over it.
  write_file("a.py", "# bad\n# risky\n");
  fs::create_symlink("a.py", "link.py");
  // Profiles make a.py ignore TWK903 and link.py ignore TWK901, so each name of the one file gets
  // a different fix.
  write_file("tarnwick.toml",
             "[[profiles]]\nname = \"a\"\nmatch = [\"a.py\"]\nignore = [\"TWK903\"]\n"
             "[[profiles]]\nname = \"link\"\nmatch = [\"link.py\"]\nignore = [\"TWK901\"]\n");
  Outcome o = check({"--fix", "--unsafe-fixes"});
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_FALSE(o.clean);
  // a.py's deletion of "# bad\n" is written; link.py's fix, computed on the old text, is refused.
  EXPECT_EQ(read_file("a.py"), "# risky\n");
  // link.py's finding is reported at 2:1, its line in the text that name read.
  EXPECT_EQ(o.out, "link.py\n2:1 warning [TWK903] risky comment\n");
  EXPECT_EQ(o.err,
            "error: writing fixes to link.py: file changed since it was read\n"
            "tarnwick: 1 issue(s)\ntarnwick: fixed 1 issue(s)\n");
}

// Two functions with the same body, preceded by two comment lines, run against the shipped rules.
TEST_F(CheckRunTest, FixReportsWhatASecondRunReports) {
  // The fix of line 1 shifts the rest; the findings of the project pass (clones) are placed in
  // the fixed text as well, and the baseline is matched against it.
  registry_ = Registry::shipped();
  std::string body =
      "    total = 0\n"
      "    for item in items:\n"
      "        if item > 0:\n"
      "            total += item\n"
      "    return total\n";
  write_file("a.py", "# sum up the items\n# and the rest\ndef first(items):\n" + body +
                         "\n\ndef second(items):\n" + body);
  Outcome fixed = check({"--fix"});
  ASSERT_TRUE(fixed.ok) << fixed.error;
  Outcome again = check({});
  // A second run without --fix must print exactly what the fixing run printed.
  EXPECT_EQ(fixed.out, again.out);
  EXPECT_NE(fixed.out.find("a.py\n1:1 warning [TWK020]"), std::string::npos) << fixed.out;
  EXPECT_EQ(fixed.err, "tarnwick: 2 issue(s)\ntarnwick: fixed 2 issue(s)\n");
  EXPECT_EQ(again.err, "tarnwick: 2 issue(s)\n");
}

TEST_F(CheckRunTest, FixInADeclaredEncodingWritesThatEncodingOrNothing) {
  // A latin-1 file: the fix goes back in latin-1; a fix that needs a character latin-1 has
  // not is refused, and the file and its findings stay as they were.
  write_file("a.py", "# coding: latin-1\nname = '\xe9'\n# bad\npass\n");
  Outcome o = check({"--fix"});
  ASSERT_TRUE(o.ok) << o.error;
  // The \xe9 byte comes back unchanged, and pass is reported at 3:1 after the comment line is
  // gone.
  EXPECT_EQ(read_file("a.py"), "# coding: latin-1\nname = '\xe9'\npass\n");
  EXPECT_EQ(o.out, "a.py\n3:1 warning [TWK902] a pass\n");

  std::string euro = "# coding: latin-1\nname = '\xe9'\n# euro\npass\n";
  write_file("a.py", euro);
  o = check({"--fix"});
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_FALSE(o.clean);
  // The refused fix leaves the bytes unchanged and both findings reported.
  EXPECT_EQ(read_file("a.py"), euro);
  EXPECT_EQ(o.out, "a.py\n3:1 warning [TWK904] euro comment\n4:1 warning [TWK902] a pass\n");
  EXPECT_EQ(o.err,
            "error: writing fixes to a.py: the fixed text needs U+20AC, which latin-1 (the file's "
            "declared encoding) cannot hold\n"
            "tarnwick: 2 issue(s)\ntarnwick: fixed 0 issue(s)\n");
  EXPECT_EQ(listing(), (std::vector<std::string>{"a.py", "tarnwick.toml"}));

  // cp1252 holds the euro sign, at 0x80.
  write_file("b.py", "# coding: cp1252\n# euro\n");
  // The same fix is written in cp1252 as the single byte 0x80.
  o = check({"--fix", "b.py"});
  EXPECT_TRUE(o.clean) << o.out;
  EXPECT_EQ(read_file("b.py"), "# coding: cp1252\n# \x80\n");
}

TEST_F(CheckRunTest, HookDropsWhatTheBaselineHolds) {
  write_file("app/a.py", "pass\n");
  Outcome written = check({"--write-baseline=base.json"});
  ASSERT_TRUE(written.ok) << written.error;
  write_file("app/a.py", "pass\nx = 1\npass  # noqa\n");
  std::string absolute = (dir_ / "app/a.py").string();
  // Relative, dot-prefixed and absolute spellings of one file must each match the baseline entry,
  // which was written under app/a.py.
  for (const std::string& named : {std::string("app/a.py"), std::string("./app/a.py"), absolute}) {
    Outcome o = hook(R"({"file_path": ")" + named + R"("})", std::nullopt, {}, "base.json");
    ASSERT_TRUE(o.ok) << o.error;
    // Exit status 2 means findings were printed to standard error.
    EXPECT_EQ(o.status, 2) << named;
    // The new finding only, under the path the tool gave; noqa still does not apply.
    EXPECT_EQ(o.err, named + ":3:1: TWK902 a pass\n");
  }
  // Back to the recorded text, every finding is known: status 0 and nothing printed.
  write_file("app/a.py", "pass\n");
  Outcome clean = hook(R"({"file_path": ")" + absolute + R"("})", std::nullopt, {}, "base.json");
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.err, "");

  // A missing baseline makes the hook fail, not pass quietly.
  Outcome missing = hook(R"({"file_path": "app/a.py"})", std::nullopt, {}, "missing.json");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error,
            "reading baseline missing.json: No such file or directory (os error 2)");
}

// The agent and JSON formats write their document to standard output with no count on standard
// error.
TEST_F(CheckRunTest, MachineFormatsPrintTheDocumentAndNoSummary) {
  write_file("a.py", "pass\n");
  Outcome agent = check({"--agent"});
  EXPECT_FALSE(agent.clean);
  EXPECT_EQ(agent.out, "a.py:1:1: TWK902 a pass\n");
  EXPECT_EQ(agent.err, "");

  Outcome json = check({"--json"});
  EXPECT_FALSE(json.clean);
  EXPECT_TRUE(json.out.starts_with("{")) << json.out;
  EXPECT_TRUE(json.out.ends_with("}\n")) << json.out;
  EXPECT_NE(json.out.find("\"TWK902\""), std::string::npos);
  EXPECT_EQ(json.err, "");

  Outcome fixed = check({"--agent", "--fix"});
  // With --fix the fixed count is still written to standard error, even in agent format.
  EXPECT_EQ(fixed.err, "tarnwick: fixed 0 issue(s)\n");
}

TEST_F(CheckRunTest, ShippedFixesLeaveAParsingFileThatASecondRunLeavesAlone) {
  // Three comments are fixable here; the noqa on the except line must remain.
  registry_ = Registry::shipped();
  write_file("app/settings.py",
             "# load the settings\n"
             "import json\n"
             "\n"
             "# parse the file\n"
             "def load(path):  # the loader\n"
             "    try:\n"
             "        return json.load(open(path))\n"
             "    except Exception:  # noqa: TWK030\n"
             "        pass\n");
  Outcome first = check({"--fix"});
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_TRUE(first.clean) << first.out;
  EXPECT_EQ(first.err, "tarnwick: no issues found\ntarnwick: fixed 3 issue(s)\n");
  std::string fixed = read_file("app/settings.py");
  EXPECT_EQ(fixed,
            "import json\n"
            "\n"
            "def load(path):\n"
            "    try:\n"
            "        return json.load(open(path))\n"
            "    except Exception:  # noqa: TWK030\n"
            "        pass\n");
  // The fixed text must still parse as Python.
  EXPECT_TRUE(py::parse_module(fixed).ok());

  // A second --fix run fixes nothing and leaves the bytes as they were.
  Outcome second = check({"--fix"});
  EXPECT_TRUE(second.clean);
  EXPECT_EQ(second.err, "tarnwick: no issues found\ntarnwick: fixed 0 issue(s)\n");
  EXPECT_EQ(read_file("app/settings.py"), fixed);
}

TEST_F(CheckRunTest, HookPayloadForms) {
  // Each fixture covers a payload outcome: a finding, clean, unparsable, not Python, a stub, and a
  // name that is a prefix of a NUL-holding path.
  write_file("a.py", "pass  # noqa\n");  // suppressions do not apply in the hook
  write_file("clean.py", "x = 1\n");
  write_file("broken.py", "def (:\n");
  write_file("notes.md", "pass\n");
  write_file("module.pyi", "pass\n");
  write_file("x", "pass\n");
  const std::string a_finding = "a.py:1:1: TWK902 a pass\n";
  struct Case {
    const char* payload;
    int status;
    std::string err;
  } cases[] = {
      {R"({"tool_input": {"file_path": "a.py"}, "file_path": "clean.py"})", 2, a_finding},
      {R"({"tool_input": {"content": "x"}, "file_path": "a.py"})", 2, a_finding},
      {R"({"tool_input": "a.py", "file_path": "a.py"})", 2, a_finding},
      {R"({"file_path": "a.py"})", 2, a_finding},
      {R"({"tool_input": {"file_path": 42}, "file_path": "a.py"})", 0, ""},
      {R"({"tool_input": {"file_path": ""}})", 0, ""},
      {R"({"file_path": "clean.py"})", 0, ""},
      {R"({"file_path": "broken.py"})", 0, ""},
      {R"({"file_path": "gone.py"})", 0, ""},
      {R"({"file_path": "notes.md"})", 0, ""},
      {R"({"file_path": "module.pyi"})", 0, ""},
      {R"({"file_path": "x\u0000.py"})", 0, ""},  // must not lint the file "x"
      {R"({"file_path": null})", 0, ""},
      {R"({"session": 1})", 0, ""},
      {R"(["a.py"])", 0, ""},
      {R"({"file_path": "a.py")", 0, ""},
      {"", 0, ""},
  };
  // Every case must succeed, print nothing on standard output, and report on standard error only
  // when status is 2.
  for (const Case& c : cases) {
    Outcome o = hook(c.payload);
    ASSERT_TRUE(o.ok) << c.payload << ": " << o.error;
    EXPECT_EQ(o.status, c.status) << c.payload;
    EXPECT_EQ(o.err, c.err) << c.payload;
    EXPECT_EQ(o.out, "") << c.payload;
  }
  std::string absolute = (dir_ / "a.py").string();
  // An absolute path is echoed as given in the finding line.
  Outcome o = hook(R"({"file_path": ")" + absolute + R"("})");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, absolute + ":1:1: TWK902 a pass\n");
}

// The configuration ignores TWK901 while the command line selects or ignores on top of it.
TEST_F(CheckRunTest, SelectionOptionsApplyOverTheConfiguration) {
  write_file("a.py", "# bad\npass\n");
  write_file("tarnwick.toml", "ignore = [\"TWK901\"]\n");
  const std::string bad = "a.py\n1:1 warning [TWK901] bad comment\n";
  const std::string pass = "a.py\n2:1 warning [TWK902] a pass\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{}, pass},
      {{"--ignore=TWK902"}, ""},
      {{"--select=TWK902"}, pass},
      {{"--select=TWK903"}, ""},
      // The configuration's ignore still wins over a --select naming the code.
      {{"--select=TWK901"}, ""},
  };
  for (const Case& c : cases) {
    Outcome o = check(c.args);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.out, c.out) << (c.args.empty() ? "" : c.args[0]);
  }
  // With the configuration's ignore gone, --select=TWK901 reports the comment and, since select
  // replaces the list, not the pass.
  write_file("tarnwick.toml", "");
  EXPECT_EQ(check({"--select=TWK901"}).out, bad);
}

TEST_F(CheckRunTest, SelectorsMatchingNoRuleAreWarnedAbout) {
  write_file("a.py", "x = 1\n");
  // TWK9 and TWK90 are prefixes of the test codes and are not warned about; twk901 is not, since
  // case counts, and XYZ, listed twice, is warned about once.
  write_file("tarnwick.toml",
             "select = [\"TWK9\", \"twk901\"]\nignore = [\"XYZ\", \"XYZ\"]\n"
             "[[profiles]]\nname = \"tests\"\nmatch = [\"t/**\"]\nignore = [\"TWK99\"]\n");
  Outcome o = check({"--select=TWK999", "--ignore=TWK90"});
  ASSERT_TRUE(o.ok) << o.error;
  // Warnings come in order: configuration select, ignore, each profile, then command-line options,
  // followed by the usual summary.
  EXPECT_EQ(o.err,
            "tarnwick: warning: `twk901` in `select` matches no rule (run `tarnwick rule` to list "
            "all rules)\n"
            "tarnwick: warning: `XYZ` in `ignore` matches no rule (run `tarnwick rule` to list "
            "all rules)\n"
            "tarnwick: warning: `TWK99` in the `ignore` of profile `tests` matches no rule (run "
            "`tarnwick rule` to list all rules)\n"
            "tarnwick: warning: `TWK999` in `--select` matches no rule (run `tarnwick rule` to "
            "list all rules)\n"
            "tarnwick: no issues found\n");

  // The hook's standard error is the agent's: no warnings there.
  Outcome hooked = hook(R"({"file_path": "a.py"})");
  EXPECT_EQ(hooked.status, 0);
  EXPECT_EQ(hooked.err, "");
}

// Registry-free check of which selectors warn, given three codes.
TEST(UnmatchedSelectorWarnings, EveryListAndEachSelectorOnce) {
  const std::string_view codes[] = {"TWK010", "TWK020", "TWK230"};
  Config config = Config::defaults();
  ConfigOverrides none;
  // Prefixes, whole codes and the empty prefix match; case counts.
  config.select = {"TWK", "", "TWK0", "TWK010", "TWK23"};
  config.ignore = {"TWK02"};
  EXPECT_TRUE(unmatched_selector_warnings(config, none, codes).empty());

  // TWK011 is warned once though listed twice; TWK0100 is longer than any code and matches none.
  config.select = {"TWK011", "twk010", "TWK011", "TWK0100"};
  config.ignore = {"X"};
  config.profiles[0].ignore = {"TWK3"};
  ConfigOverrides overrides;
  overrides.select = std::vector<std::string>{"TWK9"};
  overrides.extend_select = {"TWK01", "E501"};
  overrides.ignore = {"W"};
  overrides.extend_ignore = {"TWK8"};
  // Warnings follow list order: select, ignore, profile ignore, then --select, --extend-select,
  // --ignore, --extend-ignore; TWK01 in --extend-select matches TWK010 and gives no warning.
  auto warnings = unmatched_selector_warnings(config, overrides, codes);
  const std::string tail = " matches no rule (run `tarnwick rule` to list all rules)";
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "`TWK011` in `select`" + tail,
                          "`twk010` in `select`" + tail,
                          "`TWK0100` in `select`" + tail,
                          "`X` in `ignore`" + tail,
                          "`TWK3` in the `ignore` of profile `tests`" + tail,
                          "`TWK9` in `--select`" + tail,
                          "`E501` in `--extend-select`" + tail,
                          "`W` in `--ignore`" + tail,
                          "`TWK8` in `--extend-ignore`" + tail,
                      }));
}

TEST_F(CheckRunTest, ExcludedFilesAreNotReadUnlessNamed) {
  write_file("a.py", "pass\n");
  write_file("gen/b.py", "pass\n");
  // The \xff byte is not valid UTF-8, so any read of c.py would report an error.
  write_file("gen/c.py", "\xff\n");  // would be a read error if it were read
  write_file("tarnwick.toml", "exclude = [\"gen\"]\n");
  const std::string a_pass = "a.py\n1:1 warning [TWK902] a pass\n";
  Outcome o = check({});
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.out, a_pass);
  EXPECT_EQ(o.err, "tarnwick: 1 issue(s)\n");

  // A path named on the command line is checked even inside an excluded directory.
  EXPECT_EQ(check({"gen/b.py"}).out, "gen/b.py\n1:1 warning [TWK902] a pass\n");
  // --exclude replaces the configuration's list.
  EXPECT_EQ(check({"--exclude=a.py", "--ignore=TWK9"}).err,
            "error: reading gen/c.py: stream did not contain valid UTF-8\ntarnwick: 0 issue(s)\n");

  // The hook leaves an excluded file alone, by its path as `check` shows it.
  EXPECT_EQ(hook(R"({"file_path": "gen/b.py"})").status, 0);
  // The absolute spelling of gen/b.py is excluded as well.
  EXPECT_EQ(hook(R"({"file_path": ")" + (dir_ / "gen/b.py").string() + R"("})").status, 0);
  EXPECT_EQ(hook(R"({"file_path": "a.py"})").status, 2);
  ConfigOverrides more;
  more.extend_exclude = {"a.py"};
  // extend_exclude adds to the configuration's list, so a.py is skipped too.
  EXPECT_EQ(hook(R"({"file_path": "a.py"})", std::nullopt, more).status, 0);
}

TEST_F(CheckRunTest, HookConfigurationErrorsAreErrors) {
  write_file("a.py", "pass\n");
  // An explicit configuration file that is missing fails the hook.
  Outcome missing = hook(R"({"file_path": "a.py"})", "missing.toml");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "reading config missing.toml: No such file or directory (os error 2)");

  write_file("bad.toml", "[[profiles]]\nname = \"x\"\nmatch = [\"[a\"]\n");
  Outcome glob = hook(R"({"file_path": "a.py"})", "bad.toml");
  EXPECT_FALSE(glob.ok);
  // A profile match pattern that is not a valid glob is an error.
  EXPECT_TRUE(glob.error.starts_with("invalid glob in config: ")) << glob.error;

  // Not a Python file: the configuration is never looked at.
  Outcome skipped = hook(R"({"file_path": "notes.md"})", "missing.toml");
  // The extension is checked before the configuration is read, so the missing file does not matter
  // here.
  EXPECT_TRUE(skipped.ok);
  EXPECT_EQ(skipped.status, 0);
}

TEST_F(CheckRunTest, HookUnreadableStandardInputIsAnError) {
  // Standard input is swapped for a directory descriptor so the read fails with EISDIR; fd 0 is
  // restored before any assertion so a failure cannot leave it swapped.
  int saved = ::dup(0);
  int directory = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  ::dup2(directory, 0);
  Expected<int> status = run_hook(CheckOptions{});
  ::dup2(saved, 0);
  ::close(saved);
  ::close(directory);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().display(),
            "reading hook payload from stdin: Is a directory (os error 21)");
}

}  // namespace
}  // namespace tw::cli

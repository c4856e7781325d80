/*
 * Tests the `tarnwick init` planning and writing code: `plan_tool`, `expand_tools`, `detect_tools`
 * and `init_in`. `plan_tool` takes a tool and the current file text, or nullopt when the file is
 * absent, and returns a Plan variant: a PlanWrite with the full new content, PlanAlreadyWired,
 * PlanMergeByHand with a snippet, or an Error. The InitDir fixture runs `init_in` in a fresh
 * temporary directory with umask 022, and collects everything printed into one string. Its
 * snapshots of sizes and modification times let a test prove that a run wrote nothing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/init.hpp"

namespace tw::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Exact bytes written when no Claude settings file exists. Keys come out sorted ("command" before
// "type", "hooks" before "matcher"), with two-space indentation and a final newline.
const std::string kClaudeNew = R"({
  "hooks": {
    "PostToolUse": [
      {
        "hooks": [
          {
            "command": "tarnwick check --hook --format agent",
            "type": "command"
          }
        ],
        "matcher": "Edit|Write|MultiEdit"
      }
    ]
  }
}
)";

// Sorted keys put "version", which is added as the integer 1, after "hooks".
const std::string kCursorNew = R"({
  "hooks": {
    "afterFileEdit": [
      {
        "command": "tarnwick check --hook --format agent"
      }
    ]
  },
  "version": 1
}
)";

// A new Aider config starts with a comment line. The snippet below is the same settings without
// that line, and it is printed when a config already exists.
const std::string kAiderNew =
    "# Added by `tarnwick init`: lint every edited file so the agent self-corrects in-loop.\n"
    "auto-lint: true\n"
    "lint-cmd:\n"
    "  - \"python: tarnwick check --format agent\"\n";

const std::string kAiderSnippet =
    "auto-lint: true\n"
    "lint-cmd:\n"
    "  - \"python: tarnwick check --format agent\"\n";

// Turns any Plan into one comparable string. A wrong variant then shows up as the error text or
// "not a write" in the failure message, instead of aborting on a bad variant access.
std::string written_content(const Plan& plan) {
  if (const auto* error = std::get_if<Error>(&plan)) return "error: " + error->display();
  const auto* write = std::get_if<PlanWrite>(&plan);
  return write ? write->content : "not a write";
}

TEST(PlanTool, NewFilesHaveExactContent) {
  EXPECT_EQ(written_content(plan_tool(Tool::Claude, std::nullopt)), kClaudeNew);
  EXPECT_EQ(written_content(plan_tool(Tool::Cursor, std::nullopt)), kCursorNew);
  EXPECT_EQ(written_content(plan_tool(Tool::Aider, std::nullopt)), kAiderNew);
}

// An existing Aider config is never rewritten. One whose lint-cmd already runs tarnwick check
// counts as wired, and any other gets the merge-by-hand snippet.
TEST(PlanTool, ExistingYamlIsNeverRewritten) {
  EXPECT_TRUE(std::holds_alternative<PlanAlreadyWired>(
      plan_tool(Tool::Aider, "lint-cmd:\n  - \"python: tarnwick check\"\n")));
  auto plan = plan_tool(Tool::Aider, "model: gpt-4o\n");
  ASSERT_TRUE(std::holds_alternative<PlanMergeByHand>(plan));
  EXPECT_EQ(std::get<PlanMergeByHand>(plan).snippet, kAiderSnippet);
}

// Merging parses the existing JSON and writes it back in full. Unrelated keys, other event lists
// and earlier PostToolUse entries all survive, and the float 1.5 stays 1.5.
TEST(PlanTool, MergeKeepsEveryKeyAndEntry) {
  std::string existing = R"j({"model": "opus", "permissions": {"allow": ["Bash(ls)"]},
    "hooks": {"PreToolUse": [{"x": 1.5}],
              "PostToolUse": [{"matcher": "Write", "hooks": [{"type": "command", "command": "black ."}]}]}})j";
  std::string merged = written_content(plan_tool(Tool::Claude, existing));
  // Re-serialised with sorted keys and two-space indentation; the new entry goes last.
  EXPECT_EQ(merged, R"j({
  "hooks": {
    "PostToolUse": [
      {
        "hooks": [
          {
            "command": "black .",
            "type": "command"
          }
        ],
        "matcher": "Write"
      },
      {
        "hooks": [
          {
            "command": "tarnwick check --hook --format agent",
            "type": "command"
          }
        ],
        "matcher": "Edit|Write|MultiEdit"
      }
    ],
    "PreToolUse": [
      {
        "x": 1.5
      }
    ]
  },
  "model": "opus",
  "permissions": {
    "allow": [
      "Bash(ls)"
    ]
  }
}
)j");

  // Cursor: a missing version is added, an existing one stays whatever it is.
  auto cursor = json::parse(written_content(plan_tool(Tool::Cursor, R"({"hooks": {}})")));
  // An absent version is added as the integer 1.
  EXPECT_EQ(cursor["version"], 1);
  cursor = json::parse(written_content(
      plan_tool(Tool::Cursor, R"({"version": "2", "hooks": {"stop": [{"command": "x"}]}})")));
  // A present version is kept as it is, even as the string "2". Other event lists stay, and
  // afterFileEdit gains exactly one entry.
  EXPECT_EQ(cursor["version"], "2");
  EXPECT_EQ(cursor["hooks"]["stop"], json::parse(R"([{"command": "x"}])"));
  EXPECT_EQ(cursor["hooks"]["afterFileEdit"].size(), 1u);
}

// For Claude, a tarnwick command counts either directly on a PostToolUse entry or inside that
// entry's own hooks array. For Cursor it counts directly on an afterFileEdit entry. A string
// command that contains tarnwick matches whatever path comes before it.
TEST(PlanTool, AlreadyWiredByEitherEntryShape) {
  struct Case {
    Tool tool;
    const char* existing;
    bool wired;
  } cases[] = {
      {Tool::Claude, R"({"hooks": {"PostToolUse": [{"command": "/opt/bin/tarnwick check"}]}})",
       true},
      {Tool::Claude,
       R"({"hooks": {"PostToolUse": [{"matcher": "Edit", "hooks": [{"command": "black ."},
          {"command": "tarnwick check --hook"}]}]}})",
       true},
      {Tool::Cursor, R"({"version": 1, "hooks": {"afterFileEdit": [{"command": "tarnwick"}]}})",
       true},
      // Only a string `command` counts, and only in the tool's own event list.
      {Tool::Claude, R"({"hooks": {"PostToolUse": [{"matcher": "tarnwick", "hooks": []}]}})",
       false},
      {Tool::Claude, R"({"hooks": {"PostToolUse": [{"command": ["tarnwick"]}, "tarnwick"]}})",
       false},
      {Tool::Claude, R"({"hooks": {"PreToolUse": [{"command": "tarnwick"}]}})", false},
      {Tool::Cursor, R"({"hooks": {"afterFileEdit": [{"hooks": {"command": "tarnwick"}}]}})",
       false},
  };
  for (const auto& c : cases) {
    auto plan = plan_tool(c.tool, std::string(c.existing));
    EXPECT_EQ(std::holds_alternative<PlanAlreadyWired>(plan), c.wired) << c.existing;
    // Entries that don't count are not an error either. The plan still merges a new entry in, even
    // next to an array-valued command or a bare string entry.
    if (!c.wired) {
      EXPECT_TRUE(std::holds_alternative<PlanWrite>(plan)) << c.existing;
    }
  }
}

// Each case names the error text that must start the message. Every bad input, including an empty
// file or a JSON document with a trailing comment, must give an Error plan and never a write.
TEST(PlanTool, MalformedSettingsAreErrors) {
  struct Case {
    Tool tool;
    std::string existing;
    std::string message;  // a prefix of the error's display text
  } cases[] = {
      {Tool::Claude, "{\"hooks\": ", "parsing .claude/settings.json (must be JSON): "},
      {Tool::Claude, "", "parsing .claude/settings.json (must be JSON): "},
      {Tool::Claude, "{} // note", "parsing .claude/settings.json (must be JSON): "},
      {Tool::Claude, std::string(200, '[') + std::string(200, ']'),
       "parsing .claude/settings.json (must be JSON): recursion limit exceeded"},
      {Tool::Claude, "[]", ".claude/settings.json must be a JSON object"},
      {Tool::Claude, R"({"hooks": []})", "hooks is not a JSON object"},
      {Tool::Claude, R"({"hooks": {"PostToolUse": {}}})", "hooks.PostToolUse is not a JSON array"},
      {Tool::Cursor, "{oops", "parsing .cursor/hooks.json (must be JSON): "},
      {Tool::Cursor, "\"text\"", ".cursor/hooks.json must be a JSON object"},
      {Tool::Cursor, R"({"hooks": null})", "hooks is not a JSON object"},
      {Tool::Cursor, R"({"hooks": {"afterFileEdit": 3}})",
       "hooks.afterFileEdit is not a JSON array"},
      // Numbers the rewrite would change: refused, the file stays as it is.
      {Tool::Claude, R"({"n": 123456789012345678901234567890})",
       ".claude/settings.json holds the number 123456789012345678901234567890, which would not "
       "be written back exactly"},
      {Tool::Cursor, R"({"hooks": {}, "min": [-9223372036854775809]})",
       ".cursor/hooks.json holds the number -9223372036854775809"},
  };
  // `rfind(message, 0) == 0` is a prefix test: it only matches when the message starts at position
  // 0.
  for (const auto& c : cases) {
    auto plan = plan_tool(c.tool, c.existing);
    ASSERT_TRUE(std::holds_alternative<Error>(plan)) << c.existing;
    std::string shown = std::get<Error>(plan).display();
    EXPECT_EQ(shown.rfind(c.message, 0), 0u) << shown;
    // A message ending in ": " is followed by the parser's own cause, so the shown text must be
    // longer than the prefix.
    if (c.message.ends_with(": ")) {
      EXPECT_GT(shown.size(), c.message.size()) << "no cause";
    }
  }
}

// The extremes of signed and unsigned 64-bit integers are written back digit for digit, unlike one
// past the signed minimum, which the previous test refuses. A float survives in its own formatting
// style, so 2.5e-7 comes back as 2.5e-07.
TEST(PlanTool, NumbersAtTheEdgesOfTheRangeAreKept) {
  std::string existing =
      R"({"f": 0.1, "i": -9223372036854775808, "u": 18446744073709551615, "z": 2.5e-7})";
  auto plan = plan_tool(Tool::Claude, existing);
  ASSERT_TRUE(std::holds_alternative<PlanWrite>(plan));
  std::string content = std::get<PlanWrite>(plan).content;
  for (const char* kept : {"\"f\": 0.1,", "\"i\": -9223372036854775808,",
                           "\"u\": 18446744073709551615,", "\"z\": 2.5e-07"}) {
    EXPECT_NE(content.find(kept), std::string::npos) << kept << " in " << content;
  }
}

// All is replaced in place by Claude, Cursor, Aider, and later repeats are dropped. For example,
// {All, Cursor} gives Claude, Cursor, Aider, because the explicit Cursor already came from All.
// {Aider, All} keeps Aider first and adds only the other two.
TEST(ExpandTools, AllExpandsInPlaceAndDuplicatesDrop) {
  using V = std::vector<Tool>;
  EXPECT_EQ(expand_tools({Tool::All, Tool::Cursor}), (V{Tool::Claude, Tool::Cursor, Tool::Aider}));
  EXPECT_EQ(expand_tools({Tool::Aider, Tool::All}), (V{Tool::Aider, Tool::Claude, Tool::Cursor}));
  EXPECT_EQ(expand_tools({Tool::Cursor, Tool::Cursor}), (V{Tool::Cursor}));
}

class InitDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in the buffer it is given, so the string's writable data() is
    // passed and then read back as the directory name.
    std::string tmpl = (fs::temp_directory_path() / "tw-init-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // Pinning the umask makes the 0644 permission check repeatable. TearDown restores the caller's
    // mask.
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    fs::remove_all(dir_);
  }

  fs::path at(const std::string& rel) const { return fs::path(dir_) / rel; }

  void put(const std::string& rel, const std::string& text) const {
    fs::create_directories(at(rel).parent_path());
    std::ofstream(at(rel), std::ios::binary) << text;
  }

  std::string get(const std::string& rel) const {
    std::ifstream in(at(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Every entry under the directory with its size and modification time.
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> snapshot() const {
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      // Directories are recorded with size 0, so for them only presence and modification time are
      // compared.
      uintmax_t size = entry.is_regular_file() ? entry.file_size() : 0;
      entries[fs::relative(entry.path(), dir_).string()] = {size, entry.last_write_time()};
    }
    return entries;
  }

  // Output is cleared on every call, so each assertion sees only that run's text. The sink appends
  // whatever `init_in` prints.
  Expected<void> init(const std::vector<Tool>& tools, bool dry_run = false) {
    output_.clear();
    return init_in(dir_, tools, dry_run, [this](std::string_view text) { output_ += text; });
  }

  std::string dir_;
  std::string output_;
  mode_t old_umask_ = 0;
};

// Markers are matched by exact, case-sensitive name. The detected list always comes back in
// Claude, Cursor, Aider order, whatever order the markers were created in.
TEST_F(InitDir, DetectsToolsByMarkers) {
  struct Case {
    std::vector<std::string> markers;
    std::vector<Tool> tools;
  } cases[] = {
      {{}, {}},
      {{"CLAUDE.md"}, {Tool::Claude}},
      {{".claude/x"}, {Tool::Claude}},
      {{".cursorrules"}, {Tool::Cursor}},
      {{".cursor/rules"}, {Tool::Cursor}},
      {{".aider.input.history", "CLAUDE.md"}, {Tool::Claude, Tool::Aider}},
      {{".aider.chat.history.md", ".cursorrules", "CLAUDE.md"},
       {Tool::Claude, Tool::Cursor, Tool::Aider}},
      {{"claude.md", "cursor", "aider.conf.yml"}, {}},
  };
  for (const auto& c : cases) {
    // All cases share one directory, so it is emptied before each case's markers are created.
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    for (const auto& marker : c.markers) put(marker, "");
    EXPECT_EQ(detect_tools(dir_), c.tools) << ::testing::PrintToString(c.markers);
  }
}

// With no tools given and none detected, init still succeeds, prints the notice and creates
// nothing.
TEST_F(InitDir, NothingDetectedPrintsTheNotice) {
  ASSERT_TRUE(init({}).ok());
  EXPECT_EQ(output_,
            "tarnwick init: no AI coding tool detected here.\n"
            "Pass --tool <claude|cursor|aider|all> to configure one explicitly.\n");
  EXPECT_TRUE(snapshot().empty());
}

// The `.claude` directory is created as needed. The file gets mode 0644 because the fixture's
// umask 022 masks the group and other write bits.
TEST_F(InitDir, DetectedClaudeIsWiredWithNewDirectory) {
  put("CLAUDE.md", "# notes\n");
  ASSERT_TRUE(init({}).ok());
  EXPECT_EQ(output_, "Claude Code: wired (.claude/settings.json)\n");
  EXPECT_EQ(get(".claude/settings.json"), kClaudeNew);
  EXPECT_EQ(fs::status(at(".claude/settings.json")).permissions() & fs::perms::all,
            fs::perms(0644));
  EXPECT_FALSE(fs::exists(at(".cursor")));
  EXPECT_FALSE(fs::exists(at(".aider.conf.yml")));
}

// The first run merges into the existing settings and creates the other two files. The second run
// lists tools in the order `expand_tools` gives for {Aider, All}, and the unchanged snapshot
// proves no file was touched, timestamps included.
TEST_F(InitDir, SecondRunWritesNothing) {
  put(".claude/settings.json",
      R"({"model": "opus", "hooks": {"Stop": [{"command": "say done"}]}})");
  ASSERT_TRUE(init({Tool::All}).ok());
  EXPECT_EQ(output_,
            "Claude Code: wired (.claude/settings.json)\n"
            "Cursor: wired (.cursor/hooks.json)\n"
            "Aider: wired (.aider.conf.yml)\n");
  auto merged = json::parse(get(".claude/settings.json"));
  EXPECT_EQ(merged["model"], "opus");
  EXPECT_EQ(merged["hooks"]["Stop"], json::parse(R"([{"command": "say done"}])"));
  EXPECT_EQ(get(".cursor/hooks.json"), kCursorNew);
  EXPECT_EQ(get(".aider.conf.yml"), kAiderNew);

  auto before = snapshot();
  std::string claude = get(".claude/settings.json");
  ASSERT_TRUE(init({Tool::Aider, Tool::All}).ok());
  EXPECT_EQ(output_,
            "Aider: already wired (.aider.conf.yml)\n"
            "Claude Code: already wired (.claude/settings.json)\n"
            "Cursor: already wired (.cursor/hooks.json)\n");
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(get(".claude/settings.json"), claude);
}

// The symlink itself stays in place, and the new content lands in the file it points to.
TEST_F(InitDir, SymlinkedSettingsAreUpdatedAtTheirTarget) {
  put("dotfiles/cursor-hooks.json", R"({"hooks": {}})");
  fs::create_directories(at(".cursor"));
  fs::create_symlink(at("dotfiles/cursor-hooks.json"), at(".cursor/hooks.json"));
  ASSERT_TRUE(init({Tool::Cursor}).ok());
  EXPECT_TRUE(fs::is_symlink(at(".cursor/hooks.json")));
  EXPECT_EQ(get("dotfiles/cursor-hooks.json"), kCursorNew);
}

// The chain is followed through both relative links, and the missing final target,
// `dotfiles/claude.json`, is created with the full new content.
TEST_F(InitDir, DanglingSymlinkedSettingsAreCreatedAtTheirTarget) {
  fs::create_directories(at(".claude"));
  fs::create_directories(at("dotfiles"));
  // Relative, through a second link, as a dotfiles manager may leave them.
  fs::create_symlink("../dotfiles/settings-link.json", at(".claude/settings.json"));
  fs::create_symlink("claude.json", at("dotfiles/settings-link.json"));
  ASSERT_TRUE(init({Tool::Claude}).ok());
  EXPECT_EQ(output_, "Claude Code: wired (.claude/settings.json)\n");
  EXPECT_TRUE(fs::is_symlink(at(".claude/settings.json")));
  EXPECT_TRUE(fs::is_symlink(at("dotfiles/settings-link.json")));
  EXPECT_EQ(get("dotfiles/claude.json"), kClaudeNew);
}

// Each `init` call clears the output, so the second expectation covers only the All run. Every
// tool prints its own block, and the dry-run note appears once at the end.
TEST_F(InitDir, DryRunShowsContentAndWritesNothing) {
  ASSERT_TRUE(init({Tool::Aider}, /*dry_run=*/true).ok());
  EXPECT_EQ(output_, "Aider: would write .aider.conf.yml:\n\n" + kAiderNew +
                         "\n\n(dry run \u2014 nothing written)\n");
  ASSERT_TRUE(init({Tool::All}, /*dry_run=*/true).ok());
  EXPECT_EQ(output_, "Claude Code: would write .claude/settings.json:\n\n" + kClaudeNew +
                         "\nCursor: would write .cursor/hooks.json:\n\n" + kCursorNew +
                         "\nAider: would write .aider.conf.yml:\n\n" + kAiderNew +
                         "\n\n(dry run \u2014 nothing written)\n");
  EXPECT_TRUE(snapshot().empty());
}

// The existing config is not touched. The printed snippet has no header comment line.
TEST_F(InitDir, ExistingAiderConfigGetsMergeInstructions) {
  put(".aider.conf.yml", "model: gpt-4o\n");
  ASSERT_TRUE(init({}).ok());
  EXPECT_EQ(output_,
            "Aider: .aider.conf.yml already exists \u2014 merge this into it by hand (fold the "
            "entry into any existing `lint-cmd` list rather than adding a second key):\n\n" +
                kAiderSnippet + "\n");
  EXPECT_EQ(get(".aider.conf.yml"), "model: gpt-4o\n");
}

// Tools before the failing one keep their files; the broken file is left as it was.
TEST_F(InitDir, UnparseableSettingsAreLeftUntouched) {
  // Tools run in order: Claude is wired before Cursor fails, and Aider is never reached. The error
  // is prefixed with the failing tool's display name.
  put(".cursor/hooks.json", "{oops");
  auto before = fs::last_write_time(at(".cursor/hooks.json"));
  auto result = init({Tool::Claude, Tool::Cursor, Tool::Aider});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(
      result.error().display().rfind("Cursor: parsing .cursor/hooks.json (must be JSON): ", 0), 0u)
      << result.error().display();
  EXPECT_EQ(output_, "Claude Code: wired (.claude/settings.json)\n");
  EXPECT_EQ(get(".cursor/hooks.json"), "{oops");
  EXPECT_EQ(fs::last_write_time(at(".cursor/hooks.json")), before);
  EXPECT_FALSE(fs::exists(at(".aider.conf.yml")));
  // Only the original broken file remains in `.cursor`, so the failed run left no other file
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(at(".cursor")), fs::directory_iterator()), 1);
}

// Filesystem errors give the action and the full path, then the system's error text and number.
TEST_F(InitDir, FilesystemFailuresNameThePath) {
  // A file where the settings directory should be: reading the settings file fails.
  put(".claude", "");
  auto read = init({Tool::Claude});
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().display(),
            "reading " + dir_ + "/.claude/settings.json: Not a directory (os error 20)");
  // A dangling link where the directory should be: the file is absent, creating its parent fails.
  fs::create_symlink(at("missing"), at(".cursor"));
  auto create = init({Tool::Cursor});
  ASSERT_FALSE(create.ok());
  EXPECT_EQ(create.error().display(), "creating " + dir_ + "/.cursor: File exists (os error 17)");
  // The failed Cursor run cleared the output and printed nothing before its error.
  EXPECT_EQ(output_, "");
}

}  // namespace
}  // namespace tw::cli

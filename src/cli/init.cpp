/*
 * Wires this program into AI coding tools as an edit hook. init_in chooses the tools: an explicit
 * list is expanded, and with no list, marker files found in the directory decide. It builds one
 * hook command, adding --baseline when a baseline file is present. For each tool it reads that
 * tool's existing settings file and asks plan_tool for a Plan: an error, a snippet to merge by
 * hand, already wired, or new content. Dry runs print that content, and other runs write it
 * atomically. JSON settings are merged into the file only when they parse and their numbers would
 * survive a round trip. The Aider YAML is never rewritten.
 */
#include "cli/init.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/io.hpp"
#include "cli/json_input.hpp"

namespace tw::cli {
namespace {

using nlohmann::json;

constexpr std::string_view kClaudeMatcher = "Edit|Write|MultiEdit";
constexpr std::string_view kAiderHeader =
    "# Added by `tarnwick init`: lint every edited file so the agent self-corrects in-loop.\n";
constexpr std::string_view kAiderSnippet =
    "auto-lint: true\n"
    "lint-cmd:\n"
    "  - \"python: tarnwick check --format agent\"\n";
// Printed when no tool was named and none was detected. init then writes nothing and still
// succeeds.
constexpr std::string_view kNoToolNotice =
    "tarnwick init: no AI coding tool detected here.\n"
    "Pass --tool <claude|cursor|aider|all> to configure one explicitly.\n";

struct ToolSpec {
  Tool tool;
  std::string_view display_name;
  // Detection counts the tool as present when any one non-empty marker exists.
  std::array<std::string_view, 3> markers;  // unused slots are empty
  std::string_view file;
};

// The order of this table is the order in which tools are detected, expanded from `all`, and
// processed.
constexpr std::array<ToolSpec, 3> kTools{{
    {Tool::Claude, "Claude Code", {".claude", "CLAUDE.md", ""}, ".claude/settings.json"},
    {Tool::Cursor, "Cursor", {".cursor", ".cursorrules", ""}, ".cursor/hooks.json"},
    {Tool::Aider,
     "Aider",
     {".aider.conf.yml", ".aider.chat.history.md", ".aider.input.history"},
     ".aider.conf.yml"},
}};

// Tool::All has no entry, so it must be expanded before this is called.
const ToolSpec& spec_of(Tool tool) {
  for (const auto& spec : kTools) {
    if (spec.tool == tool) return spec;
  }
  assert(false && "`all` is expanded before a tool is looked up");
  __builtin_unreachable();
}

// Adds a slash only when the directory lacks one: ("/a", "b") and ("/a/", "b") both give "/a/b".
std::string join_path(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Any kind of file counts. stat follows links, so a dangling link counts as absent.
bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A plain substring test: any mention of the program, even inside a longer command, counts as
// wired.
bool mentions_program(std::string_view text) {
  return text.find("tarnwick") != text.npos;
}

// Finds the first number the reader cannot hold exactly: an integer outside the 64-bit range
// (read as a double, it would be written back rounded, 1.2345678901234568e+29) or a number
// too large for a double (written back as null).
class InexactNumber : public json::json_sax_t {
 public:
  std::optional<std::string> found;

  bool number_float(number_float_t value, const string_t& text) override {
    // The reader reports integers outside the 64-bit ranges as floats. Text without '.', 'e' or
    // 'E' was therefore written as an integer too big to hold: 123456789012345678901234567890 is
    // caught, and so is 1e400, which becomes infinite.
    bool integer_syntax = text.find_first_of(".eE") == string_t::npos;
    // Only the first such number is kept. The walk goes on, but later ones are ignored.
    if (!found && (integer_syntax || !std::isfinite(value))) found = text;
    return true;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

// An existing settings file must hold a JSON object, and one that survives being written back:
// init would rather leave a file alone than change a user's numbers.
Expected<json> parse_settings(const std::string& text, std::string_view shown) {
  auto doc = parse_json(text);
  if (!doc) {
    return std::move(doc).error().context("parsing " + std::string(shown) + " (must be JSON)");
  }
  if (!doc->is_object()) return Error(std::string(shown) + " must be a JSON object");
  InexactNumber inexact;
  // A second pass over the same text is needed because the parsed document no longer holds each
  // number's literal spelling.
  json::sax_parse(text, &inexact);
  if (inexact.found) {
    // A long literal is cut to its first 64 characters, and "..." is appended.
    constexpr size_t kShownDigits = 64;
    std::string number = inexact.found->size() > kShownDigits
                             ? inexact.found->substr(0, kShownDigits) + "..."
                             : *inexact.found;
    return Error(std::string(shown) + " holds the number " + number +
                 ", which would not be written back exactly");
  }
  return doc;
}

bool has_wired_command(const json& object) {
  // Entries that are not objects (strings, numbers) never count as wired.
  if (!object.is_object()) return false;
  auto command = object.find("command");
  return command != object.end() && command->is_string() &&
         mentions_program(command->get_ref<const std::string&>());
}

// An entry runs the program itself, or holds a `hooks` list with such a command (the nested
// form Claude Code uses).
bool is_wired_entry(const json& entry) {
  if (has_wired_command(entry)) return true;
  if (!entry.is_object()) return false;
  auto hooks = entry.find("hooks");
  if (hooks == entry.end() || !hooks->is_array()) return false;
  // One matching nested command is enough.
  return std::any_of(hooks->begin(), hooks->end(), has_wired_command);
}

std::string pretty_json(const json& doc) {
  // Two-space indent, non-ASCII characters kept as they are, and invalid UTF-8 replaced instead of
  // throwing, plus a final newline. The default json type orders object keys, so an existing
  // file's keys may come out reordered.
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// Appends `entry` to hooks.<event> of `doc`, creating the members it needs.
Plan wire_hook(json doc, const std::string& event, json entry) {
  // A missing `hooks` is created. An existing one of another type is rejected, never overwritten.
  if (!doc.contains("hooks")) doc["hooks"] = json::object();
  json& hooks = doc["hooks"];
  if (!hooks.is_object()) return Error("hooks is not a JSON object");
  if (!hooks.contains(event)) hooks[event] = json::array();
  json& entries = hooks[event];
  if (!entries.is_array()) return Error("hooks." + event + " is not a JSON array");
  // A rerun finds its own entry and plans no write. Otherwise the user's entries are kept and the
  // new one is appended after them.
  if (std::any_of(entries.begin(), entries.end(), is_wired_entry)) return PlanAlreadyWired{};
  entries.push_back(std::move(entry));
  return PlanWrite{pretty_json(doc)};
}

Plan plan_claude(const std::optional<std::string>& existing, std::string_view hook_command) {
  json doc = json::object();
  if (existing) {
    auto parsed = parse_settings(*existing, ".claude/settings.json");
    if (!parsed) return std::move(parsed).error();
    doc = std::move(*parsed);
  }
  // The entry becomes {"hooks":[{"command":…,"type":"command"}],"matcher":"Edit|Write|MultiEdit"}
  // under hooks.PostToolUse.
  json command = {{"command", hook_command}, {"type", "command"}};
  json entry = {{"hooks", json::array({command})}, {"matcher", kClaudeMatcher}};
  return wire_hook(std::move(doc), "PostToolUse", std::move(entry));
}

Plan plan_cursor(const std::optional<std::string>& existing, std::string_view hook_command) {
  // A new file starts as {"version":1,"hooks":{}}.
  json doc = {{"version", 1}, {"hooks", json::object()}};
  if (existing) {
    auto parsed = parse_settings(*existing, ".cursor/hooks.json");
    if (!parsed) return std::move(parsed).error();
    doc = std::move(*parsed);
  }
  // An existing file without `version` gets 1. A present `version` is kept whatever its value.
  if (!doc.contains("version")) doc["version"] = 1;
  json entry = {{"command", hook_command}};
  return wire_hook(std::move(doc), "afterFileEdit", std::move(entry));
}

// The YAML file is never rewritten: its comments and layout would not survive a round trip.
Plan plan_aider(const std::optional<std::string>& existing) {
  // A new file gets the explanatory header followed by the snippet.
  if (!existing) return PlanWrite{std::string(kAiderHeader) + std::string(kAiderSnippet)};
  // Any mention of the program in the YAML counts as wired.
  if (mentions_program(*existing)) return PlanAlreadyWired{};
  return PlanMergeByHand{std::string(kAiderSnippet)};
}

// The file's text, or absent when it does not exist.
Expected<std::optional<std::string>> read_existing(const std::string& path) {
  struct stat st {};
  // Only ENOENT means absent, which includes a dangling link. Any other stat failure falls through
  // to the read, which reports it with the path.
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return std::optional<std::string>{};
  auto text = read_text_file(path);
  if (!text) return std::move(text).error().context("reading " + path);
  return std::optional<std::string>(std::move(*text));
}

// A settings file kept as a symlink (into a dotfiles repository, say) is updated at its target,
// so the rename does not replace the link with a plain file. The link may dangle (the dotfiles
// are not written yet): the target is then created. Links are followed one by one, as the
// system would; a chain too long is left to fail when the file is written.
std::string write_target(const std::string& path) {
  // The bound ends a cycle of links after 40 hops.
  constexpr int kMaxLinks = 40;
  std::filesystem::path current = path;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    std::error_code ec;
    // A path that is not a link, or does not exist (the end of a dangling chain), is the target.
    if (!std::filesystem::is_symlink(current, ec)) return current.string();
    std::filesystem::path target = std::filesystem::read_symlink(current, ec);
    // An unreadable link falls back to the original path.
    if (ec) return path;
    // A relative target is taken from the link's own directory: .claude/settings.json ->
    // ../dots/c.json becomes .claude/../dots/c.json.
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return path;
}

Expected<void> write_tool_file(const std::string& path, std::string_view shown,
                               const std::string& content) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code ec;
  // The directory of the named path (for example .claude) is created before the atomic write.
  std::filesystem::create_directories(parent, ec);
  if (ec) return Error(os_error_message(ec.value())).context("creating " + parent.string());
  auto written = write_file_atomic(write_target(path), content, /*create=*/true);
  if (!written) return std::move(written).error().context("writing " + std::string(shown));
  return {};
}

}  // namespace

// Duplicates are dropped and the first-seen order is kept: {Cursor, All} gives {Cursor, Claude,
// Aider}.
std::vector<Tool> expand_tools(const std::vector<Tool>& given) {
  std::vector<Tool> tools;
  auto add = [&](Tool tool) {
    if (std::find(tools.begin(), tools.end(), tool) == tools.end()) tools.push_back(tool);
  };
  for (Tool tool : given) {
    if (tool != Tool::All) {
      add(tool);
      continue;
    }
    for (const auto& spec : kTools) add(spec.tool);
  }
  return tools;
}

std::vector<Tool> detect_tools(const std::string& dir) {
  std::vector<Tool> tools;
  for (const auto& spec : kTools) {
    bool present = std::any_of(spec.markers.begin(), spec.markers.end(), [&](auto marker) {
      return !marker.empty() && path_exists(join_path(dir, marker));
    });
    if (present) tools.push_back(spec.tool);
  }
  return tools;
}

// --baseline is added only when the baseline file in dir is a regular file. The relative name is
// resolved wherever the hook runs.
std::string hook_command(const std::string& dir) {
  struct stat st {};
  std::string baseline = join_path(dir, kBaselineFileName);
  if (::stat(baseline.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string(kHookCommand);
  return std::string(kHookCommand) + " --baseline " + std::string(kBaselineFileName);
}

Plan plan_tool(Tool tool, const std::optional<std::string>& existing,
               std::string_view hook_command) {
  switch (tool) {
    case Tool::Claude:
      return plan_claude(existing, hook_command);
    case Tool::Cursor:
      return plan_cursor(existing, hook_command);
    case Tool::Aider:
      return plan_aider(existing);
    case Tool::All:
      break;
  }
  assert(false && "`all` is expanded before planning");
  __builtin_unreachable();
}

Expected<void> init_in(const std::string& dir, const std::vector<Tool>& tools, bool dry_run,
                       const std::function<void(std::string_view)>& print) {
  // Detection runs only when no tool was named. An explicit list never consults markers.
  std::vector<Tool> chosen = tools.empty() ? detect_tools(dir) : expand_tools(tools);
  if (chosen.empty()) {
    print(kNoToolNotice);
    return {};
  }
  const std::string command = hook_command(dir);
  for (Tool tool : chosen) {
    const ToolSpec& spec = spec_of(tool);
    std::string name(spec.display_name);
    std::string shown(spec.file);
    std::string path = join_path(dir, spec.file);
    // A read or plan error stops the whole run. Tools processed earlier stay written.
    auto existing = read_existing(path);
    if (!existing) return std::move(existing).error();
    Plan plan = plan_tool(tool, *existing, command);
    // The error is prefixed with the tool's display name.
    if (auto* error = std::get_if<Error>(&plan)) return std::move(*error).context(name);
    if (auto* merge = std::get_if<PlanMergeByHand>(&plan)) {
      print(name + ": " + shown +
            " already exists \u2014 merge this into it by hand (fold the entry into any existing "
            "`lint-cmd` list rather than adding a second key):\n\n" +
            merge->snippet + "\n");
      continue;
    }
    if (std::holds_alternative<PlanAlreadyWired>(plan)) {
      print(name + ": already wired (" + shown + ")\n");
      continue;
    }
    const auto& content = std::get<PlanWrite>(plan).content;
    // A dry run prints the planned content and creates neither files nor directories.
    if (dry_run) {
      print(name + ": would write " + shown + ":\n\n" + content + "\n");
      continue;
    }
    auto written = write_tool_file(path, shown, content);
    if (!written) return written;
    print(name + ": wired (" + shown + ")\n");
  }
  if (dry_run) print("\n(dry run \u2014 nothing written)\n");
  return {};
}

Expected<void> run_init(const std::vector<Tool>& tools, bool dry_run) {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return Error(os_error_message(ec.value())).context("resolving working directory");
  // Messages go to standard output.
  return init_in(cwd.string(), tools, dry_run, [](std::string_view text) { out(text); });
}

}  // namespace tw::cli

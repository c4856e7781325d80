// `tarnwick init`: wiring the hook into AI coding tools' configuration files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "cli/commands.hpp"

namespace tw::cli {

// The outcome of planning one tool's file.
struct PlanWrite {
  std::string content;  // the whole new file
};
struct PlanAlreadyWired {};
struct PlanMergeByHand {
  std::string snippet;  // what the user should fold into their file
};
using Plan = std::variant<PlanWrite, PlanAlreadyWired, PlanMergeByHand, Error>;

// The tools to configure: `all` expanded in place, each tool kept at its first occurrence.
std::vector<Tool> expand_tools(const std::vector<Tool>& given);

// The tools with a marker file or directory in `dir`, in the fixed tool order.
std::vector<Tool> detect_tools(const std::string& dir);

// The command the Claude Code and Cursor hooks run.
inline constexpr std::string_view kHookCommand = "tarnwick check --hook --format agent";

// A baseline file of this name at the root of the project (where init runs) is handed to the
// hook, so that an agent sees only the findings the baseline does not hold.
inline constexpr std::string_view kBaselineFileName = "tarnwick-baseline.json";

// The hook command for the project in `dir`: with `--baseline` when it has a baseline file.
std::string hook_command(const std::string& dir);

// Plans one tool given its file's current text, absent when the file does not exist.
Plan plan_tool(Tool tool, const std::optional<std::string>& existing,
               std::string_view hook_command = kHookCommand);

// Runs init in `dir`, printing progress through `print`. `tools` as given on the command line
// (empty means detect).
Expected<void> init_in(const std::string& dir, const std::vector<Tool>& tools, bool dry_run,
                       const std::function<void(std::string_view)>& print);

}  // namespace tw::cli

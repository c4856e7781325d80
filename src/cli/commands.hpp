// The command drivers. Each only orchestrates; main.cpp prints errors and maps outcomes to
// exit statuses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tw::cli {

enum class CheckFormat { Text, Json, Sarif, Github, Agent, GithubActions, Gitlab };
enum class RuleFormat { Text, Json };
enum class MetricsFormat { Text, Json, Github, Functions, Classes, Packages };
enum class Tool { Claude, Cursor, Aider, All };

struct CheckOptions {
  std::vector<std::string> paths;  // empty means "."
  std::optional<std::string> config;
  CheckFormat format = CheckFormat::Text;
  bool preview = false;
  bool hook = false;
  bool fix = false;
  bool unsafe_fixes = false;
  // Adopting the linter in CI and editors.
  std::optional<std::string> baseline;        // drop the findings this file holds
  std::optional<std::string> write_baseline;  // write the findings here instead of reporting
  std::optional<std::string> output_file;     // the report goes here instead of standard output
  std::optional<std::string> stdin_filename;  // lint standard input under this path
  bool exit_zero = false;
  bool statistics = false;
  bool quiet = false;
  std::optional<unsigned> threads;  // absent: every CPU the process may use
};

struct MetricsOptions {
  std::vector<std::string> paths;  // empty means "."
  std::optional<std::string> config;
  MetricsFormat format = MetricsFormat::Text;
  std::optional<std::string> badges;
  std::optional<uint64_t> max_cyclomatic;
  std::optional<uint64_t> max_cognitive;
  std::optional<std::string> scope;
  std::optional<unsigned> threads;  // absent: every CPU the process may use
};

// `tarnwick parse FILE`: dumps the syntax tree and the token stream.
Expected<void> run_parse(const std::string& file);

// `tarnwick rule [CODE]`: one rule's documentation, or the list of all rules.
Expected<void> run_rule(const std::optional<std::string>& code, RuleFormat format);

// `tarnwick check`: the value is the clean flag.
Expected<bool> run_check(const CheckOptions& options);

// `tarnwick check --hook`: the value is the exit status (0 silent, 2 findings reported);
// an error (unreadable standard input, configuration, baseline) exits 1. With a baseline, the
// findings it holds are dropped, as `check --baseline` drops them.
Expected<int> run_hook(const std::optional<std::string>& config, bool preview,
                       const std::optional<std::string>& baseline = std::nullopt);

// The Python file a hook event names: tool_input.file_path of a Claude Code PostToolUse event
// or file_path of a Cursor afterFileEdit event. Empty when the payload is not a JSON object,
// names no file, or names one without the `.py` extension or with a NUL in its path.
std::string hook_python_file(std::string_view payload);

// `tarnwick init`.
Expected<void> run_init(const std::vector<Tool>& tools, bool dry_run);

// `tarnwick metrics`: the value is true when no ceiling was exceeded.
Expected<bool> run_metrics(const MetricsOptions& options);

}  // namespace tw::cli

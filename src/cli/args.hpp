// The command line: five subcommands parsed into one record. Parsing never prints and never
// exits; help, version and usage errors come back as an ArgsExit for main to write out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "cli/commands.hpp"

namespace tw::cli {

struct ParseCommand {
  std::string file;
};

struct RuleCommand {
  std::optional<std::string> rule;
  RuleFormat format = RuleFormat::Text;
};

struct InitCommand {
  std::vector<Tool> tools;  // as given, `all` unexpanded; empty means detect
  bool dry_run = false;
};

using Command = std::variant<ParseCommand, RuleCommand, CheckOptions, InitCommand, MetricsOptions>;

struct Cli {
  Command command;
};

// Help or version (status 0, text for standard output) or a usage error (status 2, text for
// standard error).
struct ArgsExit {
  int status = 0;
  std::string out;
  std::string err;
};

// `argv[0]` is the program path and is not parsed.
Expected<Cli, ArgsExit> parse_args(int argc, const char* const* argv);

// A complexity ceiling: decimal digits with an optional leading "+", at most 2^64-1.
std::optional<uint64_t> parse_ceiling(std::string_view text);

// The command `word` was most likely meant to be: the nearest by edits (one for a word of up to
// four characters, two for a longer one; the first declared wins a tie), else the only
// command that starts with it; nothing when no command is that near.
std::optional<std::string> suggest_command(std::string_view word,
                                           const std::vector<std::string>& commands);

// The items of one `--select`-style value: split at commas, blanks around each trimmed, empty
// items dropped.
std::vector<std::string> split_selectors(std::string_view text);

// The patterns of one `--exclude` value: split at the commas that are not inside `{...}`
// alternatives or `[...]` classes and not escaped, blanks around each trimmed, empty items
// dropped.
std::vector<std::string> split_globs(std::string_view text);

// More threads than this would only cost memory: no machine gives one process that many CPUs.
inline constexpr unsigned kMaxThreads = 1024;

// A thread count for `--threads`: written like a ceiling, from 1 to kMaxThreads.
std::optional<unsigned> parse_threads(std::string_view text);

}  // namespace tw::cli

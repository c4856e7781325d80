#include "cli/commands.hpp"

namespace tw::cli {

Expected<void> run_rule(const std::optional<std::string>&, RuleFormat) { return Error("the rule command is not available yet"); }

}  // namespace tw::cli

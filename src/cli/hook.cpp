#include "cli/commands.hpp"

namespace tw::cli {

Expected<int> run_hook(const std::optional<std::string>&, bool) { return Error("the hook command is not available yet"); }

}  // namespace tw::cli

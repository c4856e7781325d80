#include "cli/commands.hpp"

namespace tw::cli {

Expected<void> run_init(const std::vector<Tool>&, bool) { return Error("the init command is not available yet"); }

}  // namespace tw::cli

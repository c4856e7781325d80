#include "cli/commands.hpp"

namespace tw::cli {

Expected<bool> run_check(const CheckOptions&) { return Error("the check command is not available yet"); }

}  // namespace tw::cli

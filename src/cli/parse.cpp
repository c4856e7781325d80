#include "cli/commands.hpp"

namespace tw::cli {

Expected<void> run_parse(const std::string&) { return Error("the parse command is not available yet"); }

}  // namespace tw::cli

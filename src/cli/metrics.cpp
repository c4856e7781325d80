#include "cli/commands.hpp"

namespace tw::cli {

Expected<bool> run_metrics(const MetricsOptions&) { return Error("the metrics command is not available yet"); }

}  // namespace tw::cli

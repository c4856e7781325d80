#include "cli/commands.hpp"
#include "config/config.hpp"

namespace tw::cli {

Expected<bool> run_metrics(const MetricsOptions& options) {
  // Metrics tolerate a broken discovered tarnwick.toml (a warning, then the defaults).
  Expected<Config> config = load_config(options.config, /*preview=*/false, /*strict=*/false);
  if (!config) return std::move(config).error();
  return Error("the metrics command is not implemented yet");
}

}  // namespace tw::cli

// The check run and the hook mode, with the rule catalogue as a parameter so that tests can
// drive them with rules of their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "cli/commands.hpp"
#include "config/selector.hpp"
#include "lint/registry.hpp"

namespace tw::cli {

// Loads the configuration strictly (an explicit --config or the discovered tarnwick.toml) and
// prepares its selector, which carries the configuration.
Expected<Selector> load_selector(const std::optional<std::string>& config_path, bool preview);

Expected<bool> run_check(const CheckOptions& options, const Registry& registry);

// The hook mode after standard input has been read: `payload` is the tool's JSON event.
Expected<int> run_hook_payload(std::string_view payload, const std::optional<std::string>& config,
                               bool preview, const Registry& registry,
                               const std::optional<std::string>& baseline = std::nullopt);

}  // namespace tw::cli

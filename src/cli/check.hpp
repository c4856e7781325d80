// The check run and the hook mode, with the rule catalogue as a parameter so that tests can
// drive them with rules of their own.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "cli/commands.hpp"
#include "config/selector.hpp"
#include "lint/registry.hpp"

namespace tw::cli {

// Loads the configuration strictly (an explicit --config or the discovered configuration),
// applies the command line's selection and exclusion, and prepares its selector, which
// carries the result. With `report_against`, discovery's warnings and a warning for each
// rule selector that matches no code of that catalogue go to standard error.
Expected<Selector> load_selector(const CheckOptions& options, const Registry* report_against);

// One warning (without the "tarnwick: " prefix) per rule selector that matches no code of
// `codes`, from the configuration's `select`, `ignore` and profile `ignore` lists and from the
// command line's options, in that order; a selector repeated in one list is named once.
std::vector<std::string> unmatched_selector_warnings(const Config& config,
                                                     const ConfigOverrides& overrides,
                                                     std::span<const std::string_view> codes);

Expected<bool> run_check(const CheckOptions& options, const Registry& registry);

// The hook mode after standard input has been read: `payload` is the tool's JSON event.
// Of the options, the configuration, preview, selection and exclusion apply.
Expected<int> run_hook_payload(std::string_view payload, const CheckOptions& options,
                               const Registry& registry);

}  // namespace tw::cli

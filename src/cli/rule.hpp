// The `rule` command: rule documentation and the rule list, rendered as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "cli/commands.hpp"

namespace tw::cli {

// "DefensiveExcept" -> "defensive-except": a hyphen before every ASCII capital except a
// leading one, and every ASCII capital lowered.
std::string kebab_case(std::string_view name);

// What `tarnwick rule [RULE] --format FORMAT` prints, or the unknown-rule error. RULE is a
// code in any case or a rule name, kebab-case or CamelCase.
Expected<std::string> explain_rule(const std::optional<std::string>& code, RuleFormat format);

}  // namespace tw::cli

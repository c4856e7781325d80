#include "lint/rule.hpp"

namespace tw {

std::string_view rule_doc(std::string_view /*code*/) { return {}; }

}  // namespace tw

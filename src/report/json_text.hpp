// Internal to report/: how the JSON documents of the check reports are written out.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tw::report_detail {

// Two-space indentation, UTF-8 kept as it is. Invalid UTF-8 in a message or path becomes U+FFFD
// instead of making the dump throw.
inline std::string dump_pretty(const nlohmann::json& doc) {
  return doc.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tw::report_detail

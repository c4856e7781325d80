// Internal to metrics/: how the metrics documents and feeds are written out.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tw::metrics {

// One line, no white space between tokens, keys ascending (the objects are sorted maps),
// non-finite numbers as null, UTF-8 kept as it is.
inline std::string dump_compact(const nlohmann::json& doc) {
  return doc.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

// A mean or rate, 0.0 when there is nothing to divide by.
inline double ratio(double numerator, double denominator) {
  return denominator == 0 ? 0.0 : numerator / denominator;
}

}  // namespace tw::metrics

#include <nlohmann/json.hpp>

#include "diagnostics/position.hpp"
#include "report/json_text.hpp"
#include "report/writers.hpp"

namespace tw {

std::string to_json(std::span<const FileReport> files) {
  nlohmann::json findings = nlohmann::json::array();
  for (const FileReport& file : files) {
    PositionMap positions(file.source);
    for (const Diagnostic& d : file.diagnostics) {
      LineCol at = positions.line_col(d.range.start);
      findings.push_back({
          {"code", d.code},
          {"column", at.column},
          {"line", at.line},
          {"message", d.message},
          {"path", file.path},
          {"severity", severity_name(d.severity)},
      });
    }
  }
  return report_detail::dump_pretty({{"findings", std::move(findings)}});
}

}  // namespace tw

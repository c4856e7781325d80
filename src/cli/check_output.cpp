#include "cli/check_output.hpp"

#include "base/io.hpp"
#include "base/utf8.hpp"
#include "diagnostics/render.hpp"
#include "report/writers.hpp"

namespace tw::cli {
namespace {

std::string text_report(std::span<const FileReport> reports) {
  std::string text;
  for (const FileReport& report : reports) {
    if (report.diagnostics.empty()) continue;
    text += escape_line_path(report.path) + "\n" + render_diagnostics(report.source, report.diagnostics);
  }
  return text;
}

}  // namespace

std::string render_report(const CheckOptions& options, std::span<const FileReport> reports) {
  if (options.statistics) return to_statistics(reports);
  switch (options.format) {
    case CheckFormat::Text:
      return text_report(reports);
    case CheckFormat::Json:
      return to_json(reports) + "\n";
    case CheckFormat::Sarif:
      return to_sarif(reports) + "\n";
    case CheckFormat::Github:
      return to_github_markdown(reports) + "\n";
    case CheckFormat::Agent:
      return to_agent(reports);
    case CheckFormat::GithubActions:
      return to_github_actions(reports);
    case CheckFormat::Gitlab:
      return to_gitlab(reports) + "\n";
  }
  __builtin_unreachable();
}

Expected<void> deliver_report(const CheckOptions& options, std::string_view report) {
  if (options.output_file) {
    Expected<void> written = write_file_atomic(*options.output_file, report, /*create=*/true);
    if (!written)
      return std::move(written).error().context("writing output file " + *options.output_file);
    return {};
  }
  if (options.stdin_filename && options.fix) {
    err(report);
    return {};
  }
  out(report);
  return {};
}

}  // namespace tw::cli

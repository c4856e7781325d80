/*
 * Turns the per-file reports of a check run into one document and sends it to a destination.
 * render_report writes the chosen format to a sink piece by piece, and the per-code statistics
 * take the place of the format when they are asked for. deliver_report picks the sink: an
 * atomically written output file, with render_report as the producer of its content, standard
 * output, or standard error. rule_name supplies the rule names the statistics show.
 */
#include "cli/check_output.hpp"

#include <string>

#include "base/io.hpp"
#include "base/utf8.hpp"
#include "cli/rule.hpp"
#include "diagnostics/render.hpp"
#include "lint/registry.hpp"
#include "report/writers.hpp"

namespace tw::cli {
namespace {

// A rule's name as the rule documentation shows it ("comment-policy").
std::string rule_name(std::string_view code) {
  // Built once, on the first call, from the shipped catalogue. It is not the registry a check run
  // was given.
  static const Registry registry = Registry::shipped();
  const RegistryEntry* entry = registry.find(code);
  // An unknown code yields an empty name.
  return entry == nullptr ? std::string() : kebab_case(entry->name);
}

}  // namespace

void render_report(const CheckOptions& options, std::span<const FileReport> reports,
                   const ReportSink& sink) {
  // --statistics takes precedence over --format: no findings document is written.
  if (options.statistics) return sink(to_statistics(reports, rule_name));
  switch (options.format) {
    case CheckFormat::Text:
      for (const FileReport& report : reports) {
        if (report.diagnostics.empty()) continue;
        std::vector<Placement> scratch;
        // Each file with findings gets its escaped path on a line of its own, followed by its
        // diagnostics.
        sink(escape_line_path(report.path) + "\n");
        render_diagnostics(report.diagnostics, placements_of(report, scratch), sink);
      }
      return;
    case CheckFormat::Json:
      write_json(reports, sink);
      return sink("\n");
    case CheckFormat::Sarif:
      write_sarif(reports, sink);
      return sink("\n");
    case CheckFormat::Github:
      sink(to_github_markdown(reports));
      return sink("\n");
    case CheckFormat::Agent:
      return write_agent(reports, sink);
    case CheckFormat::GithubActions:
      return write_github_actions(reports, sink);
    case CheckFormat::Gitlab:
      write_gitlab(reports, sink);
      return sink("\n");
  }
}

Expected<void> deliver_report(const CheckOptions& options, std::span<const FileReport> reports) {
  if (options.output_file) {
    Expected<void> written = write_file_atomic_from(
        *options.output_file,
        [&](const PieceSink& sink) { render_report(options, reports, sink); }, /*create=*/true);
    if (!written) {
      return std::move(written).error().context("writing output file " +
                                                escape_line_path(*options.output_file));
    }
    return {};
  }
  // With --stdin-filename and --fix, the fixed source goes to standard output, so the report moves
  // to standard error to keep the two apart.
  bool fixed_source_on_stdout = options.stdin_filename && options.fix;
  render_report(options, reports, fixed_source_on_stdout ? ReportSink(err) : ReportSink(out));
  return {};
}

}  // namespace tw::cli

// The per-file rules, the project-wide analyses and the metrics over two files made from any
// UTF-8 input (split at the first NUL), with preview on and clone units down to one statement:
// each file ends with findings and figures or with its TWK220 finding, every finding lies
// within its file's text, and every finding places.
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "config/config.hpp"
#include "config/selector.hpp"
#include "diagnostics/file_report.hpp"
#include "fuzz_support.hpp"
#include "lint/engine.hpp"
#include "lint/registry.hpp"
#include "metrics/file.hpp"
#include "project/project_pass.hpp"
#include "python/python.hpp"

namespace {

const tw::Selector& selector() {
  static const tw::Selector prepared = [] {
    tw::Config config;
    config.preview = true;
    config.clone.min_statements = 1;  // small inputs still make clone units
    return std::move(config.prepare()).value();
  }();
  return prepared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [first, second] = tw::fuzz::split_at_nul(tw::fuzz::as_text(data, size));
  if (!tw::is_valid_utf8(first) || !tw::is_valid_utf8(second)) return -1;
  static const tw::Registry registry = tw::Registry::shipped();
  const tw::Selector& prepared = selector();
  tw::ProjectPass project(prepared.config(), prepared);

  std::vector<tw::FileReport> reports(2);
  reports[0] = {"pkg/__init__.py", std::string(first), {}, {}};
  reports[1] = {"pkg/sub/mod.py", std::string(second), {}, {}};
  const std::vector<std::string> paths = {reports[0].path, reports[1].path};
  for (size_t i = 0; i < reports.size(); ++i) {
    tw::FileReport& report = reports[i];
    const tw::PathSelection selection = prepared.for_path(report.path);
    auto module = tw::py::parse_module(report.source);
    if (!module) {
      if (project.corrupted_active(selection)) {
        report.diagnostics.push_back(project.unparsed_finding(selection, report.source));
      }
      continue;
    }
    report.diagnostics =
        tw::lint_module(registry, prepared.config(), selection, report.path, *module);
    tw::FileMaterial material = project.collect_file(report.path, *module, selection);
    tw::take_corrupted(material, report);
    project.add(i, std::move(material));
    tw::metrics::file_metrics(report.source, *module);
  }
  project.finish(paths, reports);

  for (tw::FileReport& report : reports) {
    for (const tw::Diagnostic& d : report.diagnostics) {
      if (d.range.start > d.range.end || d.range.end > report.source.size()) {
        tw::fuzz::fail("a finding lies outside its file's text");
      }
    }
    tw::place_findings(report);
  }
  return 0;
}

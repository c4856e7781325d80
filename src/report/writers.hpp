// The machine report formats of `check`: JSON, SARIF 2.1.0, GitHub Markdown, agent lines,
// GitHub Actions workflow commands and GitLab Code Quality JSON, and the per-code statistics.
// Each writer takes the run's file reports in run order and returns the whole document, or, for
// the formats a large run may make large, hands it to a sink in pieces as it is written; findings
// keep the order in which they were produced (only the Markdown summary aggregates).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "diagnostics/file_report.hpp"

namespace tw {

// {"findings": [...]} with code, column, line, message, path, severity per finding;
// pretty-printed with two-space indentation and no trailing line break.
std::string to_json(std::span<const FileReport> files);
// The same document, handed to `sink` in pieces as it is written.
using ReportWriterSink = std::function<void(std::string_view)>;
void write_json(std::span<const FileReport> files, const ReportWriterSink& sink);

// A SARIF 2.1.0 log with one run; same layout as to_json.
std::string to_sarif(std::span<const FileReport> files);
void write_sarif(std::span<const FileReport> files, const ReportWriterSink& sink);

// "### tarnwick", then either "No slop found. ✅" or a table of counts per rule code; ends with
// a line break.
std::string to_github_markdown(std::span<const FileReport> files);

// One "{path}:{line}:{column}: {code} {message}" line per finding; empty without findings.
std::string to_agent(std::span<const FileReport> files);
void write_agent(std::span<const FileReport> files, const ReportWriterSink& sink);

// One workflow command per finding, "::warning file=...,line=...,col=...,endLine=...,
// endColumn=...,title={code}::{message}" ("::error" for an error), escaped as GitHub's runner
// parses them; empty without findings.
std::string to_github_actions(std::span<const FileReport> files);
void write_github_actions(std::span<const FileReport> files, const ReportWriterSink& sink);

// A GitLab Code Quality report: a JSON array with one issue per finding (check_name,
// description, fingerprint, location.path, location.lines.begin, severity), pretty-printed like
// to_json.
std::string to_gitlab(std::span<const FileReport> files);
void write_gitlab(std::span<const FileReport> files, const ReportWriterSink& sink);

// One "{count}  {code}  {name}" line per rule code with findings (counts right-aligned), most
// frequent first, ties by code; the name is what `name_of` gives for the code, and a code it
// gives no name for ends its line. Empty without findings.
using RuleNameOf = std::function<std::string(std::string_view code)>;
std::string to_statistics(std::span<const FileReport> files, const RuleNameOf& name_of);

// The fixed strings of the SARIF log.
inline constexpr const char* kSarifSchemaUri =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";
inline constexpr const char* kInformationUri = "https://github.com/tarnwick/tarnwick";

}  // namespace tw

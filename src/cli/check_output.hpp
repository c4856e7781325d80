// The report of a check run: the document for the chosen format and where it goes.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "cli/commands.hpp"
#include "diagnostics/file_report.hpp"

namespace tw::cli {

// Receives the report piece by piece, so that the default destination, standard output, gets it
// without the whole report being held in one string.
using ReportSink = std::function<void(std::string_view)>;

// The whole report as it is written out: the findings in the chosen format (for `text`, a block
// per file with findings), or the per-code statistics with `--statistics`. Messages and the
// summary line are not part of it.
void render_report(const CheckOptions& options, std::span<const FileReport> reports,
                   const ReportSink& sink);

// Renders the report to `--output-file` through a temporary file and a rename, else to standard
// output, or to standard error when standard output carries the fixed source of
// `--stdin-filename --fix`. A failed write to the output file is an error "writing output file
// {path}".
Expected<void> deliver_report(const CheckOptions& options, std::span<const FileReport> reports);

}  // namespace tw::cli

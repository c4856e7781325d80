// The metrics of one parsed file: every function, every class and the whole-file counts.
#pragma once

#include <string_view>

#include "metrics/records.hpp"
#include "python/python.hpp"

namespace tw::metrics {

// `source` must be the text `module` was parsed from. Cannot fail.
FileMetrics file_metrics(std::string_view source, const py::ParsedModule& module,
                         const Figures& figures = {});

}  // namespace tw::metrics

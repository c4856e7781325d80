// The JSON Lines feeds: one compact object per function, per class or per package.
#pragma once

#include <string>
#include <string_view>

#include "metrics/import_graph.hpp"
#include "metrics/records.hpp"

namespace tw::metrics {

// The `functions` feed row of `fn`, a function of `file` at display path `path`; no line feed.
std::string function_row(std::string_view path, const FileMetrics& file, const FunctionMetrics& fn);

// The `classes` feed row of `cls`; no line feed.
std::string class_row(std::string_view path, const ClassMetrics& cls);

// The `packages` feed row of `row`; no line feed.
std::string package_row(const PackageRow& row);

}  // namespace tw::metrics

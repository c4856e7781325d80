// How a file that does not parse is named to a person: where the error is, as line and column
// like every finding, rather than as byte offsets.
#pragma once

#include <string>
#include <string_view>

#include "diagnostics/position.hpp"
#include "python/python_error.hpp"

namespace tw::cli {

// "{line}:{column}" of the error's start in `source`: 1-based, the column counted in
// characters.
inline std::string syntax_error_position(std::string_view source, const py::PythonError& error) {
  LineCol at = line_col(source, error.start);
  return std::to_string(at.line) + ":" + std::to_string(at.column);
}

// "{path}:{line}:{column}: {message}", `path` as it is to be shown.
inline std::string located_syntax_error(std::string_view path, std::string_view source,
                                        const py::PythonError& error) {
  return std::string(path) + ":" + syntax_error_position(source, error) + ": " + error.message;
}

}  // namespace tw::cli

// Parameter, annotation and docstring figures of one function definition.
#pragma once

#include <cstdint>

#include "metrics/syntax.hpp"
#include "python/ast.hpp"

namespace tw::metrics {

struct Signature {
  uint64_t params = 0;
  uint64_t receiver = 0;  // 1 when the first parameter is an implicit `self` or `cls`
  uint64_t typed_params = 0;
  uint64_t annotatable_params = 0;
  bool has_return_annotation = false;
};

Signature signature_of(const py::FunctionDef& def);

struct Docstring {
  bool present = false;
  uint64_t lines = 0;
};

// The docstring opening `body`: its physical lines, quotes included, at least 1.
Docstring docstring_figures(py::StmtList body, const LineTable& lines);

}  // namespace tw::metrics

// Exception-handler figures of a module: every `except` clause at any depth.
#pragma once

#include <cstdint>

#include "python/ast.hpp"

namespace tw::metrics {

struct HandlerCounts {
  uint64_t handlers = 0;
  uint64_t bare = 0;        // no type
  uint64_t broad = 0;       // catches Exception or BaseException
  uint64_t swallowing = 0;  // the body is a lone `pass`, `continue` or `...`
};

// Counts the `except` clauses of one `try` statement (its nested statements are not looked
// into).
void add_handlers(const py::Try& stmt, HandlerCounts& counts);

}  // namespace tw::metrics

// A finding of a project-level analysis before the pass gives it its rule code.
#pragma once

#include <string>

#include "diagnostics/diagnostic.hpp"

namespace tw {

struct ProjectFinding {
  std::string message;
  TextRange range;
};

}  // namespace tw

// A finding of a project-level analysis before it becomes a Diagnostic: the display path of
// the file it belongs to, its message and its range in that file.
#pragma once

#include <string>

#include "diagnostics/diagnostic.hpp"

namespace tw {

struct PathFinding {
  std::string path;
  std::string message;
  TextRange range;
  bool operator==(const PathFinding&) const = default;
};

}  // namespace tw

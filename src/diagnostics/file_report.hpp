// The findings of one checked file, with what the writers need to place them.
#pragma once

#include <string>
#include <vector>

#include "diagnostics/diagnostic.hpp"

namespace tw {

struct FileReport {
  std::string path;    // display path
  std::string source;  // the text as read; every position refers to it, also after --fix
  std::vector<Diagnostic> diagnostics;
};

}  // namespace tw

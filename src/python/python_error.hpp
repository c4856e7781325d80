// The error of a Python source text that does not parse.
#pragma once

#include <cstdint>
#include <string>

namespace tw::py {

struct PythonError {
  std::string message;  // what was expected and what was found
  uint32_t start = 0;
  uint32_t end = 0;

  // "{message} at byte range {start}..{end}"
  std::string display() const {
    return message + " at byte range " + std::to_string(start) + ".." + std::to_string(end);
  }
};

}  // namespace tw::py

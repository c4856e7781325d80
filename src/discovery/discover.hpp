// File discovery: the Python files under the paths given on the command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct Discovery {
  // Paths as bytes, sorted by components, without duplicates, one leading "./" removed.
  std::vector<std::string> files;
  // Parallel to `files`: the directory argument whose walk found the file, or "" for a file
  // named on the command line. A file named both ways counts as named.
  std::vector<std::string> walk_roots;
  // Complete lines for standard error, in the order the problems were met:
  // "error: path not found: {path}" and "error: walking {path}: {entry}: {os error}".
  std::vector<std::string> messages;
  bool failed = false;
};

// Takes each path in order: a file (symbolic links followed) when its extension is exactly
// "py", a directory by walking it, anything else as "path not found". The walk skips hidden
// entries and what ignore files exclude; see walker.hpp. No paths means ".".
Discovery discover_files(const std::vector<std::string>& paths);

// "./src/a.py" and ".//src/a.py" become "src/a.py"; only the first "." component goes.
std::string strip_current_dir(std::string path);

// True when the part of `name` after its last "." is "py" and that "." does not start it.
bool has_py_extension(std::string_view name);

// Orders paths component by component, each component compared byte-wise, so "a/b.py"
// comes before "a.py". Repeated slashes and "." components do not count.
bool path_less(std::string_view a, std::string_view b);
bool path_equal(std::string_view a, std::string_view b);

}  // namespace tw

// File discovery: the Python files under the paths given on the command line.
#pragma once

#include <functional>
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
  // Parallel to `files`: where the file came in the order the paths were found (the order
  // FoundPath saw them), before sorting.
  std::vector<size_t> found_index;
  // Complete lines for standard error, in the order the problems were met:
  // "error: path not found: {path}" and "error: walking {path}: {entry}: {os error}".
  std::vector<std::string> messages;
  bool failed = false;
  // The entry_points.txt files the walks came across, in the order they were found.
  std::vector<std::string> entry_point_files;
};

// Called with each path as it is taken (one leading "./" removed), before the paths are sorted,
// so that a caller may start on the files while the walk goes on. A path reached twice is
// passed twice.
using FoundPath = std::function<void(const std::string&)>;

// Whether the walk leaves out a file or directory it meets, given its display path (one
// leading "./" removed, invalid UTF-8 replaced); an excluded directory is not entered.
using ExcludedPath = std::function<bool(std::string_view)>;

// Takes each path in order: a file (symbolic links followed) when its extension is exactly
// "py", a directory by walking it, anything else as "path not found". The walk skips hidden
// entries, what ignore files exclude (see walker.hpp) and what `excluded` says; a path given
// here is never filtered itself. No paths means ".".
Discovery discover_files(const std::vector<std::string>& paths, const FoundPath& found = {},
                         const ExcludedPath& excluded = {});

// "./src/a.py" and ".//src/a.py" become "src/a.py"; only the first "." component goes.
std::string strip_current_dir(std::string path);

// True when the part of `name` after its last "." is "py" and that "." does not start it.
bool has_py_extension(std::string_view name);

// Orders paths component by component, each component compared byte-wise, so "a/b.py"
// comes before "a.py". Repeated slashes and "." components do not count.
bool path_less(std::string_view a, std::string_view b);
bool path_equal(std::string_view a, std::string_view b);

}  // namespace tw

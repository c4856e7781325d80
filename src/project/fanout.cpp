/*
 * Counts the given paths per directory text, taken up to the last slash, and reports every
 * directory that holds more than the limit, in the map's byte order. Each report points at the
 * first path seen for that directory and covers the whole file.
 */
#include "project/fanout.hpp"

#include <map>

namespace tw::fanout {

std::string_view directory_of(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // Keeps "/" apart from the empty directory of a bare "mod.py".
  if (slash == 0) return path.substr(0, 1);  // a file of the root directory
  return path.substr(0, slash);
}

std::vector<PathFinding> findings(std::span<const std::string_view> paths, uint64_t limit) {
  struct Directory {
    std::string_view first;
    uint64_t modules = 0;
  };
  std::map<std::string_view, Directory> directories;  // byte-wise order of the text
  for (std::string_view path : paths) {
    Directory& directory = directories[directory_of(path)];
    // Only the first path of each directory is recorded.
    if (directory.modules++ == 0) directory.first = path;
  }
  std::vector<PathFinding> out;
  for (const auto& [key, directory] : directories) {
    // A count equal to the limit is allowed.
    if (directory.modules <= limit) continue;
    // Files without a slash are shown as the current directory.
    std::string shown = key.empty() ? std::string(".") : std::string(key);
    out.push_back({std::string(directory.first),
                   "directory `" + shown + "` holds " + std::to_string(directory.modules) +
                       " Python modules (max " + std::to_string(limit) +
                       "); split it into sub-packages",
                   TextRange{0, 0}});
  }
  return out;
}

}  // namespace tw::fanout

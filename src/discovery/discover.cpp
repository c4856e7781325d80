/*
 * Turns the command-line path arguments into a sorted, deduplicated list of Python files. Each
 * argument is stat'ed: a regular file whose name ends in ".py" is taken directly with an empty
 * walk root, a directory goes to Walker, which appends to the same Discovery, and anything else
 * records an error and sets failed. Paths are compared component by component through Components,
 * so repeated slashes and "." segments do not count. Unless the list is already strictly
 * ascending, it is stable-sorted and duplicates are merged, with found_index pointing back to
 * where each kept path was found.
 */
#include "discovery/discover.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "base/utf8.hpp"
#include "discovery/walker.hpp"

namespace tw {

namespace {

std::string_view last_component(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Yields the components of a path; a leading "/" is a component of its own.
class Components {
 public:
  // The leading slash becomes a "/" component of its own, so "/a" and "a" never compare equal.
  explicit Components(std::string_view path) : rest_(path) {
    if (!rest_.empty() && rest_[0] == '/') {
      root_ = true;
      rest_.remove_prefix(1);
    }
  }

  bool next(std::string_view& out) {
    if (root_) {
      root_ = false;
      out = "/";
      return true;
    }
    while (!rest_.empty()) {
      size_t slash = rest_.find('/');
      std::string_view part = rest_.substr(0, slash);
      rest_.remove_prefix(slash == std::string_view::npos ? rest_.size() : slash + 1);
      // Empty parts from repeated or trailing slashes are skipped like ".", so "a//./b/" yields
      // "a" then "b".
      if (part.empty() || part == ".") continue;
      out = part;
      return true;
    }
    return false;
  }

 private:
  std::string_view rest_;
  bool root_ = false;
};

int compare_paths(std::string_view a, std::string_view b) {
  Components ca(a), cb(b);
  for (;;) {
    std::string_view pa, pb;
    bool has_a = ca.next(pa);
    bool has_b = cb.next(pb);
    // When one path runs out first, it is a component prefix of the other and sorts first: "a"
    // before "a/b".
    if (!has_a || !has_b) return has_a == has_b ? 0 : (has_a ? 1 : -1);
    if (int c = pa.compare(pb); c != 0) return c;
  }
}

bool is_regular_file(const struct stat& st) {
  return S_ISREG(st.st_mode);
}
bool is_directory(const struct stat& st) {
  return S_ISDIR(st.st_mode);
}

bool strictly_ascending(const std::vector<std::string>& paths) {
  for (size_t i = 1; i < paths.size(); ++i) {
    if (compare_paths(paths[i - 1], paths[i]) >= 0) return false;
  }
  return true;
}

}  // namespace

bool has_py_extension(std::string_view name) {
  return name.size() > 3 && name.substr(name.size() - 3) == ".py";
}

bool path_less(std::string_view a, std::string_view b) {
  return compare_paths(a, b) < 0;
}
bool path_equal(std::string_view a, std::string_view b) {
  return compare_paths(a, b) == 0;
}

std::string strip_current_dir(std::string path) {
  if (path.size() < 2 || path[0] != '.' || path[1] != '/') return path;
  size_t start = 1;
  while (start < path.size() && path[start] == '/') ++start;
  path.erase(0, start);
  return path;
}

Discovery discover_files(const std::vector<std::string>& paths, const FoundPath& found,
                         const ExcludedPath& excluded) {
  static const std::vector<std::string> kCurrentDir{"."};
  const std::vector<std::string>& args = paths.empty() ? kCurrentDir : paths;
  Discovery result;
  Walker walker(found, excluded);
  for (const std::string& arg : args) {
    struct stat st {};
    bool exists = ::stat(arg.c_str(), &st) == 0;
    if (exists && is_regular_file(st)) {
      // A file named explicitly is taken even where an ignore file would exclude it.
      if (has_py_extension(last_component(arg))) {
        result.files.push_back(arg);
        // An empty root marks a file that was named on the command line.
        result.walk_roots.emplace_back();
        if (found) found(strip_current_dir(arg));
      }
      continue;
    }
    if (exists && is_directory(st)) {
      walker.walk(arg, result);
      // Fills the roots of only the files this walk appended, which assumes the walk appends to
      // files and to nothing parallel to it.
      result.walk_roots.resize(result.files.size(), arg);
      continue;
    }
    result.messages.push_back("error: path not found: " + escape_line_path(utf8_lossy(arg)));
    result.failed = true;
  }
  for (std::string& file : result.files) file = strip_current_dir(std::move(file));
  // A walk yields its files in this order already (each directory's entries sorted by name,
  // a directory's files before its next sibling's), so one pass usually settles it.
  std::vector<size_t> order(result.files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A strictly ascending list has no duplicates either, so the identity order is already the
  // answer.
  if (strictly_ascending(result.files)) {
    result.found_index = std::move(order);
    return result;
  }
  // The sort is stable, so among equal paths the one found first is kept.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return path_less(result.files[a], result.files[b]); });
  std::vector<std::string> files;
  std::vector<std::string> roots;
  for (size_t i : order) {
    if (!files.empty() && path_equal(files.back(), result.files[i])) {
      // If any duplicate was named directly, the kept entry's root is cleared, so being named wins
      // over being walked.
      if (result.walk_roots[i].empty()) roots.back().clear();
      continue;
    }
    files.push_back(std::move(result.files[i]));
    roots.push_back(std::move(result.walk_roots[i]));
    result.found_index.push_back(i);
  }
  result.files = std::move(files);
  result.walk_roots = std::move(roots);
  return result;
}

}  // namespace tw

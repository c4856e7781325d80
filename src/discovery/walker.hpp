// The ignore-aware directory walker behind discover_files.
#pragma once

#include <memory>
#include <string>

#include "discovery/discover.hpp"

namespace tw {

// Walks directories the way users of git expect:
// - entries whose names start with "." are skipped, and so are symbolic links to directories;
// - a symbolic link named *.py is taken when it points to a regular file and reported as a
//   walk error when it points nowhere;
// - `.ignore` files apply everywhere; `.gitignore` files, the repository's info/exclude and
//   the user's global excludes file apply inside a repository (a directory holding `.git`
//   or `.jj`, at that level or above), with `.ignore` before `.gitignore` before
//   info/exclude before the global file, and deeper files before shallower ones;
// - ignore files in the parent directories of the walked directory count, but the walked
//   directory itself is never filtered;
// - an ignored directory is not entered;
// - what `excluded` leaves out is skipped like an ignored entry.
// One Walker serves several walks and reads the global excludes file at most once.
class Walker {
 public:
  // `found`, when given, is called with each file as the walk takes it.
  explicit Walker(FoundPath found = {}, ExcludedPath excluded = {});
  ~Walker();
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  // Appends the Python files below `dir` (as `dir` joined with their relative paths) to
  // out.files; a walk error adds "error: walking {dir}: ..." to out.messages and sets
  // out.failed, and the walk goes on.
  void walk(const std::string& dir, Discovery& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tw

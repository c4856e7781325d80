// TWK090: a directory that directly holds more Python modules than the limit, a flat dumping
// ground instead of a package structure.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "project/path_finding.hpp"

namespace tw::fanout {

// The directory of a path as text: "pkg/sub" for "pkg/sub/mod.py", empty for "mod.py".
std::string_view directory_of(std::string_view path);

// One whole-file finding per directory holding more than `limit` of `paths` (direct children
// only), at the directory's first file in the order given, in ascending byte order of the
// directory text.
std::vector<PathFinding> findings(std::span<const std::string_view> paths, uint64_t limit);

}  // namespace tw::fanout

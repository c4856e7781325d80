// Distribution names: how a requirement line names its distribution, how names compare, which
// import names belong to another distribution, and which belong to the standard library.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw {

// Lower-cases fully (Unicode), turns every run of `-`, `_` and `.` into one `-` and strips
// `-` from both ends: "Foo__Bar.baz" -> "foo-bar-baz".
std::string normalize_dist(std::string_view name);

// The normalized distribution name a requirements-file line or a PEP 508 dependency string
// declares: "Django[bcrypt]==4.2" -> "django", "git+https://host/x.git#egg=mylib" -> "mylib",
// "mylib @ https://host/mylib.whl" -> "mylib". Absent for blank lines, comments, pip options
// (`-r`, `-e`, `--index-url`), bare URLs and local paths.
std::optional<std::string> requirement_dist_name(std::string_view line);

// The distributions that provide a top-level module under another name ("yaml" -> "pyyaml"),
// most usual first; empty for every other module. Case-sensitive.
std::span<const std::string_view> distribution_aliases(std::string_view module);

// Whether a top-level module name belongs to the standard library. Case-sensitive.
bool is_stdlib(std::string_view module);

}  // namespace tw

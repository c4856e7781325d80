// Ghost scaffolding (TWK240): module-level functions and classes that nothing in the project
// refers to, and configuration flags that are read but assigned nowhere.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/diagnostic.hpp"
#include "project/path_finding.hpp"

namespace tw {

namespace py {
class ParsedModule;
}

namespace ghost {

enum class DefinitionKind : uint8_t { Function, Class };

struct Definition {
  std::string name;
  DefinitionKind kind;
  TextRange range;  // the name
  bool decorated = false;
  bool allowlisted = false;  // an abstract-looking class
};

// `settings.ENABLE_X` read from one of the configuration-object names.
struct FlagRead {
  std::string name;
  TextRange range;  // the whole attribute expression
};

// Names that only need a membership test are kept as 64-bit hashes: a file's references and
// the words of its strings would otherwise be the largest part of what a run keeps for every
// file. A collision could only hide a finding, never invent one.
using NameHash = uint64_t;
NameHash name_hash(std::string_view name);

// What one file defines, uses and assigns. The hash lists are in no particular order;
// references, mentions and assigned flags hold each name once.
struct FileScan {
  std::string path;
  std::vector<Definition> definitions;  // module level, in source order
  std::vector<FlagRead> flag_reads;     // in source order
  std::vector<NameHash> references;     // names, attributes and import bindings, any depth
  std::vector<NameHash> mentions;       // identifier-like words of plain string literals
  std::vector<NameHash> exports;        // the string entries of `__all__`
  std::vector<NameHash> assigned_flags; // UPPER_SNAKE names and attributes assigned to
};

// Whether one of the hash lists of a scan holds `name`.
bool holds(std::span<const NameHash> hashes, std::string_view name);

FileScan scan(std::string path, const py::ParsedModule& module);

// The definition findings of every non-test file, then the flag findings of every file, over
// the scans of the whole run in discovery order.
std::vector<PathFinding> findings(std::span<const FileScan> scans);

}  // namespace ghost
}  // namespace tw

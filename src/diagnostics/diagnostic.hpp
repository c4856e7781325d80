// One finding of a rule, with its optional machine-applicable fix.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

struct TextRange {
  uint32_t start = 0;
  uint32_t end = 0;
  bool operator==(const TextRange&) const = default;
};

struct Edit {
  std::string content;  // empty for a deletion
  TextRange range;      // equal start and end for an insertion
};

struct Fix {
  std::vector<Edit> edits;
  bool unsafe = false;
};

enum class Severity : uint8_t { Warning, Error };

struct Diagnostic {
  std::string code;  // "TWK" and three digits
  std::string message;
  std::optional<Fix> fix;
  TextRange range;  // whole-file findings use 0..0
  Severity severity = Severity::Warning;
};

inline const char* severity_name(Severity s) {
  return s == Severity::Error ? "error" : "warning";
}

}  // namespace tw

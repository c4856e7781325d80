// Inline `noqa` suppressions of one file, and generated-file detection.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/diagnostic.hpp"
#include "python/token.hpp"

namespace tw {

struct Suppression {
  uint32_t line = 0;               // 1-based line on which the comment starts
  // The bytes of that line, its terminator included; the last line reaches past the end of the
  // text. Findings are matched against these, so that the text itself need not be kept.
  uint32_t line_start = 0;
  uint32_t next_line_start = 0;
  std::vector<std::string> codes;  // empty: every code
  bool all_codes() const { return codes.empty(); }
};

class Suppressions {
 public:
  // Reads the `noqa` comments among the file's tokens. Never fails.
  static Suppressions parse(std::string_view source, std::span<const py::Token> tokens);

  // True when the finding starts on a line whose suppression covers its code. A whole-file
  // finding (TWK080, TWK090) is covered only by a suppression that names its code.
  bool suppresses(const Diagnostic& diagnostic) const;

  bool empty() const { return entries_.empty(); }
  const std::vector<Suppression>& entries() const { return entries_; }

 private:
  std::vector<Suppression> entries_;
};

// Whether a file was produced by a code generator, from its name and its first 40 lines.
bool is_generated(std::string_view source, std::string_view path);

}  // namespace tw

// TWK220: signs that a tool wrote a file back imperfectly. A leftover Markdown fence, a
// merge-conflict marker or a stray scaffolding tag on a line of code; a file that does not
// parse; a file in which many lines read like prose. Works on the raw text line by line (lines
// end at line feeds; a carriage return before one is not part of the line).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "diagnostics/diagnostic.hpp"
#include "project/finding.hpp"
#include "python/token.hpp"

namespace tw::corrupted {

enum class MarkerKind : uint8_t { CodeFence, MergeMarker, ScaffoldingTag };

struct Marker {
  MarkerKind kind;
  TextRange line;  // the whole line, indentation included, line end excluded
};

struct ProseCount {
  uint32_t prose = 0;
  uint32_t counted = 0;
};

struct LineScan {
  std::optional<Marker> marker;  // the first, in line order
  // Counted lines are neither blank nor comment-like (`#` first); prose among them has no code
  // character, at least four words and no keyword first, and does not start inside an open
  // bracket of the token stream.
  ProseCount prose;
  TextRange first_line;
};

// One pass over the lines that no string or comment token touches (from the line of its start
// to the line of its end); with no tokens, over every line.
LineScan scan_lines(std::string_view source, std::span<const py::Token> tokens);

bool is_prose_line(std::string_view trimmed);

// A parsed file: a marker finding and a prose finding, each when found, in that order.
std::vector<ProjectFinding> check_parsed(std::string_view source, std::span<const py::Token> tokens,
                                         double prose_ratio);

// A file that does not parse: exactly one finding. Strings and comments are examined too,
// since there are no tokens to tell them apart.
ProjectFinding check_unparsed(std::string_view source, double prose_ratio);

}  // namespace tw::corrupted

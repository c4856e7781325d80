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

// The text's lines as byte ranges.
std::vector<TextRange> split_lines(std::string_view source);

// Per line: whether a string or comment token touches it (from the line of its start to the
// line of its end).
std::vector<bool> skipped_lines(std::span<const TextRange> lines,
                                std::span<const py::Token> tokens);

// The first marker, in line order, on a line that is not skipped (`skipped` may be empty).
std::optional<Marker> find_marker(std::string_view source, std::span<const TextRange> lines,
                                  const std::vector<bool>& skipped);

struct ProseCount {
  uint32_t prose = 0;
  uint32_t counted = 0;
};

// Counted lines are the non-skipped lines that are neither blank nor comment-like (`#`
// first); prose among them has no code character, at least four words and no keyword first.
ProseCount count_prose_lines(std::string_view source, std::span<const TextRange> lines,
                             const std::vector<bool>& skipped);

bool is_prose_line(std::string_view trimmed);

// A parsed file: a marker finding and a prose finding, each when found, in that order.
std::vector<ProjectFinding> check_parsed(std::string_view source, std::span<const py::Token> tokens,
                                         double prose_ratio);

// A file that does not parse: exactly one finding. Strings and comments are examined too,
// since there are no tokens to tell them apart.
ProjectFinding check_unparsed(std::string_view source, double prose_ratio);

}  // namespace tw::corrupted

// Line and column of a byte offset, the only place where positions stop being byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "diagnostics/diagnostic.hpp"

namespace tw {

// 1-based line, 1-based column counted in characters (Unicode scalar values). Only a line feed
// ends a line: a carriage return or a tab is one column like any other character.
struct LineCol {
  uint32_t line = 1;
  uint32_t column = 1;
  bool operator==(const LineCol&) const = default;
};

// The position of `offset` in `text`: every character that starts before the offset is counted,
// so an offset inside a multi-byte character counts that character, and an offset past the end
// gives the position after the last character. Walks the text from the start; use PositionMap
// for many offsets into one text.
LineCol line_col(std::string_view text, uint32_t offset);

// Where a finding lies, worked out while its file's text is at hand, so that the text can be
// let go before the findings are written.
struct Placement {
  LineCol start;
  LineCol end;             // of the larger of the range's start and end
  uint64_t line_hash = 0;  // see line_hash below
  bool operator==(const Placement&) const = default;
};

// What a run's writers read of a placement besides the start: the end (GitHub Actions
// annotations) and the line hash (baseline keys, GitLab fingerprints). Left out, they stay
// zero: most runs need neither, and they cost a second column count and a hash of the line.
struct PlacementNeeds {
  bool end = true;
  bool line_hash = true;
};

// Read access to the placements of a file's findings, parallel to them, whichever way they are
// kept: whole, or their starts only (the end and line hash then read as a placement made
// without them: the default end and 0).
class PlacementView {
 public:
  PlacementView() = default;
  PlacementView(std::span<const Placement> whole)  // NOLINT: a span of placements reads as one
      : whole_(whole.data()), size_(whole.size()) {}
  PlacementView(const std::vector<Placement>& whole)  // NOLINT
      : PlacementView(std::span<const Placement>(whole)) {}
  static PlacementView of_starts(std::span<const LineCol> starts) {
    PlacementView view;
    view.starts_ = starts.data();
    view.size_ = starts.size();
    return view;
  }

  size_t size() const { return size_; }
  Placement operator[](size_t i) const {
    if (starts_ == nullptr) return whole_[i];
    Placement placement;
    placement.start = starts_[i];
    return placement;
  }
  PlacementView subspan(size_t first) const {
    PlacementView view = *this;
    if (view.whole_ != nullptr) view.whole_ += first;
    if (view.starts_ != nullptr) view.starts_ += first;
    view.size_ -= first;
    return view;
  }

 private:
  const Placement* whole_ = nullptr;
  const LineCol* starts_ = nullptr;
  size_t size_ = 0;
};

// FNV-1a (64 bit) of the text of the line on which `range` starts (lines end at line feeds),
// trimmed of Unicode white space. A whole-file range (0..0) has no line of its own and hashes
// the empty text.
uint64_t line_hash(std::string_view text, TextRange range);

// line_col for many offsets into one text. Jumps to the offset's line through an index of line
// starts, and keeps a cursor so that increasing offsets on one line are counted only once: a
// file's findings cost one pass over the text, not one pass each. The index is built on the
// first question, so a map that is never asked costs nothing. `text` must outlive the map.
class PositionMap {
 public:
  explicit PositionMap(std::string_view text) : text_(text) {}

  LineCol line_col(uint32_t offset);

  Placement place(TextRange range, PlacementNeeds needs = {});

 private:
  void index_lines();
  // The text of a 1-based line, without its line feed.
  std::string_view line_text(uint32_t line) const;

  std::string_view text_;
  std::vector<uint32_t> line_starts_;  // byte after each line feed, led by 0; empty until used
  // The cursor: every character starting before `pos_` has been counted into `at_`.
  size_t pos_ = 0;
  LineCol at_;
  // Findings and anchors often share a line: the last line hashed, 0 for none.
  uint32_t hashed_line_ = 0;
  uint64_t line_hash_ = 0;
};

}  // namespace tw

// What must hold of every token stream and syntax tree the front end produces, whatever the
// input: shared by the conformance dump and the parser's fuzz target. Each check appends one
// line per broken invariant to `problems`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "python/python.hpp"

namespace tw::py::checks {

// Only blanks, form feeds and backslash continuations may separate tokens.
inline bool is_filler(std::string_view gap) {
  for (size_t i = 0; i < gap.size(); ++i) {
    const char c = gap[i];
    if (c == ' ' || c == '\t' || c == '\f') continue;
    if (c != '\\') return false;
    // A continuation's line end is LF, CR LF or a lone CR, as anywhere else.
    if (i + 1 < gap.size() && gap[i + 1] == '\r') {
      ++i;
      if (i + 1 < gap.size() && gap[i + 1] == '\n') ++i;
      continue;
    }
    if (i + 1 < gap.size() && gap[i + 1] == '\n') {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

// Tokens are in order, only white space, line continuations and a leading BOM lie between
// them, and the stream ends with a zero-width EndOfFile at the end of the text.
inline void check_tokens(std::string_view source, const std::vector<Token>& tokens,
                         std::string& problems) {
  uint32_t previous_end = source.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  for (const Token& t : tokens) {
    if (t.start() < previous_end || t.end() < t.start() || t.end() > source.size()) {
      problems += "token " + std::string(token_kind_name(t.kind())) + " " +
                  std::to_string(t.start()) + ".." + std::to_string(t.end()) + " is out of order\n";
      return;
    }
    if (!is_filler(source.substr(previous_end, t.start() - previous_end))) {
      problems += "text between tokens at " + std::to_string(previous_end) + ".." +
                  std::to_string(t.start()) + "\n";
    }
    previous_end = t.end();
  }
  if (tokens.empty() || tokens.back().kind() != TokenKind::EndOfFile ||
      tokens.back().start() != source.size() || tokens.back().end() != source.size()) {
    problems += "the stream does not end with a zero-width EndOfFile at the end\n";
  }
}

// Fed the nodes of a pre-order walk (enter on the way down, leave on the way up): every
// node's range lies within its parent's, starts never decrease, and every node starts at a
// token's start and ends at a token's end.
class NodeRangeChecker {
 public:
  explicit NodeRangeChecker(const std::vector<Token>& tokens) {
    for (const Token& t : tokens) {
      starts_.push_back(t.start());
      ends_.push_back(t.end());
    }
    std::sort(starts_.begin(), starts_.end());
    std::sort(ends_.begin(), ends_.end());
  }

  void enter(std::string_view kind, TextRange range, std::string& problems) {
    const std::string what =
        std::string(kind) + " " + std::to_string(range.start) + ".." + std::to_string(range.end);
    if (range.end < range.start) problems += what + " ends before it starts\n";
    if (!stack_.empty()) {
      const TextRange parent = stack_.back();
      if (range.start < parent.start || range.end > parent.end) {
        problems += what + " lies outside its parent " + std::to_string(parent.start) + ".." +
                    std::to_string(parent.end) + "\n";
      }
    }
    if (range.start < last_start_) problems += what + " starts before the node visited before it\n";
    last_start_ = range.start;
    if (!std::binary_search(starts_.begin(), starts_.end(), range.start)) {
      problems += what + " does not start at a token\n";
    }
    if (!std::binary_search(ends_.begin(), ends_.end(), range.end)) {
      problems += what + " does not end at a token\n";
    }
    stack_.push_back(range);
  }
  void leave() { stack_.pop_back(); }

 private:
  std::vector<uint32_t> starts_;
  std::vector<uint32_t> ends_;
  std::vector<TextRange> stack_;
  uint32_t last_start_ = 0;
};

}  // namespace tw::py::checks

// Glob patterns for profile paths: case-sensitive and anchored at both ends.
//
// Syntax: `*` matches any run of characters and `?` any one character, both including `/`;
// `**/` at the start of a path component also matches nothing, so "**/conftest.py" matches
// "conftest.py" and "a/b/conftest.py", and "a/**/b" matches "a/b"; elsewhere `**` is `*`.
// `[abc]`, `[a-z]`, `[!a]` and `[^a]` are character classes (a `]` right after the opening
// bracket or its negation is a member); `{a,b}` are alternatives, which may nest and may be
// empty; a backslash escapes the next character everywhere. Characters are Unicode scalar
// values of the UTF-8 text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace tw {

class Glob {
 public:
  // Fails with "error parsing glob '{pattern}': {reason}", the reason being one of
  // "unclosed character class; missing ']'", "unclosed alternation; missing '}'",
  // "dangling '\'" or "invalid range; '{from}' > '{to}'".
  static Expected<Glob> compile(std::string_view pattern);

  // Whether the pattern matches the whole of `path`. Time is bounded by the length of the
  // path times the size of the pattern: there is no backtracking.
  bool matches(std::string_view path) const;

  // The step-by-step simulation behind matches(), which small patterns shortcut with tables;
  // the two must agree on every path.
  bool matches_by_steps(std::string_view path) const;

  const std::string& pattern() const { return pattern_; }

 private:
  enum class Op : uint8_t { Char, Any, Class, Star, Split, Jump, Match };

  // A step of the compiled program. Char: `arg` is the character; Class: `arg` indexes
  // classes_; Split: continue at both `arg` and `alt`; Jump: continue at `arg`; Star: consume
  // any character and stay, or go on to the next step without consuming.
  struct Inst {
    Op op;
    uint32_t arg = 0;
    uint32_t alt = 0;
  };

  struct CharClass {
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool negated = false;
    bool contains(char32_t c) const;
  };

  class Compiler;

  // A program of at most 64 steps runs on bit sets of steps, a few word operations per
  // character: every file's path is matched against every profile pattern.
  struct SmallProgram {
    uint64_t start = 0;         // the steps reached before any character
    uint64_t matched = 0;       // Match steps
    uint64_t any = 0;           // steps that take every character (Any, Star)
    uint64_t ascii[128] = {};   // steps that take that ASCII character
    uint64_t follow[64] = {};   // the steps reached after step i took a character
  };
  void build_small_program();
  // The steps reached from `step` without taking a character: Split, Jump and a Star's skip
  // are passed through; every other step is kept.
  uint64_t closure(uint32_t step) const;
  bool takes(const Inst& inst, char32_t c) const;

  std::shared_ptr<const SmallProgram> small_;

  std::string pattern_;
  std::vector<Inst> program_;
  std::vector<CharClass> classes_;
  // Literal text every match starts and ends with, checked before running the program.
  std::string prefix_;
  std::string suffix_;
  bool is_literal_ = false;  // the whole pattern is prefix_
};

}  // namespace tw

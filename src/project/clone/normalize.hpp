// Reducing a function to the values and fingerprints clone detection compares. Identifiers and
// literals are abstracted away; keywords, operators and layout stay distinct.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/diagnostic.hpp"
#include "python/token.hpp"

namespace tw::clone {

inline constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
inline constexpr size_t kShingleLength = 4;

// Normalized values of the retained token kinds; every other retained token (keywords,
// operators, delimiters, unrecognized characters) is the FNV-1a hash of its text with the
// highest bit set, so it never equals one of these.
inline constexpr uint64_t kNameValue = 1;
inline constexpr uint64_t kNumberValue = 2;
inline constexpr uint64_t kStringValue = 3;
inline constexpr uint64_t kNewlineValue = 4;
inline constexpr uint64_t kIndentValue = 5;
inline constexpr uint64_t kDedentValue = 6;

// The standard byte-wise 64-bit FNV-1a.
constexpr uint64_t fnv1a_bytes(std::string_view bytes) {
  uint64_t hash = kFnvOffsetBasis;
  for (char byte : bytes) hash = (hash ^ static_cast<unsigned char>(byte)) * kFnvPrime;
  return hash;
}

// FNV-1a over whole 64-bit values: each value is XORed in at once, not byte by byte.
constexpr uint64_t fnv1a_values(std::span<const uint64_t> values) {
  uint64_t hash = kFnvOffsetBasis;
  for (uint64_t value : values) hash = (hash ^ value) * kFnvPrime;
  return hash;
}

// The SplitMix64 output function.
constexpr uint64_t splitmix64(uint64_t x) {
  uint64_t z = x + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The normalized values of the tokens lying within `range` (start at or after its start, end
// at or before its end), in order; comments, non-logical newlines and the end of file are
// dropped. `tokens` is the whole file's stream, `source` its text.
//
// Zero-width layout tokens on the range's edges belong to the code around it: the Dedents at
// its first byte close the block before the definition, and a Newline or Dedent at its last
// byte, which only occurs at the end of a text without a final line feed, closes the file.
// Leaving them out gives a function the same values wherever it stands.
std::vector<uint64_t> normalize_tokens(std::span<const py::Token> tokens, std::string_view source,
                                       TextRange range);

// The tokens [first, last) of a file's stream whose values `normalize_tokens` gives for
// `range`, besides some that give none.
std::pair<size_t, size_t> token_span(std::span<const py::Token> tokens, TextRange range);

// Normalized values of a file's token runs, with the places of the tokens asked for, so that
// the values of a range within them are one slice: a file is normalized once however deeply its
// functions nest.
struct FileValues {
  std::vector<uint64_t> values;
  // The tokens whose places are wanted, by ascending index, each with the slot of `places` that
  // takes where its value goes (a token given no value: where the next one's goes).
  struct Mark {
    uint32_t token;
    uint32_t slot;
  };
  std::vector<Mark> marks;
  std::vector<uint32_t> places;
  size_t next_mark = 0;  // the first of `marks` not yet passed
};
// Appends the values of tokens [first, last), and notes the places of the marks at tokens up to
// and including `last`. Spans come in ascending order and do not overlap.
void normalize_span(std::span<const py::Token> tokens, std::string_view source, size_t first,
                    size_t last, FileValues& out);

// The shingle hashes of a value sequence, sorted and without duplicates: the hash of every
// window of kShingleLength consecutive values; a shorter sequence gives one hash over all of
// it, an empty one none. Units are built from a whole file at once (`clone_units`); this is
// the same set for one run of values.
std::vector<uint64_t> fingerprints(std::span<const uint64_t> values);

}  // namespace tw::clone

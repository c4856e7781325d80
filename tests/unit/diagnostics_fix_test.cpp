#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/fix.hpp"

namespace tw {
namespace {

Edit edit(uint32_t start, uint32_t end, std::string content) {
  return Edit{std::move(content), TextRange{start, end}};
}

Diagnostic fixable(std::vector<Edit> edits, bool unsafe = false) {
  TextRange range = edits.empty() ? TextRange{} : edits.front().range;
  return Diagnostic{
      .code = "TWK010", .message = "m", .fix = Fix{std::move(edits), unsafe}, .range = range};
}

Diagnostic unfixable() {
  return Diagnostic{.code = "TWK050", .message = "m", .fix = std::nullopt, .range = {}};
}

TEST(ApplyFixes, Cases) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Diagnostic> diagnostics;
    bool unsafe_allowed;
    std::string expected_text;
    std::vector<size_t> expected_fixed;
  } cases[] = {
      {"two safe fixes on different lines",
       "a = 1\nb = 2\n",
       {fixable({edit(4, 5, "10")}), unfixable(), fixable({edit(10, 11, "20")})},
       false,
       "a = 10\nb = 20\n",
       {0, 2}},
      {"fixed lists acceptance order",
       "a = 1\nb = 2\n",
       {fixable({edit(10, 11, "20")}), fixable({edit(4, 5, "10")})},
       false,
       "a = 10\nb = 20\n",
       {1, 0}},
      {"overlap: smaller start wins even when listed later",
       "abcdefgh",
       {fixable({edit(4, 8, "Y")}), fixable({edit(2, 5, "X")})},
       false,
       "abXfgh",
       {1}},
      {"overlap with equal starts: first produced wins",
       "abcdefgh",
       {fixable({edit(2, 6, "X")}), fixable({edit(2, 3, "Y")})},
       false,
       "abXgh",
       {0}},
      {"touching fixes are both applied",
       "abcdef",
       {fixable({edit(2, 4, "Y")}), fixable({edit(0, 2, "X")})},
       false,
       "XYef",
       {1, 0}},
      {"unsafe fix ignored without permission",
       "abc",
       {fixable({edit(0, 1, "X")}, true)},
       false,
       "abc",
       {}},
      {"unsafe fix applied with permission",
       "abc",
       {fixable({edit(0, 1, "X")}, true)},
       true,
       "Xbc",
       {0}},
      {"deletion removes exactly its range",
       "abcdef",
       {fixable({edit(1, 3, "")})},
       false,
       "adef",
       {0}},
      {"insertion removes nothing",
       "abcdef",
       {fixable({edit(3, 3, "--")})},
       false,
       "abc--def",
       {0}},
      {"insertion at the end of the text", "abc", {fixable({edit(3, 3, "!")})}, false, "abc!", {0}},
      {"edit reaching past the end is cut there",
       "abcdef",
       {fixable({edit(4, 99, "X")})},
       false,
       "abcdX",
       {0}},
      {"a fix's edits apply together, in any listed order",
       "abcdef",
       {fixable({edit(4, 5, "E"), edit(0, 1, "A")})},
       false,
       "AbcdEf",
       {0}},
      {"insertions at one offset keep acceptance order",
       "abcd",
       {fixable({edit(2, 2, "1")}), fixable({edit(2, 2, "2")})},
       false,
       "ab12cd",
       {0, 1}},
      // The second fix starts where the first one ends, with an insertion there: the inserted
      // text stays and exactly the replaced bytes go.
      {"insertion then replacement at one offset across fixes",
       "abcdef",
       {fixable({edit(0, 1, "X"), edit(3, 3, "<")}), fixable({edit(3, 5, "Y")})},
       false,
       "Xbc<Yf",
       {0, 1}},
      {"insertion and replacement at one offset in one fix",
       "abcdef",
       {fixable({edit(3, 5, "Y"), edit(3, 3, "<")})},
       false,
       "abc<Yf",
       {0}},
      {"nothing fixable", "abc", {unfixable(), unfixable()}, true, "abc", {}},
      {"no diagnostics", "abc", {}, true, "abc", {}},
  };
  for (const auto& c : cases) {
    FixResult r = apply_fixes(c.text, c.diagnostics, c.unsafe_allowed);
    EXPECT_EQ(r.new_text, c.expected_text) << c.name;
    EXPECT_EQ(r.fixed, c.expected_fixed) << c.name;
  }
}

// Fixes that cannot be applied whole are never applied in part; the other fixes still go in.
TEST(ApplyFixes, IllFormedFixesAreLeftOut) {
  struct Case {
    const char* name;
    Diagnostic bad;
  } cases[] = {
      {"no edits", fixable({})},
      {"overlapping edits", fixable({edit(1, 3, "X"), edit(2, 4, "Y")})},
      {"inverted range", fixable({edit(1, 2, "X"), edit(3, 2, "Y")})},
      {"edit starting past the end", fixable({edit(1, 2, "X"), edit(7, 7, "Y")})},
  };
  for (const auto& c : cases) {
    std::vector<Diagnostic> ds = {c.bad, fixable({edit(5, 6, "F")})};
    FixResult r = apply_fixes("abcdef", ds, true);
    EXPECT_EQ(r.new_text, "abcdeF") << c.name;
    EXPECT_EQ(r.fixed, std::vector<size_t>{1}) << c.name;
  }
}

// A generated file can carry a million fixable comments. The edits once went in one by one,
// each moving the rest of the text: this took minutes where it takes milliseconds.
TEST(ApplyFixes, AMillionEditsGoInTogether) {
  constexpr uint32_t kLines = 1'000'000;
  std::string text;
  for (uint32_t i = 0; i < kLines; ++i) text += "x  # c\n";
  std::vector<Diagnostic> ds;
  ds.reserve(kLines);
  for (uint32_t i = 0; i < kLines; ++i) ds.push_back(fixable({edit(7 * i + 1, 7 * i + 6, "")}));
  FixResult result = apply_fixes(text, ds, false);
  EXPECT_EQ(result.fixed.size(), kLines);
  std::string expected;
  for (uint32_t i = 0; i < kLines; ++i) expected += "x\n";
  EXPECT_TRUE(result.new_text == expected);
}

// For any set of edits that do not overlap, spread over fixes in any order, the result is the
// text with the edits applied one after the other from the front, each shifted by the length
// changes before it.
TEST(ApplyFixes, MatchesEditsAppliedOneByOne) {
  std::mt19937 rng(42);
  auto below = [&](size_t n) { return n == 0 ? size_t{0} : rng() % n; };
  for (int round = 0; round < 2000; ++round) {
    std::string text(below(30), 'x');
    for (char& ch : text) ch = static_cast<char>('a' + below(26));

    // A chain of edits, each starting at or after the end of the one before; never two
    // insertions at one offset, so the chain order is the only order the edits can go in.
    std::vector<Edit> chain;
    size_t pos = 0;
    bool last_was_insertion_here = false;
    while (pos <= text.size() && below(5) != 0) {
      size_t start = pos + below(4);
      if (start > text.size()) break;
      if (start != pos) last_was_insertion_here = false;
      size_t end = start + below(4);
      if (end == start && last_was_insertion_here) ++end;
      end = std::min(end, text.size());
      if (end == start && last_was_insertion_here) break;
      std::string content(below(3), 'A' + static_cast<char>(chain.size() % 26));
      chain.push_back(edit(static_cast<uint32_t>(start), static_cast<uint32_t>(end), content));
      last_was_insertion_here = end == start;
      pos = end;
    }

    std::vector<Diagnostic> ds;
    std::vector<bool> counted;  // per diagnostic: should its fix go in
    bool unsafe_allowed = below(2) == 0;
    std::vector<Edit> expected_edits;
    for (size_t i = 0; i < chain.size();) {
      // An insertion and the edit after it at the same offset stay in one fix: as two fixes
      // with equal starts, list order would decide which one goes in.
      size_t n = 1 + below(3);
      std::vector<Edit> group;
      while (i < chain.size()) {
        bool glued = !group.empty() && group.back().range.start == group.back().range.end &&
                     chain[i].range.start == group.back().range.start;
        if (group.size() >= n && !glued) break;
        group.push_back(chain[i++]);
      }
      bool unsafe = below(4) == 0;
      if (!unsafe || unsafe_allowed) {
        expected_edits.insert(expected_edits.end(), group.begin(), group.end());
      }
      std::shuffle(group.begin(), group.end(), rng);
      ds.push_back(fixable(std::move(group), unsafe));
      counted.push_back(!unsafe || unsafe_allowed);
      if (below(3) == 0) {
        ds.push_back(unfixable());
        counted.push_back(false);
      }
    }
    std::vector<size_t> order(ds.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<Diagnostic> shuffled;
    std::vector<size_t> expected_fixed;
    for (size_t i = 0; i < order.size(); ++i) {
      shuffled.push_back(ds[order[i]]);
      if (counted[order[i]]) expected_fixed.push_back(i);
    }

    std::string by_hand = text;
    long shift = 0;
    for (const Edit& e : expected_edits) {
      size_t start = static_cast<size_t>(static_cast<long>(e.range.start) + shift);
      by_hand.replace(start, e.range.end - e.range.start, e.content);
      shift += static_cast<long>(e.content.size()) - static_cast<long>(e.range.end - e.range.start);
    }

    FixResult r = apply_fixes(text, shuffled, unsafe_allowed);
    ASSERT_EQ(r.new_text, by_hand) << "round " << round << " text " << text;
    std::sort(r.fixed.begin(), r.fixed.end());
    ASSERT_EQ(r.fixed, expected_fixed) << "round " << round;
  }
}

}  // namespace
}  // namespace tw

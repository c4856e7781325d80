/*
 * Tests for Glob: a table of pattern and path pairs pins the matching rules, and separate tests
 * cover invalid patterns and extreme sizes. A match is anchored at both ends and is
 * case-sensitive. `*` and `?` cross slashes, and `?` or a class takes one whole UTF-8 character.
 * Random patterns must get the same answer from matches and matches_by_steps. Each test asserts
 * that compile succeeded before it calls matches through the result.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "config/glob.hpp"

namespace tw {
namespace {

// One row of the table: the path is matched whole against the pattern, and matches is the answer
// expected.
struct MatchCase {
  const char* pattern;
  const char* path;
  bool matches;
};

TEST(Glob, MatchesWholePathWithStarsCrossingSlashes) {
  // This gives the last case a near miss with no 'b' anywhere, where each of the thirteen stars
  // could take many split points; a matcher that backtracks over every split would not finish.
  const std::string many_a(200, 'a');
  const MatchCase cases[] = {
      // Anchored at both ends.
      {"test_*.py", "test_a.py", true},
      {"test_*.py", "pkg/test_a.py", false},
      {"test_*.py", "test_a.pyc", false},
      {"conftest.py", "pkg/conftest.py", false},
      // `*` and `?` cross directories.
      {"*_test.py", "pkg/sub/a_test.py", true},
      {"a?c", "a/c", true},
      {"*", "", true},
      {"*", "a/b/c", true},
      {"?", "", false},
      {"?", "ab", false},
      {"?", "\xC3\xA9", true},  // one character, two bytes
      // A leading "**/" also matches no directory at all.
      {"**/test_*.py", "test_a.py", true},
      {"**/test_*.py", "pkg/sub/test_a.py", true},
      {"**/test_*.py", "pkgtest_a.py", false},
      {"**/conftest.py", "conftest.py", true},
      {"**/*_pb2.py", "api/v1_pb2.py", true},
      {"**/*_pb2.py", "v1_pb2.py", true},
      {"**/tests/**", "pkg/tests/helpers.py", true},
      {"**/tests/**", "tests/a.py", true},
      {"**/tests/**", "pkg/tests", false},
      {"**/tests/**", "pkg/mytests/a.py", false},
      {"tests/**", "tests/a/b.py", true},
      {"tests/**", "tests", false},
      {"tests/**", "pkg/tests/a.py", false},
      // "/**/" in the middle matches one slash or several levels.
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "a/xb", false},
      {"a/**/b", "ab", false},
      // `**` that does not stand for whole components is a plain `*`.
      {"a**b", "a/x/b", true},
      {"**", "a/b", true},
      {"x**/y", "x/y", true},
      {"x**/y", "xy", false},
      // Case-sensitive.
      {"*.PY", "a.py", false},
      // Classes: ranges, negation, a leading `]` or trailing `-` as members.
      {"[abc].py", "b.py", true},
      {"[abc].py", "d.py", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "ax", false},
      {"[^a]", "b", true},
      {"[^a]", "a", false},
      {"[!a]", "/", true},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "a", true},
      {"[a-]", "-", true},
      {"[a-]", "b", false},
      {"[\xC3\xA9-\xC3\xAB]", "\xC3\xAA", true},
      {"[\\]]", "]", true},
      // Alternatives, nested and empty.
      {"{a,b}.py", "a.py", true},
      {"{a,b}.py", "b.py", true},
      {"{a,b}.py", "c.py", false},
      {"{a,{b,c}d}x", "cdx", true},
      {"{a,{b,c}d}x", "ax", true},
      {"{a,{b,c}d}x", "bx", false},
      {"a{}b", "ab", true},
      {"{,pkg/}main.py", "main.py", true},
      {"{,pkg/}main.py", "pkg/main.py", true},
      {"{src,lib}/**/*.py", "src/a.py", true},
      {"{src,lib}/**/*.py", "lib/x/y.py", true},
      {"{src,lib}/**/*.py", "test/a.py", false},
      {"{a/,b/}**/c", "a/c", true},
      {"{**/,}x.py", "x.py", true},
      {"{**/,}x.py", "d/x.py", true},
      // Commas and braces outside an alternation are literal.
      {"a,b", "a,b", true},
      {"a}", "a}", true},
      // Escapes.
      {"\\*.py", "*.py", true},
      {"\\*.py", "a.py", false},
      {"a\\?", "a?", true},
      {"a\\?", "ab", false},
      {"\\[x]", "[x]", true},
      {"\\{a,b}", "{a,b}", true},
      // Literal prefixes and suffixes must not overlap.
      {"a*a", "a", false},
      {"a*a", "aa", true},
      {"", "", true},
      {"", "a", false},
      // Many stars against a near miss: must not backtrack exponentially.
      {"*a*a*a*a*a*a*a*a*a*a*a*a*b", many_a.c_str(), false},
  };
  // ASSERT rather than EXPECT, so a pattern that fails to compile stops the test before the error
  // result is dereferenced.
  for (const auto& c : cases) {
    auto glob = Glob::compile(c.pattern);
    ASSERT_TRUE(glob.ok()) << c.pattern << ": " << glob.error().display();
    EXPECT_EQ(glob->matches(c.path), c.matches)
        << "pattern '" << c.pattern << "', path '" << c.path << "'";
  }
}

TEST(Glob, LongPathsAgainstLargePatterns) {
  std::string pattern;
  // 200 alternations of one character each. A path of exactly 200 a/b characters matches, and one
  // more character fails because the end is anchored. Setting position 100 to 'c' fails because
  // neither alternative there takes 'c'.
  for (int i = 0; i < 200; ++i) pattern += "{a,b}";
  auto glob = Glob::compile(pattern);
  ASSERT_TRUE(glob.ok());
  std::string path;
  for (int i = 0; i < 200; ++i) path += i % 3 == 0 ? 'a' : 'b';
  EXPECT_TRUE(glob->matches(path));
  EXPECT_FALSE(glob->matches(path + "a"));
  path[100] = 'c';
  EXPECT_FALSE(glob->matches(path));
}

// Small patterns run on bit sets of steps, large ones step by step: random patterns built from
// every construct, against random paths, must get the same answer both ways.
TEST(Glob, BitSetMatcherAgreesWithStepByStep) {
  // A fixed seed makes every generated pattern the same on each run, so a failure printed below
  // can be reproduced.
  std::mt19937 rng(20261213);
  // Each construct appears as one piece. "\xC3\xA9" is a two-byte character, so `?` and classes
  // must consume whole characters on both paths.
  const std::vector<std::string> pattern_pieces = {
      "a", "b", "/", "*", "**/", "?", "[ab]", "[!a]", "[a-c]", "{a,b/}", "{,a*}", "\\*",
      "\xC3\xA9", "[\xC3\xA9x]", "{a{b,},c}", ".py"};
  // The paths mix a two-byte and a three-byte character with a literal `*`, which the pattern's
  // escaped star can match.
  const std::vector<std::string> path_pieces = {"a", "b", "c", "/", "*", ".py", "\xC3\xA9",
                                                "\xE2\x80\x94"};
  size_t small = 0;
  // Each round builds a pattern of 0 to 8 pieces and checks it against 20 paths of 0 to 9 pieces,
  // so empty patterns and empty paths both occur.
  for (int round = 0; round < 3000; ++round) {
    std::string pattern;
    size_t pieces = rng() % 9;
    for (size_t i = 0; i < pieces; ++i) pattern += pattern_pieces[rng() % pattern_pieces.size()];
    auto glob = Glob::compile(pattern);
    ASSERT_TRUE(glob.ok()) << pattern;
    for (int q = 0; q < 20; ++q) {
      std::string path;
      size_t length = rng() % 10;
      for (size_t i = 0; i < length; ++i) path += path_pieces[rng() % path_pieces.size()];
      // Stops at the first disagreement and names the pattern and path that caused it.
      ASSERT_EQ(glob->matches(path), glob->matches_by_steps(path))
          << "pattern '" << pattern << "', path '" << path << "'";
      // Counts the paths that matched, so the final check shows the random cases are not nearly
      // all misses, which both matchers would agree on trivially.
      small += glob->matches(path);
    }
  }
  EXPECT_GT(small, 1000u);  // the cases are not all misses
}

TEST(Glob, InvalidPatternsNameThePatternAndTheReason) {
  // Each message is compared whole: "error parsing glob '", the pattern as written, "': ", then
  // the reason. "[]" is unclosed because a leading `]` is a member of the class, as the "[]]" case
  // in the table shows.
  const struct {
    const char* pattern;
    const char* message;
  } cases[] = {
      {"[abc", "error parsing glob '[abc': unclosed character class; missing ']'"},
      {"[", "error parsing glob '[': unclosed character class; missing ']'"},
      {"[]", "error parsing glob '[]': unclosed character class; missing ']'"},
      {"[!", "error parsing glob '[!': unclosed character class; missing ']'"},
      {"[a\\", "error parsing glob '[a\\': unclosed character class; missing ']'"},
      {"x[a-", "error parsing glob 'x[a-': unclosed character class; missing ']'"},
      {"{a,b", "error parsing glob '{a,b': unclosed alternation; missing '}'"},
      {"{a,{b}", "error parsing glob '{a,{b}': unclosed alternation; missing '}'"},
      {"a\\", "error parsing glob 'a\\': dangling '\\'"},
      {"[z-a]", "error parsing glob '[z-a]': invalid range; 'z' > 'a'"},
  };
  for (const auto& c : cases) {
    auto glob = Glob::compile(c.pattern);
    ASSERT_FALSE(glob.ok()) << c.pattern;
    EXPECT_EQ(glob.error().display(), c.message);
  }
}

TEST(Glob, DeeplyNestedAlternationsCompileWithoutRecursion) {
  // 100000 nested braces would overflow the stack of a compiler that recursed once per level. The
  // same opening braces with no closing ones must give an error rather than a crash.
  std::string pattern(100000, '{');
  pattern += "a";
  pattern += std::string(100000, '}');
  auto glob = Glob::compile(pattern);
  ASSERT_TRUE(glob.ok());
  EXPECT_TRUE(glob->matches("a"));
  EXPECT_FALSE(Glob::compile(std::string(100000, '{')).ok());
}

}  // namespace
}  // namespace tw

// wildmatch and IgnoreList on their own, for the corners a file tree cannot show (slashes
// inside patterns meeting classes, malformed classes, the non-path mode).
#include <gtest/gtest.h>

#include <string>

#include "discovery/ignore.hpp"

namespace tw {
namespace {

// In path mode, which is the third field, '*', '?' and classes never match '/'. The paired rows
// with the same pattern and text show the difference. "**" is special only as a whole component
// between slashes.
TEST(Wildmatch, Table) {
  struct Case {
    const char* pattern;
    const char* text;
    bool pathname;
    bool expected;
  } cases[] = {
      {"foo", "foo", true, true},
      {"foo", "fo", true, false},
      {"", "", true, true},
      {"???", "foo", true, true},
      {"*f", "foo", true, false},
      {"*foo*", "foo", true, true},
      {"*ob*a*r*", "foobar", true, true},
      {"\\*", "*", true, true},
      {"\\*", "x", true, false},
      {"foo\\", "foo", true, false},  // a trailing backslash matches nothing
      {"*.c", "dir/sha1.c", false, true},
      {"*.c", "dir/sha1.c", true, false},
      {"foo?bar", "foo/bar", false, true},
      {"foo?bar", "foo/bar", true, false},
      {"foo[/]bar", "foo/bar", false, true},
      {"foo[/]bar", "foo/bar", true, false},
      {"foo[!a]bar", "foo/bar", true, false},
      {"**/foo", "foo", true, true},
      {"**/foo", "a/b/foo", true, true},
      {"*/foo", "a/b/foo", true, false},
      {"a/**/b", "a/b", true, true},
      {"a/**/b", "a/x/y/b", true, true},
      {"a**/b", "ax/y/b", true, false},  // "**" not between slashes is a single '*'
      {"**/bar/*", "deep/foo/bar/baz", true, true},
      {"**/bar/*", "deep/foo/bar/baz/", true, false},
      {"**/bar/**", "deep/foo/bar/baz/", true, true},
      {"a/**", "a", true, false},
      {"a/**", "a/b/c", true, true},
      {"[a-c]x", "bx", true, true},
      {"[a-c]x", "dx", true, false},
      {"[]-]", "]", true, true},
      {"[!]-]", "]", true, false},
      {"[a-]", "-", true, true},
      {"[\\]]", "]", true, true},
      {"[^a]", "b", true, true},
      {"[[:alpha:]][[:digit:]]", "a1", true, true},
      {"[[:digit:][:upper:]]", "Q", true, true},
      {"[[:digi:]]", "1", true, false},  // unknown class names match nothing
      {"[a-", "a", true, false},         // unclosed class
      {"[[:alpha:]", "a", true, false},
      {"[[]", "[", true, true},
      {"\xc3[\xa9]", "\xc3\xa9", true, true},  // bytes, not characters
      {"**/*a*b*g*n*t", "abcd/abcdefg/abcdefghijk/abcdefghijklmnop.txt", true, true},
      {"-*-*-*-*-*-*-12-*-*-*-m-*-*-*", "-adobe-courier-bold-o-normal--12-120-75-75-m-70-iso8859-1",
       true, true},
      {"-*-*-*-*-*-*-12-*-*-*-m-*-*-*", "-adobe-courier-bold-o-normal--12-120-75-75-/-70-iso8859-1",
       true, false},
  };
  // On failure the message names the pattern, the text and the mode.
  for (const Case& c : cases) {
    EXPECT_EQ(wildmatch(c.pattern, c.text, c.pathname), c.expected)
        << c.pattern << " ~ " << c.text << (c.pathname ? " (path)" : "");
  }
}

// Patterns with many stars once backtracked exponentially; each of these took minutes to
// hours. They must still give the answers git gives.
TEST(Wildmatch, ManyStarsMatchInPolynomialTime) {
  // The text holds no 'b', so every way of sharing the a's among the stars must be rejected before
  // the answer is false.
  std::string as(116, 'a');
  EXPECT_FALSE(wildmatch("*a*a*a*a*a*a*b", as + ".py", false));
  EXPECT_TRUE(wildmatch("*a*a*a*a*a*a*b", as + "b", false));
  // The same shape in path mode with 400 a's and thirteen stars.
  EXPECT_FALSE(wildmatch("*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(400, 'a'), true));

  std::string stars;
  for (int i = 0; i < 12; ++i) stars += "**/";
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "d/";
  EXPECT_FALSE(wildmatch(stars + "x", deep + "a.py", true));
  EXPECT_TRUE(wildmatch(stars + "a.py", deep + "a.py", true));
  // Here the final "d/" must be left for the literal component after the stars.
  EXPECT_TRUE(wildmatch(stars + "d/a.py", deep + "a.py", true));
}

TEST(IgnoreList, DirectoryOnlyPatternsAndAnchoring) {
  IgnoreList list = IgnoreList::parse("build/\n/top.py\nsrc/*.py\n!src/keep.py\n");
  struct Case {
    const char* path;
    bool is_dir;
    IgnoreMatch expected;
  } cases[] = {
      {"build", true, IgnoreMatch::Ignore},     {"build", false, IgnoreMatch::None},
      {"a/build", true, IgnoreMatch::Ignore},   {"top.py", false, IgnoreMatch::Ignore},
      {"a/top.py", false, IgnoreMatch::None},   {"src/x.py", false, IgnoreMatch::Ignore},
      {"a/src/x.py", false, IgnoreMatch::None}, {"src/keep.py", false, IgnoreMatch::Whitelist},
  };
  for (const Case& c : cases) EXPECT_EQ(list.match(c.path, c.is_dir), c.expected) << c.path;
}

TEST(IgnoreList, BlankAndCommentOnlyFilesAreEmpty) {
  EXPECT_TRUE(IgnoreList::parse("").empty());
  // Comments, blank lines, whitespace, a lone "!", a lone "/" and a CRLF line each add no pattern.
  EXPECT_TRUE(IgnoreList::parse("# comment\n\n   \n!\n/\n\r\n").empty());
  // An escaped hash is a pattern, not a comment.
  EXPECT_FALSE(IgnoreList::parse("\\#x").empty());
}

}  // namespace
}  // namespace tw

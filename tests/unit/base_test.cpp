#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/line_index.hpp"
#include "base/utf8.hpp"

namespace tw {
namespace {

TEST(Error, ContextChainJoinsOutermostFirst) {
  Error e("No such file or directory (os error 2)");
  e.context("reading config x.toml");
  EXPECT_EQ(e.display(), "reading config x.toml: No such file or directory (os error 2)");
  Expected<int> v = Error("inner");
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(std::move(v).error().context("outer").display(), "outer: inner");
}

TEST(Utf8, ValidityAndLossyDecoding) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"abc", true, "abc"},
      {"\xC3\xA9", true, "\xC3\xA9"},
      {"a\xFF" "b", false, "a\xEF\xBF\xBD" "b"},
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82", false, "\xEF\xBF\xBD"},                            // truncated
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                // overlong
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << c.bytes;
  }
}

// The ASCII run is scanned in blocks: a stopping byte at every position around the block
// edges, and the bytes that stop it only sometimes.
TEST(Utf8, AsciiPrefixStopsAtTheFirstStoppingByte) {
  for (size_t length : {0, 1, 15, 16, 31, 32, 33, 63, 64, 65, 100}) {
    std::string text(length, 'a');
    EXPECT_EQ(ascii_prefix_length(text), length);
    EXPECT_EQ(ascii_prefix_length(text, true), length);
    for (size_t at = 0; at < length; ++at) {
      std::string high = text;
      high[at] = '\x80';
      high.back() = '\xFF';  // a later stopper never hides the first
      EXPECT_EQ(ascii_prefix_length(high), at) << length << " @" << at;
      std::string nul = text;
      nul[at] = '\0';
      EXPECT_EQ(ascii_prefix_length(nul, true), at) << length << " @" << at;
      EXPECT_EQ(ascii_prefix_length(nul, false), length) << length << " @" << at;
    }
  }
  std::string late = std::string(40, 'x') + "\xC3\xA9";
  EXPECT_FALSE(is_valid_utf8(std::string(40, 'x') + "\xC3"));
  EXPECT_TRUE(is_valid_utf8(late));
}

// The inline answers for ASCII must be ICU's answers.
TEST(Utf8, AsciiFastPathsAgreeWithIcu) {
  using namespace utf8_detail;
  for (char32_t cp = 0; cp < 0x80; ++cp) {
    EXPECT_EQ(is_unicode_whitespace(cp), icu_whitespace(cp)) << unsigned(cp);
    EXPECT_EQ(is_unicode_alphabetic(cp), icu_alphabetic(cp)) << unsigned(cp);
    EXPECT_EQ(is_unicode_numeric(cp), icu_numeric(cp)) << unsigned(cp);
    EXPECT_EQ(is_unicode_uppercase(cp), icu_uppercase(cp)) << unsigned(cp);
    EXPECT_EQ(is_unicode_lowercase(cp), icu_lowercase(cp)) << unsigned(cp);
    EXPECT_EQ(is_xid_start(cp), icu_xid_start(cp)) << unsigned(cp);
    EXPECT_EQ(is_xid_continue(cp), icu_xid_continue(cp)) << unsigned(cp);
  }
}

TEST(Utf8, UnicodePropertiesAndTrim) {
  EXPECT_TRUE(is_unicode_whitespace(U'\u00A0'));
  EXPECT_TRUE(is_unicode_alphabetic(U'\u00E9'));
  EXPECT_FALSE(is_unicode_alphabetic(U'1'));
  EXPECT_TRUE(is_xid_start(U'\u03C0'));
  EXPECT_FALSE(is_xid_start(U'1'));
  EXPECT_EQ(trim_unicode("\u3000 hi there \t"), "hi there");
  // Trailing multi-byte spaces go; a trailing non-space multi-byte character and inner
  // spaces stay; control characters outside White_Space are not trimmed.
  EXPECT_EQ(trim_unicode("\v\fx\u00A0\u2028\u3000"), "x");
  EXPECT_EQ(trim_unicode(" \u00E9 \u00E9\u00A0"), "\u00E9 \u00E9");
  EXPECT_EQ(trim_unicode("\x1f x \x1f"), "\x1f x \x1f");
  EXPECT_EQ(trim_unicode(" \u2003 "), "");
  EXPECT_EQ(trim_end_unicode(" a\u00A0"), " a");
  // Bytes that form no well-formed sequence are not white space, whichever end they stand at.
  EXPECT_EQ(trim_unicode("a \xE2\x80"), "a \xE2\x80");
  EXPECT_EQ(trim_unicode("a\xE3\x80\x80\x80 "), "a\xE3\x80\x80\x80");
  EXPECT_EQ(trim_unicode("a\x80\x80\x80\x80\u3000"), "a\x80\x80\x80\x80");
  EXPECT_EQ(trim_unicode("\x85 x"), "\x85 x");
  EXPECT_EQ(trim_unicode("\xC2\x85x\xC2\x85"), "x");  // U+0085 itself is
  EXPECT_EQ(to_lower_unicode("\u00C9T\u00C9"), "\u00E9t\u00E9");
}

// The no-copy search must find what a search in to_lower_ascii's copy finds.
TEST(Utf8, AsciiCaseInsensitiveSearchAgreesWithTheLoweredCopy) {
  struct Case {
    std::string_view text;
    std::string_view lower;
    size_t from;
  } cases[] = {
      {"# -*- Coding: utf-8 -*-", "coding:", 0},
      {"CODING=latin-1", "coding=", 0},
      {"encoding", "coding:", 0},                   // too short at the end
      {"cocoding: x", "coding:", 0},                // a false start just before the match
      {"x (C) y (c)", "(c)", 4},                    // from past the first occurrence
      {"\u00C9t\u00C9 caf\u00E9", "caf\u00e9", 0},  // non-ASCII bytes compare as they are
      {"\u00C9T\u00C9", "\u00e9t\u00e9", 0},        // ...so only ASCII case is ignored
      // Past sixteen bytes the search goes a block at a time: matches at and across a block's
      // edges, a candidate too close to the end, and bytes that only look like the first byte.
      {"0123456789abcdeCODING: block", "coding:", 0},
      {"0123456789abcdefCoding: block", "coding:", 0},
      {"0123456789abcdefghijklmnopqrstuvwxyz coding=", "coding=", 17},
      {"0123456789abcdefghijklmnopqrstuvwxyz codin", "coding", 0},
      {"\x08\x08\x08\x08\x08\x08\x08\x08\x08\x08\x08\x08\x08\x08\x08\x08\x08 (C)", "(c)", 0},
      {"ab", "", 1},
      {"ab", "", 3},
      {"", "a", 0},
  };
  for (const Case& c : cases) {
    std::string lowered = to_lower_ascii(c.text);
    EXPECT_EQ(find_ascii_nocase(c.text, c.lower, c.from),
              c.from > lowered.size() ? std::string_view::npos : lowered.find(c.lower, c.from))
        << c.text << " / " << c.lower;
    EXPECT_EQ(starts_with_ascii_nocase(c.text, c.lower),
              std::string_view(lowered).starts_with(c.lower))
        << c.text;
  }
}

TEST(Utf8, LinePathEscaping) {
  struct Case {
    std::string_view path, shown;
  } cases[] = {
      {"src/app.py", "src/app.py"},
      {"caf\u00e9/a.py", "caf\u00e9/a.py"},
      {"a\napp.py:3:1: TWK999 x.py", "a\\x0aapp.py:3:1: TWK999 x.py"},
      {std::string_view("\0\t\r\x1b\x7f", 5), "\\x00\\x09\\x0d\\x1b\\x7f"},
      {"\u0085\u009f\u00a0", "\\x85\\x9f\u00a0"},
      {"a\u2028b\u2029c", "a\\u2028b\\u2029c"},
      {"a\\x0a.py", "a\\\\x0a.py"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_line_path(c.path), c.shown) << c.path;
}

// The block scans must agree with a byte-at-a-time count wherever the line feeds fall: at
// either end of a sixteen-byte block, in the tail, and past the 255 blocks a lane can count.
TEST(LineFeeds, BlockScansAgreeWithTheBytes) {
  std::vector<std::string> texts = {"", "\n", "abc", std::string(16, '\n'), std::string(17, '\n')};
  for (size_t length : {15, 16, 31, 32, 33, 100}) {
    for (size_t feed : {size_t{0}, size_t{15}, size_t{16}, length - 1}) {
      std::string text(length, 'x');
      if (feed < length) text[feed] = '\n';
      texts.push_back(text);
    }
  }
  std::string dense;
  for (int i = 0; i < 255 * 16 * 3 + 7; ++i) dense += i % 3 == 0 ? '\n' : '\xC3';
  texts.push_back(dense);
  texts.push_back(std::string(255 * 16 * 2 + 5, '\n'));  // every lane full
  for (const std::string& text : texts) {
    std::vector<uint32_t> expected;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') expected.push_back(static_cast<uint32_t>(i + 1));
    }
    std::vector<uint32_t> starts;
    append_line_starts(text, starts);
    EXPECT_EQ(starts, expected) << text.size();
    EXPECT_EQ(count_line_feeds(text), expected.size()) << text.size();
  }
}

TEST(LineIndex, MapsOffsetsToLines) {
  LineIndex idx("a\nbc\r\n\nd");
  EXPECT_EQ(idx.line_count(), 4u);
  EXPECT_EQ(idx.line_of(0), 1u);
  EXPECT_EQ(idx.line_of(1), 1u);  // the '\n' belongs to its line
  EXPECT_EQ(idx.line_of(2), 2u);
  EXPECT_EQ(idx.line_of(6), 3u);
  EXPECT_EQ(idx.line_of(100), 4u);
  EXPECT_EQ(idx.line_start(4), 7u);

  // A lone carriage return ends a line as well, as Python reads the file.
  LineIndex cr("a\rb\r\nc\rd");
  EXPECT_EQ(cr.line_count(), 4u);
  EXPECT_EQ(cr.line_of(1), 1u);
  EXPECT_EQ(cr.line_of(2), 2u);
  EXPECT_EQ(cr.line_of(4), 2u);  // the '\n' of "\r\n"
  EXPECT_EQ(cr.line_of(5), 3u);
  EXPECT_EQ(cr.line_of(7), 4u);
}

}  // namespace
}  // namespace tw

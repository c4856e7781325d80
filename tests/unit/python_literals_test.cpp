#include <gtest/gtest.h>

#include <string>

#include "python/literals.hpp"
#include "python/tokenizer.hpp"

namespace tw::py {
namespace {

struct Case {
  std::string token;
  std::string value;
};

TEST(Literals, DecodesStringTokensAsPythonDoes) {
  const Case cases[] = {
      {"'abc'", "abc"},
      {"\"\"", ""},
      {"''''''", ""},
      {R"('a\nb\tc\\d\'e\"f')", "a\nb\tc\\d'e\"f"},
      {R"('\a\b\f\v\r')", "\a\b\f\v\r"},
      {R"('\101\0\777')", std::string("A\0\xC7\xBF", 4)},
      {R"('\x41\u00e9\U0001F600')", "A\xC3\xA9\xF0\x9F\x98\x80"},
      {R"('\N{EM DASH}\N{latin small letter a}\N{LF}')",
       "\xE2\x80\x94"
       "a\n"},
      // Unknown escapes keep their backslash.
      {R"('\d\q\ ')", "\\d\\q\\ "},
      // A backslash at a line end joins the lines; line breaks inside read as "\n".
      {"'a\\\nb'", "ab"},
      {"'a\\\r\nb'", "ab"},
      {"'''a\r\nb\rc'''", "a\nb\nc"},
      {"u'x'", "x"},
      // Raw literals keep escapes, including the backslash before a quote.
      {R"(r'\n\'')", R"(\n\')"},
      {R"(R"\N{x}")", R"(\N{x})"},
      {"r'a\\\r\nb'", "a\\\nb"},
      // Bytes literals give byte values; \u is not an escape there.
      {R"(b'\xff\777\u1234')", "\xFF\xFF\\u1234"},
      {R"(Rb'\xff')", R"(\xff)"},
      // A lone surrogate has no UTF-8 form.
      {R"('\ud800')", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    auto tokens = tokenize(c.token);
    ASSERT_TRUE(tokens.ok()) << c.token << ": " << tokens.error().display();
    ASSERT_EQ((*tokens)[0].kind(), TokenKind::String) << c.token;
    EXPECT_EQ(decode_string_literal(c.token), c.value) << c.token;
  }
}

TEST(Literals, DecodesFStringPieces) {
  EXPECT_EQ(decode_fstring_middle("a{{b}}c", false), "a{b}c");
  EXPECT_EQ(decode_fstring_middle(R"(\n{{\N{EM DASH})", false), "\n{\xE2\x80\x94");
  EXPECT_EQ(decode_fstring_middle(R"(\n{{)", true), R"(\n{)");
  // A piece cut at a replacement field may end in a backslash, which stays.
  EXPECT_EQ(decode_fstring_middle("a\\", false), "a\\");
}

TEST(Literals, ReadsPrefixes) {
  const StringPrefix rb = parse_string_prefix("rB'x'");
  EXPECT_TRUE(rb.raw && rb.bytes && !rb.formatted && !rb.templated);
  const StringPrefix f = parse_string_prefix("F\"");
  EXPECT_TRUE(f.formatted && !f.raw);
  const StringPrefix tr = parse_string_prefix("tR'''");
  EXPECT_TRUE(tr.templated && tr.raw && !tr.bytes);
  const StringPrefix plain = parse_string_prefix("u'x'");
  EXPECT_FALSE(plain.raw || plain.bytes || plain.formatted || plain.templated);
}

TEST(Literals, CharacterNamesFollowPython) {
  struct NameCase {
    std::string name;
    long cp;  // -1: unknown to Python
  };
  const NameCase cases[] = {
      {"EM DASH", 0x2014},
      {"em dash", 0x2014},  // names are matched without regard to case...
      {"CJK UNIFIED IDEOGRAPH-4E00", 0x4E00},
      {"CJK UNIFIED IDEOGRAPH-04E00", 0x4E00},
      {"cjk unified ideograph-4e00", -1},  // ...except the ones Python spells out itself
      {"CJK UNIFIED IDEOGRAPH-4e00", -1},
      {"HANGUL SYLLABLE GA", 0xAC00},
      {"hangul syllable ga", -1},
      {"LATIN CAPITAL LETTER GHA", 0x01A2},  // a correction alias
      {"LINE FEED", 0x0A},                   // control aliases and abbreviations
      {"NUL", 0x00},
      {"BOM", 0xFEFF},
      {"ZWJ", 0x200D},
      {"LATIN CAPITAL LETTER A WITH MACRON AND GRAVE", -1},  // a named sequence
      {" EM DASH", -1},
      {"", -1},
  };
  for (const NameCase& c : cases) {
    auto cp = lookup_character_name(c.name);
    EXPECT_EQ(cp ? static_cast<long>(*cp) : -1L, c.cp) << c.name;
  }
}

TEST(Literals, ChecksEscapesWithRanges) {
  auto issue = check_escapes(R"(ab\x4g)", false);
  ASSERT_TRUE(issue.has_value());
  EXPECT_EQ(issue->message, R"(truncated \xXX escape)");
  EXPECT_EQ(issue->start, 2u);
  EXPECT_EQ(issue->end, 5u);
  // An escaped backslash does not start an escape.
  EXPECT_FALSE(check_escapes(R"(\\x)", false).has_value());
  EXPECT_FALSE(check_escapes(R"(\u12)", true).has_value());
  EXPECT_TRUE(check_escapes(R"(\u12)", false).has_value());
  EXPECT_FALSE(check_escapes("\\", false).has_value());
  auto non_ascii = check_bytes_ascii("ab\xC3\xA9");
  ASSERT_TRUE(non_ascii.has_value());
  EXPECT_EQ(non_ascii->start, 2u);
  EXPECT_EQ(non_ascii->end, 4u);
}

}  // namespace
}  // namespace tw::py

/*
 * Tests the Python tokenizer, whose tokenize(source) returns either a vector of Tokens, each
 * holding a kind and start and end byte offsets into the source, or an error carrying a message
 * and a byte range. The helpers ranges and texts render a token stream into one string, so each
 * table case compares a whole stream or error against a single expected line. Later tests check
 * indentation and bracket nesting limits, the packed range storage of very long tokens, and the
 * structural invariants in expect_well_formed. Those invariants are checked over random inputs and
 * over cut-off prefixes of real library files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "python/tokenizer.hpp"

namespace tw::py {
namespace {

// "Kind start..end" for every token, joined by ", "; or "error: {display}".
std::string ranges(std::string_view source) {
  // Offsets are printed rather than text, so zero-width layout tokens such as Dedent 12..12 and
  // EndOfFile stay visible; on failure display() is used, which appends the error's byte range.
  auto tokens = tokenize(source);
  if (!tokens) return "error: " + tokens.error().display();
  std::string out;
  for (const Token& t : *tokens) {
    if (!out.empty()) out += ", ";
    out += std::string(token_kind_name(t.kind())) + " " + std::to_string(t.start()) + ".." +
           std::to_string(t.end());
  }
  return out;
}

// "Kind:text" for every token but the final Newline and EndOfFile, joined by blanks; or
// "error: {message}".
std::string texts(std::string_view source) {
  auto tokens = tokenize(source);
  // Only message is used here, not display(), so expected error strings in the tables that use
  // texts carry no "at byte range" suffix.
  if (!tokens) return "error: " + tokens.error().message;
  std::string out;
  for (const Token& t : *tokens) {
    // EndOfFile is always dropped from the rendering.
    if (t.kind() == TokenKind::EndOfFile) break;
    // A Newline that starts at source.size() is the one added for a last line with no line break,
    // e.g. "a  # c" gives Newline 6..6; a Newline that consumes a real line break starts before
    // the end and is kept.
    if (t.kind() == TokenKind::Newline && t.start() == source.size()) continue;
    if (!out.empty()) out += ' ';
    // Each token's text is sliced from the source by its offsets, so multibyte identifiers appear
    // as their raw bytes and an empty-range token prints as just "Kind:".
    out += std::string(token_kind_name(t.kind())) + ":" +
           std::string(source.substr(t.start(), t.end() - t.start()));
  }
  return out;
}

// Row type shared by the table tests that use ranges or texts; expected is the rendered stream or
// error line.
struct Case {
  std::string source;
  std::string expected;
};

TEST(Tokenizer, LayoutTokensAreExact) {
  const Case cases[] = {
      {"if a:\n    b\nc",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..6, Indent 6..10, Name 10..11, Newline 11..12, "
       "Dedent 12..12, Name 12..13, Newline 13..13, EndOfFile 13..13"},
      {"", "EndOfFile 0..0"},
      {"\n", "NonLogicalNewline 0..1, EndOfFile 1..1"},
      {"   ", "EndOfFile 3..3"},
      // A whitespace-only line gives just its NonLogicalNewline.
      {"a\n   \nb\n",
       "Name 0..1, Newline 1..2, NonLogicalNewline 5..6, Name 6..7, Newline 7..8, EndOfFile 8..8"},
      // A comment-only last line without a terminator is followed by no newline token...
      {"a\n# c", "Name 0..1, Newline 1..2, Comment 2..5, EndOfFile 5..5"},
      // ...while a code line that ends in a comment still ends its logical line.
      {"a  # c", "Name 0..1, Comment 3..6, Newline 6..6, EndOfFile 6..6"},
      {"# c\n", "Comment 0..3, NonLogicalNewline 3..4, EndOfFile 4..4"},
      // The BOM stays in the offsets but yields no token.
      {"\xEF\xBB\xBFx = 1", "Name 3..4, Equal 5..6, Int 7..8, Newline 8..8, EndOfFile 8..8"},
      {"if a:\r\n    b\r\n",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..7, Indent 7..11, Name 11..12, Newline 12..14, "
       "Dedent 14..14, EndOfFile 14..14"},
      {"a\rb\r", "Name 0..1, Newline 1..2, Name 2..3, Newline 3..4, EndOfFile 4..4"},
      // Several blocks closed at once: Dedents share the offset of the next token.
      {"if a:\n if b:\n  c\nd\n",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..6, Indent 6..7, If 7..9, Name 10..11, "
       "Colon 11..12, Newline 12..13, Indent 13..15, Name 15..16, Newline 16..17, Dedent 17..17, "
       "Dedent 17..17, Name 17..18, Newline 18..19, EndOfFile 19..19"},
      // Blocks still open at the end close at the end of the text.
      {"if a:\n    b\n",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..6, Indent 6..10, Name 10..11, Newline 11..12, "
       "Dedent 12..12, EndOfFile 12..12"},
      // Comment-only and blank lines inside a block do not close it.
      {"if a:\n    b\n# c\n\n    d\n",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..6, Indent 6..10, Name 10..11, Newline 11..12, "
       "Comment 12..15, NonLogicalNewline 15..16, NonLogicalNewline 16..17, Name 21..22, "
       "Newline 22..23, Dedent 23..23, EndOfFile 23..23"},
      // Inside brackets line breaks are non-logical and indentation is ignored.
      {"f(a,\n      b)\n",
       "Name 0..1, Lpar 1..2, Name 2..3, Comma 3..4, NonLogicalNewline 4..5, Name 11..12, "
       "Rpar 12..13, Newline 13..14, EndOfFile 14..14"},
      // A backslash continuation yields no token.
      {"a = \\\n  1\n", "Name 0..1, Equal 2..3, Int 8..9, Newline 9..10, EndOfFile 10..10"},
      // A tab indents to the next multiple of 8; a form feed resets the count.
      {"if a:\n\tb\n        c\n",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..6, Indent 6..7, Name 7..8, Newline 8..9, "
       "Error"},
      {"if a:\n\f    b\n",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..6, Indent 6..11, Name 11..12, Newline 12..13, "
       "Dedent 13..13, EndOfFile 13..13"},
  };
  // A case whose expected string ends in "Error" has its range left unspelled, so only the message
  // prefix is checked here; ErrorsSayWhatAndWhere checks the same source with its range.
  for (const Case& c : cases) {
    std::string got = ranges(c.source);
    // The tab case lands here: the tab line and the eight-space line both reach column 8, yet the
    // stream is still rejected as inconsistent.
    if (c.expected.ends_with("Error")) {
      EXPECT_TRUE(got.starts_with("error: inconsistent use of tabs and spaces")) << got;
      continue;
    }
    EXPECT_EQ(got, c.expected) << "source: " << c.source;
  }
}

TEST(Tokenizer, KeywordsOperatorsAndNames) {
  EXPECT_EQ(texts("async def f(): await x"),
            "Async:async Def:def Name:f Lpar:( Rpar:) Colon:: Await:await Name:x");
  // Soft keywords are names here; the parser decides.
  EXPECT_EQ(texts("match case type _"), "Name:match Name:case Name:type Name:_");
  EXPECT_EQ(texts("None True False"), "None:None True:True False:False");
  // Longest operators win: "->" is one Rarrow, ":=" one ColonEqual and "..." one Ellipsis rather
  // than three Dots.
  EXPECT_EQ(texts("a->b:=c...d.e"),
            "Name:a Rarrow:-> Name:b ColonEqual::= Name:c Ellipsis:... Name:d Dot:. Name:e");
  // Three-character augmented assignments come out as single tokens, not as a shorter operator
  // followed by Equal.
  EXPECT_EQ(texts("a**=b//=c>>=d<<=e@=f"),
            "Name:a DoubleStarEqual:**= Name:b DoubleSlashEqual://= Name:c RightShiftEqual:>>= "
            "Name:d LeftShiftEqual:<<= Name:e AtEqual:@= Name:f");
  EXPECT_EQ(texts("a!=b==c<=d>=e^f|g&h%i~j"),
            "Name:a NotEqual:!= Name:b EqEqual:== Name:c LessEqual:<= Name:d GreaterEqual:>= "
            "Name:e CircumFlex:^ Name:f Vbar:| Name:g Amper:& Name:h Percent:% Name:i Tilde:~ "
            "Name:j");
  // Unicode identifiers: XID_Start first, XID_Continue after.
  EXPECT_EQ(texts("\xC3\xA9t\xC3\xA9 = \xE5\x90\x8D\xE5\x89\x8D"),
            "Name:\xC3\xA9t\xC3\xA9 Equal:= Name:\xE5\x90\x8D\xE5\x89\x8D");
  // Names that merely start like string prefixes.
  EXPECT_EQ(texts("rb bu fr tr ft"), "Name:rb Name:bu Name:fr Name:tr Name:ft");
}

TEST(Tokenizer, StringPrefixesInEveryCase) {
  const Case cases[] = {
      {"''", "String:''"},
      {"r'a' R'a' u'a' U'a'", "String:r'a' String:R'a' String:u'a' String:U'a'"},
      {"b'a' B'a' br'a' Br'a' bR'a' rb'a' rB'a' RB'a'",
       "String:b'a' String:B'a' String:br'a' String:Br'a' String:bR'a' String:rb'a' "
       "String:rB'a' String:RB'a'"},
      {"'''a\n'b'''", "String:'''a\n'b'''"},
      {R"("a\"b")", R"(String:"a\"b")"},
      {"'a\\\nb'", "String:'a\\\nb'"},
      {"f'a' F'a' rf'a' fR'a' Rf'a'",
       "FStringStart:f' FStringMiddle:a FStringEnd:' FStringStart:F' FStringMiddle:a "
       "FStringEnd:' FStringStart:rf' FStringMiddle:a FStringEnd:' FStringStart:fR' "
       "FStringMiddle:a FStringEnd:' FStringStart:Rf' FStringMiddle:a FStringEnd:'"},
      {"t'a' T'a' tr'a' Rt'a'",
       "TStringStart:t' TStringMiddle:a TStringEnd:' TStringStart:T' TStringMiddle:a "
       "TStringEnd:' TStringStart:tr' TStringMiddle:a TStringEnd:' TStringStart:Rt' "
       "TStringMiddle:a TStringEnd:'"},
      {"f''", "FStringStart:f' FStringEnd:'"},
      {"f''''''", "FStringStart:f''' FStringEnd:'''"},
      {"ub''", "error: 'u' and 'b' prefixes are incompatible"},
      {"Ur''", "error: 'u' and 'r' prefixes are incompatible"},
      {"bf''", "error: 'b' and 'f' prefixes are incompatible"},
      {"tb''", "error: 'b' and 't' prefixes are incompatible"},
      {"ft''", "error: 'f' and 't' prefixes are incompatible"},
      // A repeated letter is no prefix: a name followed by a string, for the parser to reject.
      {"rr''", "Name:rr String:''"},
  };
  // texts reports only the message, so the prefix errors are compared without a byte range.
  for (const Case& c : cases) EXPECT_EQ(texts(c.source), c.expected) << c.source;
}

TEST(Tokenizer, FStringsSplitIntoPiecesAndFields) {
  // In the first case the doubled braces stay inside the literal FStringMiddle " {{c}} ", while
  // the spec after ':' becomes FStringMiddle ">" ahead of the nested {w} field.
  const Case cases[] = {
      {R"(f"a{b!r:>{w}} {{c}} {d=}")",
       R"(FStringStart:f" FStringMiddle:a Lbrace:{ Name:b Exclamation:! Name:r Colon:: )"
       R"(FStringMiddle:> Lbrace:{ Name:w Rbrace:} Rbrace:} FStringMiddle: {{c}}  Lbrace:{ )"
       R"(Name:d Equal:= Rbrace:} FStringEnd:")"},
      // PEP 701: the same quotes inside a field, nested f-strings, backslashes in fields.
      {R"(f"{", ".join(x)}")",
       R"(FStringStart:f" Lbrace:{ String:", " Dot:. Name:join Lpar:( Name:x Rpar:) Rbrace:} )"
       R"(FStringEnd:")"},
      {R"(f"{f"{1}"}")",
       R"(FStringStart:f" Lbrace:{ FStringStart:f" Lbrace:{ Int:1 Rbrace:} FStringEnd:" )"
       R"(Rbrace:} FStringEnd:")"},
      {R"(f"{'\n'.join(x)}")",
       R"(FStringStart:f" Lbrace:{ String:'\n' Dot:. Name:join Lpar:( Name:x Rpar:) Rbrace:} )"
       R"(FStringEnd:")"},
      // Comments and line breaks inside a replacement field.
      {"f'''{x # c\n}'''",
       "FStringStart:f''' Lbrace:{ Name:x Comment:# c NonLogicalNewline:\n Rbrace:} "
       "FStringEnd:'''"},
      {"f'{x\n}'", "FStringStart:f' Lbrace:{ Name:x NonLogicalNewline:\n Rbrace:} FStringEnd:'"},
      // Inside brackets of a field, ':' and '!=' are operators, not a spec or a conversion.
      {"f'{a[1:2]!=b}'",
       "FStringStart:f' Lbrace:{ Name:a Lsqb:[ Int:1 Colon:: Int:2 Rsqb:] NotEqual:!= Name:b "
       "Rbrace:} FStringEnd:'"},
      // ':=' at the top of a field starts a spec "=5"; in parentheses it is the operator.
      {"f'{x:=5}{(y:=5)}'",
       "FStringStart:f' Lbrace:{ Name:x Colon:: FStringMiddle:=5 Rbrace:} Lbrace:{ Lpar:( "
       "Name:y ColonEqual::= Int:5 Rpar:) Rbrace:} FStringEnd:'"},
      // Specs nest two deep.
      {"f'{a:{b:{c}}}'",
       "FStringStart:f' Lbrace:{ Name:a Colon:: Lbrace:{ Name:b Colon:: Lbrace:{ Name:c "
       "Rbrace:} Rbrace:} Rbrace:} FStringEnd:'"},
      {"f'{a:{b:{c:{d}}}}'", "error: f-string: expressions nested too deeply"},
      // A \N{...} escape is literal text, braces included; in a raw f-string it is not.
      {R"(f"\N{DASH}{x}")", "error: unknown Unicode character name"},
      {R"(f"\N{EM DASH}{x}")",
       R"(FStringStart:f" FStringMiddle:\N{EM DASH} Lbrace:{ Name:x Rbrace:} FStringEnd:")"},
      {R"(rf"\N{x}")",
       R"(FStringStart:rf" FStringMiddle:\N Lbrace:{ Name:x Rbrace:} FStringEnd:")"},
      // A backslash before a brace leaves the brace to start a field.
      {R"(f"\{x}")", R"(FStringStart:f" FStringMiddle:\ Lbrace:{ Name:x Rbrace:} FStringEnd:")"},
      {R"(f"a\"b")", R"(FStringStart:f" FStringMiddle:a\"b FStringEnd:")"},
      {"f'''a\n{x}\n'''",
       "FStringStart:f''' FStringMiddle:a\n Lbrace:{ Name:x Rbrace:} FStringMiddle:\n "
       "FStringEnd:'''"},
      {"t'{x!s:^5}'",
       "TStringStart:t' Lbrace:{ Name:x Exclamation:! Name:s Colon:: TStringMiddle:^5 Rbrace:} "
       "TStringEnd:'"},
      {"f'a}b'", "error: f-string: single '}' is not allowed"},
      {"t'}'", "error: t-string: single '}' is not allowed"},
      {"f'{)}'", "error: f-string: unmatched ')'"},
      {"f'{x'", "error: f-string: expecting '}'"},
      {"f'{x:\n}'",
       "error: f-string: newlines are not allowed in format specifiers for single quoted "
       "f-strings"},
      {"f'abc", "error: unterminated f-string literal (detected at line 1)"},
      {"t'''abc\n", "error: unterminated triple-quoted t-string literal (detected at line 1)"},
      {"f'{x", "error: '{' was never closed"},
      {R"(f"\x4{x}")", R"(error: truncated \xXX escape)"},
      {R"(rf"\x4{x}")",
       R"(FStringStart:rf" FStringMiddle:\x4 Lbrace:{ Name:x Rbrace:} FStringEnd:")"},
  };
  // Errors in this table are also message-only, through texts.
  for (const Case& c : cases) EXPECT_EQ(texts(c.source), c.expected) << c.source;
}

TEST(Tokenizer, NumbersValidAndInvalid) {
  // Underscores are accepted only between digits, so trailing or doubled underscores fail; leading
  // zeros fail for plain decimal integers but not before a '.', an exponent or 'j'.
  const Case cases[] = {
      {"0 00 0_0 1_000 0x_1f 0XAB 0o17 0O7_7 0b1_0 0B1",
       "Int:0 Int:00 Int:0_0 Int:1_000 Int:0x_1f Int:0XAB Int:0o17 Int:0O7_7 Int:0b1_0 Int:0B1"},
      {"1. .5 1.5 1e10 1E+5 1.5e-3 1_0.0_1e1_0 00.5 09.5 0e0",
       "Float:1. Float:.5 Float:1.5 Float:1e10 Float:1E+5 Float:1.5e-3 Float:1_0.0_1e1_0 "
       "Float:00.5 Float:09.5 Float:0e0"},
      {"1j 1.5J 0j 09j 1e3j", "Complex:1j Complex:1.5J Complex:0j Complex:09j Complex:1e3j"},
      // Keywords right after a number are still accepted (with a warning in Python).
      {"1if x else 2", "Int:1 If:if Name:x Else:else Int:2"},
      {"1or 2 1else", "Int:1 Or:or Int:2 Int:1 Else:else"},
      {"1_", "error: invalid decimal literal"},
      {"1__0", "error: invalid decimal literal"},
      {"0_", "error: invalid decimal literal"},
      {"1e", "error: invalid decimal literal"},
      {"1e+", "error: invalid decimal literal"},
      {"1._x", "error: invalid decimal literal"},
      {"1abc", "error: invalid decimal literal"},
      {"1jx", "error: invalid imaginary literal"},
      {"0x", "error: invalid hexadecimal literal"},
      {"0x1g", "error: invalid hexadecimal literal"},
      {"0o8", "error: invalid digit '8' in octal literal"},
      {"0o", "error: invalid octal literal"},
      {"0b2", "error: invalid digit '2' in binary literal"},
      {"0b1_", "error: invalid binary literal"},
      {"09",
       "error: leading zeros in decimal integer literals are not permitted; use an 0o prefix for "
       "octal integers"},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(c.source), c.expected) << c.source;
}

// Only a prefix of each rendering is compared, since the full token text runs to thousands of
// characters.
TEST(Tokenizer, DecimalIntegersAreLimitedTo4300Digits) {
  EXPECT_EQ(texts(std::string(4300, '7')).substr(0, 4), "Int:");
  // An all-zero literal of 4301 digits still tokenizes as an Int, so the count does not reject it.
  EXPECT_EQ(texts(std::string(4301, '0')).substr(0, 4), "Int:");
  // A 5000-digit hexadecimal literal is accepted, so the limit applies to decimal integers only.
  EXPECT_EQ(texts("0x" + std::string(5000, 'f')).substr(0, 4), "Int:");
  // Digits followed by ".0" form a Float, to which no digit limit applies.
  EXPECT_EQ(texts(std::string(5000, '1') + ".0").substr(0, 6), "Float:");
  // 4301 nonzero digits is one past the limit; only the first 50 characters of the message are
  // compared.
  EXPECT_EQ(texts(std::string(4301, '7')).substr(0, 50),
            "error: Exceeds the limit (4300 digits) for integer");
}

// Each source is rejected by Python for a lexical reason; message and range are checked.
TEST(Tokenizer, ErrorsSayWhatAndWhere) {
  // display is the full text returned by display(): the message followed by "at byte range
  // start..end".
  struct ErrorCase {
    std::string source;
    std::string display;
  };
  // Ranges point at the offending text; in the first case "    c" starts at offset 16, so its four
  // spaces give 16..20, a column of 4 that matches neither 0 nor 8.
  const ErrorCase cases[] = {
      {"if a:\n        b\n    c\n",
       "unindent does not match any outer indentation level at byte range 16..20"},
      {"if a:\n\tb\n        c\n",
       "inconsistent use of tabs and spaces in indentation at byte range 9..17"},
      {"if a:\n        b\n\tc\n",
       "inconsistent use of tabs and spaces in indentation at byte range 16..17"},
      {"x = (1,\n", "'(' was never closed at byte range 4..5"},
      {"x = [1, 2)",
       "closing parenthesis ')' does not match opening parenthesis '[' at byte range 9..10"},
      {"x = [1,\n2)",
       "closing parenthesis ')' does not match opening parenthesis '[' on line 1 at byte range "
       "9..10"},
      {"x = )", "unmatched ')' at byte range 4..5"},
      {"x = 'abc", "unterminated string literal (detected at line 1) at byte range 4..5"},
      {"x = 'abc\\'\n",
       "unterminated string literal (detected at line 1); perhaps you escaped the end quote? at "
       "byte range 4..5"},
      {"x = 'a\rb'", "unterminated string literal (detected at line 1) at byte range 4..5"},
      {"\nx = b'''abc\n\n",
       "unterminated triple-quoted string literal (detected at line 3) at byte range 5..9"},
      {"x = 1 \\", "unexpected EOF while parsing at byte range 6..7"},
      {"x = 1 \\\n", "unexpected EOF while parsing at byte range 6..8"},
      {"x = 1 \\ \n", "unexpected character after line continuation character at byte range 6..7"},
      {"x = 1\x0b", "invalid non-printable character U+000B at byte range 5..6"},
      {"x = $a", "invalid character '$' (U+0024) at byte range 4..5"},
      {"x = ?", "invalid character '?' (U+003F) at byte range 4..5"},
      {"a\xE2\x82\xAC = 1", "invalid character '\xE2\x82\xAC' (U+20AC) at byte range 1..4"},
      {"\xC2\xA0x = 1", "invalid non-printable character U+00A0 at byte range 0..2"},
      {"x = \xEF\xBB\xBF"
       "1",
       "invalid non-printable character U+FEFF at byte range 4..7"},
      {std::string("x = 1\0", 6), "source code cannot contain null bytes at byte range 5..6"},
      {"x = '\xFF'", "invalid UTF-8 byte 0xff at byte range 5..6"},
      {"x = b'\xC3\xA9'", "bytes can only contain ASCII literal characters at byte range 6..8"},
      {"x = br'\xC3\xA9'", "bytes can only contain ASCII literal characters at byte range 7..9"},
      {R"(x = "a\x4")", R"(truncated \xXX escape at byte range 6..9)"},
      {R"(x = b"\x4")", R"(invalid \x escape at byte range 6..9)"},
      {R"(x = "\u12")", R"(truncated \uXXXX escape at byte range 5..9)"},
      {R"(x = "\U00110000")", "illegal Unicode character at byte range 5..15"},
      {R"(x = "\N")", R"(malformed \N character escape at byte range 5..7)"},
      {R"(x = "\N{}")", R"(malformed \N character escape at byte range 5..9)"},
      {R"(x = "\N{NO SUCH NAME}")", "unknown Unicode character name at byte range 5..21"},
      {"# coding: klingon\nx = 1\n", "unknown encoding: klingon at byte range 10..17"},
      {"#!/usr/bin/env python\n# vim: set fileencoding=nope :\n",
       "unknown encoding: nope at byte range 46..50"},
      {"# coding: rot13\n",
       "'rot13' is not a text encoding; use codecs.decode() to handle arbitrary codecs at byte "
       "range 10..15"},
      {"\xEF\xBB\xBF# coding: latin-1\n",
       "encoding problem: iso-8859-1 with BOM at byte range 13..20"},
      // Carriage returns end the first two lines as line feeds do.
      {"#!x\r# coding: bo\n", "unknown encoding: bo at byte range 14..16"},
      {"# a\r\n# coding: bo\r\n", "unknown encoding: bo at byte range 15..17"},
      {"# coding: bo\rx=1\n", "unknown encoding: bo at byte range 10..12"},
  };
  for (const ErrorCase& c : cases) {
    auto tokens = tokenize(c.source);
    // ASSERT_FALSE ends the test at the first source that is wrongly accepted, since error() has
    // nothing to read on a success.
    ASSERT_FALSE(tokens.ok()) << c.source;
    EXPECT_EQ(tokens.error().display(), c.display) << c.source;
  }
}

TEST(Tokenizer, AcceptsWhatPythonAcceptsNearTheErrors) {
  // Each source sits just beside a case in ErrorsSayWhatAndWhere: a declaration on a later line, a
  // known encoding, or an escape that a bytes or raw literal leaves alone.
  const std::string sources[] = {
      "# coding: latin-1\nx = 1\n",
      "# -*- coding: utf-8 -*-\n",
      "\xEF\xBB\xBF# coding: utf-8\n",
      "# coding: UTF_8\n",
      "# coding: cp1252\n",
      "x = 1\n# coding: klingon\n",  // only the first two lines count
      "#!x\ron3\n# coding: klingon\n",  // a carriage return ends the first line
      "# a\r# b\r# coding: klingon\n",
      "import os\n# coding: klingon\n",
      R"(x = "\N{LATIN SMALL LETTER A}\N{latin small letter a}\N{LF}\N{BYTE ORDER MARK}")",
      R"(x = "\N{CJK UNIFIED IDEOGRAPH-4E00}\N{HANGUL SYLLABLE GA}\777\d\U0010FFFF\ud800")",
      R"(x = b"\u12\N{x}\777")",
      R"(x = r"\x" rb"\N")",
      "if a:\n\f    b\n",
      "x = 1\r\r\ry = 2\r",
  };
  for (const std::string& s : sources) EXPECT_TRUE(tokenize(s).ok()) << s;
}

TEST(Tokenizer, NestingLimits) {
  // Line i is indented by i spaces and the final pass by depth, so depth 2 yields "if x:\n if x:\n
  // pass\n" and depth Indents in all.
  auto nested_blocks = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += std::string(static_cast<size_t>(i), ' ') + "if x:\n";
    return s + std::string(static_cast<size_t>(depth), ' ') + "pass\n";
  };
  // 99 indentation levels are accepted and 100 are rejected.
  EXPECT_TRUE(tokenize(nested_blocks(99)).ok());
  auto too_deep = tokenize(nested_blocks(100));
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error().message, "too many levels of indentation");

  // 200 open brackets are accepted; at 201 the error range 200..201 covers the 201st opening
  // bracket.
  EXPECT_TRUE(tokenize(std::string(200, '(') + std::string(200, ')')).ok());
  auto too_many = tokenize(std::string(201, '[') + std::string(201, ']'));
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error().display(), "too many nested parentheses at byte range 200..201");
}

// Structural invariants of any accepted stream.
void expect_well_formed(std::string_view source, const std::vector<Token>& tokens) {
  ASSERT_FALSE(tokens.empty());
  const Token& last = tokens.back();
  EXPECT_EQ(last.kind(), TokenKind::EndOfFile);
  // The stream always ends with a zero-width EndOfFile at the very end of the source.
  EXPECT_EQ(last.start(), source.size());
  EXPECT_EQ(last.end(), source.size());
  // Tokens must be ordered and must not overlap; zero-width tokens pass because equal offsets
  // satisfy both comparisons.
  uint32_t previous_end = 0;
  for (const Token& t : tokens) {
    ASSERT_LE(t.start(), t.end());
    ASSERT_LE(previous_end, t.start());
    ASSERT_LE(t.end(), source.size());
    previous_end = t.end();
  }
}

// A token keeps its length in 24 bits; a longer one keeps its end aside, and must read back
// the same whatever its length, its kind relabelled or not.
TEST(Tokenizer, TokensOfEveryLengthKeepTheirRange) {
  // kLong is 2^24 = 16777216, the first length a 24-bit field cannot hold, so the lengths sit on
  // both sides of that edge.
  constexpr uint32_t kLong = uint32_t{1} << 24;
  // UINT32_MAX - 7 makes the end 7 + length equal exactly UINT32_MAX, the largest end that still
  // fits without wrapping.
  const uint32_t lengths[] = {0, 1, kLong - 1, kLong, kLong + 1, UINT32_MAX - 7};
  for (uint32_t length : lengths) {
    Token t(TokenKind::String, 7, 7 + length);
    EXPECT_EQ(t.kind(), TokenKind::String) << length;
    EXPECT_EQ(t.start(), 7u) << length;
    EXPECT_EQ(t.end(), 7 + length) << length;
    // Relabelling a token must leave its stored end alone, in both the short and the long form.
    t.set_kind(TokenKind::Comment);
    EXPECT_EQ(t.kind(), TokenKind::Comment) << length;
    EXPECT_EQ(t.end(), 7 + length) << length;
  }
  // A comment and a string past the limit, with short tokens around them.
  const std::string body(kLong + 5, 'a');
  // The '#' sits at offset 7 of "x = 1  #", so the comment spans 7..8+kLong+5; the '\n' follows
  // it, and "y = '" puts the opening quote 5 bytes later.
  const std::string source = "x = 1  #" + body + "\ny = '" + body + "'\n";
  const uint32_t comment_end = 8 + kLong + 5;
  const uint32_t string_start = comment_end + 5;
  // The string spans its two quotes plus kLong + 5 body bytes, giving kLong + 7 in all.
  const uint32_t string_end = string_start + kLong + 7;
  auto tokens = tokenize(source);
  ASSERT_TRUE(tokens);
  // Ten tokens: x, =, 1, Comment, Newline, y, =, String, Newline and EndOfFile, so the comment is
  // index 3 and the string index 7.
  ASSERT_EQ(tokens->size(), 10u);
  const Token& comment = (*tokens)[3];
  EXPECT_EQ(comment.kind(), TokenKind::Comment);
  EXPECT_EQ(comment.start(), 7u);
  EXPECT_EQ(comment.end(), comment_end);
  EXPECT_EQ((*tokens)[4].start(), comment_end);
  const Token& string = (*tokens)[7];
  EXPECT_EQ(string.kind(), TokenKind::String);
  EXPECT_EQ(string.start(), string_start);
  EXPECT_EQ(string.end(), string_end);
  EXPECT_EQ((*tokens)[8].start(), string_end);
  EXPECT_EQ((*tokens)[8].end(), string_end + 1);
}

TEST(Tokenizer, RandomBytesNeverCrashOrHang) {
  // A fixed seed makes every run feed the same inputs, so a failure repeats.
  std::mt19937 rng(20240611);
  // Mostly Python's own punctuation, so that deep lexer states are reached; every fourth input
  // is raw bytes for the UTF-8 and NUL checks.
  const std::string alphabet = "abfrtuBFRT019_xXoOjJeE.'\"{}[]()!:=\\#\n\r\t \f+-*/<>@";
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    // Inputs run from 0 to 59 bytes, so the empty source is among them.
    std::string s(rng() % 60, ' ');
    const bool raw_bytes = round % 4 == 0;
    for (char& c : s) {
      // On rounds divisible by 4 every byte is drawn from 0..255, so invalid UTF-8 and NUL bytes
      // reach the tokenizer; the other rounds draw only from the alphabet.
      c = raw_bytes ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    }
    auto tokens = tokenize(s);
    // Rejected inputs are expected and only need not crash; invariants are checked on accepted
    // streams only.
    if (!tokens) continue;
    ++accepted;
    expect_well_formed(s, *tokens);
  }
  // More than 100 accepted streams are required, so the invariant checks above do run.
  EXPECT_GT(accepted, 100);
}

// The machine's Python standard library directory, or "" without a python3.
std::string python_stdlib_dir() {
  // The shell runs python3 to print the stdlib path; popen returns null only when the pipe or
  // process cannot be created.
  FILE* pipe =
      popen("python3 -c 'import sysconfig; print(sysconfig.get_paths()[\"stdlib\"])'", "r");
  if (pipe == nullptr) return "";
  char buf[4096] = {};
  // Only the first output line is read, up to the 4096-byte buffer; with no output the result is
  // "".
  const bool got = fgets(buf, sizeof buf, pipe) != nullptr;
  pclose(pipe);
  std::string dir = got ? buf : "";
  while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r')) dir.pop_back();
  return dir;
}

// Missing library files are skipped, so this test still runs on the inline sample alone.
TEST(Tokenizer, TruncatedRealFilesNeverCrash) {
  std::vector<std::string> texts_to_cut;
  const std::string stdlib = python_stdlib_dir();
  for (const char* name : {"textwrap.py", "string.py", "tokenize.py"}) {
    std::ifstream in(stdlib + "/" + name, std::ios::binary);
    if (!in) continue;
    std::stringstream ss;
    ss << in.rdbuf();
    texts_to_cut.push_back(ss.str());
  }
  // The inline sample packs nested f-string specs, a docstring, bytes escapes, an underscore hex
  // literal and a t-string into one text, so that cuts fall inside each.
  texts_to_cut.push_back(
      "def f(a, *, b=f'{x!r:>{w}}'):\n    '''doc\n    string'''\n    return [\n        a,  # c\n"
      "        b'\\x00' rb'\\N',\n    ] if 0x_1f else t\"{a=}\"\n");
  for (const std::string& text : texts_to_cut) {
    // The step 1 + size/600 gives about 600 cuts per text, e.g. a 30000-byte file is cut every 51
    // bytes; cut 0 tests the empty prefix.
    for (size_t cut = 0; cut <= text.size(); cut += 1 + text.size() / 600) {
      // Cuts land mid-string, mid-escape or mid-character, which drives the unterminated and
      // invalid-byte paths as well as the accepting ones.
      const std::string_view prefix(text.data(), cut);
      auto tokens = tokenize(prefix);
      if (tokens) expect_well_formed(prefix, *tokens);
    }
  }
}

}  // namespace
}  // namespace tw::py

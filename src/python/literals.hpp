// String literals: the checks Python makes on a literal's body when it compiles it, and the
// decoded value of a literal for the rules that read docstrings and string constants.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw::py {

// What a literal's prefix says about its body.
struct StringPrefix {
  bool raw = false;
  bool bytes = false;
  bool formatted = false;  // f-string
  bool templated = false;  // t-string
};

// Reads the prefix letters of a token that starts a literal (a String or an FStringStart /
// TStringStart token); stops at the first quote.
StringPrefix parse_string_prefix(std::string_view token_text);

// A fault in a literal body, with its byte range relative to the body.
struct LiteralIssue {
  std::string message;
  uint32_t start = 0;
  uint32_t end = 0;
};

// Checks the body (the text between the quotes, or one literal piece of an f-string) of a
// literal that is not raw: \x needs two hex digits; for text also \u four, \U eight up to
// U+10FFFF, and \N{...} a character name Python knows. Unknown escapes such as \d are valid.
// A backslash ending the body is literal (an f-string piece cut at a replacement field).
std::optional<LiteralIssue> check_escapes(std::string_view body, bool bytes);

// Bytes literals may only hold ASCII characters, raw or not.
std::optional<LiteralIssue> check_bytes_ascii(std::string_view body);

// The code point Python's \N{name} escape gives `name`, if it knows the name.
std::optional<char32_t> lookup_character_name(std::string_view name);

// The value of one String token (prefix and quotes included) as Python computes it: escapes
// resolved unless raw, line breaks inside the literal read as "\n". Text literals come back as
// UTF-8 (a lone surrogate, which UTF-8 cannot hold, becomes U+FFFD); bytes literals as their
// byte values. Never fails on a token the tokenizer accepted.
std::string decode_string_literal(std::string_view token_text);
// The same value appended to `out`.
void append_string_literal(std::string& out, std::string_view token_text);

// The text between the quotes of one String token.
std::string_view string_literal_body(std::string_view token_text);
// Whether a body's value is the body itself: no escape and no carriage return to translate.
bool body_decodes_to_itself(std::string_view body);

// The value of one FStringMiddle / TStringMiddle piece: escapes resolved unless the f-string
// is raw, "{{" and "}}" read as single braces.
std::string decode_fstring_middle(std::string_view piece, bool raw);

}  // namespace tw::py

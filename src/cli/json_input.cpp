/*
 * Parses user-supplied JSON after a bracket-depth pre-scan that refuses over-deep text before
 * nlohmann sees it, and turns the library's exceptions into Error values whose message has its id
 * prefix cut.
 */
#include "cli/json_input.hpp"

#include <algorithm>

namespace tw::cli {
namespace {

constexpr size_t kMaxJsonNesting = 128;

// Deepest bracket nesting outside string literals; the text need not be valid JSON.
size_t json_nesting(std::string_view text) {
  size_t depth = 0;
  size_t deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::string reader_message(const char* what) {
  std::string_view message = what;
  if (message.starts_with('[')) {
    // A leading bracket with no "] " after it is kept as it stands.
    if (auto close = message.find("] "); close != message.npos) message.remove_prefix(close + 2);
  }
  return std::string(message);
}

Expected<nlohmann::json> parse_json(std::string_view text) {
  if (json_nesting(text) > kMaxJsonNesting) return Error("recursion limit exceeded");
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return Error(reader_message(e.what()));
  }
}

}  // namespace tw::cli

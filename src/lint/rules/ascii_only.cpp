// TWK050: every run of non-ASCII characters anywhere in the file, code, comments and strings
// alike. In UTF-8 a character above 127 consists of bytes above 127 only, so a run of such
// characters is a run of such bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "lint/rule.hpp"

namespace tw {

namespace {

constexpr std::string_view kMessage = "non-ASCII character; tarnwick enforces ASCII-only source";

bool is_ascii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

// The first byte at or after `pos` above 127, or the size of the text. Most source is ASCII
// through and through, so it is skipped eight bytes at a time.
size_t find_non_ascii(std::string_view text, size_t pos) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  for (; pos + 8 <= text.size(); pos += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, text.data() + pos, 8);
    if (chunk & kHighBits) break;
  }
  while (pos < text.size() && is_ascii(text[pos])) ++pos;
  return pos;
}

class AsciiOnly final : public Rule {
 public:
  std::string_view name() const override { return "AsciiOnly"; }
  std::string_view code() const override { return "TWK050"; }

  void check_source(const LintContext& ctx, std::vector<Diagnostic>& out) const override {
    std::string_view src = ctx.source;
    for (size_t pos = find_non_ascii(src, 0); pos < src.size(); pos = find_non_ascii(src, pos)) {
      size_t start = pos;
      while (pos < src.size() && !is_ascii(src[pos])) ++pos;
      out.push_back(
          Diagnostic{.code = std::string(code()),
                     .severity = Severity::Warning,
                     .message = kMessage,
                     .fix = std::nullopt,
                     .range = TextRange{static_cast<uint32_t>(start), static_cast<uint32_t>(pos)}});
    }
  }
};

}  // namespace

std::unique_ptr<Rule> make_AsciiOnly() {
  return std::make_unique<AsciiOnly>();
}

}  // namespace tw

// TWK001: a short comment whose words mostly repeat the code it annotates: the code to its
// left for a trailing comment, the next non-blank line for a comment on its own line.
#include <memory>
#include <string>

#include "base/utf8.hpp"
#include "lint/comments.hpp"
#include "lint/rule.hpp"
#include "lint/words.hpp"

namespace tw {

namespace {

constexpr std::string_view kMessage = "comment restates the code (redundant 'what' comment)";
constexpr size_t kMaxWords = 6;

bool is_line_break(char c) {
  return c == '\n' || c == '\r';
}

// The first line after `pos` (the end of a comment, where its line terminator starts) that is
// not blank once trimmed; empty when the file ends first. The line may itself be a comment.
std::string_view next_code_line(std::string_view src, size_t pos) {
  while (pos < src.size()) {
    if (src[pos] == '\r') ++pos;
    if (pos < src.size() && src[pos] == '\n') ++pos;
    size_t end = pos;
    while (end < src.size() && !is_line_break(src[end])) ++end;
    std::string_view line = trim_unicode(src.substr(pos, end - pos));
    if (!line.empty()) return line;
    pos = end;
  }
  return {};
}

class RedundantComment final : public Rule {
 public:
  std::string_view name() const override { return "RedundantComment"; }
  std::string_view code() const override { return "TWK001"; }

  void check_comment(const LintContext& ctx, uint32_t start, uint32_t end,
                     std::vector<Diagnostic>& out) const override {
    std::string_view body = comment_body(ctx.source.substr(start, end - start));
    if (is_directive(body) || is_ticketed_todo(body)) return;
    const ContentWords words = content_words(body, kMaxWords);
    if (words.size == 0 || words.size > kMaxWords) return;
    std::string_view code_text = code_before_comment(ctx.source, start);
    if (code_text.empty()) code_text = next_code_line(ctx.source, end);
    WordOverlap overlap(words.view());
    overlap.scan(code_text);
    if (!overlap.at_least_half()) return;
    out.push_back(Diagnostic{.code = std::string(code()),
                             .severity = Severity::Warning,
                             .message = kMessage,
                             .fix = std::nullopt,
                             .range = TextRange{start, end}});
  }
};

}  // namespace

std::unique_ptr<Rule> make_RedundantComment() {
  return std::make_unique<RedundantComment>();
}

}  // namespace tw

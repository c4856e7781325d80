// TWK010: production code carries no prose comments. Every comment that does no job for a tool
// (directives, shebang, encoding declaration, Sphinx `#:` attribute docs) or a tracker
// (ticketed to-do notes) is a finding with a safe fix that deletes it.
#include <algorithm>
#include <memory>
#include <optional>
#include <span>

#include "base/utf8.hpp"
#include "lint/comments.hpp"
#include "lint/rule.hpp"
#include "python/python.hpp"

namespace tw {

namespace {

constexpr std::string_view kMessage =
    "comment is not allowed (comments are banned by default; allow specific paths in config)";

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Length of the line terminator starting at `pos`, 0 when there is none.
uint32_t terminator_length(std::string_view src, uint32_t pos) {
  if (pos >= src.size()) return 0;
  if (src[pos] == '\r') return pos + 1 < src.size() && src[pos + 1] == '\n' ? 2 : 1;
  return src[pos] == '\n' ? 1 : 0;
}

uint32_t skip_boms(std::string_view src, uint32_t pos) {
  while (src.substr(pos).starts_with(kBom)) pos += kBom.size();
  return pos;
}

bool inside_comment(std::span<const py::Token> tokens, uint32_t offset) {
  auto after = std::upper_bound(tokens.begin(), tokens.end(), offset,
                                [](uint32_t o, const py::Token& t) { return o < t.start(); });
  if (after == tokens.begin()) return false;
  const py::Token& token = *std::prev(after);
  return token.kind() == py::TokenKind::Comment && offset < token.end();
}

// The offset of the backslash that continues the physical line ending just before
// `line_start`, if that line is continued. A backslash that ends a comment continues nothing.
std::optional<uint32_t> continuation_before(std::string_view src, std::span<const py::Token> tokens,
                                            uint32_t line_start) {
  if (line_start == 0) return std::nullopt;
  uint32_t terminator = line_start - 1;
  if (src[terminator] == '\n' && terminator > 0 && src[terminator - 1] == '\r') --terminator;
  if (terminator == 0 || src[terminator - 1] != '\\') return std::nullopt;
  uint32_t backslash = terminator - 1;
  if (inside_comment(tokens, backslash)) return std::nullopt;
  return backslash;
}

// Where to start deleting an own-line comment that the line before joins by a backslash.
// Removing the comment's line would join that line to the next one (or leave a dangling
// backslash at the end of the file), so the deletion instead takes the backslashes that lead to
// the comment and keeps the comment's own terminator: `x = 1 \<nl># c<nl>` becomes `x = 1<nl>`.
std::optional<uint32_t> continued_deletion_start(std::string_view src,
                                                 std::span<const py::Token> tokens,
                                                 uint32_t line_start) {
  std::optional<uint32_t> result;
  uint32_t pos = line_start;
  while (auto backslash = continuation_before(src, tokens, pos)) {
    pos = *backslash;
    uint32_t start = line_start_of(src, pos);
    while (pos > start && (is_blank(src[pos - 1]) || src[pos - 1] == '\f')) --pos;
    result = pos;
    if (pos != start) break;  // code precedes the backslash
  }
  if (result && *result == 0) result = skip_boms(src, 0);
  return result;
}

bool stands_alone(std::string_view src, uint32_t start) {
  return code_before_comment(src, start).empty();
}

bool is_in_first_two_lines(std::string_view src, uint32_t line_start) {
  int breaks = 0;
  for (uint32_t i = 0; i < line_start; ++i) {
    if (src[i] == '\n' || (src[i] == '\r' && (i + 1 == src.size() || src[i + 1] != '\n'))) {
      if (++breaks > 1) return false;
    }
  }
  return true;
}

// Python takes an own-line comment holding `coding:` or `coding=` for the file's encoding
// declaration when it stands in the first two lines.
bool has_coding_comment_after(std::string_view src, std::span<const py::Token> tokens,
                              uint32_t offset) {
  for (const py::Token& t : tokens) {
    if (t.kind() != py::TokenKind::Comment || t.start() < offset) continue;
    std::string_view text = src.substr(t.start(), t.end() - t.start());
    bool names_coding = text.find("coding:") != std::string_view::npos ||
                        text.find("coding=") != std::string_view::npos;
    if (names_coding && stands_alone(src, t.start())) return true;
  }
  return false;
}

// What the fix deletes: a trailing comment with the blanks before it (the code and the line
// terminator stay); a comment on its own line with its whole line, terminator included. A
// byte-order mark before a comment on the first line is kept: it belongs to the file.
TextRange deletion_range(const LintContext& ctx, uint32_t start, uint32_t end) {
  std::string_view src = ctx.source;
  uint32_t line_start = line_start_of(src, start);
  uint32_t content_start = skip_boms(src, line_start);
  if (!stands_alone(src, start)) {
    uint32_t from = start;
    while (from > line_start && is_blank(src[from - 1])) --from;
    return {from, end};
  }
  const std::optional<uint32_t> continued =
      continued_deletion_start(src, ctx.module.tokens(), line_start);
  // Removing one of the first two lines, or the backslashes that join them to the comment,
  // would pull a later encoding declaration up into them, where Python starts to honour it:
  // the file would decode differently or not at all. The line stays, empty.
  if (is_in_first_two_lines(src, continued ? line_start_of(src, *continued) : line_start) &&
      has_coding_comment_after(src, ctx.module.tokens(), end)) {
    return {content_start, end};
  }
  if (continued) return {*continued, end};
  return {content_start, end + terminator_length(src, end)};
}

class CommentPolicy final : public Rule {
 public:
  std::string_view name() const override { return "CommentPolicy"; }
  std::string_view code() const override { return "TWK010"; }

  void check_comment(const LintContext& ctx, uint32_t start, uint32_t end,
                     std::vector<Diagnostic>& out) const override {
    std::string_view comment = ctx.source.substr(start, end - start);
    if (is_attribute_doc(comment)) return;
    std::string_view body = comment_body(comment);
    if (is_directive(body) || is_ticketed_todo(body)) return;
    Fix fix{{Edit{"", deletion_range(ctx, start, end)}}, /*unsafe=*/false};
    out.push_back(Diagnostic{.code = std::string(code()),
                             .severity = Severity::Warning,
                             .message = kMessage,
                             .fix = std::move(fix),
                             .range = TextRange{start, end}});
  }
};

}  // namespace

std::unique_ptr<Rule> make_CommentPolicy() {
  return std::make_unique<CommentPolicy>();
}

}  // namespace tw

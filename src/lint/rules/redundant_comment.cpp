// TWK001: a short comment whose words mostly repeat the code it annotates. A trailing comment is
// judged against the code to its left. Consecutive own-line comments at one column are one
// block, one text judged against the first line of code below the block: a comment that goes
// on over several lines says more than any one of its lines. Commented-out code is not a
// comment about the code, and is never reported.
#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "lint/comments.hpp"
#include "lint/rule.hpp"
#include "lint/words.hpp"
#include "python/python.hpp"

namespace tw {

namespace {

constexpr std::string_view kMessage = "comment restates the code (redundant 'what' comment)";
constexpr size_t kMaxWords = 6;

// What a comment is to this rule: prose is judged; a tool's comment (a directive, a Sphinx
// `#:` attribute doc) stands for itself; a ticketed to-do note is exempt together with the
// comment lines that carry it on.
enum class Role { Prose, Tool, Ticket };

Role role_of(std::string_view comment) {
  if (is_attribute_doc(comment)) return Role::Tool;
  std::string_view body = comment_body(comment);
  if (is_directive(body)) return Role::Tool;
  if (is_ticketed_todo(body)) return Role::Ticket;
  return Role::Prose;
}

bool is_line_break(char c) {
  return c == '\n' || c == '\r';
}

// The first line after `pos` (the end of a comment, where its line terminator starts) that is
// neither blank nor a comment of its own; empty when the file ends first. A line that starts
// after a comment's end starts outside any string, so a `#` opening it opens a comment.
std::string_view next_code_line(std::string_view src, size_t pos) {
  while (pos < src.size()) {
    if (src[pos] == '\r') ++pos;
    if (pos < src.size() && src[pos] == '\n') ++pos;
    size_t end = pos;
    while (end < src.size() && !is_line_break(src[end])) ++end;
    std::string_view line = trim_unicode(src.substr(pos, end - pos));
    if (!line.empty() && !line.starts_with('#')) return line;
    pos = end;
  }
  return {};
}

constexpr bool is_keyword(py::TokenKind kind) {
  switch (kind) {
#define TOKEN(name)
#define KEYWORD(name, text) case py::TokenKind::name:
#include "python/token.def"
    return true;
    default:
      return false;
  }
}

// Whether the text parses as Python and is more than words: prose such as `cleanup`,
// `return result`, `not found`, `Note: slow` or `read-only, thread-safe` parses too, and is
// still prose. Anything else (a call, an assignment, an attribute, a literal, an operator) is
// code.
bool is_code(std::string_view text) {
  auto module = py::parse_module(text);
  if (!module) return false;
  const std::vector<py::Token>& tokens = module->tokens();
  auto is_name = [&](size_t i) { return tokens[i].kind() == py::TokenKind::Name; };
  for (size_t i = 0; i < tokens.size(); ++i) {
    const py::Token& token = tokens[i];
    switch (token.kind()) {
      case py::TokenKind::Name:
      case py::TokenKind::Comma:
      case py::TokenKind::Colon:
      case py::TokenKind::Comment:
      case py::TokenKind::Newline:
      case py::TokenKind::NonLogicalNewline:
      case py::TokenKind::Indent:
      case py::TokenKind::Dedent:
      case py::TokenKind::EndOfFile:
        continue;
      case py::TokenKind::Minus:
      case py::TokenKind::Slash: {
        // `read-only`, `input/output`: a word joined to a word, with no blank between.
        bool joins = i > 0 && i + 1 < tokens.size() && is_name(i - 1) && is_name(i + 1) &&
                     tokens[i - 1].end() == token.start() && token.end() == tokens[i + 1].start();
        if (joins) continue;
        return true;
      }
      default:
        if (is_keyword(token.kind())) continue;
        return true;
    }
  }
  return false;
}

// The lines of `comments` as they would stand without their `#` signs: the text after the
// signs, with the indentation all non-blank lines share removed.
std::string uncommented(std::string_view src, std::span<const TextRange> comments) {
  std::vector<std::string_view> lines;
  size_t shared = std::string_view::npos;
  for (TextRange range : comments) {
    std::string_view line = src.substr(range.start, range.end - range.start);
    line.remove_prefix(std::min(line.find_first_not_of('#'), line.size()));
    lines.push_back(line);
    size_t indent = line.find_first_not_of(" \t");
    if (indent != std::string_view::npos) shared = std::min(shared, indent);
  }
  std::string text;
  for (std::string_view line : lines) {
    if (shared != std::string_view::npos) line.remove_prefix(std::min(shared, line.size()));
    text.append(line);
    text.push_back('\n');
  }
  return text;
}

// Commented-out code: the lines together parse as code (a commented-out block keeps its
// indentation after the `#`), or one of them does on its own (code under a line of prose that
// introduces it).
bool is_commented_out_code(std::string_view src, std::span<const TextRange> comments) {
  if (is_code(uncommented(src, comments))) return true;
  if (comments.size() == 1) return false;
  return std::ranges::any_of(comments, [&](TextRange range) {
    return is_code(comment_body(src.substr(range.start, range.end - range.start)));
  });
}

// The comment token starting at `start`.
size_t comment_index(std::span<const py::Token> tokens, uint32_t start) {
  auto at = std::ranges::lower_bound(tokens, start, {}, &py::Token::start);
  while (at != tokens.end() && at->kind() != py::TokenKind::Comment) ++at;
  return static_cast<size_t>(at - tokens.begin());
}

// The comment token that continues the own-line comment `index` on the very next line, at the
// same column, if there is one.
std::optional<size_t> next_in_block(std::string_view src, std::span<const py::Token> tokens,
                                    size_t index) {
  size_t next = index + 2;
  if (next >= tokens.size() || tokens[index + 1].kind() != py::TokenKind::NonLogicalNewline ||
      tokens[next].kind() != py::TokenKind::Comment) {
    return std::nullopt;
  }
  uint32_t start = tokens[index].start();
  uint32_t next_start = tokens[next].start();
  if (next_start - line_start_of(src, next_start) != start - line_start_of(src, start) ||
      !code_before_comment(src, next_start).empty()) {
    return std::nullopt;
  }
  return next;
}

// Like next_in_block, backwards.
std::optional<size_t> previous_in_block(std::string_view src, std::span<const py::Token> tokens,
                                        size_t index) {
  if (index < 2 || tokens[index - 2].kind() != py::TokenKind::Comment) return std::nullopt;
  std::optional<size_t> next = next_in_block(src, tokens, index - 2);
  if (!next || *next != index || !code_before_comment(src, tokens[index - 2].start()).empty()) {
    return std::nullopt;
  }
  return index - 2;
}

std::string_view token_text(std::string_view src, const py::Token& token) {
  return src.substr(token.start(), token.length());
}

class RedundantComment final : public Rule {
 public:
  std::string_view name() const override { return "RedundantComment"; }
  std::string_view code() const override { return "TWK001"; }

  void check_comment(const LintContext& ctx, uint32_t start, uint32_t end,
                     std::vector<Diagnostic>& out) const override {
    std::string_view src = ctx.source;
    if (role_of(src.substr(start, end - start)) != Role::Prose) return;
    std::string_view code_text = code_before_comment(src, start);
    std::vector<TextRange> block = {TextRange{start, end}};
    if (code_text.empty()) {
      std::span<const py::Token> tokens = ctx.module.tokens();
      size_t index = comment_index(tokens, start);
      if (index == tokens.size()) return;
      // Judged once, with its first line; the lines that carry on a ticketed note share its
      // exemption, those after a tool's comment start a block of their own.
      if (auto previous = previous_in_block(src, tokens, index)) {
        if (role_of(token_text(src, tokens[*previous])) != Role::Tool) return;
      }
      for (auto next = next_in_block(src, tokens, index);
           next && role_of(token_text(src, tokens[*next])) == Role::Prose;
           next = next_in_block(src, tokens, *next)) {
        block.push_back(TextRange{tokens[*next].start(), tokens[*next].end()});
      }
      code_text = next_code_line(src, block.back().end);
    }
    std::string joined;
    std::string_view text = comment_body(src.substr(start, end - start));
    if (block.size() > 1) {
      for (TextRange range : block) {
        joined.append(comment_body(src.substr(range.start, range.end - range.start)));
        joined.push_back('\n');
      }
      text = joined;
    }
    const ContentWords words = content_words(text, kMaxWords);
    if (words.size == 0 || words.size > kMaxWords) return;
    WordOverlap overlap(words.view());
    overlap.scan(code_text);
    if (!overlap.at_least_half() || is_commented_out_code(src, block)) return;
    out.push_back(Diagnostic{.code = std::string(code()),
                             .severity = Severity::Warning,
                             .message = kMessage,
                             .fix = std::nullopt,
                             .range = TextRange{start, block.back().end}});
  }
};

}  // namespace

std::unique_ptr<Rule> make_RedundantComment() {
  return std::make_unique<RedundantComment>();
}

}  // namespace tw

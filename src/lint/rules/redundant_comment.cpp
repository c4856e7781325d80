// TWK001: a short comment whose words mostly repeat the code it annotates. A trailing comment is
// judged against the code to its left. Consecutive own-line comments at one column are one
// block, one text judged against the first line of code below the block: a comment that goes
// on over several lines says more than any one of its lines. Commented-out code is not a
// comment about the code, and is never reported.
#include <algorithm>
#include <array>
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

// The code a block of own-line comments ending at `pos` (where the last one's line terminator
// starts) annotates: the first line after it that is neither blank nor a directive. Empty when
// the file ends first, or when that line is another comment: then the block stands above
// other comments, not above code. A line that starts after a comment's end starts outside any
// string, so a `#` opening it opens a comment.
std::string_view next_code_line(std::string_view src, size_t pos) {
  while (pos < src.size()) {
    if (src[pos] == '\r') ++pos;
    if (pos < src.size() && src[pos] == '\n') ++pos;
    size_t end = pos;
    while (end < src.size() && !is_line_break(src[end])) ++end;
    std::string_view line = trim_unicode(src.substr(pos, end - pos));
    pos = end;
    if (line.empty()) continue;
    if (!line.starts_with('#')) return line;
    if (!is_directive(comment_body(line))) return {};
  }
  return {};
}

constexpr std::string_view kRuleCharacters = "=-*~#_+";
constexpr size_t kMinRuleLength = 3;

// Characters that, two or more of them opening a comment on their own, make a marker:
// `#--! DEBUG`, `# -- Function keys`, `# == f(x)`; not `# --verbose`.
constexpr std::string_view kMarkerCharacters = "-=~+!<>";

bool opens_with_marker(std::string_view body) {
  size_t run = std::min(body.find_first_not_of(kMarkerCharacters), body.size());
  return run >= 2 && (run == body.size() || !is_ascii_alnum(static_cast<unsigned char>(body[run])));
}

// A heading or a marker: some line draws a rule (`# ---- Setup ----`, `#######`) or opens with
// a marker, or the block ends in a line with no words (`#` or a rule) that parts it from the
// code below. It names the section that follows, not the line of code that opens it.
bool is_heading(std::string_view src, std::span<const TextRange> block) {
  for (TextRange range : block) {
    std::string_view text = src.substr(range.start + 1, range.end - range.start - 1);
    if (opens_with_marker(comment_body(text))) return true;
    size_t run = 0;
    for (char c : text) {
      run = kRuleCharacters.find(c) == std::string_view::npos ? 0 : run + 1;
      if (run >= kMinRuleLength) return true;
    }
  }
  if (block.size() == 1) return false;
  TextRange last = block.back();
  bool has_word = false;
  for_each_word_piece(src.substr(last.start, last.end - last.start), [&](std::string_view) {
    has_word = true;
    return false;
  });
  return !has_word;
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
  // Letters, blanks, commas and colons alone can only make the tokens below that are words,
  // whether or not they parse: most prose is settled without a parse (a failed one is costly).
  auto is_word_character = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ' ' ||
           c == '\t' || c == '\n' || c == ',' || c == ':';
  };
  if (std::ranges::all_of(text, is_word_character)) return false;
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

// Words that lead an alternative or an example in: `# or -q/2 - root`, `# e.g. f(0)`.
constexpr std::array<std::string_view, 5> kLeadIns = {"or", "e.g.", "i.e.", "eg", "ie"};

// The body without a lead-in word and the blanks and punctuation after it.
std::string_view without_lead_in(std::string_view body) {
  for (std::string_view word : kLeadIns) {
    if (!starts_with_ascii_nocase(body, word) || body.size() == word.size()) continue;
    char after = body[word.size()];
    if (after != ' ' && after != ',' && after != ':') continue;
    std::string_view rest = body.substr(word.size());
    rest.remove_prefix(std::min(rest.find_first_not_of(" ,:"), rest.size()));
    return rest;
  }
  return body;
}

// Commented-out code: the lines together parse as code (a commented-out block keeps its
// indentation after the `#`), or one of them does on its own, maybe after a lead-in word (code
// under a line of prose that introduces it, an alternative to the code beside it).
bool is_commented_out_code(std::string_view src, std::span<const TextRange> comments) {
  if (is_code(uncommented(src, comments))) return true;
  return std::ranges::any_of(comments, [&](TextRange range) {
    std::string_view body = comment_body(src.substr(range.start, range.end - range.start));
    std::string_view rest = without_lead_in(body);
    return (comments.size() > 1 && is_code(body)) || (rest != body && is_code(rest));
  });
}

// Phrases that give a reason, a condition, a contrast or a duty, and arrows that show a result:
// a comment holding one says what the code cannot (`# use str or else it won't be a float`,
// `# hash([].__add__) should not be based on hash([])`, `# f(x) -> y`), even when it names
// the code's words.
constexpr std::array<std::string_view, 30> kReasonPhrases = {
    "because", "since",  "so that", "in order", "in case", "otherwise", "or else", "unless",
    "instead", "but",    "although", "though",  "however", "must",     "should",  "would",
    "might",   "need",   "needs",   "needed",  "can't",   "cannot",   "don't",   "doesn't",
    "won't",   "isn't",  "avoid",   "prevent", "->",      "=>",
};

// Notation: a grammar production or a definition list (`# BNF: decl_list : decl+`,
// `# name : what it holds`) defines something rather than restating the code.
constexpr std::array<std::string_view, 2> kNotation = {" : ", "::="};

bool is_phrase_boundary(std::string_view text, size_t at) {
  if (at >= text.size()) return true;
  auto c = static_cast<unsigned char>(text[at]);
  return !is_ascii_alnum(c) && c != '_';
}

// Some occurrence of `phrase` in `text`, ignoring ASCII case, stands between boundaries (a
// phrase that starts or ends with punctuation needs no boundary on that side).
bool contains_phrase(std::string_view text, std::string_view phrase) {
  const bool word_start = is_ascii_alnum(static_cast<unsigned char>(phrase.front()));
  const bool word_end = is_ascii_alnum(static_cast<unsigned char>(phrase.back()));
  for (size_t at = find_ascii_nocase(text, phrase); at != std::string_view::npos;
       at = find_ascii_nocase(text, phrase, at + 1)) {
    bool starts = !word_start || at == 0 || is_phrase_boundary(text, at - 1);
    if (starts && (!word_end || is_phrase_boundary(text, at + phrase.size()))) return true;
  }
  return false;
}

bool gives_reason(std::string_view text) {
  return std::ranges::any_of(kReasonPhrases,
                             [&](std::string_view phrase) { return contains_phrase(text, phrase); }) ||
         std::ranges::any_of(kNotation, [&](std::string_view notation) {
           return text.find(notation) != std::string_view::npos;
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
      // A line of more words than a block may hold makes the whole block too long.
      auto too_long = [&](const py::Token& comment) {
        return content_words(comment_body(token_text(src, comment)), kMaxWords).size > kMaxWords;
      };
      if (too_long(tokens[index])) return;
      for (auto next = next_in_block(src, tokens, index);
           next && role_of(token_text(src, tokens[*next])) == Role::Prose;
           next = next_in_block(src, tokens, *next)) {
        if (too_long(tokens[*next])) return;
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
    if (!overlap.at_least_half() || gives_reason(text) || is_heading(src, block) ||
        is_commented_out_code(src, block)) {
      return;
    }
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

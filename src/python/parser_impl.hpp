// The parser's internals, shared by parser.cpp (statements), parser_expr.cpp (expressions)
// and parser_pattern.cpp (match patterns). Not part of the front end's interface.
//
// A hand-written recursive-descent parser over the significant tokens (comments and
// non-logical newlines are skipped). A syntax error unwinds the parse by throwing the
// PythonError; parse_tokens catches it, so no exception leaves the parser. The same
// mechanism backs the two places where the grammar needs a trial parse (`match` as a
// statement or a name, `with (` opening parenthesised items or an expression).
#pragma once

#include <cassert>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python/arena.hpp"
#include "python/ast.hpp"
#include "python/parser.hpp"
#include "python/python_error.hpp"
#include "python/token.hpp"

namespace tw::py::detail {

// Items of lists still being parsed. Lists nest (a call inside a list display), so each list
// remembers where its items begin and copies them into the arena once complete.
template <class T>
class ScratchStack {
 public:
  size_t mark() const { return items_.size(); }
  size_t count_since(size_t mark) const { return items_.size() - mark; }
  void push(const T& item) { items_.push_back(item); }
  T& at(size_t index) { return items_[index]; }
  std::span<const T> take(size_t mark, Arena& arena) {
    std::span<const T> out =
        arena.copy(std::span<const T>(items_.data() + mark, items_.size() - mark));
    items_.resize(mark);
    return out;
  }
  void reset(size_t mark) { items_.resize(mark); }

 private:
  std::vector<T> items_;
};

enum class TargetUse : uint8_t { Assign, For, With, Comprehension };

class Parser {
 public:
  Parser(std::string_view source, std::vector<Token>& tokens, Arena& arena);

  // Parses the whole token stream into `body`; throws PythonError on a syntax error.
  void parse_file(std::vector<Stmt*>& body);

 private:
  friend struct DepthGuard;

  // ---- Tokens (parser.cpp) ----
  // The parser reads the token vector in place, stepping over trivia (comments, non-logical
  // newlines): a copy of the significant tokens would cost as much memory as the tokens.
  // `pos_` is the index of the current significant token; it never moves past EndOfFile.
  static bool is_trivia(TokenKind k) {
    return k == TokenKind::Comment || k == TokenKind::NonLogicalNewline;
  }
  size_t next_significant(size_t i) const {
    if (tokens_[i].kind() == TokenKind::EndOfFile) return i;
    do ++i;
    while (is_trivia(tokens_[i].kind()));
    return i;
  }
  const Token& cur() const { return tokens_[pos_]; }
  // A significant token ahead of the current one; EndOfFile when the stream ends first.
  const Token& peek(size_t ahead) const {
    size_t i = pos_;
    while (ahead-- > 0) i = next_significant(i);
    return tokens_[i];
  }
  TokenKind kind() const { return tokens_[pos_].kind(); }
  bool at(TokenKind k) const { return tokens_[pos_].kind() == k; }
  bool at_word(std::string_view word) const;  // a Name token spelled `word`
  const Token& advance() {
    const Token& t = tokens_[pos_];
    prev_end_ = t.end();
    pos_ = next_significant(pos_);
    return t;
  }
  bool eat(TokenKind k) {
    if (!at(k)) return false;
    advance();
    return true;
  }
  const Token& expect(TokenKind k);
  Identifier expect_name(std::string_view what);
  std::string_view text(const Token& t) const { return source_.substr(t.start(), t.end() - t.start()); }
  Identifier identifier(const Token& t) const { return {text(t), {t.start(), t.end()}}; }
  // Marks the current soft keyword token as acting as a keyword.
  void relabel_current(TokenKind k) { tokens_[pos_].set_kind(k); }
  bool at_comprehension() const {
    return at(TokenKind::For) || (at(TokenKind::Async) && peek(1).kind() == TokenKind::For);
  }

  // ---- Errors (parser.cpp) ----
  [[noreturn]] void fail(std::string message, TextRange range) const;
  [[noreturn]] void fail_at(const Token& t, std::string message) const {
    fail(std::move(message), {t.start(), t.end()});
  }
  // "expected {what}, found {the current token}".
  [[noreturn]] void fail_expected(std::string_view what) const;
  [[noreturn]] void fail_missing_newline();
  [[noreturn]] void fail_too_deep();
  std::string describe(const Token& t) const;
  uint32_t line_of(uint32_t offset) const;

  // ---- Trial parses (parser.cpp) ----
  struct Snapshot {
    size_t pos;
    uint32_t prev_end;
    uint32_t depth;
    size_t marks[17];
  };
  Snapshot snapshot() const;
  void restore(const Snapshot& s);

  // ---- Node construction (parser_expr.cpp) ----
  template <class T>
  T* new_stmt(uint32_t start, uint32_t end) {
    T* node = arena_.make<T>();
    node->kind = T::kKind;
    node->range = {start, end};
    return node;
  }
  template <class T>
  T* new_expr() {
    T* node = arena_.make<T>();
    node->kind = T::kKind;
    return node;
  }
  template <class T>
  T* new_pattern(uint32_t start) {
    T* node = arena_.make<T>();
    node->kind = T::kKind;
    node->range = {start, prev_end_};
    return node;
  }
  // Sets the range (start to the last consumed token) and the height of a finished node.
  Expr* seal(Expr* e, uint32_t start, uint32_t child_height);
  static uint32_t height(const Expr* e) { return e ? e->height : 0; }
  static uint32_t max_height(ExprList list);
  static uint32_t comprehension_height(uint32_t height, std::span<const Comprehension> generators);
  template <class Node>
  Expr* finish_element_comprehension(Expr* elt, uint32_t start, TokenKind closer);
  template <class Node>
  Expr* finish_element_display(Expr* first, uint32_t start, TokenKind closer);
  static bool is_parenthesized(const Expr* e, uint32_t item_start) {
    return e->range.start != item_start;
  }

  // ---- Statements (parser.cpp) ----
  void parse_statement();          // at a statement's first token; pushes onto stmts_
  void parse_simple_statements();  // at a simple statement; through its NEWLINE
  Stmt* parse_simple_statement();
  Stmt* parse_expression_statement();
  StmtList parse_block(const Token& keyword, std::string_view what);  // after the ':'
  static uint32_t end_of(StmtList body) { return body.back()->range.end; }
  bool try_parse_match();
  Stmt* parse_decorated();
  Stmt* parse_function_def(uint32_t start, ExprList decorators, bool is_async);
  Stmt* parse_class_def(uint32_t start, ExprList decorators);
  Stmt* parse_if();
  Stmt* parse_while();
  Stmt* parse_for(uint32_t start, bool is_async);
  Stmt* parse_with(uint32_t start, bool is_async);
  bool try_parse_parenthesized_with_items();
  WithItem parse_with_item();
  Stmt* parse_try();
  StmtList parse_else_block();
  Stmt* parse_import();
  Stmt* parse_from_import();
  Identifier parse_dotted_name();
  Stmt* parse_type_alias();
  TypeParamList parse_type_params();

  // ---- Expressions (parser_expr.cpp) ----
  Expr* parse_star_expressions();       // star_expressions: a bare tuple allowed
  Expr* parse_star_expression();        // '*' bitwise_or | expression
  Expr* parse_star_named_expression();  // '*' bitwise_or | named_expression
  Expr* parse_named_expression();       // NAME ':=' expression | expression
  Expr* parse_expression();             // lambda | disjunction ['if' disjunction 'else' expression]
  Expr* parse_annotated_rhs();          // yield_expr | star_expressions
  Expr* parse_expressions_tuple(Expr* first, uint32_t start);  // after `first` and a ','
  Expr* parse_yield();
  Expr* parse_lambda();
  Expr* parse_disjunction();
  Expr* parse_conjunction();
  Expr* parse_inversion();
  Expr* parse_comparison();
  Expr* parse_bitwise_or() { return parse_binary(1); }
  Expr* parse_binary(int min_precedence);
  Expr* parse_factor();
  Expr* parse_power();
  Expr* parse_primary();
  Expr* parse_atom();
  Expr* parse_paren_atom();
  Expr* parse_list_atom();
  Expr* parse_brace_atom();
  Expr* parse_strings();
  void parse_fstring_part(bool template_string);
  void parse_replacement_field(bool template_string);
  Expr* parse_call(Expr* func, uint32_t start);
  void parse_arguments(bool allow_generator, uint32_t lpar_start, ExprList& args,
                       std::span<const Keyword>& keywords);
  Expr* parse_subscript(Expr* value, uint32_t start);
  Expr* parse_slice_item();
  std::span<const Comprehension> parse_comprehensions();
  Expr* parse_star_targets();  // star_targets before `in`
  Expr* parse_star_target();   // one star_target (`with ... as`)
  Parameters* parse_parameters(TokenKind closing, bool annotations);
  Parameter parse_parameter(bool annotations, bool star_annotation);
  bool starts_expression(TokenKind k) const;
  bool is_lone_atom() const;

  // ---- Targets (parser_expr.cpp) ----
  void set_store(Expr* e);  // star_targets: assignment, for, with, comprehension
  void set_del(Expr* e);    // del_targets
  void check_aug_target(const Expr* e);
  static std::string_view expr_name(const Expr* e);

  // ---- Patterns (parser_pattern.cpp) ----
  Pattern* parse_case_patterns();  // patterns: an open sequence allowed
  Pattern* parse_pattern();        // as_pattern | or_pattern
  Pattern* parse_or_pattern();
  Pattern* parse_closed_pattern();
  Pattern* parse_maybe_star_pattern();
  Pattern* parse_sequence_pattern(TokenKind close, uint32_t start, Pattern* first);
  Pattern* parse_mapping_pattern();
  Pattern* parse_class_pattern(Expr* cls, uint32_t start);
  Expr* parse_name_or_attr();
  Expr* parse_signed_number();
  Expr* parse_literal_number_pattern_value();
  Identifier parse_capture_target();

  std::string_view source_;
  std::vector<Token>& tokens_;
  Arena& arena_;
  size_t pos_ = 0;
  uint32_t prev_end_ = 0;        // end of the last consumed token
  uint32_t depth_ = 0;           // recursion depth of the expression parser
  bool barry_as_flufl_ = false;  // `from __future__ import barry_as_FLUFL` seen

  ScratchStack<Expr*> exprs_;
  ScratchStack<Stmt*> stmts_;
  ScratchStack<Pattern*> patterns_;
  ScratchStack<Keyword> keywords_;
  ScratchStack<Parameter> params_;
  ScratchStack<Alias> aliases_;
  ScratchStack<WithItem> with_items_;
  ScratchStack<ExceptHandler> handlers_;
  ScratchStack<ElifElseClause> clauses_;
  ScratchStack<MatchCase> cases_;
  ScratchStack<Comprehension> comprehensions_;
  ScratchStack<TypeParam> type_params_;
  ScratchStack<PatternKeyword> pattern_keywords_;
  ScratchStack<Identifier> identifiers_;
  ScratchStack<CmpOperator> cmp_ops_;
  ScratchStack<FStringPart> fstring_parts_;
  ScratchStack<FStringElement> fstring_elements_;
};

// Bounds the parser's recursion: every recursive path through the expression grammar passes
// through a guard, so input nested too deep is a syntax error instead of a stack overflow.
struct DepthGuard {
  explicit DepthGuard(Parser& p) : parser(p) {
    if (++parser.depth_ > kMaxNestingDepth) parser.fail_too_deep();
  }
  ~DepthGuard() { --parser.depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  Parser& parser;
};

}  // namespace tw::py::detail

/*
 * Turns a token vector into statement trees allocated in an arena, by recursive descent from a
 * cursor position `pos_` into the tokens. Errors are thrown as PythonError from wherever they are
 * found and caught once, in parse_tokens, which hands them back as a value. Lists under
 * construction gather on shared stacks (exprs_, stmts_, clauses_ and others): a parser notes a
 * mark before its list starts and takes everything above the mark into the arena when the list
 * ends. snapshot and restore save and rewind the cursor, prev_end_, the depth count and every
 * stack mark together, which lets try_parse_match and the parenthesized `with` probe attempt one
 * reading and back out cleanly. The caller's token vector is changed in place: an EndOfFile token
 * may be appended and the `match` keyword's Name token is rewritten to the Match kind.
 */
#include "python/parser.hpp"

#include <algorithm>
#include <cstring>

#include "python/parser_impl.hpp"

namespace tw::py {

// `tokens` is taken by reference and may be modified. On failure, `body` keeps the top-level
// statements parsed before the failing one, because parse_file pushes each statement into it as
// soon as that statement is complete.
std::optional<PythonError> parse_tokens(std::string_view source, std::vector<Token>& tokens,
                                        Arena& arena, std::vector<Stmt*>& body) {
  try {
    detail::Parser parser(source, tokens, arena);
    parser.parse_file(body);
    return std::nullopt;
  } catch (PythonError& error) {
    return std::move(error);
  }
}

namespace detail {

namespace {

// `prefix'text'`, the text cut to a length that keeps a message on one line.
std::string quoted(std::string_view prefix, std::string_view text) {
  // Only the first 40 bytes of `text` are kept; substr simply returns shorter text unchanged.
  // Example: prefix "name " and text x gives name 'x'.
  std::string out(prefix);
  out += '\'';
  out += text.substr(0, 40);
  out += '\'';
  return out;
}

// How an expected token is named in messages.
std::string token_spelling(TokenKind k) {
  // token.def expands every KEYWORD and OPERATOR entry into a case that returns its spelling in
  // single quotes, so expect() on such a kind names the exact text. The second switch covers the
  // structural kinds.
  switch (k) {
#define KEYWORD(name, text) \
  case TokenKind::name:     \
    return "'" text "'";
#define OPERATOR(name, text) \
  case TokenKind::name:      \
    return "'" text "'";
#include "python/token.def"
    default:
      break;
  }
  switch (k) {
    case TokenKind::Name:
      return "name";
    case TokenKind::Newline:
      return "newline";
    case TokenKind::Indent:
      return "an indented block";
    case TokenKind::Dedent:
      return "dedent";
    case TokenKind::EndOfFile:
      return "end of file";
    default:
      // Any other kind falls back to its internal kind name.
      return std::string(token_kind_name(k));
  }
}

}  // namespace

Parser::Parser(std::string_view source, std::vector<Token>& tokens, Arena& arena)
    : source_(source), tokens_(tokens), arena_(arena) {
  // Guarantees the list ends with EndOfFile, so cur() and the parse loops always find a stopping
  // token. The appended token is empty and sits at the end of the source: for a 10-byte source its
  // range is [10, 10).
  if (tokens_.empty() || tokens_.back().kind() != TokenKind::EndOfFile) {
    uint32_t end = static_cast<uint32_t>(source.size());
    tokens_.push_back({TokenKind::EndOfFile, end, end});
  }
  // pos_ must begin on a token the grammar reads, so leading trivia are skipped here.
  if (is_trivia(tokens_[0].kind())) pos_ = next_significant(0);
}

// Reached when the nesting guard refuses one more level. The error points at the token where the
// nesting became too deep.
void Parser::fail_too_deep() {
  --depth_;  // the guard that failed is never destroyed
  fail_at(cur(), "expression nested too deeply");
}

// ---- Tokens and errors --------------------------------------------------------------------

bool Parser::at_word(std::string_view word) const {
  // The length test comes before memcmp, so memcmp never compares past the token. Only Name tokens
  // can match, so a string literal whose text is match does not count.
  const Token& t = cur();
  return t.kind() == TokenKind::Name && t.end() - t.start() == word.size() &&
         std::memcmp(source_.data() + t.start(), word.data(), word.size()) == 0;
}

// On a mismatch, the message pairs the expected spelling with describe() of the actual token, for
// example expected ':' found name 'x'. On success the matched token is consumed and returned.
const Token& Parser::expect(TokenKind k) {
  if (!at(k)) fail_expected(token_spelling(k));
  return advance();
}

// `what` names the role in the message, as in "expected function name, found ...".
Identifier Parser::expect_name(std::string_view what) {
  if (!at(TokenKind::Name)) fail_expected(what);
  return identifier(advance());
}

// Never returns. Every fail_* helper ends here, which is why parse_decorated can end with a fail
// call and no return, and why switch cases ending in fail need no break.
void Parser::fail(std::string message, TextRange range) const {
  throw PythonError{std::move(message), range.start, range.end};
}

void Parser::fail_expected(std::string_view what) const {
  fail_at(cur(), "expected " + std::string(what) + ", found " + describe(cur()));
}

// A Newline with an empty range has no line-break text behind it, so it is reported as end of file
// rather than newline.
std::string Parser::describe(const Token& t) const {
  switch (t.kind()) {
    case TokenKind::Newline:
      return t.start() == t.end() ? "end of file" : "newline";
    case TokenKind::Indent:
      return "indent";
    case TokenKind::Dedent:
      return "dedent";
    case TokenKind::EndOfFile:
      return "end of file";
    case TokenKind::String:
      return "string";
    case TokenKind::FStringStart:
      return "f-string";
    case TokenKind::TStringStart:
      return "t-string";
    case TokenKind::FStringMiddle:
    case TokenKind::TStringMiddle:
      return "string text";
    case TokenKind::FStringEnd:
      return "end of f-string";
    case TokenKind::TStringEnd:
      return "end of t-string";
    case TokenKind::Int:
    case TokenKind::Float:
    case TokenKind::Complex:
      return quoted("number ", text(t));
    case TokenKind::Name:
      return quoted("name ", text(t));
    default:
      return quoted("", text(t));
  }
}

uint32_t Parser::line_of(uint32_t offset) const {
  uint32_t line = 1;
  for (uint32_t i = 0; i < offset && i < source_.size(); ++i) {
    if (source_[i] == '\n') ++line;
    if (source_[i] == '\r' && (i + 1 >= source_.size() || source_[i + 1] != '\n')) ++line;
  }
  return line;
}

// The order of marks here must match the indices read back in restore, one for one. A new stack
// must be added to both in the same position.
Parser::Snapshot Parser::snapshot() const {
  return {pos_,
          prev_end_,
          depth_,
          {exprs_.mark(), stmts_.mark(), patterns_.mark(), keywords_.mark(), params_.mark(),
           aliases_.mark(), with_items_.mark(), handlers_.mark(), clauses_.mark(), cases_.mark(),
           comprehensions_.mark(), type_params_.mark(), pattern_keywords_.mark(),
           identifiers_.mark(), cmp_ops_.mark(), fstring_parts_.mark(), fstring_elements_.mark()}};
}

// Each stack is cut back to its mark, which drops whatever the failed attempt pushed. arena_ is
// not touched, so nodes allocated during the attempt stay allocated.
void Parser::restore(const Snapshot& s) {
  pos_ = s.pos;
  prev_end_ = s.prev_end;
  depth_ = s.depth;
  exprs_.reset(s.marks[0]);
  stmts_.reset(s.marks[1]);
  patterns_.reset(s.marks[2]);
  keywords_.reset(s.marks[3]);
  params_.reset(s.marks[4]);
  aliases_.reset(s.marks[5]);
  with_items_.reset(s.marks[6]);
  handlers_.reset(s.marks[7]);
  clauses_.reset(s.marks[8]);
  cases_.reset(s.marks[9]);
  comprehensions_.reset(s.marks[10]);
  type_params_.reset(s.marks[11]);
  pattern_keywords_.reset(s.marks[12]);
  identifiers_.reset(s.marks[13]);
  cmp_ops_.reset(s.marks[14]);
  fstring_parts_.reset(s.marks[15]);
  fstring_elements_.reset(s.marks[16]);
}

// ---- Module and blocks --------------------------------------------------------------------

void Parser::parse_file(std::vector<Stmt*>& body) {
  // Every top-level statement ends at a Newline or a semicolon, so this many never move: a
  // file of a million one-line statements would otherwise hold its list twice over, in the
  // growing vector and in a copy.
  size_t most = 0;
  for (const Token& t : tokens_) {
    most += t.kind() == TokenKind::Newline || t.kind() == TokenKind::Semi;
  }
  body.clear();
  body.reserve(most);
  // stmts_ is used as scratch space per line. A compound statement's nested blocks are taken off
  // stmts_ by parse_block before it returns. After parse_statement, therefore, only the top-level
  // statements of that line sit above the mark: one for a compound statement, three for a; b; c.
  // They are copied out and the stack is reset, so it never grows with the file.
  size_t mark = stmts_.mark();
  while (!at(TokenKind::EndOfFile)) {
    parse_statement();
    for (size_t i = mark; i < stmts_.mark(); ++i) body.push_back(stmts_.at(i));
    stmts_.reset(mark);
  }
}

// At the first token of a statement.
void Parser::parse_statement() {
  // Dispatches on the first token. Any kind not listed is handed to the simple-statement parser,
  // which reports what it cannot read.
  const Token& t = cur();
  switch (t.kind()) {
    case TokenKind::If:
      stmts_.push(parse_if());
      return;
    case TokenKind::While:
      stmts_.push(parse_while());
      return;
    case TokenKind::For:
      stmts_.push(parse_for(t.start(), false));
      return;
    case TokenKind::With:
      stmts_.push(parse_with(t.start(), false));
      return;
    case TokenKind::Try:
      stmts_.push(parse_try());
      return;
    case TokenKind::Def:
      stmts_.push(parse_function_def(t.start(), {}, false));
      return;
    case TokenKind::Class:
      stmts_.push(parse_class_def(t.start(), {}));
      return;
    case TokenKind::At:
      stmts_.push(parse_decorated());
      return;
    // `start` is taken from the `async` token, so the resulting node's range covers it. Each
    // accepted branch consumes `async` so that the callee finds its own keyword as the current
    // token.
    case TokenKind::Async: {
      uint32_t start = t.start();
      TokenKind next = peek(1).kind();
      if (next == TokenKind::Def) {
        advance();
        stmts_.push(parse_function_def(start, {}, true));
        return;
      }
      if (next == TokenKind::For) {
        advance();
        stmts_.push(parse_for(start, true));
        return;
      }
      if (next == TokenKind::With) {
        advance();
        stmts_.push(parse_with(start, true));
        return;
      }
      // Consuming `async` first makes the error name the token after it, for example: expected
      // 'def', 'for' or 'with' after 'async', found name 'x'.
      advance();
      fail_expected("'def', 'for' or 'with' after 'async'");
    }
    // fail_at does not return, so control never falls into the Name case.
    case TokenKind::Indent:
      fail_at(t, "unexpected indent");
    case TokenKind::Name:
      // `match` is only a keyword when try_parse_match commits. Otherwise the cursor is back on
      // the Name and the line is parsed as an ordinary statement.
      if (at_word("match") && try_parse_match()) return;
      parse_simple_statements();
      return;
    default:
      parse_simple_statements();
      return;
  }
}

// At a simple statement; consumes the statements of the line and its NEWLINE.
void Parser::parse_simple_statements() {
  // A semicolon just before the line break is accepted, so `a;` is one statement.
  stmts_.push(parse_simple_statement());
  while (eat(TokenKind::Semi)) {
    if (at(TokenKind::Newline)) break;
    stmts_.push(parse_simple_statement());
  }
  if (!at(TokenKind::Newline)) {
    if (at(TokenKind::Indent)) fail_at(cur(), "unexpected indent");
    fail_missing_newline();
  }
  // Consumes the Newline that ends the line.
  advance();
}

// At the token after a complete simple statement that should have ended the line.
void Parser::fail_missing_newline() {
  // Python 2's print and exec statements get the hint Python gives.
  const auto* last = stmts_.count_since(0) ? stmts_.at(stmts_.mark() - 1)->as<ExprStmt>() : nullptr;
  // The statement on top of stmts_ is the one just parsed, so `last` is the current line's last
  // statement if that statement is a bare expression.
  const auto* name = last ? last->value->as<Name>() : nullptr;
  // Example: for print "hi", print parses as a Name expression statement and the string then
  // starts an expression. The error spans from print to the end of the string token.
  if (name && (name->id == "print" || name->id == "exec") && starts_expression(kind())) {
    std::string id(name->id);
    fail("Missing parentheses in call to '" + id + "'. Did you mean " + id + "(...)?",
         {name->range.start, cur().end()});
  }
  fail_expected("newline");
}

// After the ':' of a compound statement: an indented block or simple statements on the line.
StmtList Parser::parse_block(const Token& keyword, std::string_view what) {
  size_t mark = stmts_.mark();
  if (!at(TokenKind::Newline)) {
    parse_simple_statements();
    return stmts_.take(mark, arena_);
  }
  advance();
  if (!at(TokenKind::Indent)) {
    fail_at(cur(), "expected an indented block after " + std::string(what) + " on line " +
                       std::to_string(line_of(keyword.start())));
  }
  advance();
  // An indented block holds at least one statement; never trust the layout blindly.
  do {
    parse_statement();
  } while (!at(TokenKind::Dedent) && !at(TokenKind::EndOfFile));
  expect(TokenKind::Dedent);
  return stmts_.take(mark, arena_);
}

// ---- Compound statements ------------------------------------------------------------------

// At '@'.
Stmt* Parser::parse_decorated() {
  // `start` is the first '@', so the definition's range covers all of its decorators. Each
  // decorator expression must end its own line.
  uint32_t start = cur().start();
  size_t mark = exprs_.mark();
  while (eat(TokenKind::At)) {
    exprs_.push(parse_named_expression());
    expect(TokenKind::Newline);
  }
  ExprList decorators = exprs_.take(mark, arena_);
  if (at(TokenKind::Def)) return parse_function_def(start, decorators, false);
  if (at(TokenKind::Class)) return parse_class_def(start, decorators);
  if (at(TokenKind::Async) && peek(1).kind() == TokenKind::Def) {
    advance();
    return parse_function_def(start, decorators, true);
  }
  fail_expected("function or class definition after decorator");
}

// At 'def' (after any decorators and 'async').
Stmt* Parser::parse_function_def(uint32_t start, ExprList decorators, bool is_async) {
  // `keyword` is the `def` token. `start` may lie earlier, at `async` or '@'. The node's range
  // ends where its body ends.
  const Token& keyword = advance();
  Identifier name = expect_name("function name");
  TypeParamList type_params = at(TokenKind::Lsqb) ? parse_type_params() : TypeParamList{};
  expect(TokenKind::Lpar);
  Parameters* parameters = parse_parameters(TokenKind::Rpar, true);
  expect(TokenKind::Rpar);
  Expr* returns = nullptr;
  if (eat(TokenKind::Rarrow)) returns = parse_expression();
  expect(TokenKind::Colon);
  StmtList body = parse_block(keyword, "function definition");
  auto* node = new_stmt<FunctionDef>(start, end_of(body));
  node->is_async = is_async;
  node->name = name;
  node->decorator_list = decorators;
  node->type_params = type_params;
  node->parameters = parameters;
  node->returns = returns;
  node->body = body;
  return node;
}

// At 'class' (after any decorators).
Stmt* Parser::parse_class_def(uint32_t start, ExprList decorators) {
  // Bases and keywords come only from a parenthesized list; without parentheses both stay empty.
  const Token& keyword = advance();
  Identifier name = expect_name("class name");
  TypeParamList type_params = at(TokenKind::Lsqb) ? parse_type_params() : TypeParamList{};
  ExprList bases;
  std::span<const Keyword> keywords;
  if (at(TokenKind::Lpar)) {
    uint32_t lpar = advance().start();
    parse_arguments(false, lpar, bases, keywords);
    expect(TokenKind::Rpar);
  }
  expect(TokenKind::Colon);
  StmtList body = parse_block(keyword, "class definition");
  auto* node = new_stmt<ClassDef>(start, end_of(body));
  node->name = name;
  node->decorator_list = decorators;
  node->type_params = type_params;
  node->bases = bases;
  node->keywords = keywords;
  node->body = body;
  return node;
}

// At 'if'.
Stmt* Parser::parse_if() {
  // Each `elif` and the `else` become entries in `clauses`, with a null test for `else`. The node
  // ends where the last clause ends. Example: if/elif/else gives two clauses, the second with a
  // null test.
  const Token& keyword = advance();
  uint32_t start = keyword.start();
  Expr* test = parse_named_expression();
  expect(TokenKind::Colon);
  StmtList body = parse_block(keyword, "'if' statement");
  uint32_t end = end_of(body);
  // The mark is taken after the body is parsed. Any nested `if` in the body has already taken its
  // own clauses, so only this statement's clauses lie above the mark.
  size_t mark = clauses_.mark();
  while (at(TokenKind::Elif)) {
    const Token& elif = advance();
    Expr* clause_test = parse_named_expression();
    expect(TokenKind::Colon);
    StmtList clause_body = parse_block(elif, "'elif' statement");
    end = end_of(clause_body);
    clauses_.push({{elif.start(), end}, clause_test, clause_body});
  }
  if (at(TokenKind::Else)) {
    const Token& else_token = advance();
    expect(TokenKind::Colon);
    StmtList clause_body = parse_block(else_token, "'else' statement");
    end = end_of(clause_body);
    clauses_.push({{else_token.start(), end}, nullptr, clause_body});
  }
  auto* node = new_stmt<If>(start, end);
  node->test = test;
  node->body = body;
  node->clauses = clauses_.take(mark, arena_);
  return node;
}

// At 'else' or elsewhere; an empty list when there is no else block.
StmtList Parser::parse_else_block() {
  // Returns an empty list when there is no `else`; callers rely on that emptiness to decide where
  // the statement ends.
  if (!at(TokenKind::Else)) return {};
  const Token& keyword = advance();
  expect(TokenKind::Colon);
  return parse_block(keyword, "'else' statement");
}

// At 'while'.
Stmt* Parser::parse_while() {
  const Token& keyword = advance();
  Expr* test = parse_named_expression();
  expect(TokenKind::Colon);
  StmtList body = parse_block(keyword, "'while' statement");
  StmtList orelse = parse_else_block();
  // The range runs to the end of the `else` block when there is one, otherwise to the end of the
  // body.
  auto* node = new_stmt<While>(keyword.start(), end_of(orelse.empty() ? body : orelse));
  node->test = test;
  node->body = body;
  node->orelse = orelse;
  return node;
}

// At 'for' (after any 'async').
Stmt* Parser::parse_for(uint32_t start, bool is_async) {
  const Token& keyword = advance();
  Expr* target = parse_star_targets();
  // The target is marked as an assignment target before `in` is read.
  set_store(target);
  expect(TokenKind::In);
  Expr* iter = parse_star_expressions();
  expect(TokenKind::Colon);
  StmtList body = parse_block(keyword, "'for' statement");
  StmtList orelse = parse_else_block();
  auto* node = new_stmt<For>(start, end_of(orelse.empty() ? body : orelse));
  node->is_async = is_async;
  node->target = target;
  node->iter = iter;
  node->body = body;
  node->orelse = orelse;
  return node;
}

// At 'with' (after any 'async').
Stmt* Parser::parse_with(uint32_t start, bool is_async) {
  const Token& keyword = advance();
  size_t mark = with_items_.mark();
  // The items form is tried first. When it fails, the line is re-read from '(' as a plain list of
  // items.
  if (!(at(TokenKind::Lpar) && try_parse_parenthesized_with_items())) {
    with_items_.push(parse_with_item());
    while (eat(TokenKind::Comma)) {
      if (at(TokenKind::Colon)) {
        // prev_end_ is the end of the comma just consumed, so the error covers exactly that
        // one-byte comma.
        fail("the last 'with' item has a trailing comma", {prev_end_ - 1, prev_end_});
      }
      with_items_.push(parse_with_item());
    }
  }
  std::span<const WithItem> items = with_items_.take(mark, arena_);
  expect(TokenKind::Colon);
  StmtList body = parse_block(keyword, "'with' statement");
  auto* node = new_stmt<With>(start, end_of(body));
  node->is_async = is_async;
  node->items = items;
  node->body = body;
  return node;
}

// At '(' after 'with': `with (a as b, c):` holds two items, while `with (a, b) as c:` and
// `with (a, b).c:` open an expression. Succeeds, with the items pushed, only for the former.
bool Parser::try_parse_parenthesized_with_items() {
  // A trailing comma inside the parentheses is allowed, as in with (a, b,):. For with (a, b) as
  // c:, the items parse but 'as' follows ')', so the probe backs out. Any error inside the probe
  // is swallowed; the fallback parse then reports its own error.
  Snapshot saved = snapshot();
  try {
    advance();
    with_items_.push(parse_with_item());
    while (eat(TokenKind::Comma)) {
      if (at(TokenKind::Rpar)) break;
      with_items_.push(parse_with_item());
    }
    expect(TokenKind::Rpar);
    if (at(TokenKind::Colon)) return true;
  } catch (PythonError&) {
  }
  restore(saved);
  return false;
}

// At a with item: `expression ['as' star_target]`.
WithItem Parser::parse_with_item() {
  // After an `as` target, only ',', ')' or ':' may follow. The item's range runs from its
  // expression to the end of the target or expression.
  uint32_t start = cur().start();
  Expr* context = parse_expression();
  Expr* target = nullptr;
  if (eat(TokenKind::As)) {
    target = parse_star_target();
    set_store(target);
    if (!at(TokenKind::Comma) && !at(TokenKind::Rpar) && !at(TokenKind::Colon)) {
      fail_expected("',' or ':'");
    }
  }
  return {{start, prev_end_}, context, target};
}

// At 'try'.
Stmt* Parser::parse_try() {
  // The first handler decides whether the statement uses `except` or `except*`; every later
  // handler must agree with it.
  const Token& keyword = advance();
  expect(TokenKind::Colon);
  StmtList body = parse_block(keyword, "'try' statement");
  uint32_t end = end_of(body);
  size_t mark = handlers_.mark();
  bool is_star = false;
  while (at(TokenKind::Except)) {
    const Token& except = advance();
    bool star = eat(TokenKind::Star);
    if (handlers_.count_since(mark) == 0) {
      is_star = star;
    } else if (star != is_star) {
      fail("cannot have both 'except' and 'except*' on the same 'try'", {except.start(), prev_end_});
    }
    Expr* type = nullptr;
    Identifier name;
    // `except*` must name at least one type.
    if (star && (at(TokenKind::Colon) || at(TokenKind::Newline))) {
      fail_at(cur(), "expected one or more exception types");
    }
    if (!at(TokenKind::Colon)) {
      uint32_t type_start = cur().start();
      type = parse_expression();
      // `except A, B:` gathers both types into a tuple starting at A. Adding `as` to that form is
      // an error spanning the types.
      if (at(TokenKind::Comma)) {
        advance();
        type = parse_expressions_tuple(type, type_start);
        if (at(TokenKind::As)) {
          fail("multiple exception types must be parenthesized when using 'as'",
               {type_start, prev_end_});
        }
      } else if (eat(TokenKind::As)) {
        name = expect_name("name after 'as'");
      }
    }
    expect(TokenKind::Colon);
    StmtList handler_body =
        parse_block(except, star ? "'except*' statement" : "'except' statement");
    end = end_of(handler_body);
    handlers_.push({{except.start(), end}, type, name, handler_body});
  }
  std::span<const ExceptHandler> handlers = handlers_.take(mark, arena_);
  StmtList orelse;
  // An `else` is read only after at least one handler. A bare try: … else: is left at `else` and
  // fails below, because no `finally` follows.
  if (!handlers.empty()) {
    orelse = parse_else_block();
    if (!orelse.empty()) end = end_of(orelse);
  }
  StmtList finalbody;
  if (at(TokenKind::Finally)) {
    const Token& finally = advance();
    expect(TokenKind::Colon);
    finalbody = parse_block(finally, "'finally' statement");
    end = end_of(finalbody);
  }
  // A `finally` block always holds at least one statement, since parse_block requires one. So an
  // empty finalbody here means there was no `finally`.
  if (handlers.empty() && finalbody.empty()) fail_at(cur(), "expected 'except' or 'finally' block");
  auto* node = new_stmt<Try>(keyword.start(), end);
  node->is_star = is_star;
  node->body = body;
  node->handlers = handlers;
  node->orelse = orelse;
  node->finalbody = finalbody;
  return node;
}

// At a Name spelled `match`. Commits to a match statement only once `match subject:` is
// followed by a line break, the one form no other statement can take; otherwise restores the
// position and returns false so that the line parses as a simple statement (`match = 1`,
// `match(x)`, `match[x]: int`).
bool Parser::try_parse_match() {
  Snapshot saved = snapshot();
  // The index is saved because the cursor moves while the subject is parsed.
  size_t match_pos = pos_;
  Expr* subject = nullptr;
  try {
    advance();
    uint32_t start = cur().start();
    if (at(TokenKind::Star)) {
      subject = parse_star_named_expression();
      // The empty error exists only to reach the catch. A starred subject is accepted only as part
      // of a tuple, as in match *a, b:.
      if (!at(TokenKind::Comma)) throw PythonError{};
    } else {
      subject = parse_named_expression();
    }
    // match a, b: gives a two-element Tuple subject; a trailing comma, as in match a,:, gives a
    // one-element tuple.
    if (at(TokenKind::Comma)) {
      size_t mark = exprs_.mark();
      exprs_.push(subject);
      while (eat(TokenKind::Comma)) {
        if (!starts_expression(kind())) break;
        exprs_.push(parse_star_named_expression());
      }
      auto* tuple = new_expr<Tuple>();
      tuple->elts = exprs_.take(mark, arena_);
      subject = seal(tuple, start, max_height(tuple->elts));
    }
    if (!at(TokenKind::Colon) || peek(1).kind() != TokenKind::Newline) throw PythonError{};
  } catch (PythonError&) {
    restore(saved);
    return false;
  }
  // `keyword` is taken from tokens_ and then relabelled as Match, so whatever reads the token
  // vector later sees a keyword.
  const Token& keyword = tokens_[match_pos];
  tokens_[match_pos].set_kind(TokenKind::Match);
  advance();  // ':'
  advance();  // NEWLINE
  if (!at(TokenKind::Indent)) {
    fail_at(cur(), "expected an indented block after 'match' statement on line " +
                       std::to_string(line_of(keyword.start())));
  }
  advance();
  size_t mark = cases_.mark();
  uint32_t end = 0;
  // At least one `case` is required. Each one must be a Name spelled `case`, which is relabelled
  // Case. Reaching the end of file without a Dedent fails with "expected 'case' block".
  do {
    if (!at_word("case")) fail_expected("'case' block");
    const Token& case_token = cur();
    relabel_current(TokenKind::Case);
    advance();
    Pattern* pattern = parse_case_patterns();
    Expr* guard = nullptr;
    if (eat(TokenKind::If)) guard = parse_named_expression();
    expect(TokenKind::Colon);
    StmtList body = parse_block(case_token, "'case' statement");
    end = end_of(body);
    cases_.push({{case_token.start(), end}, pattern, guard, body});
  } while (!at(TokenKind::Dedent));
  advance();
  auto* node = new_stmt<Match>(keyword.start(), end);
  node->subject = subject;
  node->cases = cases_.take(mark, arena_);
  // Unlike the other compound statements, this one pushes its own node onto stmts_, because its
  // return value only says whether it committed.
  stmts_.push(node);
  return true;
}

// ---- Simple statements --------------------------------------------------------------------

// At the first token of a simple statement.
Stmt* Parser::parse_simple_statement() {
  // Every node built here runs from its first token to prev_end_, the end of the last token
  // consumed.
  const Token& t = cur();
  uint32_t start = t.start();
  switch (t.kind()) {
    case TokenKind::Pass:
      advance();
      return new_stmt<Pass>(start, prev_end_);
    case TokenKind::Break:
      advance();
      return new_stmt<Break>(start, prev_end_);
    case TokenKind::Continue:
      advance();
      return new_stmt<Continue>(start, prev_end_);
    case TokenKind::Return: {
      advance();
      // A bare `return` is recognised because the next token, such as the Newline, cannot start an
      // expression.
      Expr* value = starts_expression(kind()) ? parse_star_expressions() : nullptr;
      auto* node = new_stmt<Return>(start, prev_end_);
      node->value = value;
      return node;
    }
    case TokenKind::Raise: {
      advance();
      Expr* exc = nullptr;
      Expr* cause = nullptr;
      // `raise from x` is rejected. A bare `raise` leaves both exc and cause null.
      if (at(TokenKind::From)) {
        fail_at(cur(), "did you forget an expression between 'raise' and 'from'?");
      }
      if (starts_expression(kind())) {
        exc = parse_expression();
        if (eat(TokenKind::From)) cause = parse_expression();
      }
      auto* node = new_stmt<Raise>(start, prev_end_);
      node->exc = exc;
      node->cause = cause;
      return node;
    }
    case TokenKind::Global:
    case TokenKind::Nonlocal: {
      advance();
      size_t mark = identifiers_.mark();
      do {
        identifiers_.push(expect_name("name"));
      } while (eat(TokenKind::Comma));
      std::span<const Identifier> names = identifiers_.take(mark, arena_);
      // `t` still refers to the keyword token even though the cursor has moved on, so its kind
      // picks the node type.
      if (t.kind() == TokenKind::Global) {
        auto* node = new_stmt<Global>(start, prev_end_);
        node->names = names;
        return node;
      }
      auto* node = new_stmt<Nonlocal>(start, prev_end_);
      node->names = names;
      return node;
    }
    case TokenKind::Del: {
      advance();
      size_t mark = exprs_.mark();
      do {
        // Breaking here allows a trailing comma (`del a,`). A `del` with no targets fails below.
        if (!starts_expression(kind())) break;
        Expr* target = parse_star_expression();
        set_del(target);
        exprs_.push(target);
      } while (eat(TokenKind::Comma));
      if (exprs_.count_since(mark) == 0) fail_expected("expression after 'del'");
      auto* node = new_stmt<Delete>(start, prev_end_);
      node->targets = exprs_.take(mark, arena_);
      return node;
    }
    case TokenKind::Assert: {
      advance();
      Expr* test = parse_expression();
      Expr* msg = nullptr;
      if (eat(TokenKind::Comma)) msg = parse_expression();
      auto* node = new_stmt<Assert>(start, prev_end_);
      node->test = test;
      node->msg = msg;
      return node;
    }
    case TokenKind::Import:
      return parse_import();
    case TokenKind::From:
      return parse_from_import();
    case TokenKind::Name:
      // `type` is a keyword only when a name follows it, so `type = 1` and `type(x)` remain
      // expressions.
      if (at_word("type") && peek(1).kind() == TokenKind::Name) return parse_type_alias();
      return parse_expression_statement();
    default:
      return parse_expression_statement();
  }
}

// At an expression statement, an assignment, an augmented or annotated assignment.
Stmt* Parser::parse_expression_statement() {
  uint32_t start = cur().start();
  if (at(TokenKind::Yield)) {
    Expr* value = parse_yield();
    // Rejects `yield x = 1`.
    if (at(TokenKind::Equal)) fail("assignment to yield expression not possible", value->range);
    auto* node = new_stmt<ExprStmt>(start, prev_end_);
    node->value = value;
    return node;
  }
  if (!starts_expression(kind())) fail_expected("statement");
  Expr* first = parse_star_expressions();

  // Only a Name, Attribute or Subscript may be annotated. Example: `a, b: int` fails with the
  // tuple message.
  if (at(TokenKind::Colon)) {
    advance();
    switch (first->kind) {
      case ExprKind::Name:
      case ExprKind::Attribute:
      case ExprKind::Subscript:
        break;
      case ExprKind::Tuple:
        fail("only single target (not tuple) can be annotated", first->range);
      case ExprKind::List:
        fail("only single target (not list) can be annotated", first->range);
      default:
        fail("illegal target for annotation", first->range);
    }
    set_store(first);
    Expr* annotation = parse_expression();
    Expr* value = nullptr;
    if (eat(TokenKind::Equal)) value = parse_annotated_rhs();
    auto* node = new_stmt<AnnAssign>(start, prev_end_);
    node->target = first;
    node->annotation = annotation;
    node->value = value;
    // `simple` is true for x: int and false for (x): int or a.b: int.
    node->simple = first->is<Name>() && !is_parenthesized(first, start);
    return node;
  }

  Operator op;
  bool augmented = true;
  switch (kind()) {
    case TokenKind::PlusEqual:
      op = Operator::Add;
      break;
    case TokenKind::MinusEqual:
      op = Operator::Sub;
      break;
    case TokenKind::StarEqual:
      op = Operator::Mult;
      break;
    case TokenKind::AtEqual:
      op = Operator::MatMult;
      break;
    case TokenKind::SlashEqual:
      op = Operator::Div;
      break;
    case TokenKind::PercentEqual:
      op = Operator::Mod;
      break;
    case TokenKind::AmperEqual:
      op = Operator::BitAnd;
      break;
    case TokenKind::VbarEqual:
      op = Operator::BitOr;
      break;
    case TokenKind::CircumflexEqual:
      op = Operator::BitXor;
      break;
    case TokenKind::LeftShiftEqual:
      op = Operator::LShift;
      break;
    case TokenKind::RightShiftEqual:
      op = Operator::RShift;
      break;
    case TokenKind::DoubleStarEqual:
      op = Operator::Pow;
      break;
    case TokenKind::DoubleSlashEqual:
      op = Operator::FloorDiv;
      break;
    default:
      augmented = false;
      // This value is never read, because `augmented` is false.
      op = Operator::Add;
      break;
  }
  if (augmented) {
    check_aug_target(first);
    set_store(first);
    advance();
    Expr* value = parse_annotated_rhs();
    auto* node = new_stmt<AugAssign>(start, prev_end_);
    node->target = first;
    node->op = op;
    node->value = value;
    return node;
  }

  if (!at(TokenKind::Equal)) {
    auto* node = new_stmt<ExprStmt>(start, prev_end_);
    node->value = first;
    return node;
  }
  // For a = b = 1, the targets are [a, b] and the value is 1. Each left side is marked as a target
  // as soon as the '=' after it is seen.
  size_t mark = exprs_.mark();
  Expr* value = first;
  while (eat(TokenKind::Equal)) {
    if (value->is<Yield>() || value->is<YieldFrom>()) {
      fail("assignment to yield expression not possible", value->range);
    }
    set_store(value);
    exprs_.push(value);
    value = parse_annotated_rhs();
  }
  auto* node = new_stmt<Assign>(start, prev_end_);
  node->targets = exprs_.take(mark, arena_);
  node->value = value;
  return node;
}

// At 'type' followed by a name.
Stmt* Parser::parse_type_alias() {
  uint32_t start = cur().start();
  relabel_current(TokenKind::Type);
  advance();
  // The name token is consumed without a kind check, because parse_simple_statement has already
  // seen a Name at peek(1).
  const Token& name_token = advance();
  auto* name = new_expr<Name>();
  name->id = text(name_token);
  name->ctx = ExprContext::Store;
  seal(name, name_token.start(), 0);
  TypeParamList type_params = at(TokenKind::Lsqb) ? parse_type_params() : TypeParamList{};
  expect(TokenKind::Equal);
  Expr* value = parse_expression();
  auto* node = new_stmt<TypeAlias>(start, prev_end_);
  node->name = name;
  node->type_params = type_params;
  node->value = value;
  return node;
}

// At '['.
TypeParamList Parser::parse_type_params() {
  advance();
  // An empty list `[]` is rejected; a trailing comma, as in [T,], is accepted by the break below.
  if (at(TokenKind::Rsqb)) fail_at(cur(), "Type parameter list cannot be empty");
  size_t mark = type_params_.mark();
  do {
    if (at(TokenKind::Rsqb)) break;
    uint32_t start = cur().start();
    TypeParam param;
    if (eat(TokenKind::Star)) {
      param.kind = TypeParamKind::TypeVarTuple;
    } else if (eat(TokenKind::DoubleStar)) {
      param.kind = TypeParamKind::ParamSpec;
    } else {
      param.kind = TypeParamKind::TypeVar;
    }
    param.name = expect_name("type parameter name");
    if (at(TokenKind::Colon)) {
      // Only a plain type variable may have a bound. A TypeVarTuple default may be starred, as in
      // *Ts = *tuple[int].
      if (param.kind == TypeParamKind::TypeVarTuple) {
        fail_at(cur(), "cannot use bound with TypeVarTuple");
      }
      if (param.kind == TypeParamKind::ParamSpec) fail_at(cur(), "cannot use bound with ParamSpec");
      advance();
      param.bound = parse_expression();
    }
    if (eat(TokenKind::Equal)) {
      param.default_value =
          param.kind == TypeParamKind::TypeVarTuple ? parse_star_expression() : parse_expression();
    }
    param.range = {start, prev_end_};
    type_params_.push(param);
  } while (eat(TokenKind::Comma));
  expect(TokenKind::Rsqb);
  return type_params_.take(mark, arena_);
}

// At a dotted name `a.b.c`. The text is the source slice when the name is written without
// blanks, otherwise a normalised copy in the arena.
Identifier Parser::parse_dotted_name() {
  Identifier first = expect_name("module name");
  if (!at(TokenKind::Dot)) return first;
  // `length` counts the bytes of each name plus one for each dot. When the source span has that
  // same length, nothing lies between the tokens and the source slice is returned as is. Example:
  // a . b spans 5 bytes against a length of 3, so "a.b" is copied into the arena.
  uint32_t start = first.range.start;
  size_t length = first.text.size();
  size_t first_pos = pos_;
  while (eat(TokenKind::Dot)) {
    Identifier part = expect_name("name after '.'");
    length += 1 + part.text.size();
  }
  uint32_t end = prev_end_;
  if (end - start == length) return {source_.substr(start, length), {start, end}};
  char* out = static_cast<char*>(arena_.allocate(length, 1));
  size_t n = 0;
  std::memcpy(out, first.text.data(), first.text.size());
  n += first.text.size();
  // first_pos is the first '.' token. The copy writes '.' for each Dot and the text of each name,
  // stepping over trivia.
  for (size_t i = first_pos; i < pos_; i = next_significant(i)) {
    const Token& t = tokens_[i];
    std::string_view part = t.kind() == TokenKind::Dot ? std::string_view(".") : text(t);
    std::memcpy(out + n, part.data(), part.size());
    n += part.size();
  }
  return {std::string_view(out, n), {start, end}};
}

// At 'import'.
Stmt* Parser::parse_import() {
  uint32_t start = advance().start();
  size_t mark = aliases_.mark();
  do {
    Alias alias;
    alias.name = parse_dotted_name();
    if (eat(TokenKind::As)) alias.asname = expect_name("name after 'as'");
    alias.range = {alias.name.range.start, prev_end_};
    aliases_.push(alias);
  } while (eat(TokenKind::Comma));
  auto* node = new_stmt<Import>(start, prev_end_);
  node->names = aliases_.take(mark, arena_);
  return node;
}

// At 'from'.
Stmt* Parser::parse_from_import() {
  uint32_t start = advance().start();
  // Each '.' adds one level and an Ellipsis token adds three, so `from ... import x` has level 3.
  uint32_t level = 0;
  for (;;) {
    if (eat(TokenKind::Dot)) {
      level += 1;
    } else if (eat(TokenKind::Ellipsis)) {
      level += 3;
    } else {
      break;
    }
  }
  Identifier module;
  // With dots followed directly by `import`, as in `from . import x`, the module stays empty. At
  // level 0 a module name is always required.
  if (level == 0 || !at(TokenKind::Import)) module = parse_dotted_name();
  expect(TokenKind::Import);
  size_t mark = aliases_.mark();
  if (at(TokenKind::Star)) {
    const Token& star = advance();
    // A star import becomes a single alias whose name is the '*' token.
    aliases_.push({{star.start(), star.end()}, identifier(star), {}});
  } else {
    bool parenthesized = eat(TokenKind::Lpar);
    for (;;) {
      Alias alias;
      alias.name = expect_name("name to import");
      if (eat(TokenKind::As)) alias.asname = expect_name("name after 'as'");
      alias.range = {alias.name.range.start, prev_end_};
      aliases_.push(alias);
      if (!eat(TokenKind::Comma)) break;
      // A trailing comma is accepted inside parentheses. Without them it fails, and the error
      // covers the comma.
      if (parenthesized && at(TokenKind::Rpar)) break;
      if (!parenthesized && at(TokenKind::Newline)) {
        fail("trailing comma not allowed without surrounding parentheses",
             {prev_end_ - 1, prev_end_});
      }
    }
    if (parenthesized) expect(TokenKind::Rpar);
  }
  auto* node = new_stmt<ImportFrom>(start, prev_end_);
  node->module = module;
  node->level = level;
  node->names = aliases_.take(mark, arena_);
  // The alias names are checked only when the module text is exactly `__future__`.
  if (module.text == "__future__") {
    for (const Alias& alias : node->names) {
      // Python's April fool: `<>` becomes the inequality operator and `!=` an error.
      if (alias.name.text == "barry_as_FLUFL") barry_as_flufl_ = true;
    }
  }
  return node;
}

}  // namespace detail

}  // namespace tw::py

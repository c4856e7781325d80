// Expressions, strings, call arguments, parameters and assignment targets.
#include <algorithm>
#include <cstring>

#include "python/parser.hpp"
#include "python/parser_impl.hpp"

namespace tw::py::detail {

namespace {

// Pairs the AST operator for a token with its binding strength. When precedence is 0 the token is
// not a binary operator, and `op` then carries no meaning.
struct BinaryOperator {
  Operator op;
  int precedence;  // 0: not a binary operator
};

// Binding strength of the operators between bitwise_or and factor.
BinaryOperator binary_operator(TokenKind k) {
  // A higher number binds tighter. In `a | b + c`, '|' is 1 and '+' is 5, so the right operand of
  // '|' is parsed with minimum 2 and takes all of `b + c`. Both shifts share 4, '+' and '-' share
  // 5, and the multiplicative operators, including '@', share 6.
  switch (k) {
    case TokenKind::Vbar:
      return {Operator::BitOr, 1};
    case TokenKind::CircumFlex:
      return {Operator::BitXor, 2};
    case TokenKind::Amper:
      return {Operator::BitAnd, 3};
    case TokenKind::LeftShift:
      return {Operator::LShift, 4};
    case TokenKind::RightShift:
      return {Operator::RShift, 4};
    case TokenKind::Plus:
      return {Operator::Add, 5};
    case TokenKind::Minus:
      return {Operator::Sub, 5};
    case TokenKind::Star:
      return {Operator::Mult, 6};
    case TokenKind::Slash:
      return {Operator::Div, 6};
    case TokenKind::DoubleSlash:
      return {Operator::FloorDiv, 6};
    case TokenKind::Percent:
      return {Operator::Mod, 6};
    case TokenKind::At:
      return {Operator::MatMult, 6};
    default:
      // Any other token gives precedence 0 with a placeholder operator, so callers must test the
      // precedence before they use `op`.
      return {Operator::Add, 0};
  }
}

// The letters before the opening quote of a string token.
bool has_bytes_prefix(std::string_view token_text) {
  // Only the prefix letters before the first quote are examined. For `rb'x'` the 'b' is found
  // before the quote, so this gives true. For `'b'` the quote comes first, so the 'b' inside the
  // literal is never reached and this gives false.
  for (char c : token_text) {
    if (c == '\'' || c == '"') return false;
    if (c == 'b' || c == 'B') return true;
  }
  // Text with neither a quote nor a 'b' counts as not bytes.
  return false;
}

// Gives the tallest interpolated expression among the elements; literal elements add nothing.
// Nested replacement fields inside a format spec count one level deeper, so for `{x:{y}}` with
// both names at height 1 the result is max(1, 1 + 1) = 2.
uint32_t elements_height(std::span<const FStringElement> elements) {
  uint32_t h = 0;
  for (const FStringElement& element : elements) {
    if (element.kind != FStringElementKind::Interpolation) continue;
    h = std::max<uint32_t>(h, element.expression->height);
    h = std::max<uint32_t>(h, elements_height(element.format_spec) + 1);
  }
  return h;
}

}  // namespace

// ---- Node helpers -------------------------------------------------------------------------

Expr* Parser::seal(Expr* e, uint32_t start, uint32_t child_height) {
  // The range ends at prev_end_, the end of the last consumed token, so a node must be sealed only
  // after its final token has been consumed.
  e->range = {start, prev_end_};
  // A node is one taller than its tallest child, and leaves pass 0 so they get height 1. In `a +
  // b` both names have height 1, so the BinOp is sealed with child height 1 and gets height 2.
  uint32_t h = child_height + 1;
  // Every node is checked as it is built, so any tree this parser returns is at most
  // kMaxNestingDepth tall. Later recursive walkers rely on that bound.
  if (h > kMaxNestingDepth) fail("expression nested too deeply", e->range);
  e->height = static_cast<uint16_t>(h);
  return e;
}

// Null entries are skipped; dict displays store a null key for each `**` entry. An empty list
// gives 0.
uint32_t Parser::max_height(ExprList list) {
  uint32_t h = 0;
  for (const Expr* e : list) {
    if (e) h = std::max<uint32_t>(h, e->height);
  }
  return h;
}

// After the element of a list, set or generator comprehension, at its first `for`.
template <class Node>
Expr* Parser::finish_element_comprehension(Expr* elt, uint32_t start, TokenKind closer) {
  // An unpacked element such as `[*a for a in b]` is rejected before any node is built.
  if (elt->is<Starred>()) fail("iterable unpacking cannot be used in comprehension", elt->range);
  auto* node = new_expr<Node>();
  node->elt = elt;
  // Consumes every consecutive `for` / `async for` clause, together with its `if` conditions.
  node->generators = parse_comprehensions();
  expect(closer);
  // The height counts the element and also every generator's target, iterable and conditions.
  return seal(node, start, comprehension_height(elt->height, node->generators));
}

// After the first element of a list or set display.
template <class Node>
Expr* Parser::finish_element_display(Expr* first, uint32_t start, TokenKind closer) {
  // exprs_ is a scratch stack shared by all the parse routines. Nested parses push above this mark
  // and take their own entries off before returning. take(mark) copies the entries above the mark
  // into the arena and pops them.
  size_t mark = exprs_.mark();
  exprs_.push(first);
  while (eat(TokenKind::Comma)) {
    // A trailing comma is accepted, as in `[a, b,]`.
    if (at(closer)) break;
    exprs_.push(parse_star_named_expression());
  }
  expect(closer);
  auto* node = new_expr<Node>();
  node->elts = exprs_.take(mark, arena_);
  return seal(node, start, max_height(node->elts));
}

// Folds each generator's target, iterable and conditions into the incoming height. The caller's
// seal then adds the one level for the comprehension node itself.
uint32_t Parser::comprehension_height(uint32_t height, std::span<const Comprehension> generators) {
  for (const Comprehension& c : generators) {
    height = std::max<uint32_t>({height, c.target->height, c.iter->height, max_height(c.ifs)});
  }
  return height;
}

// At a name or literal that is followed by a token no operator or trailer starts with.
bool Parser::is_lone_atom() const {
  // The first switch admits only tokens that form a complete atom on their own.
  switch (kind()) {
    case TokenKind::Name:
    case TokenKind::Int:
    case TokenKind::Float:
    case TokenKind::Complex:
    case TokenKind::String:
    case TokenKind::None:
    case TokenKind::True:
    case TokenKind::False:
      break;
    default:
      return false;
  }
  // The second switch admits only a following token that ends the expression. `x,` and `x)` take
  // the fast path. `x.y`, `x + 1` and `x if c else d` do not, and go through the full descent.
  switch (peek(1).kind()) {
    case TokenKind::Comma:
    case TokenKind::Rpar:
    case TokenKind::Rsqb:
    case TokenKind::Rbrace:
    case TokenKind::Colon:
    case TokenKind::Newline:
    case TokenKind::Equal:
    case TokenKind::Semi:
      return true;
    default:
      return false;
  }
}

// Tokens that can begin an expression, Star included. Callers use this to decide whether another
// element follows a comma and whether a `yield` has a value.
bool Parser::starts_expression(TokenKind k) const {
  switch (k) {
    case TokenKind::Name:
    case TokenKind::Int:
    case TokenKind::Float:
    case TokenKind::Complex:
    case TokenKind::String:
    case TokenKind::FStringStart:
    case TokenKind::TStringStart:
    case TokenKind::Lpar:
    case TokenKind::Lsqb:
    case TokenKind::Lbrace:
    case TokenKind::Minus:
    case TokenKind::Plus:
    case TokenKind::Tilde:
    case TokenKind::Not:
    case TokenKind::Lambda:
    case TokenKind::Await:
    case TokenKind::Star:
    case TokenKind::None:
    case TokenKind::True:
    case TokenKind::False:
    case TokenKind::Ellipsis:
      return true;
    default:
      return false;
  }
}

// ---- Expression lists ---------------------------------------------------------------------

// At star_expressions: `a`, `a, *b`, `a,`.
Expr* Parser::parse_star_expressions() {
  // The start is taken before the first element, so a resulting tuple's range covers that element.
  uint32_t start = cur().start();
  Expr* first = parse_star_expression();
  // Without a comma the expression is returned as is, not wrapped in a one-element tuple.
  if (!at(TokenKind::Comma)) return first;
  size_t mark = exprs_.mark();
  exprs_.push(first);
  while (eat(TokenKind::Comma)) {
    // A trailing comma ends the list when the next token cannot begin an expression. For example,
    // `a, b,` followed by a newline or '=' still gives a two-element tuple.
    if (!starts_expression(kind())) break;
    exprs_.push(parse_star_expression());
  }
  auto* tuple = new_expr<Tuple>();
  tuple->elts = exprs_.take(mark, arena_);
  return seal(tuple, start, max_height(tuple->elts));
}

// After `first` and the ',' that follows it, in `expressions` (no starred items).
Expr* Parser::parse_expressions_tuple(Expr* first, uint32_t start) {
  // The loop ends at a token that cannot start an expression or after an element with no comma.
  // This accepts both `a, b` and `a, b,`, and `a,` alone gives a one-element tuple.
  size_t mark = exprs_.mark();
  exprs_.push(first);
  while (starts_expression(kind())) {
    exprs_.push(parse_expression());
    if (!eat(TokenKind::Comma)) break;
  }
  auto* tuple = new_expr<Tuple>();
  tuple->elts = exprs_.take(mark, arena_);
  return seal(tuple, start, max_height(tuple->elts));
}

// At star_expression.
Expr* Parser::parse_star_expression() {
  // The starred operand is parsed at the bitwise_or level. `*a + b` therefore stars the sum, while
  // `*a < b` stops at the '<'.
  if (!at(TokenKind::Star)) return parse_expression();
  uint32_t start = advance().start();
  DepthGuard guard(*this);
  auto* starred = new_expr<Starred>();
  starred->value = parse_bitwise_or();
  return seal(starred, start, starred->value->height);
}

// At star_named_expression.
Expr* Parser::parse_star_named_expression() {
  if (!at(TokenKind::Star)) return parse_named_expression();
  uint32_t start = advance().start();
  DepthGuard guard(*this);
  auto* starred = new_expr<Starred>();
  starred->value = parse_bitwise_or();
  return seal(starred, start, starred->value->height);
}

// At named_expression.
Expr* Parser::parse_named_expression() {
  // An assignment expression is recognised by two-token lookahead: a Name followed directly by
  // ':='. Its target is therefore always a bare name.
  if (at(TokenKind::Name) && peek(1).kind() == TokenKind::ColonEqual) {
    const Token& name_token = advance();
    auto* target = new_expr<Name>();
    target->id = text(name_token);
    target->ctx = ExprContext::Store;
    // ':=' has not been consumed yet, so prev_end_ is the end of the name, and the target's range
    // is exactly the name token.
    seal(target, name_token.start(), 0);
    // Consumes ':='.
    advance();
    auto* named = new_expr<NamedExpr>();
    named->target = target;
    named->value = parse_expression();
    return seal(named, name_token.start(), named->value->height);
  }
  Expr* e = parse_expression();
  // Any other expression in front of ':=' is an error that names its kind. For example, `a.b := 1`
  // gives "cannot use assignment expressions with attribute".
  if (at(TokenKind::ColonEqual)) {
    fail("cannot use assignment expressions with " + std::string(expr_name(e)), e->range);
  }
  return e;
}

// At annotated_rhs: the value of an assignment.
Expr* Parser::parse_annotated_rhs() {
  // An assignment value may be a yield expression or an unparenthesized tuple such as `x = 1, 2`.
  if (at(TokenKind::Yield)) return parse_yield();
  return parse_star_expressions();
}

// At 'yield'.
Expr* Parser::parse_yield() {
  uint32_t start = advance().start();
  // `yield from` takes exactly one expression. A plain `yield` takes star_expressions, so `yield
  // a, b` yields a Tuple.
  if (eat(TokenKind::From)) {
    auto* node = new_expr<YieldFrom>();
    node->value = parse_expression();
    return seal(node, start, node->value->height);
  }
  auto* node = new_expr<Yield>();
  // The value stays null when the next token cannot start an expression, as in a bare `yield`
  // before a newline or ')'.
  if (starts_expression(kind())) node->value = parse_star_expressions();
  return seal(node, start, height(node->value));
}

// At expression.
Expr* Parser::parse_expression() {
  // Most expressions are a lone name or literal: skip the descent through the precedence levels.
  if (is_lone_atom()) return parse_atom();
  DepthGuard guard(*this);
  if (at(TokenKind::Lambda)) return parse_lambda();
  uint32_t start = cur().start();
  Expr* body = parse_disjunction();
  // The body and the test are parsed at the disjunction level. A chained conditional `a if b else
  // c if d else e` nests through the recursive call for the else branch, so it groups to the
  // right.
  if (!at(TokenKind::If)) return body;
  advance();
  Expr* test = parse_disjunction();
  // The error range spans from the start of the body to the end of the test.
  if (!at(TokenKind::Else)) fail("expected 'else' after 'if' expression", {start, prev_end_});
  advance();
  auto* node = new_expr<IfExp>();
  node->body = body;
  node->test = test;
  node->orelse = parse_expression();
  // The height counts all three parts.
  return seal(node, start, std::max<uint32_t>({body->height, test->height, node->orelse->height}));
}

// At 'lambda'.
Expr* Parser::parse_lambda() {
  uint32_t start = advance().start();
  // Parameters stop at ':' and take no annotations, because a ':' after a lambda parameter always
  // ends the parameter list.
  Parameters* parameters = parse_parameters(TokenKind::Colon, false);
  expect(TokenKind::Colon);
  // A literal f-string or t-string middle token right after the colon means the lambda sits
  // unparenthesized inside a replacement field. There the colon is taken as the start of a format
  // spec.
  if (at(TokenKind::FStringMiddle) || at(TokenKind::TStringMiddle)) {
    fail(std::string(at(TokenKind::FStringMiddle) ? "f" : "t") +
             "-string: lambda expressions are not allowed without parentheses",
         {start, prev_end_});
  }
  auto* node = new_expr<Lambda>();
  node->parameters = parameters;
  node->body = parse_expression();
  uint32_t h = node->body->height;
  // Default values count toward the lambda's height. The vararg and kwarg never carry defaults, so
  // scanning the three lists covers every default.
  for (auto list : {parameters->posonly, parameters->args, parameters->kwonly}) {
    for (const Parameter& p : list) h = std::max<uint32_t>(h, height(p.default_value));
  }
  return seal(node, start, h);
}

// At disjunction.
Expr* Parser::parse_disjunction() {
  uint32_t start = cur().start();
  Expr* first = parse_conjunction();
  // A single operand is returned unwrapped.
  if (!at(TokenKind::Or)) return first;
  size_t mark = exprs_.mark();
  exprs_.push(first);
  while (eat(TokenKind::Or)) exprs_.push(parse_conjunction());
  auto* node = new_expr<BoolOp>();
  node->op = BoolOperator::Or;
  node->values = exprs_.take(mark, arena_);
  return seal(node, start, max_height(node->values));
}

// At conjunction.
Expr* Parser::parse_conjunction() {
  uint32_t start = cur().start();
  Expr* first = parse_inversion();
  // The same flattening applies to `and`: `a and b and c` becomes one BoolOp with three values.
  if (!at(TokenKind::And)) return first;
  size_t mark = exprs_.mark();
  exprs_.push(first);
  while (eat(TokenKind::And)) exprs_.push(parse_inversion());
  auto* node = new_expr<BoolOp>();
  node->op = BoolOperator::And;
  node->values = exprs_.take(mark, arena_);
  return seal(node, start, max_height(node->values));
}

// At inversion.
Expr* Parser::parse_inversion() {
  // Each `not` adds one UnaryOp level through recursion, so `not not x` is UnaryOp(UnaryOp(x)).
  if (!at(TokenKind::Not)) return parse_comparison();
  uint32_t start = advance().start();
  DepthGuard guard(*this);
  auto* node = new_expr<UnaryOp>();
  node->op = UnaryOperator::Not;
  node->operand = parse_inversion();
  return seal(node, start, node->operand->height);
}

// At comparison.
Expr* Parser::parse_comparison() {
  uint32_t start = cur().start();
  Expr* left = parse_bitwise_or();
  // Operators go on cmp_ops_ and comparators on exprs_; the i-th operator pairs with the i-th
  // comparator. `a < b <= c` becomes one Compare with ops [Lt, LtE] and comparators [b, c].
  size_t op_mark = cmp_ops_.mark();
  size_t mark = exprs_.mark();
  for (;;) {
    CmpOperator op;
    switch (kind()) {
      case TokenKind::EqEqual:
        op = CmpOperator::Eq;
        break;
      case TokenKind::NotEqual:
        // While barry_as_flufl_ is set, '!=' is rejected outright.
        if (barry_as_flufl_) fail_at(cur(), "with Barry as BDFL, use '<>' instead of '!='");
        op = CmpOperator::NotEq;
        break;
      case TokenKind::Less:
        op = CmpOperator::Lt;
        // While barry_as_flufl_ is set, a '<' directly followed by '>' with no gap between them is
        // consumed as a single NotEq. With a space between them, the '<' stays Lt.
        if (barry_as_flufl_ && peek(1).kind() == TokenKind::Greater && peek(1).start() == cur().end()) {
          advance();
          op = CmpOperator::NotEq;
        }
        break;
      case TokenKind::LessEqual:
        op = CmpOperator::LtE;
        break;
      case TokenKind::Greater:
        op = CmpOperator::Gt;
        break;
      case TokenKind::GreaterEqual:
        op = CmpOperator::GtE;
        break;
      case TokenKind::In:
        op = CmpOperator::In;
        break;
      case TokenKind::Is:
        // For `is not`, this advance consumes 'is', and the shared advance after the switch
        // consumes 'not'.
        if (peek(1).kind() == TokenKind::Not) {
          advance();
          op = CmpOperator::IsNot;
        } else {
          op = CmpOperator::Is;
        }
        break;
      case TokenKind::Not:
        // A 'not' that is not followed by 'in' is not a comparison operator here, so the chain
        // ends and the 'not' is left to the caller.
        if (peek(1).kind() != TokenKind::In) goto done;
        advance();
        op = CmpOperator::NotIn;
        break;
      default:
        goto done;
    }
    // Consumes the last token of the operator. Single-token operators have not been advanced past
    // before this point.
    advance();
    cmp_ops_.push(op);
    // Each comparator is parsed at the bitwise_or level, so it stops at the next comparison
    // operator and the chain stays flat.
    exprs_.push(parse_bitwise_or());
  }
done:
  // When no operator followed, nothing was pushed on either stack, and the left operand is
  // returned unchanged.
  if (cmp_ops_.count_since(op_mark) == 0) return left;
  auto* node = new_expr<Compare>();
  node->left = left;
  node->ops = cmp_ops_.take(op_mark, arena_);
  node->comparators = exprs_.take(mark, arena_);
  return seal(node, start, std::max<uint32_t>(left->height, max_height(node->comparators)));
}

// At an operand of the binary operators from `|` (precedence 1) to `*` (6). Chains of one
// precedence are built in a loop, left-associative.
Expr* Parser::parse_binary(int min_precedence) {
  // Works by precedence climbing. The right operand is parsed with a minimum of op.precedence + 1,
  // so operators of equal strength are left for this loop, which makes chains left-associative.
  // For `a - b - c`, the right side of the first '-' stops at the second '-' (5 < 6), giving (a -
  // b), and the loop then adds c. For `a + b * c`, the right side takes `b * c`.
  uint32_t start = cur().start();
  Expr* left = parse_factor();
  for (;;) {
    BinaryOperator op = binary_operator(kind());
    // A non-operator, or an operator weaker than the minimum, is left for an outer call with a
    // lower minimum.
    if (op.precedence == 0 || op.precedence < min_precedence) return left;
    advance();
    // Rejects forms such as `a + not b`.
    if (at(TokenKind::Not)) fail_at(cur(), "'not' after an operator must be parenthesized");
    // Recursion here only moves to a higher minimum, so its depth is bounded by the six precedence
    // levels. A 1,000-term `a + b + ...` chain is built by the loop, not by recursion.
    Expr* right = parse_binary(op.precedence + 1);
    auto* node = new_expr<BinOp>();
    node->left = left;
    node->op = op.op;
    node->right = right;
    // Each link of a same-precedence chain adds one level of height: `a + b` has height 2 and `a +
    // b + c` has height 3. Long chains therefore reach kMaxNestingDepth through seal.
    left = seal(node, start, std::max<uint32_t>(left->height, right->height));
  }
}

// At factor: unary plus, minus and invert bind looser than `**` on their right.
Expr* Parser::parse_factor() {
  // Unary operators apply to a whole factor, and `**` is handled below them in parse_power. `-2 **
  // 2` is therefore USub(Pow(2, 2)).
  UnaryOperator op;
  switch (kind()) {
    case TokenKind::Plus:
      op = UnaryOperator::UAdd;
      break;
    case TokenKind::Minus:
      op = UnaryOperator::USub;
      break;
    case TokenKind::Tilde:
      op = UnaryOperator::Invert;
      break;
    default:
      return parse_power();
  }
  uint32_t start = advance().start();
  // Rejects forms such as `-not x`.
  if (at(TokenKind::Not)) fail_at(cur(), "'not' after an operator must be parenthesized");
  DepthGuard guard(*this);
  auto* node = new_expr<UnaryOp>();
  node->op = op;
  // Recursion nests repeated unary operators: `--x` is USub(USub(x)).
  node->operand = parse_factor();
  return seal(node, start, node->operand->height);
}

// At power: `await`-primary with an optional `** factor`.
Expr* Parser::parse_power() {
  uint32_t start = cur().start();
  Expr* base;
  // `await` applies only to a primary, so `await a ** b` is Pow(Await(a), b).
  if (at(TokenKind::Await)) {
    advance();
    auto* node = new_expr<Await>();
    node->value = parse_primary();
    base = seal(node, start, node->value->height);
  } else {
    base = parse_primary();
  }
  if (!at(TokenKind::DoubleStar)) return base;
  advance();
  DepthGuard guard(*this);
  auto* node = new_expr<BinOp>();
  node->left = base;
  node->op = Operator::Pow;
  // The right operand is a factor, which allows `2 ** -1` and makes `**` right-associative. `a **
  // b ** c` becomes Pow(a, Pow(b, c)), because the factor reaches parse_power again.
  node->right = parse_factor();
  return seal(node, start, std::max<uint32_t>(base->height, node->right->height));
}

// At primary: an atom followed by attribute, call and subscript trailers.
Expr* Parser::parse_primary() {
  // Trailers are applied in a loop, each sealed from the atom's start. `a.b(c)[d]` grows in height
  // and in range without recursion in this function.
  uint32_t start = cur().start();
  Expr* e = parse_atom();
  for (;;) {
    switch (kind()) {
      case TokenKind::Dot: {
        advance();
        auto* node = new_expr<Attribute>();
        node->value = e;
        node->attr = expect_name("attribute name");
        e = seal(node, start, e->height);
        break;
      }
      case TokenKind::Lpar:
        e = parse_call(e, start);
        break;
      case TokenKind::Lsqb:
        e = parse_subscript(e, start);
        break;
      default:
        return e;
    }
  }
}

// At atom.
Expr* Parser::parse_atom() {
  const Token& t = cur();
  switch (t.kind()) {
    case TokenKind::Name: {
      advance();
      auto* node = new_expr<Name>();
      node->id = text(t);
      return seal(node, t.start(), 0);
    }
    case TokenKind::True:
    case TokenKind::False: {
      advance();
      auto* node = new_expr<BooleanLiteral>();
      node->value = t.kind() == TokenKind::True;
      return seal(node, t.start(), 0);
    }
    case TokenKind::None:
      advance();
      return seal(new_expr<NoneLiteral>(), t.start(), 0);
    case TokenKind::Ellipsis:
      advance();
      return seal(new_expr<EllipsisLiteral>(), t.start(), 0);
    case TokenKind::Int:
    case TokenKind::Float:
    case TokenKind::Complex: {
      advance();
      auto* node = new_expr<NumberLiteral>();
      // The token text is kept verbatim; no numeric value is computed.
      node->number_kind = t.kind() == TokenKind::Int     ? NumberKind::Int
                          : t.kind() == TokenKind::Float ? NumberKind::Float
                                                       : NumberKind::Complex;
      node->text = text(t);
      return seal(node, t.start(), 0);
    }
    case TokenKind::String:
    case TokenKind::FStringStart:
    case TokenKind::TStringStart:
      // A run of adjacent string tokens is parsed as one implicit concatenation.
      return parse_strings();
    case TokenKind::Lpar:
      return parse_paren_atom();
    case TokenKind::Lsqb:
      return parse_list_atom();
    case TokenKind::Lbrace:
      return parse_brace_atom();
    default:
      fail_expected("expression");
  }
}

// At '(': a tuple, a parenthesised expression or a generator expression.
Expr* Parser::parse_paren_atom() {
  uint32_t start = advance().start();
  // `()` is an empty tuple marked as parenthesized.
  if (eat(TokenKind::Rpar)) {
    auto* tuple = new_expr<Tuple>();
    tuple->parenthesized = true;
    return seal(tuple, start, 0);
  }
  // `(yield x)` returns the yield node itself. Its range excludes the parentheses.
  if (at(TokenKind::Yield)) {
    Expr* value = parse_yield();
    expect(TokenKind::Rpar);
    return value;
  }
  Expr* first = parse_star_named_expression();
  if (at_comprehension()) {
    // In `(x for x in y)`, the generator's range starts at the '('.
    return finish_element_comprehension<GeneratorExp>(first, start, TokenKind::Rpar);
  }
  // A comma makes a parenthesized tuple, so `(a,)` has one element.
  if (at(TokenKind::Comma)) {
    size_t mark = exprs_.mark();
    exprs_.push(first);
    while (eat(TokenKind::Comma)) {
      if (at(TokenKind::Rpar)) break;
      exprs_.push(parse_star_named_expression());
    }
    expect(TokenKind::Rpar);
    auto* tuple = new_expr<Tuple>();
    tuple->parenthesized = true;
    tuple->elts = exprs_.take(mark, arena_);
    return seal(tuple, start, max_height(tuple->elts));
  }
  expect(TokenKind::Rpar);
  // A lone parenthesized expression is returned without a wrapper node and keeps its inner range.
  // `(*a)` is rejected.
  if (first->is<Starred>()) fail("cannot use starred expression here", first->range);
  return first;
}

// At '[': a list display or a list comprehension.
Expr* Parser::parse_list_atom() {
  uint32_t start = advance().start();
  // `[]` is an empty list.
  if (eat(TokenKind::Rsqb)) return seal(new_expr<List>(), start, 0);
  Expr* first = parse_star_named_expression();
  if (at_comprehension())
    return finish_element_comprehension<ListComp>(first, start, TokenKind::Rsqb);
  return finish_element_display<List>(first, start, TokenKind::Rsqb);
}

// At '{': a dict or set display or comprehension.
Expr* Parser::parse_brace_atom() {
  uint32_t start = advance().start();
  // `{}` is an empty dict, not a set.
  if (eat(TokenKind::Rbrace)) return seal(new_expr<Dict>(), start, 0);

  Expr* first_key = nullptr;
  Expr* first_value = nullptr;
  // When the display opens with `**mapping`, first_key stays null, which marks an unpacking entry.
  if (at(TokenKind::DoubleStar)) {
    advance();
    first_value = parse_bitwise_or();
    if (at_comprehension()) {
      fail("dict unpacking cannot be used in dict comprehension", {start, prev_end_});
    }
  } else {
    uint32_t item_start = cur().start();
    Expr* first = parse_star_named_expression();
    // No ':' after the first item means this is a set display or set comprehension.
    if (!at(TokenKind::Colon)) {
      // A set display or comprehension.
      if (at_comprehension()) {
        return finish_element_comprehension<SetComp>(first, start, TokenKind::Rbrace);
      }
      return finish_element_display<Set>(first, start, TokenKind::Rbrace);
    }
    if (first->is<Starred>()) {
      fail("cannot use a starred expression in a dictionary key", first->range);
    }
    // `{a := 1: 2}` is rejected, but `{(a := 1): 2}` is accepted, as is_parenthesized checks from
    // item_start.
    if (first->is<NamedExpr>() && !is_parenthesized(first, item_start)) {
      fail_at(cur(), "expected '}' or ',' after an assignment expression");
    }
    // Consumes the ':' between the first key and its value.
    advance();
    first_key = first;
    first_value = parse_expression();
    if (at_comprehension()) {
      auto* node = new_expr<DictComp>();
      node->key = first_key;
      node->value = first_value;
      node->generators = parse_comprehensions();
      expect(TokenKind::Rbrace);
      // The comprehension's height counts the key, the value and every generator.
      uint32_t h = comprehension_height(std::max<uint32_t>(first_key->height, first_value->height),
                                        node->generators);
      return seal(node, start, h);
    }
  }

  // Keys and values alternate on the scratch stack until the display is complete.
  size_t mark = exprs_.mark();
  // The first pair goes on the stack; for a leading `**` entry the key is the null pushed here.
  exprs_.push(first_key);
  exprs_.push(first_value);
  while (eat(TokenKind::Comma)) {
    if (at(TokenKind::Rbrace)) break;
    if (eat(TokenKind::DoubleStar)) {
      // A null key marks a `**mapping` entry, with the mapping stored as the value.
      exprs_.push(nullptr);
      exprs_.push(parse_bitwise_or());
      continue;
    }
    // Later keys are parsed as plain expressions. A starred key or an unparenthesized walrus key
    // then stops before ':' and gets the missing-':' error.
    Expr* key = parse_expression();
    if (!at(TokenKind::Colon)) fail_expected("':' after dictionary key");
    advance();
    exprs_.push(key);
    exprs_.push(parse_expression());
  }
  expect(TokenKind::Rbrace);
  // The stack holds 2n entries for n pairs. `{a: 1, **b}` leaves [a, 1, null, b], giving n = 2,
  // keys [a, null] and values [1, b].
  size_t n = exprs_.count_since(mark) / 2;
  // One interleaved stack is split into two spans, so the arrays are allocated by hand instead of
  // through take.
  auto** keys = static_cast<Expr**>(arena_.allocate(sizeof(Expr*) * n, alignof(Expr*)));
  auto** values = static_cast<Expr**>(arena_.allocate(sizeof(Expr*) * n, alignof(Expr*)));
  for (size_t i = 0; i < n; ++i) {
    keys[i] = exprs_.at(mark + 2 * i);
    values[i] = exprs_.at(mark + 2 * i + 1);
  }
  // Pops the pairs once they have been copied.
  exprs_.reset(mark);
  auto* dict = new_expr<Dict>();
  dict->keys = {keys, n};
  dict->values = {values, n};
  // max_height skips the null keys of `**` entries.
  return seal(dict, start, std::max<uint32_t>(max_height(dict->keys), max_height(dict->values)));
}

// ---- Strings ------------------------------------------------------------------------------

// At a string, f-string or t-string: one literal or an implicit concatenation.
Expr* Parser::parse_strings() {
  uint32_t start = cur().start();
  // Every piece of the concatenation is collected on fstring_parts_. The four flags record which
  // kinds of piece have been seen, so that mixes can be rejected and the node type chosen.
  size_t mark = fstring_parts_.mark();
  bool any_bytes = false;
  bool any_text = false;
  bool any_f = false;
  bool any_t = false;
  for (;;) {
    const Token& t = cur();
    if (t.kind() == TokenKind::String) {
      advance();
      // Only plain String tokens can be bytes; their prefix letters decide which.
      bool bytes = has_bytes_prefix(text(t));
      any_bytes |= bytes;
      any_text |= !bytes;
      // A plain piece is pushed with the f-string flag false and no elements. Its text is the
      // whole token, prefix and quotes included.
      fstring_parts_.push({{t.start(), t.end()}, text(t), false, {}});
    } else if (t.kind() == TokenKind::FStringStart) {
      parse_fstring_part(false);
      any_f = true;
    } else if (t.kind() == TokenKind::TStringStart) {
      parse_fstring_part(true);
      any_t = true;
    } else {
      break;
    }
    // The checks run after each piece, so a mix fails as soon as the offending piece is read. The
    // t-string error covers just the current piece, while the bytes error covers the concatenation
    // so far.
    if (any_t && (any_bytes || any_text || any_f)) {
      fail("cannot mix t-string literals with string or bytes literals", {t.start(), prev_end_});
    }
    if (any_bytes && (any_text || any_f)) {
      fail("cannot mix bytes and nonbytes literals", {start, prev_end_});
    }
  }

  // With no f-string or t-string pieces, the parts are copied down to plain range-and-text
  // StringParts, and the result is a bytes or string literal of height 1.
  if (!any_f && !any_t) {
    size_t n = fstring_parts_.count_since(mark);
    auto* parts =
        static_cast<StringPart*>(arena_.allocate(sizeof(StringPart) * n, alignof(StringPart)));
    for (size_t i = 0; i < n; ++i) {
      const FStringPart& part = fstring_parts_.at(mark + i);
      parts[i] = {part.range, part.text};
    }
    fstring_parts_.reset(mark);
    if (any_bytes) {
      auto* node = new_expr<BytesLiteral>();
      node->parts = {parts, n};
      return seal(node, start, 0);
    }
    auto* node = new_expr<StringLiteral>();
    node->parts = {parts, n};
    return seal(node, start, 0);
  }

  // Any f-string piece makes the whole concatenation an FString, with plain pieces kept as parts.
  // Only interpolations add height.
  std::span<const FStringPart> parts = fstring_parts_.take(mark, arena_);
  uint32_t h = 0;
  for (const FStringPart& part : parts) h = std::max<uint32_t>(h, elements_height(part.elements));
  // The check above ensures a t-string is never mixed with other kinds, so every part here is a
  // t-string piece.
  if (any_t) {
    auto* node = new_expr<TString>();
    node->parts = parts;
    return seal(node, start, h);
  }
  auto* node = new_expr<FString>();
  node->parts = parts;
  return seal(node, start, h);
}

// At FStringStart or TStringStart; pushes the part onto fstring_parts_.
void Parser::parse_fstring_part(bool template_string) {
  // The middle and end kinds are chosen to match the opening, so an f-string only accepts f-string
  // tokens and a t-string only t-string tokens.
  const Token& opening = advance();
  TokenKind middle = template_string ? TokenKind::TStringMiddle : TokenKind::FStringMiddle;
  TokenKind closing = template_string ? TokenKind::TStringEnd : TokenKind::FStringEnd;
  // The elements go on fstring_elements_ above this mark. A nested field inside a format spec
  // takes its own spec elements before pushing itself, so only this part's top-level elements
  // remain above the mark at the end.
  size_t mark = fstring_elements_.mark();
  for (;;) {
    const Token& t = cur();
    if (t.kind() == middle) {
      advance();
      FStringElement element{};
      element.range = {t.start(), t.end()};
      element.kind = FStringElementKind::Literal;
      element.literal = text(t);
      fstring_elements_.push(element);
    } else if (t.kind() == TokenKind::Lbrace) {
      parse_replacement_field(template_string);
    } else if (t.kind() == closing) {
      advance();
      break;
    } else {
      // Any other token, such as a newline or the end of input, is an error.
      fail_expected(template_string ? "end of t-string" : "end of f-string");
    }
  }
  std::span<const FStringElement> elements = fstring_elements_.take(mark, arena_);
  TextRange range{opening.start(), prev_end_};
  // The part's text is the source slice from the opening token to the closing token, so it
  // includes the prefix, the quotes and every field.
  fstring_parts_.push(
      {range, source_.substr(range.start, range.end - range.start), true, elements});
}

// At the '{' of a replacement field; pushes the element onto fstring_elements_.
void Parser::parse_replacement_field(bool template_string) {
  std::string prefix = template_string ? "t-string: " : "f-string: ";
  const Token& lbrace = advance();
  // An empty field such as `{}`, `{=}`, `{!r}` or `{:x}` is rejected before any expression is
  // parsed.
  switch (kind()) {
    case TokenKind::Rbrace:
    case TokenKind::Equal:
    case TokenKind::Exclamation:
    case TokenKind::Colon:
      fail_at(cur(),
              prefix + "valid expression required before '" + std::string(text(cur())) + "'");
    default:
      break;
  }
  DepthGuard guard(*this);
  FStringElement element{};
  element.kind = FStringElementKind::Interpolation;
  // Parsing annotated_rhs accepts `{yield x}` and bare tuples such as `{a, b}` inside a field.
  element.expression = parse_annotated_rhs();
  // A trailing '=' marks a self-documenting field such as `{x=}`.
  element.debug = eat(TokenKind::Equal);
  if (at(TokenKind::Exclamation)) {
    const Token& bang = advance();
    if (!at(TokenKind::Name)) {
      // When the text after '!' is not a name, the error distinguishes a missing conversion (the
      // field ends right there) from an invalid one.
      bool missing = at(TokenKind::Colon) || at(TokenKind::Rbrace);
      fail_at(cur(),
              prefix + (missing ? "missing conversion character" : "invalid conversion character"));
    }
    const Token& conversion = advance();
    // Token offsets are compared, so `{x! r}`, with a space after the '!', is rejected.
    if (conversion.start() != bang.end()) {
      fail(prefix + "conversion type must come right after the exclamation mark",
           {bang.start(), conversion.end()});
    }
    std::string_view letter = text(conversion);
    // Only s, r and a are accepted; the letter itself is stored as the conversion.
    if (letter != "s" && letter != "r" && letter != "a") {
      fail_at(conversion, prefix + "invalid conversion character '" + std::string(letter) +
                              "': expected 's', 'r', or 'a'");
    }
    element.conversion = letter[0];
  }
  // The format spec collects literal middles and nested fields until any other token appears,
  // normally the '}'.
  if (eat(TokenKind::Colon)) {
    element.has_format_spec = true;
    TokenKind middle = template_string ? TokenKind::TStringMiddle : TokenKind::FStringMiddle;
    size_t mark = fstring_elements_.mark();
    for (;;) {
      const Token& t = cur();
      if (t.kind() == middle) {
        advance();
        FStringElement literal{};
        literal.range = {t.start(), t.end()};
        literal.kind = FStringElementKind::Literal;
        literal.literal = text(t);
        fstring_elements_.push(literal);
      } else if (t.kind() == TokenKind::Lbrace) {
        // A nested field pushes its own element above the spec's mark, so it becomes part of this
        // format spec.
        parse_replacement_field(template_string);
      } else {
        break;
      }
    }
    element.format_spec = fstring_elements_.take(mark, arena_);
  }
  if (!at(TokenKind::Rbrace)) fail_at(cur(), prefix + "expecting '}'");
  advance();
  // The element's range runs from the '{' through the '}'.
  element.range = {lbrace.start(), prev_end_};
  fstring_elements_.push(element);
}

// ---- Calls and subscripts -----------------------------------------------------------------

// At the '(' of a call.
Expr* Parser::parse_call(Expr* func, uint32_t start) {
  // The '(' position is passed on so that a bare generator argument's range can start at the
  // parenthesis.
  uint32_t lpar = advance().start();
  auto* node = new_expr<Call>();
  node->func = func;
  parse_arguments(true, lpar, node->args, node->keywords);
  expect(TokenKind::Rpar);
  // The height counts the function, the positional arguments and every keyword value, `**` values
  // included.
  uint32_t h = std::max<uint32_t>(func->height, max_height(node->args));
  for (const Keyword& k : node->keywords) h = std::max<uint32_t>(h, k.value->height);
  return seal(node, start, h);
}

// After the '(' of a call or class header; stops before the ')'. A generator expression
// without its own parentheses is accepted as the sole argument of a call only; its range
// then includes the call's parentheses.
void Parser::parse_arguments(bool allow_generator, uint32_t lpar_start, ExprList& args,
                             std::span<const Keyword>& keywords) {
  // Positional arguments gather on exprs_ and keywords on keywords_, and both are taken at the
  // end. The flags enforce order: a positional argument after any keyword or `**` is rejected, and
  // `*` after `**` is rejected. `*` after a named keyword is still allowed.
  size_t arg_mark = exprs_.mark();
  size_t keyword_mark = keywords_.mark();
  bool seen_keyword = false;
  bool seen_double_star = false;
  while (!at(TokenKind::Rpar)) {
    uint32_t item_start = cur().start();
    if (at(TokenKind::Star)) {
      advance();
      auto* starred = new_expr<Starred>();
      // Unlike starred items elsewhere, a call's `*` operand is a full expression, so `f(*a if c
      // else b)` stars the whole conditional.
      starred->value = parse_expression();
      seal(starred, item_start, starred->value->height);
      if (at_comprehension()) {
        fail("iterable unpacking cannot be used in comprehension", starred->range);
      }
      if (seen_double_star) {
        fail("iterable argument unpacking follows keyword argument unpacking", starred->range);
      }
      exprs_.push(starred);
    } else if (at(TokenKind::DoubleStar)) {
      advance();
      Expr* value = parse_expression();
      // `**mapping` is recorded as a keyword with an empty name.
      keywords_.push({{item_start, prev_end_}, {}, value});
      seen_double_star = true;
    } else if (at(TokenKind::Name) && peek(1).kind() == TokenKind::Equal) {
      Identifier name = identifier(advance());
      advance();
      Expr* value = parse_expression();
      keywords_.push({{item_start, prev_end_}, name, value});
      seen_keyword = true;
    } else {
      Expr* value = parse_named_expression();
      // An '=' after anything other than a bare name, such as `f(a.b=1)`, reaches here and is
      // reported as a misplaced assignment.
      if (at(TokenKind::Equal)) {
        fail("expression cannot contain assignment, perhaps you meant \"==\"?",
             {value->range.start, cur().end()});
      }
      if (at_comprehension()) {
        // A bare generator must be the first and only item, and only when allow_generator is set.
        // `f(1, x for x in y)` fails here.
        bool alone = exprs_.count_since(arg_mark) == 0 && keywords_.count_since(keyword_mark) == 0;
        if (!allow_generator || !alone) {
          fail("Generator expression must be parenthesized", value->range);
        }
        auto* generator = new_expr<GeneratorExp>();
        generator->elt = value;
        generator->generators = parse_comprehensions();
        // The ')' must follow the generator directly, so `f(x for x in y, 1)` fails.
        if (!at(TokenKind::Rpar)) {
          fail("Generator expression must be parenthesized", {item_start, prev_end_});
        }
        uint32_t h = comprehension_height(value->height, generator->generators);
        // The range starts at the call's '(' and is extended to the end of the ')'. That ')' is
        // still the current token and is consumed by the caller.
        seal(generator, lpar_start, h);
        generator->range.end = cur().end();
        exprs_.push(generator);
        // The check above guaranteed a ')' comes next, so no further arguments are read.
        break;
      }
      if (seen_double_star) {
        fail("positional argument follows keyword argument unpacking", value->range);
      }
      if (seen_keyword) fail("positional argument follows keyword argument", value->range);
      exprs_.push(value);
    }
    // After a trailing comma the loop condition sees ')' and stops, so `f(a,)` is accepted.
    if (!eat(TokenKind::Comma)) break;
  }
  args = exprs_.take(arg_mark, arena_);
  keywords = keywords_.take(keyword_mark, arena_);
}

// At the '[' of a subscript.
Expr* Parser::parse_subscript(Expr* value, uint32_t start) {
  advance();
  // `a[]` is rejected.
  if (at(TokenKind::Rsqb)) fail_expected("subscript");
  uint32_t items_start = cur().start();
  Expr* first = parse_slice_item();
  Expr* slice = first;
  // A comma, or a lone starred item, makes the slice a tuple. `a[*b]` becomes Tuple([Starred(b)]),
  // and `a[1:2, 3]` becomes a tuple of a Slice and a literal.
  if (at(TokenKind::Comma) || first->is<Starred>()) {
    size_t mark = exprs_.mark();
    exprs_.push(first);
    while (eat(TokenKind::Comma)) {
      if (at(TokenKind::Rsqb)) break;
      exprs_.push(parse_slice_item());
    }
    auto* tuple = new_expr<Tuple>();
    tuple->elts = exprs_.take(mark, arena_);
    // The tuple's range starts at the first item, not at the '['.
    slice = seal(tuple, items_start, max_height(tuple->elts));
  }
  expect(TokenKind::Rsqb);
  auto* node = new_expr<Subscript>();
  node->value = value;
  node->slice = slice;
  return seal(node, start, std::max<uint32_t>(value->height, slice->height));
}

// At one item of a subscript: `*a`, `a`, `x := a` or a slice `[lower]:[upper][:[step]]`.
Expr* Parser::parse_slice_item() {
  uint32_t start = cur().start();
  if (at(TokenKind::Star)) {
    advance();
    auto* starred = new_expr<Starred>();
    // Here, too, the starred operand is a full expression.
    starred->value = parse_expression();
    return seal(starred, start, starred->value->height);
  }
  Expr* lower = nullptr;
  if (!at(TokenKind::Colon)) {
    // An assignment expression is accepted as a plain index, as in `a[x := 1]`.
    lower = parse_named_expression();
    if (!at(TokenKind::Colon)) return lower;
    // Using an unparenthesized assignment expression as a slice bound, as in `a[x := 1 : 2]`, is
    // rejected.
    if (lower->is<NamedExpr>() && !is_parenthesized(lower, start)) {
      fail_at(cur(), "expected ']' or ',' after an assignment expression");
    }
  }
  // Consumes the first ':'.
  advance();
  auto* node = new_expr<Slice>();
  node->lower = lower;
  // These are the tokens that end a slice bound.
  auto ends_part = [this] {
    return at(TokenKind::Colon) || at(TokenKind::Comma) || at(TokenKind::Rsqb);
  };
  // In `a[1:]` the upper bound stays null.
  if (!ends_part()) node->upper = parse_expression();
  if (eat(TokenKind::Colon)) {
    // In `a[::2]` only the step is set; in `a[1::]` the step stays null.
    if (!at(TokenKind::Comma) && !at(TokenKind::Rsqb)) node->step = parse_expression();
  }
  return seal(node, start,
              std::max<uint32_t>({height(node->lower), height(node->upper), height(node->step)}));
}

// At 'for' or 'async for' of a comprehension.
std::span<const Comprehension> Parser::parse_comprehensions() {
  // Each iteration parses one `for ... in ... if ...` clause, so `for a in b for c in d` gives two
  // comprehensions.
  size_t mark = comprehensions_.mark();
  while (at_comprehension()) {
    uint32_t start = cur().start();
    bool is_async = eat(TokenKind::Async);
    advance();  // 'for'
    // Targets stop at 'in'. set_store then marks them as stores and rejects anything unassignable:
    // `for f() in x` gives "cannot assign to function call".
    Expr* target = parse_star_targets();
    set_store(target);
    expect(TokenKind::In);
    // The iterable and the conditions are parsed at the disjunction level. A following `if`
    // therefore starts a condition instead of a conditional expression, and a conditional iterable
    // needs parentheses.
    Expr* iter = parse_disjunction();
    size_t if_mark = exprs_.mark();
    while (eat(TokenKind::If)) exprs_.push(parse_disjunction());
    ExprList ifs = exprs_.take(if_mark, arena_);
    comprehensions_.push({{start, prev_end_}, target, iter, ifs, is_async});
  }
  return comprehensions_.take(mark, arena_);
}

// ---- Targets ------------------------------------------------------------------------------

// At star_targets that end before 'in': `x`, `x, *y`, `(a, b), c`.
Expr* Parser::parse_star_targets() {
  uint32_t start = cur().start();
  Expr* first = parse_star_target();
  if (!at(TokenKind::Comma)) return first;
  size_t mark = exprs_.mark();
  exprs_.push(first);
  while (eat(TokenKind::Comma)) {
    // A trailing comma before 'in' is accepted, as in `for a, in x`.
    if (at(TokenKind::In)) break;
    exprs_.push(parse_star_target());
  }
  auto* tuple = new_expr<Tuple>();
  tuple->elts = exprs_.take(mark, arena_);
  return seal(tuple, start, max_height(tuple->elts));
}

// At one star_target. Parsed as an expression without comparisons (so that `in` ends it) and
// checked by set_store.
Expr* Parser::parse_star_target() {
  // Parsing at the bitwise_or level keeps the `in` of the loop header from being read as a
  // comparison.
  if (!at(TokenKind::Star)) return parse_bitwise_or();
  uint32_t start = advance().start();
  auto* starred = new_expr<Starred>();
  starred->value = parse_bitwise_or();
  return seal(starred, start, starred->value->height);
}

// These are the words used in error messages. A BooleanLiteral reports its own value, which gives
// messages such as "cannot assign to True".
std::string_view Parser::expr_name(const Expr* e) {
  switch (e->kind) {
    case ExprKind::Attribute:
      return "attribute";
    case ExprKind::Subscript:
      return "subscript";
    case ExprKind::Starred:
      return "starred";
    case ExprKind::Name:
      return "name";
    case ExprKind::List:
      return "list";
    case ExprKind::Tuple:
      return "tuple";
    case ExprKind::Lambda:
      return "lambda";
    case ExprKind::Call:
      return "function call";
    case ExprKind::BoolOp:
    case ExprKind::BinOp:
    case ExprKind::UnaryOp:
      return "expression";
    case ExprKind::GeneratorExp:
      return "generator expression";
    case ExprKind::Yield:
    case ExprKind::YieldFrom:
      return "yield expression";
    case ExprKind::Await:
      return "await expression";
    case ExprKind::ListComp:
      return "list comprehension";
    case ExprKind::SetComp:
      return "set comprehension";
    case ExprKind::DictComp:
      return "dict comprehension";
    case ExprKind::Dict:
      return "dict literal";
    case ExprKind::Set:
      return "set display";
    case ExprKind::FString:
      return "f-string expression";
    case ExprKind::TString:
      return "t-string expression";
    case ExprKind::StringLiteral:
    case ExprKind::BytesLiteral:
    case ExprKind::NumberLiteral:
      return "literal";
    case ExprKind::BooleanLiteral:
      return static_cast<const BooleanLiteral*>(e)->value ? "True" : "False";
    case ExprKind::NoneLiteral:
      return "None";
    case ExprKind::EllipsisLiteral:
      return "ellipsis";
    case ExprKind::Compare:
      return "comparison";
    case ExprKind::IfExp:
      return "conditional expression";
    case ExprKind::NamedExpr:
      return "named expression";
    case ExprKind::Slice:
      return "slice";
  }
  // Reached only for a kind outside the listed enumerators.
  return "expression";
}

// Recurses into Starred, Tuple and List and marks every target as a store. Any other kind fails
// with its name: in `(a, 1) = x`, the 1 gives "cannot assign to literal".
void Parser::set_store(Expr* e) {
  switch (e->kind) {
    case ExprKind::Name:
      static_cast<Name*>(e)->ctx = ExprContext::Store;
      return;
    case ExprKind::Attribute:
      static_cast<Attribute*>(e)->ctx = ExprContext::Store;
      return;
    case ExprKind::Subscript:
      static_cast<Subscript*>(e)->ctx = ExprContext::Store;
      return;
    case ExprKind::Starred: {
      auto* starred = static_cast<Starred*>(e);
      starred->ctx = ExprContext::Store;
      set_store(starred->value);
      return;
    }
    case ExprKind::Tuple: {
      auto* tuple = static_cast<Tuple*>(e);
      tuple->ctx = ExprContext::Store;
      for (Expr* elt : tuple->elts) set_store(elt);
      return;
    }
    case ExprKind::List: {
      auto* list = static_cast<List*>(e);
      list->ctx = ExprContext::Store;
      for (Expr* elt : list->elts) set_store(elt);
      return;
    }
    default:
      fail("cannot assign to " + std::string(expr_name(e)), e->range);
  }
}

// Starred is not a deletable kind here, so `del *a` gives "cannot delete starred".
void Parser::set_del(Expr* e) {
  switch (e->kind) {
    case ExprKind::Name:
      static_cast<Name*>(e)->ctx = ExprContext::Del;
      return;
    case ExprKind::Attribute:
      static_cast<Attribute*>(e)->ctx = ExprContext::Del;
      return;
    case ExprKind::Subscript:
      static_cast<Subscript*>(e)->ctx = ExprContext::Del;
      return;
    case ExprKind::Tuple: {
      auto* tuple = static_cast<Tuple*>(e);
      tuple->ctx = ExprContext::Del;
      for (Expr* elt : tuple->elts) set_del(elt);
      return;
    }
    case ExprKind::List: {
      auto* list = static_cast<List*>(e);
      list->ctx = ExprContext::Del;
      for (Expr* elt : list->elts) set_del(elt);
      return;
    }
    default:
      fail("cannot delete " + std::string(expr_name(e)), e->range);
  }
}

// Only a single name, attribute or subscript is accepted. `a, b += 1` gives "'tuple' is an illegal
// expression for augmented assignment".
void Parser::check_aug_target(const Expr* e) {
  if (e->is<Name>() || e->is<Attribute>() || e->is<Subscript>()) return;
  fail("'" + std::string(expr_name(e)) + "' is an illegal expression for augmented assignment",
       e->range);
}

// ---- Parameters ---------------------------------------------------------------------------

// At a parameter name.
Parameter Parser::parse_parameter(bool annotations, bool star_annotation) {
  // The current token is taken as the name. An annotation is parsed only when `annotations` is
  // set, and with star_annotation it may be starred, as in `*args: *Ts`.
  Parameter param;
  param.name = identifier(advance());
  if (annotations && eat(TokenKind::Colon)) {
    param.annotation = star_annotation ? parse_star_expression() : parse_expression();
  }
  // The range covers the name and any annotation. A default value is parsed by the caller and lies
  // outside this range.
  param.range = {param.name.range.start, prev_end_};
  return param;
}

// After the '(' of a def or the 'lambda' keyword; stops before `closing` (')' or ':').
Parameters* Parser::parse_parameters(TokenKind closing, bool annotations) {
  // All named parameters except the vararg and kwarg go on one scratch list, and posonly_count and
  // before_star record where it splits. For `def f(a, /, b, *, c)`: '/' sets posonly_count = 1,
  // '*' sets before_star = 2, and the total is 3, so posonly is [a], args is [b] and kwonly is
  // [c].
  uint32_t start = cur().start();
  // end is updated before any comma is eaten, so the range excludes a trailing comma. An empty
  // list gives an empty range at start.
  uint32_t end = start;
  size_t mark = params_.mark();
  size_t posonly_count = 0;
  size_t before_star = 0;
  bool slash = false;
  bool star = false;
  bool seen_default = false;
  const Token* bare_star = nullptr;
  Parameter* vararg = nullptr;
  Parameter* kwarg = nullptr;
  while (!at(closing)) {
    const Token& t = cur();
    // Anything after a `**kwargs` parameter is rejected when the next item begins.
    if (kwarg) fail_at(t, "parameters cannot follow var-keyword parameter");
    switch (t.kind()) {
      case TokenKind::Slash:
        if (slash) fail_at(t, "/ may appear only once");
        if (star) fail_at(t, "/ must be ahead of *");
        // `def f(/)` is rejected.
        if (params_.count_since(mark) == 0) fail_at(t, "at least one parameter must precede /");
        advance();
        slash = true;
        posonly_count = params_.count_since(mark);
        break;
      case TokenKind::Star:
        if (star) fail_at(t, "* may appear only once");
        advance();
        star = true;
        before_star = params_.count_since(mark);
        if (at(TokenKind::Name)) {
          // A vararg annotation may be starred only in a def, since the same flag controls both.
          vararg = arena_.make<Parameter>(parse_parameter(annotations, annotations));
          if (at(TokenKind::Equal)) {
            fail_at(cur(), "var-positional parameter cannot have default value");
          }
        } else if (at(TokenKind::Comma)) {
          // A bare '*' must be followed by a comma. It is remembered so the end of the list can
          // check that a keyword-only parameter came after it.
          bare_star = &t;
        } else {
          // A '*' followed by neither a name nor a comma, such as `f(*)` or `lambda *: 0`, ends up
          // here.
          fail_at(t, "named parameters must follow bare *");
        }
        break;
      case TokenKind::DoubleStar:
        advance();
        if (!at(TokenKind::Name)) fail_expected("parameter name after '**'");
        kwarg = arena_.make<Parameter>(parse_parameter(annotations, false));
        if (at(TokenKind::Equal)) fail_at(cur(), "var-keyword parameter cannot have default value");
        break;
      case TokenKind::Name: {
        Parameter param = parse_parameter(annotations, false);
        if (eat(TokenKind::Equal)) {
          param.default_value = parse_expression();
          // Only parameters before '*' take part in the default-ordering rule; keyword-only
          // parameters may freely mix defaulted and non-defaulted ones.
          if (!star) seen_default = true;
        } else if (!star && seen_default) {
          // `def f(a=1, b)` is rejected.
          fail("parameter without a default follows parameter with a default", param.range);
        }
        params_.push(param);
        break;
      }
      case TokenKind::Lpar:
        fail_at(t, annotations ? "Function parameters cannot be parenthesized"
                               : "Lambda expression parameters cannot be parenthesized");
      default:
        fail_expected("parameter");
    }
    end = prev_end_;
    // A trailing comma is accepted; the loop then stops at `closing`.
    if (!eat(TokenKind::Comma)) break;
  }
  size_t total = params_.count_since(mark);
  // `def f(*, **k)` fails too, because the kwarg is never pushed onto params_.
  if (bare_star && total == before_star) fail_at(*bare_star, "named parameters must follow bare *");
  std::span<const Parameter> all = params_.take(mark, arena_);
  // Without a '*', every parameter after the '/' is an ordinary positional one.
  size_t positional_end = star ? before_star : total;
  auto* params = arena_.make<Parameters>();
  params->range = {start, end};
  // All three lists are views into the same arena block, split at the two recorded counts.
  params->posonly = all.subspan(0, posonly_count);
  params->args = all.subspan(posonly_count, positional_end - posonly_count);
  params->vararg = vararg;
  params->kwonly = all.subspan(positional_end);
  params->kwarg = kwarg;
  return params;
}

}  // namespace tw::py::detail

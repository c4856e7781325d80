// The patterns of `case` clauses.
#include "python/parser_impl.hpp"

namespace tw::py::detail {

namespace {

// True for the three numeric literal token kinds; used to check that a number follows an optional
// minus, or the sign inside a complex literal.
bool is_number(TokenKind k) {
  return k == TokenKind::Int || k == TokenKind::Float || k == TokenKind::Complex;
}

// Looks through one unary minus, so both `2j` and `-2j` count as complex; a real number or any
// other expression gives false.
bool is_complex(const Expr* e) {
  if (const auto* unary = e->as<UnaryOp>()) e = unary->operand;
  const auto* number = e->as<NumberLiteral>();
  return number && number->number_kind == NumberKind::Complex;
}

}  // namespace

// After 'case': a pattern, or an open sequence `a, *rest`.
Pattern* Parser::parse_case_patterns() {
  uint32_t start = cur().start();
  Pattern* first = parse_maybe_star_pattern();
  // A lone item is returned unwrapped, and a lone star is refused because only a sequence may hold
  // one: `case *x:` fails, while `case *x, y:` gives a two-item MatchSequence.
  if (!at(TokenKind::Comma)) {
    if (first->is<MatchStar>()) fail("starred pattern outside a sequence pattern", first->range);
    return first;
  }
  // patterns_ is a stack shared by all nested parses; take collects only what was pushed since
  // this mark, and inner patterns take their own items first, so the stack stays balanced.
  size_t mark = patterns_.mark();
  patterns_.push(first);
  while (eat(TokenKind::Comma)) {
    // A trailing comma is allowed: in `case a,:` the loop stops at the colon and gives a one-item
    // sequence; a guard's `if` ends the list the same way.
    if (at(TokenKind::Colon) || at(TokenKind::If)) break;
    patterns_.push(parse_maybe_star_pattern());
  }
  PatternList items = patterns_.take(mark, arena_);
  auto* node = new_pattern<MatchSequence>(start);
  node->patterns = items;
  return node;
}

// At a sequence item: `*name`, `*_` or a pattern.
Pattern* Parser::parse_maybe_star_pattern() {
  if (!at(TokenKind::Star)) return parse_pattern();
  // The node's range starts at the star, not at the name.
  uint32_t start = advance().start();
  Identifier name;
  // `*_` keeps the default-constructed name, so it matches the rest without binding it; any other
  // word must be a plain capture name.
  if (at_word("_")) {
    advance();
  } else {
    name = parse_capture_target();
  }
  auto* node = new_pattern<MatchStar>(start);
  node->name = name;
  return node;
}

// At a name that binds: not `_`, and not the start of a dotted name, a class pattern or a
// keyword pattern.
Identifier Parser::parse_capture_target() {
  // Refusing '.', '(' and '=' here keeps `*a.b`, `as C(...)` or `**k=...` from being read as a
  // capture of their first name.
  Identifier name = expect_name("name");
  if (at(TokenKind::Dot) || at(TokenKind::Lpar) || at(TokenKind::Equal)) {
    fail_expected("',' or ':' after a capture pattern");
  }
  return name;
}

// At as_pattern | or_pattern.
Pattern* Parser::parse_pattern() {
  uint32_t start = cur().start();
  Pattern* pattern = parse_or_pattern();
  // `as` wraps the whole or-pattern: `case 1 | 2 as n` gives MatchAs with pattern MatchOr and name
  // n.
  if (!eat(TokenKind::As)) return pattern;
  // Checked before parse_capture_target, which would otherwise accept `_` as an ordinary name.
  if (at_word("_")) fail_at(cur(), "cannot use '_' as a target");
  Identifier name = parse_capture_target();
  auto* node = new_pattern<MatchAs>(start);
  node->pattern = pattern;
  node->name = name;
  return node;
}

// At or_pattern: `p | q | r`.
Pattern* Parser::parse_or_pattern() {
  uint32_t start = cur().start();
  Pattern* first = parse_closed_pattern();
  // MatchOr is built only with two or more alternatives; a single one is returned as itself.
  if (!at(TokenKind::Vbar)) return first;
  size_t mark = patterns_.mark();
  patterns_.push(first);
  while (eat(TokenKind::Vbar)) patterns_.push(parse_closed_pattern());
  PatternList alternatives = patterns_.take(mark, arena_);
  auto* node = new_pattern<MatchOr>(start);
  node->patterns = alternatives;
  return node;
}

// At closed_pattern.
Pattern* Parser::parse_closed_pattern() {
  // The guard is held for this call; each nested group, sequence, mapping or class argument
  // re-enters here through parse_pattern.
  DepthGuard guard(*this);
  // t is read again after parse_name_or_attr has advanced, to give the bare capture its
  // identifier.
  const Token& t = cur();
  uint32_t start = t.start();
  switch (t.kind()) {
    // A leading minus goes to the number path, so `-1` and `-1 + 2j` are value patterns.
    case TokenKind::Minus:
    case TokenKind::Int:
    case TokenKind::Float:
    case TokenKind::Complex: {
      Expr* value = parse_literal_number_pattern_value();
      auto* node = new_pattern<MatchValue>(start);
      node->value = value;
      return node;
    }
    case TokenKind::String:
    case TokenKind::FStringStart:
    case TokenKind::TStringStart: {
      Expr* value = parse_strings();
      auto* node = new_pattern<MatchValue>(start);
      node->value = value;
      return node;
    }
    // These three are matched as singletons, not as values compared by equality.
    case TokenKind::None:
    case TokenKind::True:
    case TokenKind::False: {
      Expr* value = parse_atom();
      auto* node = new_pattern<MatchSingleton>(start);
      node->value = value;
      return node;
    }
    case TokenKind::Name: {
      // `_` is the wildcard even when a '.' or '(' follows, which then fails the case.
      if (at_word("_")) {
        advance();
        return new_pattern<MatchAs>(start);
      }
      // If '(' follows the name or dotted name, that expression becomes the class of a class
      // pattern.
      Expr* name = parse_name_or_attr();
      if (at(TokenKind::Lpar)) return parse_class_pattern(name, start);
      // Dotted names are values to compare against (`case Color.RED`), while a bare name binds
      // (`case red`).
      if (name->is<Attribute>()) {
        auto* node = new_pattern<MatchValue>(start);
        node->value = name;
        return node;
      }
      // A `name=` here is a keyword pattern outside any class pattern, so it fails.
      if (at(TokenKind::Equal)) fail_expected("pattern");
      auto* node = new_pattern<MatchAs>(start);
      node->name = identifier(t);
      return node;
    }
    case TokenKind::Lpar: {
      advance();
      // `()` is the empty sequence pattern.
      if (eat(TokenKind::Rpar)) return new_pattern<MatchSequence>(start);
      Pattern* first = parse_maybe_star_pattern();
      // Without a comma the parentheses only group: `(p)` returns p itself, with p's own range,
      // and `(*x)` fails.
      if (!at(TokenKind::Comma)) {
        expect(TokenKind::Rpar);
        if (first->is<MatchStar>()) {
          fail("starred pattern outside a sequence pattern", first->range);
        }
        return first;
      }
      // `(p,)` and `(p, q)` are sequences whose range starts at the '('.
      return parse_sequence_pattern(TokenKind::Rpar, start, first);
    }
    case TokenKind::Lsqb:
      advance();
      // Brackets always make a sequence: `[p]` has one item and `[]` none.
      return parse_sequence_pattern(TokenKind::Rsqb, start, nullptr);
    case TokenKind::Lbrace:
      return parse_mapping_pattern();
    default:
      fail_expected("pattern");
  }
}

// After the opening bracket (and the first item, if any) of a sequence pattern.
Pattern* Parser::parse_sequence_pattern(TokenKind close, uint32_t start, Pattern* first) {
  size_t mark = patterns_.mark();
  if (first) {
    patterns_.push(first);
    if (!eat(TokenKind::Comma)) {
      expect(close);
      goto done;
    }
  }
  // Items need commas between them: `[a b]` breaks the loop and then fails at expect; `[a, b,]`
  // stops at the close after the trailing comma.
  while (!at(close)) {
    patterns_.push(parse_maybe_star_pattern());
    if (!eat(TokenKind::Comma)) break;
  }
  expect(close);
done:
  PatternList items = patterns_.take(mark, arena_);
  auto* node = new_pattern<MatchSequence>(start);
  node->patterns = items;
  return node;
}

// At '{' of a mapping pattern.
Pattern* Parser::parse_mapping_pattern() {
  uint32_t start = advance().start();
  // Keys go on exprs_ and values on patterns_; each key push is followed by exactly one value
  // push, so the two lists line up by index.
  size_t key_mark = exprs_.mark();
  size_t pattern_mark = patterns_.mark();
  Identifier rest;
  while (!at(TokenKind::Rbrace)) {
    if (at(TokenKind::DoubleStar)) {
      advance();
      // `**_` is refused: the rest of a mapping must be bound by a real name.
      if (at_word("_")) fail_expected("name after '**'");
      rest = parse_capture_target();
      eat(TokenKind::Comma);
      // One trailing comma may follow `**rest`, but nothing else: `{**r, "a": 1}` fails, pointing
      // at r.
      if (!at(TokenKind::Rbrace)) {
        fail("double star pattern must be the last (right-most) subpattern in the mapping pattern",
             rest.range);
      }
      break;
    }
    Expr* key;
    switch (kind()) {
      case TokenKind::Minus:
      case TokenKind::Int:
      case TokenKind::Float:
      case TokenKind::Complex:
        key = parse_literal_number_pattern_value();
        break;
      case TokenKind::String:
      case TokenKind::FStringStart:
      case TokenKind::TStringStart:
        key = parse_strings();
        break;
      case TokenKind::None:
      case TokenKind::True:
      case TokenKind::False:
        key = parse_atom();
        break;
      case TokenKind::Name:
        key = parse_name_or_attr();
        // A bare name as a key would be a capture, so only dotted names are accepted: `{x: 1}`
        // fails, `{m.x: 1}` passes.
        if (!key->is<Attribute>()) {
          fail("mapping pattern keys must be literals or dotted names", key->range);
        }
        break;
      default:
        fail_expected("mapping pattern key");
    }
    expect(TokenKind::Colon);
    exprs_.push(key);
    patterns_.push(parse_pattern());
    if (!eat(TokenKind::Comma)) break;
  }
  expect(TokenKind::Rbrace);
  ExprList keys = exprs_.take(key_mark, arena_);
  PatternList values = patterns_.take(pattern_mark, arena_);
  auto* node = new_pattern<MatchMapping>(start);
  node->keys = keys;
  node->patterns = values;
  node->rest = rest;
  return node;
}

// At the '(' after the class name of a class pattern.
Pattern* Parser::parse_class_pattern(Expr* cls, uint32_t start) {
  advance();
  size_t pattern_mark = patterns_.mark();
  size_t keyword_mark = pattern_keywords_.mark();
  while (!at(TokenKind::Rpar)) {
    // Looking two tokens ahead tells a keyword `x=p` from a positional pattern that starts with a
    // name.
    if (at(TokenKind::Name) && peek(1).kind() == TokenKind::Equal) {
      Identifier attr = identifier(advance());
      advance();
      Pattern* pattern = parse_pattern();
      // The keyword's range runs from the attribute name to the end of its pattern.
      pattern_keywords_.push({{attr.range.start, prev_end_}, attr, pattern});
    } else {
      Pattern* pattern = parse_pattern();
      // Counting only since this call's mark means keywords of an enclosing class pattern do not
      // count; `C(x=1, 2)` fails at the 2.
      if (pattern_keywords_.count_since(keyword_mark) != 0) {
        fail("positional patterns follow keyword patterns", pattern->range);
      }
      patterns_.push(pattern);
    }
    if (!eat(TokenKind::Comma)) break;
  }
  expect(TokenKind::Rpar);
  PatternList patterns = patterns_.take(pattern_mark, arena_);
  std::span<const PatternKeyword> keywords = pattern_keywords_.take(keyword_mark, arena_);
  auto* node = new_pattern<MatchClass>(start);
  node->cls = cls;
  node->patterns = patterns;
  node->keywords = keywords;
  return node;
}

// At a name: `a` or `a.b.c`.
Expr* Parser::parse_name_or_attr() {
  // Takes the current token as a name without checking its kind; callers reach here only at a Name
  // token.
  const Token& first = advance();
  auto* name = new_expr<Name>();
  name->id = text(first);
  // Every Attribute starts at the first name, so `a.b.c` spans from `a`; each level passes its
  // inner expression's height to seal.
  Expr* e = seal(name, first.start(), 0);
  while (eat(TokenKind::Dot)) {
    auto* attr = new_expr<Attribute>();
    attr->value = e;
    attr->attr = expect_name("attribute name");
    e = seal(attr, first.start(), e->height);
  }
  return e;
}

// At a signed number: `1`, `-1`.
Expr* Parser::parse_signed_number() {
  uint32_t start = cur().start();
  // A minus is taken only before a number: `-x` fails expecting "number".
  bool negative = eat(TokenKind::Minus);
  if (!is_number(kind())) fail_expected("number");
  const Token& t = advance();
  auto* number = new_expr<NumberLiteral>();
  number->number_kind = t.kind() == TokenKind::Int     ? NumberKind::Int
                        : t.kind() == TokenKind::Float ? NumberKind::Float
                                                     : NumberKind::Complex;
  number->text = text(t);
  Expr* e = seal(number, t.start(), 0);
  if (!negative) return e;
  auto* unary = new_expr<UnaryOp>();
  unary->op = UnaryOperator::USub;
  unary->operand = e;
  // The UnaryOp starts at the minus, while its number starts at the digits.
  return seal(unary, start, 1);
}

// At a numeric literal pattern: a signed number or a complex literal `-1 + 2j`.
Expr* Parser::parse_literal_number_pattern_value() {
  uint32_t start = cur().start();
  Expr* real = parse_signed_number();
  // `1` and `-1` are returned alone; a following '+' or '-' makes a complex literal.
  if (!at(TokenKind::Plus) && !at(TokenKind::Minus)) return real;
  // The left side must be real: `2j + 1` fails here.
  if (is_complex(real)) fail("real number required in complex literal", real->range);
  Operator op = at(TokenKind::Plus) ? Operator::Add : Operator::Sub;
  advance();
  // The sign is already consumed, so the right side cannot carry its own: `1 - -2j` fails here,
  // since a minus is not a number token.
  if (!is_number(kind())) fail_expected("imaginary number");
  Expr* imaginary = parse_signed_number();
  // The right side must be imaginary: `1 + 2` fails.
  if (!is_complex(imaginary)) {
    fail("imaginary number required in complex literal", imaginary->range);
  }
  auto* node = new_expr<BinOp>();
  node->left = real;
  node->op = op;
  node->right = imaginary;
  // `-1 + 2j` gives BinOp(UnaryOp(-1), Add, 2j), spanning from the minus.
  return seal(node, start, std::max<uint32_t>(real->height, imaginary->height));
}

}  // namespace tw::py::detail

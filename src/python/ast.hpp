// The Python syntax tree. Nodes are plain structs allocated in the module's arena; children
// are pointers and spans into the same arena, identifiers and literal texts are string_views
// into the source text. Every node carries its byte range in the source.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "diagnostics/diagnostic.hpp"

namespace tw::py {

using tw::TextRange;

enum class StmtKind : uint8_t {
#define STMT(name, snake) name,
#include "python/ast.def"
};
enum class ExprKind : uint8_t {
#define EXPR(name, snake) name,
#include "python/ast.def"
};
enum class PatternKind : uint8_t {
#define PATTERN(name, snake) name,
#include "python/ast.def"
};

// The kind's printed name, e.g. "FunctionDef", "BinOp", "MatchAs".
std::string_view kind_name(StmtKind kind);
std::string_view kind_name(ExprKind kind);
std::string_view kind_name(PatternKind kind);

struct Stmt;
struct Expr;
struct Pattern;

using StmtList = std::span<Stmt* const>;
using ExprList = std::span<Expr* const>;
using PatternList = std::span<Pattern* const>;

// A name in the source: a definition's name, an attribute, an import's module, ...
// Empty text means absent (an identifier is never empty).
struct Identifier {
  std::string_view text;
  TextRange range;
  bool empty() const { return text.empty(); }
  explicit operator bool() const { return !text.empty(); }
};

enum class ExprContext : uint8_t { Load, Store, Del };

enum class BoolOperator : uint8_t { And, Or };
enum class Operator : uint8_t {
  Add,
  Sub,
  Mult,
  MatMult,
  Div,
  Mod,
  Pow,
  LShift,
  RShift,
  BitOr,
  BitXor,
  BitAnd,
  FloorDiv,
};
enum class UnaryOperator : uint8_t { Invert, Not, UAdd, USub };
enum class CmpOperator : uint8_t { Eq, NotEq, Lt, LtE, Gt, GtE, Is, IsNot, In, NotIn };

// Python's spelling: "+", "and", "not in", "~", ...
std::string_view operator_text(BoolOperator op);
std::string_view operator_text(Operator op);
std::string_view operator_text(UnaryOperator op);
std::string_view operator_text(CmpOperator op);

// ---- Node bases -------------------------------------------------------------------------

template <class Base, class Kind>
struct NodeBase {
  template <class T>
  bool is() const {
    return static_cast<const Base*>(this)->kind == T::kKind;
  }
  // Null when the node is of another kind.
  template <class T>
  const T* as() const {
    return is<T>() ? static_cast<const T*>(static_cast<const Base*>(this)) : nullptr;
  }
  template <class T>
  T* as() {
    return is<T>() ? static_cast<T*>(static_cast<Base*>(this)) : nullptr;
  }
};

struct Stmt : NodeBase<Stmt, StmtKind> {
  StmtKind kind;
  TextRange range;
};

struct Expr : NodeBase<Expr, ExprKind> {
  ExprKind kind;
  // Height of the subtree rooted here (a leaf is 1), capped by the parser's nesting limit;
  // walkers can rely on it to know how deep they will recurse.
  uint16_t height = 1;
  TextRange range;
};

struct Pattern : NodeBase<Pattern, PatternKind> {
  PatternKind kind;
  TextRange range;
};

static_assert(sizeof(Stmt) == 12 && sizeof(Expr) == 12 && sizeof(Pattern) == 12,
              "every node starts with these headers; keep them small");
// A node's first small field (operator, context, flag) sits in the 4 bytes between the header
// and the first pointer, which would otherwise be padding.

// ---- Parts that are not nodes but carry ranges ------------------------------------------

// One parameter of a def or lambda. `range` is Python's `arg` range: the name (after any
// `*`/`**`) through the annotation; the default, when present, follows it.
struct Parameter {
  TextRange range;
  Identifier name;
  Expr* annotation = nullptr;     // `x: int`; `*args: *Ts` has a Starred annotation
  Expr* default_value = nullptr;  // `x=1`; only for positional and keyword-only parameters
};

// A parameter list in source order: posonly `/` args `*vararg` or `*`, kwonly, `**kwarg`.
// `range` runs from the first parameter (or `/`, `*`) to the end of the last, without a
// trailing comma; an empty list has a zero-width range at the closing `)` or lambda `:`.
struct Parameters {
  TextRange range;
  std::span<const Parameter> posonly;
  std::span<const Parameter> args;
  const Parameter* vararg = nullptr;
  std::span<const Parameter> kwonly;
  const Parameter* kwarg = nullptr;
  bool empty() const {
    return posonly.empty() && args.empty() && !vararg && kwonly.empty() && !kwarg;
  }
};

// `name=value` in a call or class header, or `**value` (arg empty). Range from the name or `**`.
struct Keyword {
  TextRange range;
  Identifier arg;
  Expr* value;
};

// `name [as asname]` of an import; `name` may be dotted (`a.b.c`, its text normalised when
// the source spreads it with blanks) or `*` in `from m import *`.
struct Alias {
  TextRange range;
  Identifier name;
  Identifier asname;
};

// `except [type [as name]]: body`; range from `except` to the end of the body. PEP 758's
// `except A, B:` gives an unparenthesised Tuple type.
struct ExceptHandler {
  TextRange range;
  Expr* type = nullptr;
  Identifier name;
  StmtList body;
};

// `elif test: body` (test set) or `else: body` (test null); range from the keyword to the
// end of the body.
struct ElifElseClause {
  TextRange range;
  Expr* test = nullptr;
  StmtList body;
};

// `context_expr [as optional_vars]`; range from the expression to the end of the target.
struct WithItem {
  TextRange range;
  Expr* context_expr;
  Expr* optional_vars = nullptr;  // Store context
};

// `case pattern [if guard]: body`; range from `case` to the end of the body.
struct MatchCase {
  TextRange range;
  Pattern* pattern;
  Expr* guard = nullptr;
  StmtList body;
};

// `[async] for target in iter [if cond]...` inside a comprehension; range from `async`/`for`
// to the end of the last condition.
struct Comprehension {
  TextRange range;
  Expr* target;  // Store context
  Expr* iter;
  ExprList ifs;
  bool is_async = false;
};

enum class TypeParamKind : uint8_t { TypeVar, ParamSpec, TypeVarTuple };

// `T[: bound][= default]`, `*Ts[= default]`, `**P[= default]`; range from `*`/`**`/the name
// to the end of the bound or default.
struct TypeParam {
  TextRange range;
  TypeParamKind kind;
  Identifier name;
  Expr* bound = nullptr;  // a Tuple for constraints `T: (int, str)`; TypeVar only
  Expr* default_value = nullptr;
};
using TypeParamList = std::span<const TypeParam>;

// `attr=pattern` in a class pattern.
struct PatternKeyword {
  TextRange range;
  Identifier attr;
  Pattern* pattern;
};

// ---- Strings ----------------------------------------------------------------------------

// One literal of an implicit concatenation: the whole token, prefix and quotes included.
struct StringPart {
  TextRange range;
  std::string_view text;
};

enum class FStringElementKind : uint8_t { Literal, Interpolation };

// A piece of an f-string or t-string: a literal run (raw source text, `{{`/`}}` undoubled on
// decoding) or a replacement field `{expression[=][!conversion][:format_spec]}` whose range
// runs from `{` to `}`.
struct FStringElement {
  TextRange range;
  FStringElementKind kind;
  char conversion = 0;  // 's', 'r', 'a' or 0
  bool debug = false;   // `{x=}`: the text from after `{` through `=` is echoed
  bool has_format_spec = false;
  std::string_view literal;                     // Literal: the raw text
  Expr* expression = nullptr;                   // Interpolation
  std::span<const FStringElement> format_spec;  // Interpolation with has_format_spec
};

// One literal of a concatenation that holds f-strings or t-strings: a plain string
// (`is_formatted` false, `elements` empty) or an f/t-string with its elements.
struct FStringPart {
  TextRange range;
  std::string_view text;  // the whole literal, prefix and quotes included
  bool is_formatted = false;
  std::span<const FStringElement> elements;
};

// ---- Statements -------------------------------------------------------------------------

struct FunctionDef : Stmt {
  static constexpr StmtKind kKind = StmtKind::FunctionDef;
  bool is_async = false;
  Identifier name;
  ExprList decorator_list;
  TypeParamList type_params;
  Parameters* parameters;
  Expr* returns = nullptr;
  StmtList body;
};

struct ClassDef : Stmt {
  static constexpr StmtKind kKind = StmtKind::ClassDef;
  Identifier name;
  ExprList decorator_list;
  TypeParamList type_params;
  ExprList bases;                     // may hold Starred
  std::span<const Keyword> keywords;  // in source order, possibly interleaved with bases
  StmtList body;
};

struct Return : Stmt {
  static constexpr StmtKind kKind = StmtKind::Return;
  Expr* value = nullptr;
};

struct Delete : Stmt {
  static constexpr StmtKind kKind = StmtKind::Delete;
  ExprList targets;
};

struct Assign : Stmt {
  static constexpr StmtKind kKind = StmtKind::Assign;
  ExprList targets;
  Expr* value;
};

struct TypeAlias : Stmt {
  static constexpr StmtKind kKind = StmtKind::TypeAlias;
  Expr* name;  // a Name in Store context
  TypeParamList type_params;
  Expr* value;
};

struct AugAssign : Stmt {
  static constexpr StmtKind kKind = StmtKind::AugAssign;
  Operator op;  // first: it fills the header's padding
  Expr* target;
  Expr* value;
};

struct AnnAssign : Stmt {
  static constexpr StmtKind kKind = StmtKind::AnnAssign;
  bool simple = false;  // first: it fills the header's padding
  Expr* target;
  Expr* annotation;
  Expr* value = nullptr;
};

struct For : Stmt {
  static constexpr StmtKind kKind = StmtKind::For;
  bool is_async = false;
  Expr* target;
  Expr* iter;
  StmtList body;
  StmtList orelse;
};

struct While : Stmt {
  static constexpr StmtKind kKind = StmtKind::While;
  Expr* test;
  StmtList body;
  StmtList orelse;
};

struct If : Stmt {
  static constexpr StmtKind kKind = StmtKind::If;
  Expr* test;
  StmtList body;
  std::span<const ElifElseClause> clauses;  // elif clauses in order, then the else clause
};

struct With : Stmt {
  static constexpr StmtKind kKind = StmtKind::With;
  bool is_async = false;
  std::span<const WithItem> items;
  StmtList body;
};

struct Match : Stmt {
  static constexpr StmtKind kKind = StmtKind::Match;
  Expr* subject;  // `match a, b:` gives a Tuple
  std::span<const MatchCase> cases;
};

struct Raise : Stmt {
  static constexpr StmtKind kKind = StmtKind::Raise;
  Expr* exc = nullptr;
  Expr* cause = nullptr;
};

struct Try : Stmt {
  static constexpr StmtKind kKind = StmtKind::Try;
  bool is_star = false;
  StmtList body;
  std::span<const ExceptHandler> handlers;
  StmtList orelse;
  StmtList finalbody;
};

struct Assert : Stmt {
  static constexpr StmtKind kKind = StmtKind::Assert;
  Expr* test;
  Expr* msg = nullptr;
};

struct Import : Stmt {
  static constexpr StmtKind kKind = StmtKind::Import;
  std::span<const Alias> names;
};

struct ImportFrom : Stmt {
  static constexpr StmtKind kKind = StmtKind::ImportFrom;
  uint32_t level = 0;  // number of leading dots; first: it fills the header's padding
  Identifier module;   // empty for `from . import x`
  std::span<const Alias> names;
};

struct Global : Stmt {
  static constexpr StmtKind kKind = StmtKind::Global;
  std::span<const Identifier> names;
};

struct Nonlocal : Stmt {
  static constexpr StmtKind kKind = StmtKind::Nonlocal;
  std::span<const Identifier> names;
};

struct ExprStmt : Stmt {
  static constexpr StmtKind kKind = StmtKind::ExprStmt;
  Expr* value;
};

struct Pass : Stmt {
  static constexpr StmtKind kKind = StmtKind::Pass;
};

struct Break : Stmt {
  static constexpr StmtKind kKind = StmtKind::Break;
};

struct Continue : Stmt {
  static constexpr StmtKind kKind = StmtKind::Continue;
};

// ---- Expressions ------------------------------------------------------------------------

struct BoolOp : Expr {
  static constexpr ExprKind kKind = ExprKind::BoolOp;
  BoolOperator op;
  ExprList values;  // two or more
};

struct NamedExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::NamedExpr;
  Expr* target;  // a Name in Store context
  Expr* value;
};

struct BinOp : Expr {
  static constexpr ExprKind kKind = ExprKind::BinOp;
  Operator op;  // first: it fills the header's padding
  Expr* left;
  Expr* right;
};

struct UnaryOp : Expr {
  static constexpr ExprKind kKind = ExprKind::UnaryOp;
  UnaryOperator op;
  Expr* operand;
};

struct Lambda : Expr {
  static constexpr ExprKind kKind = ExprKind::Lambda;
  Parameters* parameters;
  Expr* body;
};

struct IfExp : Expr {
  static constexpr ExprKind kKind = ExprKind::IfExp;
  Expr* test;
  Expr* body;  // comes first in the source
  Expr* orelse;
};

struct Dict : Expr {
  static constexpr ExprKind kKind = ExprKind::Dict;
  std::span<Expr* const> keys;  // null entry: `**values[i]`
  ExprList values;
};

struct Set : Expr {
  static constexpr ExprKind kKind = ExprKind::Set;
  ExprList elts;
};

struct ListComp : Expr {
  static constexpr ExprKind kKind = ExprKind::ListComp;
  Expr* elt;
  std::span<const Comprehension> generators;
};

struct SetComp : Expr {
  static constexpr ExprKind kKind = ExprKind::SetComp;
  Expr* elt;
  std::span<const Comprehension> generators;
};

struct DictComp : Expr {
  static constexpr ExprKind kKind = ExprKind::DictComp;
  Expr* key;
  Expr* value;
  std::span<const Comprehension> generators;
};

struct GeneratorExp : Expr {
  static constexpr ExprKind kKind = ExprKind::GeneratorExp;
  Expr* elt;
  std::span<const Comprehension> generators;
};

struct Await : Expr {
  static constexpr ExprKind kKind = ExprKind::Await;
  Expr* value;
};

struct Yield : Expr {
  static constexpr ExprKind kKind = ExprKind::Yield;
  Expr* value = nullptr;
};

struct YieldFrom : Expr {
  static constexpr ExprKind kKind = ExprKind::YieldFrom;
  Expr* value;
};

struct Compare : Expr {
  static constexpr ExprKind kKind = ExprKind::Compare;
  Expr* left;
  std::span<const CmpOperator> ops;
  ExprList comparators;  // one per operator
};

struct Call : Expr {
  static constexpr ExprKind kKind = ExprKind::Call;
  Expr* func;
  ExprList args;                      // positional and Starred, in order
  std::span<const Keyword> keywords;  // in order; may interleave with Starred args
};

struct FString : Expr {
  static constexpr ExprKind kKind = ExprKind::FString;
  std::span<const FStringPart> parts;  // at least one with is_formatted
};

struct TString : Expr {
  static constexpr ExprKind kKind = ExprKind::TString;
  std::span<const FStringPart> parts;  // every part is a t-string
};

struct StringLiteral : Expr {
  static constexpr ExprKind kKind = ExprKind::StringLiteral;
  std::span<const StringPart> parts;
};

struct BytesLiteral : Expr {
  static constexpr ExprKind kKind = ExprKind::BytesLiteral;
  std::span<const StringPart> parts;
};

enum class NumberKind : uint8_t { Int, Float, Complex };

struct NumberLiteral : Expr {
  static constexpr ExprKind kKind = ExprKind::NumberLiteral;
  NumberKind number_kind;
  std::string_view text;  // as written: `0x_ff`, `1e3`, `2j`
};

struct BooleanLiteral : Expr {
  static constexpr ExprKind kKind = ExprKind::BooleanLiteral;
  bool value;
};

struct NoneLiteral : Expr {
  static constexpr ExprKind kKind = ExprKind::NoneLiteral;
};

struct EllipsisLiteral : Expr {
  static constexpr ExprKind kKind = ExprKind::EllipsisLiteral;
};

struct Attribute : Expr {
  static constexpr ExprKind kKind = ExprKind::Attribute;
  ExprContext ctx = ExprContext::Load;
  Expr* value;
  Identifier attr;
};

struct Subscript : Expr {
  static constexpr ExprKind kKind = ExprKind::Subscript;
  ExprContext ctx = ExprContext::Load;
  Expr* value;
  Expr* slice;  // a Slice, a Tuple (of slices) or any expression
};

struct Starred : Expr {
  static constexpr ExprKind kKind = ExprKind::Starred;
  ExprContext ctx = ExprContext::Load;
  Expr* value;
};

struct Name : Expr {
  static constexpr ExprKind kKind = ExprKind::Name;
  ExprContext ctx = ExprContext::Load;
  std::string_view id;
};

struct List : Expr {
  static constexpr ExprKind kKind = ExprKind::List;
  ExprContext ctx = ExprContext::Load;
  ExprList elts;
};

struct Tuple : Expr {
  static constexpr ExprKind kKind = ExprKind::Tuple;
  ExprContext ctx = ExprContext::Load;
  bool parenthesized = false;  // the range then includes the parentheses
  ExprList elts;
};

struct Slice : Expr {
  static constexpr ExprKind kKind = ExprKind::Slice;
  Expr* lower = nullptr;
  Expr* upper = nullptr;
  Expr* step = nullptr;
};

// ---- Patterns ---------------------------------------------------------------------------

struct MatchValue : Pattern {
  static constexpr PatternKind kKind = PatternKind::MatchValue;
  Expr* value;
};

struct MatchSingleton : Pattern {
  static constexpr PatternKind kKind = PatternKind::MatchSingleton;
  Expr* value;  // a NoneLiteral or BooleanLiteral
};

struct MatchSequence : Pattern {
  static constexpr PatternKind kKind = PatternKind::MatchSequence;
  PatternList patterns;
};

struct MatchMapping : Pattern {
  static constexpr PatternKind kKind = PatternKind::MatchMapping;
  ExprList keys;
  PatternList patterns;  // one per key
  Identifier rest;       // `**rest`
};

struct MatchClass : Pattern {
  static constexpr PatternKind kKind = PatternKind::MatchClass;
  Expr* cls;  // a Name or Attribute chain
  PatternList patterns;
  std::span<const PatternKeyword> keywords;
};

struct MatchStar : Pattern {
  static constexpr PatternKind kKind = PatternKind::MatchStar;
  Identifier name;  // empty for `*_`
};

struct MatchAs : Pattern {
  static constexpr PatternKind kKind = PatternKind::MatchAs;
  Pattern* pattern = nullptr;  // null for a capture `x` or the wildcard `_`
  Identifier name;             // empty for `_`
};

struct MatchOr : Pattern {
  static constexpr PatternKind kKind = PatternKind::MatchOr;
  PatternList patterns;
};

// ---- Helpers ----------------------------------------------------------------------------

// The decoded value of a plain string literal (escapes resolved, \N{...} names looked up,
// line breaks read as "\n", implicitly concatenated parts joined).
std::string string_value(const StringLiteral& literal);
// The same value without copying where it can: a literal of one part that needs no decoding
// is a view of the source; any other is decoded into `buffer` (cleared first), which the
// result then views. Checks that read many literals reuse one buffer.
std::string_view string_value(const StringLiteral& literal, std::string& buffer);
// The decoded bytes of a bytes literal.
std::string bytes_value(const BytesLiteral& literal);
// The decoded text of an f-string literal element (`{{` and `}}` undoubled, escapes resolved
// unless the part is raw).
std::string literal_element_value(const FStringPart& part, const FStringElement& element);

}  // namespace tw::py

/*
 * Gives each syntax-tree kind its printed name and each operator its Python spelling, and decodes
 * string, bytes and f-string literals into their values. The kind names come from the same ast.def
 * list that declares the enums, and each case returns its entry's name stringified, so the enums
 * and their names cannot drift apart. The string helpers decode every implicitly concatenated part
 * and append it to one result in source order.
 */
#include "python/ast.hpp"

#include "python/literals.hpp"

namespace tw::py {

std::string_view kind_name(StmtKind kind) {
  switch (kind) {
// Each STMT entry of ast.def becomes a case returning its own name as text, so a FunctionDef entry
// yields "FunctionDef".
#define STMT(name, snake) \
  case StmtKind::name:    \
    return #name;
#include "python/ast.def"
  }
  // Reached only for a value outside the enumerators, since every listed case returns.
  return "?";
}

std::string_view kind_name(ExprKind kind) {
  switch (kind) {
#define EXPR(name, snake) \
  case ExprKind::name:    \
    return #name;
#include "python/ast.def"
  }
  return "?";
}

std::string_view kind_name(PatternKind kind) {
  switch (kind) {
#define PATTERN(name, snake) \
  case PatternKind::name:    \
    return #name;
#include "python/ast.def"
  }
  return "?";
}

std::string_view operator_text(BoolOperator op) {
  switch (op) {
    case BoolOperator::And:
      return "and";
    case BoolOperator::Or:
      return "or";
  }
  return "?";
}

std::string_view operator_text(Operator op) {
  switch (op) {
    case Operator::Add:
      return "+";
    case Operator::Sub:
      return "-";
    case Operator::Mult:
      return "*";
    case Operator::MatMult:
      return "@";
    case Operator::Div:
      return "/";
    case Operator::Mod:
      return "%";
    case Operator::Pow:
      return "**";
    case Operator::LShift:
      return "<<";
    case Operator::RShift:
      return ">>";
    case Operator::BitOr:
      return "|";
    case Operator::BitXor:
      return "^";
    case Operator::BitAnd:
      return "&";
    case Operator::FloorDiv:
      return "//";
  }
  return "?";
}

std::string_view operator_text(UnaryOperator op) {
  switch (op) {
    case UnaryOperator::Invert:
      return "~";
    case UnaryOperator::Not:
      return "not";
    case UnaryOperator::UAdd:
      return "+";
    case UnaryOperator::USub:
      return "-";
  }
  return "?";
}

std::string_view operator_text(CmpOperator op) {
  switch (op) {
    case CmpOperator::Eq:
      return "==";
    case CmpOperator::NotEq:
      return "!=";
    case CmpOperator::Lt:
      return "<";
    case CmpOperator::LtE:
      return "<=";
    case CmpOperator::Gt:
      return ">";
    case CmpOperator::GtE:
      return ">=";
    case CmpOperator::Is:
      return "is";
    case CmpOperator::IsNot:
      return "is not";
    case CmpOperator::In:
      return "in";
    case CmpOperator::NotIn:
      return "not in";
  }
  return "?";
}

std::string string_value(const StringLiteral& literal) {
  std::string out;
  // Parts are decoded one by one and appended in order, so `'a' "b"` yields "ab".
  for (const StringPart& part : literal.parts) append_string_literal(out, part.text);
  return out;
}

// The result views either the source or `buffer`, so it stays valid only while both live and until
// `buffer` is reused for another literal.
std::string_view string_value(const StringLiteral& literal, std::string& buffer) {
  if (literal.parts.size() == 1) {
    std::string_view body = string_literal_body(literal.parts[0].text);
    if (body_decodes_to_itself(body)) return body;
  }
  // Cleared so that a buffer reused across literals does not carry an earlier value into this one.
  buffer.clear();
  for (const StringPart& part : literal.parts) append_string_literal(buffer, part.text);
  return buffer;
}

std::string bytes_value(const BytesLiteral& literal) {
  std::string out;
  for (const StringPart& part : literal.parts) append_string_literal(out, part.text);
  return out;
}

std::string literal_element_value(const FStringPart& part, const FStringElement& element) {
  // Whether the literal is raw is a property of the whole part, so the prefix is parsed from the
  // part's full text rather than from the element.
  return decode_fstring_middle(element.literal, parse_string_prefix(part.text).raw);
}

}  // namespace tw::py

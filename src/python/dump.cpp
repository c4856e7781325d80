/*
 * Renders a parsed Python syntax tree as indented text, one line per node. Each public dump
 * function builds a Dumper over a string. Its entry points switch on the node kind through the
 * ast.def lists and pass the cast node to an overloaded fields_of. That overload writes scalar
 * fields onto the node's line, then recurses into children through the expr, exprs, stmts and
 * patterns helpers. Two pieces of layout state are shared across the whole recursion: indent_ sets
 * the depth of each new line, and pending_label_ lets a single child sit on its field's line. With
 * a sink, finished text is handed over in chunks at line breaks instead of piling up in one
 * string.
 */
#include "python/dump.hpp"

#include <cstdio>
#include <string_view>

namespace tw::py {

namespace {

// Maps an expression context to its printed name. A value outside the three enumerators falls out
// of the switch and prints as "?", and the two helpers below do the same.
std::string_view context_name(ExprContext ctx) {
  switch (ctx) {
    case ExprContext::Load:
      return "Load";
    case ExprContext::Store:
      return "Store";
    case ExprContext::Del:
      return "Del";
  }
  return "?";
}

std::string_view number_kind_name(NumberKind kind) {
  switch (kind) {
    case NumberKind::Int:
      return "Int";
    case NumberKind::Float:
      return "Float";
    case NumberKind::Complex:
      return "Complex";
  }
  return "?";
}

std::string_view type_param_kind_name(TypeParamKind kind) {
  switch (kind) {
    case TypeParamKind::TypeVar:
      return "TypeVar";
    case TypeParamKind::ParamSpec:
      return "ParamSpec";
    case TypeParamKind::TypeVarTuple:
      return "TypeVarTuple";
  }
  return "?";
}

// Renders the tree. The recursion is as deep as the tree, which the parser bounds; each node
// kind has its own small function so that the frames on the recursive path stay small.
class Dumper {
 public:
  // Only a reference to the caller's string is kept, so that string must outlive the Dumper. A
  // null sink means the whole rendering stays in `out`.
  explicit Dumper(std::string& out, const DumpSink* sink = nullptr) : out_(out), sink_(sink) {}

  // Writes "Module" with no leading line break, which is why dump_module, unlike the single-node
  // dumps, strips nothing.
  void module(StmtList body) {
    out_ += "Module";
    ++indent_;
    stmts("body", body);
    --indent_;
  }

  // Each STMT entry in ast.def expands to one case that casts to the concrete node type and picks
  // the matching fields_of overload. The node's own line (kind and range) is written before the
  // indent rises, so its children land one level deeper.
  void stmt(const Stmt& s) {
    begin(kind_name(s.kind), s.range);
    ++indent_;
    switch (s.kind) {
#define STMT(name, snake)                   \
  case StmtKind::name:                      \
    fields_of(static_cast<const name&>(s)); \
    break;
#include "python/ast.def"
    }
    --indent_;
  }

  void expr(const Expr& e) {
    begin(kind_name(e.kind), e.range);
    ++indent_;
    switch (e.kind) {
#define EXPR(name, snake)                   \
  case ExprKind::name:                      \
    fields_of(static_cast<const name&>(e)); \
    break;
#include "python/ast.def"
    }
    --indent_;
  }

  void pattern(const Pattern& p) {
    begin(kind_name(p.kind), p.range);
    ++indent_;
    switch (p.kind) {
#define PATTERN(name, snake)                \
  case PatternKind::name:                   \
    fields_of(static_cast<const name&>(p)); \
    break;
#include "python/ast.def"
    }
    --indent_;
  }

 private:
  // ---- Statements: scalar fields on the node's line, then the children ----
  void fields_of(const FunctionDef& n) {
    // Scalars such as name and is_async are appended first, while the current line still belongs
    // to this node. Every child call after them opens a new line, so a scalar moved below a child
    // would end up on that child's line.
    ident("name", n.name);
    flag("is_async", n.is_async);
    exprs("decorator_list", n.decorator_list);
    type_params(n.type_params);
    // The parameters pointer is dereferenced unchecked, so a FunctionDef must always carry one.
    // Lambda relies on the same thing.
    parameters(*n.parameters);
    expr("returns", n.returns);
    stmts("body", n.body);
  }
  void fields_of(const ClassDef& n) {
    ident("name", n.name);
    exprs("decorator_list", n.decorator_list);
    type_params(n.type_params);
    exprs("bases", n.bases);
    keywords(n.keywords);
    stmts("body", n.body);
  }
  void fields_of(const Return& n) {
    expr("value", n.value);
  }
  void fields_of(const Delete& n) {
    exprs("targets", n.targets);
  }
  void fields_of(const Assign& n) {
    exprs("targets", n.targets);
    expr("value", n.value);
  }
  void fields_of(const TypeAlias& n) {
    expr("name", n.name);
    type_params(n.type_params);
    expr("value", n.value);
  }
  void fields_of(const AugAssign& n) {
    text("op", operator_text(n.op));
    expr("target", n.target);
    expr("value", n.value);
  }
  void fields_of(const AnnAssign& n) {
    flag("simple", n.simple);
    expr("target", n.target);
    expr("annotation", n.annotation);
    expr("value", n.value);
  }
  void fields_of(const For& n) {
    flag("is_async", n.is_async);
    expr("target", n.target);
    expr("iter", n.iter);
    stmts("body", n.body);
    stmts("orelse", n.orelse);
  }
  void fields_of(const While& n) {
    expr("test", n.test);
    stmts("body", n.body);
    stmts("orelse", n.orelse);
  }
  void fields_of(const If& n) {
    expr("test", n.test);
    stmts("body", n.body);
    // A clause with a test prints as Elif and one without prints as Else; expr("test", ...) writes
    // nothing when the test is null.
    if (n.clauses.empty()) return;
    field("clauses");
    ++indent_;
    for (const ElifElseClause& c : n.clauses) {
      begin(c.test ? "Elif" : "Else", c.range);
      ++indent_;
      expr("test", c.test);
      stmts("body", c.body);
      --indent_;
    }
    --indent_;
  }
  void fields_of(const With& n) {
    flag("is_async", n.is_async);
    // The items label is written unconditionally, unlike the list helpers, which skip empty lists.
    field("items");
    ++indent_;
    for (const WithItem& item : n.items) {
      begin("WithItem", item.range);
      ++indent_;
      expr("context_expr", item.context_expr);
      expr("optional_vars", item.optional_vars);
      --indent_;
    }
    --indent_;
    stmts("body", n.body);
  }
  void fields_of(const Match& n) {
    expr("subject", n.subject);
    field("cases");
    ++indent_;
    for (const MatchCase& c : n.cases) {
      begin("MatchCase", c.range);
      ++indent_;
      // The label puts the pattern on the "pattern:" line. The pattern is dereferenced unchecked,
      // so every case must have one.
      label("pattern");
      pattern(*c.pattern);
      expr("guard", c.guard);
      stmts("body", c.body);
      --indent_;
    }
    --indent_;
  }
  void fields_of(const Raise& n) {
    expr("exc", n.exc);
    expr("cause", n.cause);
  }
  void fields_of(const Try& n) {
    flag("is_star", n.is_star);
    stmts("body", n.body);
    if (!n.handlers.empty()) {
      field("handlers");
      ++indent_;
      for (const ExceptHandler& h : n.handlers) {
        begin("ExceptHandler", h.range);
        // The handler's name is written before the indent rises so that it stays on the
        // ExceptHandler line; ident skips an empty name.
        ident("name", h.name);
        ++indent_;
        expr("type", h.type);
        stmts("body", h.body);
        --indent_;
      }
      --indent_;
    }
    stmts("orelse", n.orelse);
    stmts("finalbody", n.finalbody);
  }
  void fields_of(const Assert& n) {
    expr("test", n.test);
    expr("msg", n.msg);
  }
  void fields_of(const Import& n) {
    aliases(n.names);
  }
  void fields_of(const ImportFrom& n) {
    ident("module", n.module);
    // The level is printed even when it is zero, since number has no empty check.
    number("level", n.level);
    aliases(n.names);
  }
  void fields_of(const Global& n) {
    // names prints its brackets even for an empty list, giving " names=[]".
    names(n.names);
  }
  void fields_of(const Nonlocal& n) {
    names(n.names);
  }
  void fields_of(const ExprStmt& n) {
    expr("value", n.value);
  }
  void fields_of(const Pass&) {}
  void fields_of(const Break&) {}
  void fields_of(const Continue&) {}

  // ---- Expressions ----
  void fields_of(const BoolOp& n) {
    text("op", operator_text(n.op));
    exprs("values", n.values);
  }
  void fields_of(const NamedExpr& n) {
    expr("target", n.target);
    expr("value", n.value);
  }
  void fields_of(const BinOp& n) {
    text("op", operator_text(n.op));
    expr("left", n.left);
    expr("right", n.right);
  }
  void fields_of(const UnaryOp& n) {
    text("op", operator_text(n.op));
    expr("operand", n.operand);
  }
  void fields_of(const Lambda& n) {
    parameters(*n.parameters);
    expr("body", n.body);
  }
  void fields_of(const IfExp& n) {
    expr("body", n.body);
    expr("test", n.test);
    expr("orelse", n.orelse);
  }
  void fields_of(const Dict& n) {
    // keys and values are parallel lists walked by index, so keys must be at least as long as
    // values. A null key is a `**` entry and prints as "key: **" with no node.
    if (n.values.empty()) return;
    field("items");
    ++indent_;
    for (size_t i = 0; i < n.values.size(); ++i) {
      if (n.keys[i]) {
        expr("key", n.keys[i]);
      } else {
        field("key");
        out_ += " **";
      }
      expr("value", n.values[i]);
    }
    --indent_;
  }
  void fields_of(const Set& n) {
    exprs("elts", n.elts);
  }
  void fields_of(const ListComp& n) {
    expr("elt", n.elt);
    generators(n.generators);
  }
  void fields_of(const SetComp& n) {
    expr("elt", n.elt);
    generators(n.generators);
  }
  void fields_of(const DictComp& n) {
    expr("key", n.key);
    expr("value", n.value);
    generators(n.generators);
  }
  void fields_of(const GeneratorExp& n) {
    expr("elt", n.elt);
    generators(n.generators);
  }
  void fields_of(const Await& n) {
    expr("value", n.value);
  }
  void fields_of(const Yield& n) {
    expr("value", n.value);
  }
  void fields_of(const YieldFrom& n) {
    expr("value", n.value);
  }
  void fields_of(const Compare& n) {
    // The operators are written inline before any child, so they stay on the Compare line. An
    // empty list still prints " ops=[]".
    out_ += " ops=[";
    for (size_t i = 0; i < n.ops.size(); ++i) {
      if (i != 0) out_ += ", ";
      out_ += operator_text(n.ops[i]);
    }
    out_ += ']';
    expr("left", n.left);
    exprs("comparators", n.comparators);
  }
  void fields_of(const Call& n) {
    expr("func", n.func);
    exprs("args", n.args);
    keywords(n.keywords);
  }
  void fields_of(const FString& n) {
    fstring_parts(n.parts);
  }
  void fields_of(const TString& n) {
    fstring_parts(n.parts);
  }
  void fields_of(const StringLiteral& n) {
    string_parts(n.parts);
  }
  void fields_of(const BytesLiteral& n) {
    string_parts(n.parts);
  }
  void fields_of(const NumberLiteral& n) {
    text("kind", number_kind_name(n.number_kind));
    quoted("text", n.text);
  }
  void fields_of(const BooleanLiteral& n) {
    flag("value", n.value);
  }
  void fields_of(const NoneLiteral&) {}
  void fields_of(const EllipsisLiteral&) {}
  void fields_of(const Attribute& n) {
    ident("attr", n.attr);
    text("ctx", context_name(n.ctx));
    expr("value", n.value);
  }
  void fields_of(const Subscript& n) {
    text("ctx", context_name(n.ctx));
    expr("value", n.value);
    expr("slice", n.slice);
  }
  void fields_of(const Starred& n) {
    text("ctx", context_name(n.ctx));
    expr("value", n.value);
  }
  void fields_of(const Name& n) {
    quoted("id", n.id);
    text("ctx", context_name(n.ctx));
  }
  void fields_of(const List& n) {
    text("ctx", context_name(n.ctx));
    exprs("elts", n.elts);
  }
  void fields_of(const Tuple& n) {
    text("ctx", context_name(n.ctx));
    flag("parenthesized", n.parenthesized);
    exprs("elts", n.elts);
  }
  void fields_of(const Slice& n) {
    expr("lower", n.lower);
    expr("upper", n.upper);
    expr("step", n.step);
  }

  // ---- Patterns ----
  void fields_of(const MatchValue& n) {
    expr("value", n.value);
  }
  void fields_of(const MatchSingleton& n) {
    expr("value", n.value);
  }
  void fields_of(const MatchSequence& n) {
    patterns("patterns", n.patterns);
  }
  void fields_of(const MatchMapping& n) {
    ident("rest", n.rest);
    exprs("keys", n.keys);
    patterns("patterns", n.patterns);
  }
  void fields_of(const MatchClass& n) {
    expr("cls", n.cls);
    patterns("patterns", n.patterns);
    if (n.keywords.empty()) return;
    field("keywords");
    ++indent_;
    for (const PatternKeyword& k : n.keywords) {
      begin("PatternKeyword", k.range);
      ident("attr", k.attr);
      ++indent_;
      label("pattern");
      pattern(*k.pattern);
      --indent_;
    }
    --indent_;
  }
  void fields_of(const MatchStar& n) {
    ident("name", n.name);
  }
  void fields_of(const MatchAs& n) {
    ident("name", n.name);
    // A MatchAs without a sub-pattern prints only its name, and a MatchAs with no name either is
    // just the kind and range.
    if (!n.pattern) return;
    label("pattern");
    pattern(*n.pattern);
  }
  void fields_of(const MatchOr& n) {
    patterns("patterns", n.patterns);
  }

  // ---- Parts ----
  void keywords(std::span<const Keyword> items) {
    // Each keyword's optional arg name goes on the Keyword line. Its value expression is nested
    // one level deeper.
    if (items.empty()) return;
    field("keywords");
    ++indent_;
    for (const Keyword& k : items) {
      begin("Keyword", k.range);
      ident("arg", k.arg);
      ++indent_;
      expr("value", k.value);
      --indent_;
    }
    --indent_;
  }
  void aliases(std::span<const Alias> items) {
    if (items.empty()) return;
    field("names");
    ++indent_;
    for (const Alias& a : items) {
      // An Alias has only scalars, so no extra indent is needed; empty names are skipped by ident.
      begin("Alias", a.range);
      ident("name", a.name);
      ident("asname", a.asname);
    }
    --indent_;
  }
  void type_params(TypeParamList items) {
    if (items.empty()) return;
    field("type_params");
    ++indent_;
    for (const TypeParam& p : items) {
      begin(type_param_kind_name(p.kind), p.range);
      ident("name", p.name);
      ++indent_;
      expr("bound", p.bound);
      expr("default_value", p.default_value);
      --indent_;
    }
    --indent_;
  }
  void parameter(const Parameter& p) {
    begin("Parameter", p.range);
    ident("name", p.name);
    ++indent_;
    expr("annotation", p.annotation);
    expr("default_value", p.default_value);
    --indent_;
  }
  void parameter_list(std::string_view name, std::span<const Parameter> items) {
    if (items.empty()) return;
    field(name);
    ++indent_;
    for (const Parameter& p : items) parameter(p);
    --indent_;
  }
  void parameters(const Parameters& params) {
    // The label makes the Parameters node follow "parameters:" on the same line. vararg and kwarg
    // below use the same label-then-node pattern.
    label("parameters");
    begin("Parameters", params.range);
    ++indent_;
    parameter_list("posonly", params.posonly);
    parameter_list("args", params.args);
    if (params.vararg) {
      label("vararg");
      parameter(*params.vararg);
    }
    parameter_list("kwonly", params.kwonly);
    if (params.kwarg) {
      label("kwarg");
      parameter(*params.kwarg);
    }
    --indent_;
  }
  void generators(std::span<const Comprehension> items) {
    // Unlike most list helpers, the "generators:" label is written even when the list is empty,
    // and the same goes for string_parts and fstring_parts.
    field("generators");
    ++indent_;
    for (const Comprehension& c : items) {
      begin("Comprehension", c.range);
      flag("is_async", c.is_async);
      ++indent_;
      expr("target", c.target);
      expr("iter", c.iter);
      exprs("ifs", c.ifs);
      --indent_;
    }
    --indent_;
  }
  void string_parts(std::span<const StringPart> parts) {
    field("parts");
    ++indent_;
    for (const StringPart& p : parts) {
      begin("StringPart", p.range);
      quoted("text", p.text);
    }
    --indent_;
  }
  void fstring_elements(std::string_view name, std::span<const FStringElement> elements) {
    if (elements.empty()) return;
    field(name);
    ++indent_;
    for (const FStringElement& element : elements) fstring_element(element);
    --indent_;
  }
  void fstring_element(const FStringElement& element) {
    if (element.kind == FStringElementKind::Literal) {
      begin("Literal", element.range);
      quoted("text", element.literal);
      return;
    }
    begin("Interpolation", element.range);
    if (element.debug) flag("debug", true);
    // A conversion of 0 means none. Any other value is a single character printed as is, for
    // example conversion=r.
    if (element.conversion != 0) text("conversion", std::string_view(&element.conversion, 1));
    ++indent_;
    expr("expression", element.expression);
    // The extra "(empty)" line separates a format spec that is present but holds no elements from
    // no spec at all, because fstring_elements writes nothing for an empty list.
    if (element.has_format_spec && element.format_spec.empty()) {
      field("format_spec");
      out_ += " (empty)";
    }
    fstring_elements("format_spec", element.format_spec);
    --indent_;
  }
  void fstring_parts(std::span<const FStringPart> parts) {
    field("parts");
    ++indent_;
    for (const FStringPart& p : parts) {
      // A piece without formatting prints like a plain StringPart. A formatted piece nests its
      // elements one level deeper.
      if (!p.is_formatted) {
        begin("StringPart", p.range);
        quoted("text", p.text);
        continue;
      }
      begin("FormattedPart", p.range);
      ++indent_;
      fstring_elements("elements", p.elements);
      --indent_;
    }
    --indent_;
  }

  // ---- Layout ----
  void newline() {
    // Hands the text so far to the sink between lines, so that a huge tree is never rendered
    // as one string.
    if (sink_ != nullptr && out_.size() >= kSinkChunk) {
      (*sink_)(out_);
      // Clearing after each hand-off keeps memory bounded. The concatenation of every chunk plus
      // the final remainder equals the string a sinkless dump would build, and each chunk ends
      // just before a '\n'.
      out_.clear();
    }
    out_ += '\n';
    // Two spaces per indent level; for example, depth 3 gives six spaces.
    out_.append(static_cast<size_t>(indent_) * 2, ' ');
  }
  // Starts a node after a pending field label, or on a new line.
  void begin(std::string_view kind, TextRange range) {
    // A pending label means the node continues the "name:" line after one space instead of
    // starting its own line.
    if (pending_label_) {
      pending_label_ = false;
      out_ += ' ';
    } else {
      newline();
    }
    out_ += kind;
    out_ += ' ';
    // The byte range is printed as start..end, for example "Name 0..1".
    append_number(range.start);
    out_ += "..";
    append_number(range.end);
  }
  void field(std::string_view name) {
    newline();
    out_ += name;
    out_ += ':';
  }
  // A field holding one node, which follows the label on the same line.
  void label(std::string_view name) {
    field(name);
    // The flag is consumed by the very next begin, so every label must be followed by exactly one
    // node.
    pending_label_ = true;
  }
  void expr(std::string_view name, const Expr* e) {
    // A null child is skipped before the label is written, so no label is ever left pending
    // without a node.
    if (!e) return;
    label(name);
    expr(*e);
  }
  void exprs(std::string_view name, ExprList list) {
    if (list.empty()) return;
    field(name);
    ++indent_;
    // List entries are dereferenced unchecked and must not be null.
    for (const Expr* e : list) expr(*e);
    --indent_;
  }
  void stmts(std::string_view name, StmtList list) {
    if (list.empty()) return;
    field(name);
    ++indent_;
    for (const Stmt* s : list) stmt(*s);
    --indent_;
  }
  void patterns(std::string_view name, PatternList list) {
    if (list.empty()) return;
    field(name);
    ++indent_;
    for (const Pattern* p : list) pattern(*p);
    --indent_;
  }
  void append_number(uint32_t value) {
    char buf[16];
    // A uint32_t needs at most ten digits, which fits the 16-byte buffer with its terminator.
    int n = std::snprintf(buf, sizeof buf, "%u", value);
    out_.append(buf, static_cast<size_t>(n));
  }
  void text(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += '=';
    out_ += value;
  }
  void flag(std::string_view name, bool value) {
    text(name, value ? "true" : "false");
  }
  void number(std::string_view name, uint32_t value) {
    out_ += ' ';
    out_ += name;
    out_ += '=';
    append_number(value);
  }
  void quoted(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += '=';
    append_quoted(value);
  }
  void ident(std::string_view name, const Identifier& id) {
    // An empty identifier writes nothing. Otherwise the output looks like name='f'@4..5, with the
    // identifier's own range after '@'.
    if (id.empty()) return;
    quoted(name, id.text);
    out_ += '@';
    append_number(id.range.start);
    out_ += "..";
    append_number(id.range.end);
  }
  void append_quoted(std::string_view value) {
    out_ += '\'';
    for (char c : value) {
      auto u = static_cast<unsigned char>(c);
      // Backslash and single quote are escaped so that the text between the quotes reads back
      // unambiguously. Bytes at or above 0x80 are copied unchanged, so UTF-8 passes through.
      if (c == '\\' || c == '\'') {
        out_ += '\\';
        out_ += c;
      } else if (c == '\n') {
        out_ += "\\n";
      } else if (c == '\r') {
        out_ += "\\r";
      } else if (c == '\t') {
        out_ += "\\t";
      } else if (u < 0x20 || u == 0x7f) {
        char buf[5];
        std::snprintf(buf, sizeof buf, "\\x%02x", u);
        out_ += buf;
      } else {
        out_ += c;
      }
    }
    out_ += '\'';
  }
  void names(std::span<const Identifier> ids) {
    out_ += " names=[";
    for (size_t i = 0; i < ids.size(); ++i) {
      if (i != 0) out_ += ", ";
      append_quoted(ids[i].text);
      out_ += '@';
      append_number(ids[i].range.start);
      out_ += "..";
      append_number(ids[i].range.end);
    }
    out_ += ']';
  }

  // The flush threshold is checked only at line breaks, so every chunk except the last is at least
  // this size.
  static constexpr size_t kSinkChunk = 64 * 1024;
  std::string& out_;
  const DumpSink* sink_;
  // Current nesting depth, used by newline; each fields_of call must leave it as it found it.
  int indent_ = 0;
  // Set by label and cleared by begin.
  bool pending_label_ = false;
};

// A node dumped on its own starts on a new line; the standalone dump does not.
void strip_leading_newline(std::string& out) {
  // Standalone dumps begin with the node's begin, which opens a line, so the first character is a
  // '\n' that is dropped here.
  if (!out.empty() && out[0] == '\n') out.erase(0, 1);
}

}  // namespace

std::string dump_module(StmtList body) {
  std::string out;
  Dumper(out).module(body);
  return out;
}

void dump_module(StmtList body, const DumpSink& sink) {
  std::string out;
  Dumper(out, &sink).module(body);
  // The last flush happens inside newline, which then appends the next line, so this final call
  // always receives at least one line.
  sink(out);
}

std::string dump_stmt(const Stmt& stmt) {
  std::string out;
  Dumper(out).stmt(stmt);
  strip_leading_newline(out);
  return out;
}

std::string dump_expr(const Expr& expr) {
  std::string out;
  Dumper(out).expr(expr);
  strip_leading_newline(out);
  return out;
}

std::string dump_pattern(const Pattern& pattern) {
  std::string out;
  Dumper(out).pattern(pattern);
  strip_leading_newline(out);
  return out;
}

}  // namespace tw::py

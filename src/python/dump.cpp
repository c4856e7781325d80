#include "python/dump.hpp"

#include <cstdio>
#include <string_view>

namespace tw::py {

namespace {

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

// Renders the tree; recursion is as deep as the tree, which the parser bounds.
class Dumper {
 public:
  explicit Dumper(std::string& out) : out_(out) {}

  void module(StmtList body) {
    out_ += "Module";
    ++indent_;
    stmts("body", body);
    --indent_;
  }

  void stmt(const Stmt& s) {
    begin(kind_name(s.kind), s.range);
    switch (s.kind) {
      case StmtKind::FunctionDef: {
        const auto& n = static_cast<const FunctionDef&>(s);
        ident("name", n.name);
        flag("is_async", n.is_async);
        fields([&] {
          exprs("decorator_list", n.decorator_list);
          type_params(n.type_params);
          parameters(*n.parameters);
          expr("returns", n.returns);
          stmts("body", n.body);
        });
        return;
      }
      case StmtKind::ClassDef: {
        const auto& n = static_cast<const ClassDef&>(s);
        ident("name", n.name);
        fields([&] {
          exprs("decorator_list", n.decorator_list);
          type_params(n.type_params);
          exprs("bases", n.bases);
          keywords(n.keywords);
          stmts("body", n.body);
        });
        return;
      }
      case StmtKind::Return:
        fields([&] { expr("value", static_cast<const Return&>(s).value); });
        return;
      case StmtKind::Delete:
        fields([&] { exprs("targets", static_cast<const Delete&>(s).targets); });
        return;
      case StmtKind::Assign: {
        const auto& n = static_cast<const Assign&>(s);
        fields([&] {
          exprs("targets", n.targets);
          expr("value", n.value);
        });
        return;
      }
      case StmtKind::TypeAlias: {
        const auto& n = static_cast<const TypeAlias&>(s);
        fields([&] {
          expr("name", n.name);
          type_params(n.type_params);
          expr("value", n.value);
        });
        return;
      }
      case StmtKind::AugAssign: {
        const auto& n = static_cast<const AugAssign&>(s);
        text("op", operator_text(n.op));
        fields([&] {
          expr("target", n.target);
          expr("value", n.value);
        });
        return;
      }
      case StmtKind::AnnAssign: {
        const auto& n = static_cast<const AnnAssign&>(s);
        flag("simple", n.simple);
        fields([&] {
          expr("target", n.target);
          expr("annotation", n.annotation);
          expr("value", n.value);
        });
        return;
      }
      case StmtKind::For: {
        const auto& n = static_cast<const For&>(s);
        flag("is_async", n.is_async);
        fields([&] {
          expr("target", n.target);
          expr("iter", n.iter);
          stmts("body", n.body);
          stmts("orelse", n.orelse);
        });
        return;
      }
      case StmtKind::While: {
        const auto& n = static_cast<const While&>(s);
        fields([&] {
          expr("test", n.test);
          stmts("body", n.body);
          stmts("orelse", n.orelse);
        });
        return;
      }
      case StmtKind::If: {
        const auto& n = static_cast<const If&>(s);
        fields([&] {
          expr("test", n.test);
          stmts("body", n.body);
          list("clauses", n.clauses, [&](const ElifElseClause& c) {
            begin(c.test ? "Elif" : "Else", c.range);
            fields([&] {
              expr("test", c.test);
              stmts("body", c.body);
            });
          });
        });
        return;
      }
      case StmtKind::With: {
        const auto& n = static_cast<const With&>(s);
        flag("is_async", n.is_async);
        fields([&] {
          list("items", n.items, [&](const WithItem& item) {
            begin("WithItem", item.range);
            fields([&] {
              expr("context_expr", item.context_expr);
              expr("optional_vars", item.optional_vars);
            });
          });
          stmts("body", n.body);
        });
        return;
      }
      case StmtKind::Match: {
        const auto& n = static_cast<const Match&>(s);
        fields([&] {
          expr("subject", n.subject);
          list("cases", n.cases, [&](const MatchCase& c) {
            begin("MatchCase", c.range);
            fields([&] {
              label("pattern");
              pattern(*c.pattern);
              expr("guard", c.guard);
              stmts("body", c.body);
            });
          });
        });
        return;
      }
      case StmtKind::Raise: {
        const auto& n = static_cast<const Raise&>(s);
        fields([&] {
          expr("exc", n.exc);
          expr("cause", n.cause);
        });
        return;
      }
      case StmtKind::Try: {
        const auto& n = static_cast<const Try&>(s);
        flag("is_star", n.is_star);
        fields([&] {
          stmts("body", n.body);
          list("handlers", n.handlers, [&](const ExceptHandler& h) {
            begin("ExceptHandler", h.range);
            ident("name", h.name);
            fields([&] {
              expr("type", h.type);
              stmts("body", h.body);
            });
          });
          stmts("orelse", n.orelse);
          stmts("finalbody", n.finalbody);
        });
        return;
      }
      case StmtKind::Assert: {
        const auto& n = static_cast<const Assert&>(s);
        fields([&] {
          expr("test", n.test);
          expr("msg", n.msg);
        });
        return;
      }
      case StmtKind::Import:
        fields([&] { aliases(static_cast<const Import&>(s).names); });
        return;
      case StmtKind::ImportFrom: {
        const auto& n = static_cast<const ImportFrom&>(s);
        ident("module", n.module);
        number("level", n.level);
        fields([&] { aliases(n.names); });
        return;
      }
      case StmtKind::Global:
        names(static_cast<const Global&>(s).names);
        return;
      case StmtKind::Nonlocal:
        names(static_cast<const Nonlocal&>(s).names);
        return;
      case StmtKind::ExprStmt:
        fields([&] { expr("value", static_cast<const ExprStmt&>(s).value); });
        return;
      case StmtKind::Pass:
      case StmtKind::Break:
      case StmtKind::Continue:
        return;
    }
  }

  void expr(const Expr& e) {
    begin(kind_name(e.kind), e.range);
    switch (e.kind) {
      case ExprKind::BoolOp: {
        const auto& n = static_cast<const BoolOp&>(e);
        text("op", operator_text(n.op));
        fields([&] { exprs("values", n.values); });
        return;
      }
      case ExprKind::NamedExpr: {
        const auto& n = static_cast<const NamedExpr&>(e);
        fields([&] {
          expr("target", n.target);
          expr("value", n.value);
        });
        return;
      }
      case ExprKind::BinOp: {
        const auto& n = static_cast<const BinOp&>(e);
        text("op", operator_text(n.op));
        fields([&] {
          expr("left", n.left);
          expr("right", n.right);
        });
        return;
      }
      case ExprKind::UnaryOp: {
        const auto& n = static_cast<const UnaryOp&>(e);
        text("op", operator_text(n.op));
        fields([&] { expr("operand", n.operand); });
        return;
      }
      case ExprKind::Lambda: {
        const auto& n = static_cast<const Lambda&>(e);
        fields([&] {
          parameters(*n.parameters);
          expr("body", n.body);
        });
        return;
      }
      case ExprKind::IfExp: {
        const auto& n = static_cast<const IfExp&>(e);
        fields([&] {
          expr("body", n.body);
          expr("test", n.test);
          expr("orelse", n.orelse);
        });
        return;
      }
      case ExprKind::Dict: {
        const auto& n = static_cast<const Dict&>(e);
        fields([&] {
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
        });
        return;
      }
      case ExprKind::Set:
        fields([&] { exprs("elts", static_cast<const Set&>(e).elts); });
        return;
      case ExprKind::ListComp: {
        const auto& n = static_cast<const ListComp&>(e);
        fields([&] {
          expr("elt", n.elt);
          generators(n.generators);
        });
        return;
      }
      case ExprKind::SetComp: {
        const auto& n = static_cast<const SetComp&>(e);
        fields([&] {
          expr("elt", n.elt);
          generators(n.generators);
        });
        return;
      }
      case ExprKind::DictComp: {
        const auto& n = static_cast<const DictComp&>(e);
        fields([&] {
          expr("key", n.key);
          expr("value", n.value);
          generators(n.generators);
        });
        return;
      }
      case ExprKind::GeneratorExp: {
        const auto& n = static_cast<const GeneratorExp&>(e);
        fields([&] {
          expr("elt", n.elt);
          generators(n.generators);
        });
        return;
      }
      case ExprKind::Await:
        fields([&] { expr("value", static_cast<const Await&>(e).value); });
        return;
      case ExprKind::Yield:
        fields([&] { expr("value", static_cast<const Yield&>(e).value); });
        return;
      case ExprKind::YieldFrom:
        fields([&] { expr("value", static_cast<const YieldFrom&>(e).value); });
        return;
      case ExprKind::Compare: {
        const auto& n = static_cast<const Compare&>(e);
        out_ += " ops=[";
        for (size_t i = 0; i < n.ops.size(); ++i) {
          if (i != 0) out_ += ", ";
          out_ += operator_text(n.ops[i]);
        }
        out_ += ']';
        fields([&] {
          expr("left", n.left);
          exprs("comparators", n.comparators);
        });
        return;
      }
      case ExprKind::Call: {
        const auto& n = static_cast<const Call&>(e);
        fields([&] {
          expr("func", n.func);
          exprs("args", n.args);
          keywords(n.keywords);
        });
        return;
      }
      case ExprKind::FString:
        fields([&] { fstring_parts(static_cast<const FString&>(e).parts); });
        return;
      case ExprKind::TString:
        fields([&] { fstring_parts(static_cast<const TString&>(e).parts); });
        return;
      case ExprKind::StringLiteral:
        string_parts(static_cast<const StringLiteral&>(e).parts);
        return;
      case ExprKind::BytesLiteral:
        string_parts(static_cast<const BytesLiteral&>(e).parts);
        return;
      case ExprKind::NumberLiteral: {
        const auto& n = static_cast<const NumberLiteral&>(e);
        text("kind", number_kind_name(n.number_kind));
        quoted("text", n.text);
        return;
      }
      case ExprKind::BooleanLiteral:
        flag("value", static_cast<const BooleanLiteral&>(e).value);
        return;
      case ExprKind::NoneLiteral:
      case ExprKind::EllipsisLiteral:
        return;
      case ExprKind::Attribute: {
        const auto& n = static_cast<const Attribute&>(e);
        ident("attr", n.attr);
        text("ctx", context_name(n.ctx));
        fields([&] { expr("value", n.value); });
        return;
      }
      case ExprKind::Subscript: {
        const auto& n = static_cast<const Subscript&>(e);
        text("ctx", context_name(n.ctx));
        fields([&] {
          expr("value", n.value);
          expr("slice", n.slice);
        });
        return;
      }
      case ExprKind::Starred: {
        const auto& n = static_cast<const Starred&>(e);
        text("ctx", context_name(n.ctx));
        fields([&] { expr("value", n.value); });
        return;
      }
      case ExprKind::Name: {
        const auto& n = static_cast<const Name&>(e);
        quoted("id", n.id);
        text("ctx", context_name(n.ctx));
        return;
      }
      case ExprKind::List: {
        const auto& n = static_cast<const List&>(e);
        text("ctx", context_name(n.ctx));
        fields([&] { exprs("elts", n.elts); });
        return;
      }
      case ExprKind::Tuple: {
        const auto& n = static_cast<const Tuple&>(e);
        text("ctx", context_name(n.ctx));
        flag("parenthesized", n.parenthesized);
        fields([&] { exprs("elts", n.elts); });
        return;
      }
      case ExprKind::Slice: {
        const auto& n = static_cast<const Slice&>(e);
        fields([&] {
          expr("lower", n.lower);
          expr("upper", n.upper);
          expr("step", n.step);
        });
        return;
      }
    }
  }

  void pattern(const Pattern& p) {
    begin(kind_name(p.kind), p.range);
    switch (p.kind) {
      case PatternKind::MatchValue:
        fields([&] { expr("value", static_cast<const MatchValue&>(p).value); });
        return;
      case PatternKind::MatchSingleton:
        fields([&] { expr("value", static_cast<const MatchSingleton&>(p).value); });
        return;
      case PatternKind::MatchSequence:
        fields([&] { patterns("patterns", static_cast<const MatchSequence&>(p).patterns); });
        return;
      case PatternKind::MatchMapping: {
        const auto& n = static_cast<const MatchMapping&>(p);
        ident("rest", n.rest);
        fields([&] {
          exprs("keys", n.keys);
          patterns("patterns", n.patterns);
        });
        return;
      }
      case PatternKind::MatchClass: {
        const auto& n = static_cast<const MatchClass&>(p);
        fields([&] {
          expr("cls", n.cls);
          patterns("patterns", n.patterns);
          list("keywords", n.keywords, [&](const PatternKeyword& k) {
            begin("PatternKeyword", k.range);
            ident("attr", k.attr);
            fields([&] {
              label("pattern");
              pattern(*k.pattern);
            });
          });
        });
        return;
      }
      case PatternKind::MatchStar:
        ident("name", static_cast<const MatchStar&>(p).name);
        return;
      case PatternKind::MatchAs: {
        const auto& n = static_cast<const MatchAs&>(p);
        ident("name", n.name);
        fields([&] {
          if (!n.pattern) return;
          label("pattern");
          pattern(*n.pattern);
        });
        return;
      }
      case PatternKind::MatchOr:
        fields([&] { patterns("patterns", static_cast<const MatchOr&>(p).patterns); });
        return;
    }
  }

 private:
  void newline() {
    out_ += '\n';
    out_.append(static_cast<size_t>(indent_) * 2, ' ');
  }
  // Starts a node on the current line (after a field label) or on a new line.
  void begin(std::string_view kind, TextRange range) {
    if (pending_label_) {
      pending_label_ = false;
      out_ += ' ';
    } else {
      newline();
    }
    out_ += kind;
    out_ += ' ';
    out_ += std::to_string(range.start);
    out_ += "..";
    out_ += std::to_string(range.end);
  }
  void field(std::string_view name) {
    newline();
    out_ += name;
    out_ += ':';
  }
  // A field whose value is one node: the node follows the label on the same line.
  void label(std::string_view name) {
    field(name);
    pending_label_ = true;
  }
  template <class F>
  void fields(F&& f) {
    ++indent_;
    f();
    --indent_;
  }
  void expr(std::string_view name, const Expr* e) {
    if (!e) return;
    label(name);
    expr(*e);
  }
  void exprs(std::string_view name, ExprList list) {
    if (list.empty()) return;
    field(name);
    ++indent_;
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
  template <class T, class F>
  void list(std::string_view name, std::span<const T> items, F&& each) {
    if (items.empty()) return;
    field(name);
    ++indent_;
    for (const T& item : items) each(item);
    --indent_;
  }
  void text(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += '=';
    out_ += value;
  }
  void flag(std::string_view name, bool value) { text(name, value ? "true" : "false"); }
  void number(std::string_view name, uint32_t value) { text(name, std::to_string(value)); }
  void quoted(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += '=';
    append_quoted(value);
  }
  void ident(std::string_view name, const Identifier& id) {
    if (id.empty()) return;
    quoted(name, id.text);
    out_ += '@';
    out_ += std::to_string(id.range.start);
    out_ += "..";
    out_ += std::to_string(id.range.end);
  }
  void append_quoted(std::string_view value) {
    out_ += '\'';
    for (char c : value) {
      auto u = static_cast<unsigned char>(c);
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
      out_ += std::to_string(ids[i].range.start);
      out_ += "..";
      out_ += std::to_string(ids[i].range.end);
    }
    out_ += ']';
  }
  void keywords(std::span<const Keyword> items) {
    list("keywords", items, [&](const Keyword& k) {
      begin("Keyword", k.range);
      ident("arg", k.arg);
      fields([&] { expr("value", k.value); });
    });
  }
  void aliases(std::span<const Alias> items) {
    list("names", items, [&](const Alias& a) {
      begin("Alias", a.range);
      ident("name", a.name);
      ident("asname", a.asname);
    });
  }
  void type_params(TypeParamList items) {
    list("type_params", items, [&](const TypeParam& p) {
      begin(type_param_kind_name(p.kind), p.range);
      ident("name", p.name);
      fields([&] {
        expr("bound", p.bound);
        expr("default_value", p.default_value);
      });
    });
  }
  void parameter(std::string_view kind, const Parameter& p) {
    begin(kind, p.range);
    ident("name", p.name);
    fields([&] {
      expr("annotation", p.annotation);
      expr("default_value", p.default_value);
    });
  }
  void parameters(const Parameters& params) {
    label("parameters");
    begin("Parameters", params.range);
    fields([&] {
      list("posonly", params.posonly, [&](const Parameter& p) { parameter("Parameter", p); });
      list("args", params.args, [&](const Parameter& p) { parameter("Parameter", p); });
      if (params.vararg) {
        field("vararg");
        pending_label_ = true;
        parameter("Parameter", *params.vararg);
      }
      list("kwonly", params.kwonly, [&](const Parameter& p) { parameter("Parameter", p); });
      if (params.kwarg) {
        field("kwarg");
        pending_label_ = true;
        parameter("Parameter", *params.kwarg);
      }
    });
  }
  void generators(std::span<const Comprehension> items) {
    list("generators", items, [&](const Comprehension& c) {
      begin("Comprehension", c.range);
      flag("is_async", c.is_async);
      fields([&] {
        expr("target", c.target);
        expr("iter", c.iter);
        exprs("ifs", c.ifs);
      });
    });
  }
  void string_parts(std::span<const StringPart> parts) {
    fields([&] {
      list("parts", parts, [&](const StringPart& p) {
        begin("StringPart", p.range);
        quoted("text", p.text);
      });
    });
  }
  void fstring_elements(std::string_view name, std::span<const FStringElement> elements) {
    list(name, elements, [&](const FStringElement& el) {
      if (el.kind == FStringElementKind::Literal) {
        begin("Literal", el.range);
        quoted("text", el.literal);
        return;
      }
      begin("Interpolation", el.range);
      if (el.debug) flag("debug", true);
      if (el.conversion != 0) text("conversion", std::string_view(&el.conversion, 1));
      fields([&] {
        expr("expression", el.expression);
        if (el.has_format_spec && el.format_spec.empty()) {
          field("format_spec");
          out_ += " (empty)";
        }
        fstring_elements("format_spec", el.format_spec);
      });
    });
  }
  void fstring_parts(std::span<const FStringPart> parts) {
    list("parts", parts, [&](const FStringPart& p) {
      if (!p.is_formatted) {
        begin("StringPart", p.range);
        quoted("text", p.text);
        return;
      }
      begin("FormattedPart", p.range);
      fields([&] { fstring_elements("elements", p.elements); });
    });
  }

  std::string& out_;
  int indent_ = 0;
  bool pending_label_ = false;
};

}  // namespace

std::string dump_module(StmtList body) {
  std::string out;
  Dumper(out).module(body);
  return out;
}

std::string dump_stmt(const Stmt& stmt) {
  std::string out;
  Dumper(out).stmt(stmt);
  if (!out.empty() && out[0] == '\n') out.erase(0, 1);
  return out;
}

std::string dump_expr(const Expr& expr) {
  std::string out;
  Dumper(out).expr(expr);
  if (!out.empty() && out[0] == '\n') out.erase(0, 1);
  return out;
}

std::string dump_pattern(const Pattern& pattern) {
  std::string out;
  Dumper(out).pattern(pattern);
  if (!out.empty() && out[0] == '\n') out.erase(0, 1);
  return out;
}

}  // namespace tw::py

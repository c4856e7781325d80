// The generic recursive walker over the syntax tree.
//
// A visitor derives from RecursiveVisitor<Self> and overrides only the visit_x functions of
// the nodes it cares about; each visit_x defaults to walk_x, which visits the children in
// source order. An override that wants the children too calls walk_x itself. Overriding
// visit_stmt / visit_expr / visit_pattern catches every node of that family (call
// RecursiveVisitor::visit_expr(e) from the override to dispatch as usual). No virtual calls.
//
//   struct CallCounter : RecursiveVisitor<CallCounter> {
//     int calls = 0;
//     void visit_call(const Call& call) { ++calls; walk_call(call); }
//   };
//   CallCounter counter;
//   counter.visit_body(module.body());
//
// Depth: the recursion is as deep as the tree, which the parser bounds (kMaxNestingDepth in
// parser.hpp); a tree at that bound walks within an 8 MB stack.
#pragma once

#include <cstddef>

#include "python/ast.hpp"

namespace tw::py {

// Derived must inherit from RecursiveVisitor<Derived>, because self() casts this object down to
// Derived. Each call made through self() finds Derived's member of that name by ordinary lookup,
// with no virtual functions involved. An override therefore needs the same name and a parameter
// the call can bind to, and it hides the default given here.
template <class Derived>
class RecursiveVisitor {
 public:
  // ---- Dispatch ----
  void visit_body(StmtList body) {
    // Statements go through self().visit_stmt. Nested bodies come back here through
    // self().visit_body, so an override of visit_stmt sees every statement at every depth.
    for (const Stmt* stmt : body) self().visit_stmt(*stmt);
  }

  void visit_stmt(const Stmt& stmt) {
    // Each STMT entry of ast.def becomes one case that casts to the class named by the kind and
    // calls that kind's hook on Derived. The cast is only correct while a node's kind agrees with
    // its actual class.
    switch (stmt.kind) {
#define STMT(name, snake)                                 \
  case StmtKind::name:                                    \
    self().visit_##snake(static_cast<const name&>(stmt)); \
    return;
#include "python/ast.def"
    }
  }

  void visit_expr(const Expr& expr) {
    // Expressions are dispatched the same way. They are reached from statements, parameters,
    // keywords, comprehensions, f-string interpolations and patterns, so intercepting here covers
    // all of them.
    switch (expr.kind) {
#define EXPR(name, snake)                                 \
  case ExprKind::name:                                    \
    self().visit_##snake(static_cast<const name&>(expr)); \
    return;
#include "python/ast.def"
    }
  }

  void visit_pattern(const Pattern& pattern) {
    // Patterns are dispatched the same way. They are only reached from match cases, MatchClass
    // keywords and nested patterns.
    switch (pattern.kind) {
#define PATTERN(name, snake)                                 \
  case PatternKind::name:                                    \
    self().visit_##snake(static_cast<const name&>(pattern)); \
    return;
#include "python/ast.def"
    }
  }

  // ---- Per-kind hooks: visit_x defaults to walk_x ----
#define STMT(name, snake)                \
  void visit_##snake(const name& node) { \
    self().walk_##snake(node);           \
  }
// One include of ast.def defines all three families together and produces one visit_x per node
// kind. Because the default calls self().walk_x, Derived may replace a walker as well. An override
// of visit_x that never calls walk_x prunes that whole subtree.
#define EXPR(name, snake)                \
  void visit_##snake(const name& node) { \
    self().walk_##snake(node);           \
  }
#define PATTERN(name, snake)             \
  void visit_##snake(const name& node) { \
    self().walk_##snake(node);           \
  }
#include "python/ast.def"

  // ---- Parts that are not nodes ----
  void visit_parameters(const Parameters& params) {
    // Parameters, keywords, aliases, handlers, clauses, items, cases, comprehensions, type
    // parameters and f-string elements are not Stmt, Expr or Pattern. They get their own hooks so
    // a visitor can still intercept them.
    self().walk_parameters(params);
  }
  void visit_parameter(const Parameter& param) {
    self().walk_parameter(param);
  }
  void visit_keyword(const Keyword& keyword) {
    // There is no walk_keyword: the default goes straight to the keyword's value expression, and
    // the keyword name is not visited.
    self().visit_expr(*keyword.value);
  }
  // The default ignores aliases, and nothing below an alias is visited. Override this hook to see
  // each entry of an import.
  void visit_alias(const Alias&) {}
  void visit_except_handler(const ExceptHandler& handler) {
    self().walk_except_handler(handler);
  }
  void visit_elif_else_clause(const ElifElseClause& clause) {
    self().walk_elif_else_clause(clause);
  }
  void visit_with_item(const WithItem& item) {
    self().walk_with_item(item);
  }
  void visit_match_case(const MatchCase& match_case) {
    self().walk_match_case(match_case);
  }
  void visit_comprehension(const Comprehension& comp) {
    self().walk_comprehension(comp);
  }
  void visit_type_param(const TypeParam& param) {
    self().walk_type_param(param);
  }
  void visit_pattern_keyword(const PatternKeyword& kw) {
    // Only the pattern of a class-pattern keyword is visited; its name is not.
    self().visit_pattern(*kw.pattern);
  }
  void visit_fstring_element(const FStringElement& element) {
    self().walk_fstring_element(element);
  }

  // ---- Walkers: children in source order ----
  void walk_function_def(const FunctionDef& node) {
    // Decorators come first because they precede the def in the source. Type parameters,
    // parameters, the return annotation and the body follow. parameters must be non-null, while
    // returns may be null.
    visit_exprs(node.decorator_list);
    visit_type_params(node.type_params);
    self().visit_parameters(*node.parameters);
    visit_opt(node.returns);
    self().visit_body(node.body);
  }
  void walk_class_def(const ClassDef& node) {
    visit_exprs(node.decorator_list);
    visit_type_params(node.type_params);
    // Bases and class keywords are interleaved by start offset, as for a call.
    visit_args_and_keywords(node.bases, node.keywords);
    self().visit_body(node.body);
  }
  void walk_return(const Return& node) {
    visit_opt(node.value);
  }
  void walk_delete(const Delete& node) {
    visit_exprs(node.targets);
  }
  void walk_assign(const Assign& node) {
    visit_exprs(node.targets);
    self().visit_expr(*node.value);
  }
  void walk_type_alias(const TypeAlias& node) {
    // The alias name is an expression node and is visited before its type parameters and value, so
    // a visitor sees it like any other name.
    self().visit_expr(*node.name);
    visit_type_params(node.type_params);
    self().visit_expr(*node.value);
  }
  void walk_aug_assign(const AugAssign& node) {
    self().visit_expr(*node.target);
    self().visit_expr(*node.value);
  }
  void walk_ann_assign(const AnnAssign& node) {
    self().visit_expr(*node.target);
    self().visit_expr(*node.annotation);
    visit_opt(node.value);
  }
  void walk_for(const For& node) {
    self().visit_expr(*node.target);
    self().visit_expr(*node.iter);
    self().visit_body(node.body);
    self().visit_body(node.orelse);
  }
  void walk_while(const While& node) {
    self().visit_expr(*node.test);
    self().visit_body(node.body);
    self().visit_body(node.orelse);
  }
  void walk_if(const If& node) {
    self().visit_expr(*node.test);
    self().visit_body(node.body);
    // The elif and else clauses follow the if body in order. An else clause has no test, so
    // walk_elif_else_clause skips the null test and visits only its body.
    for (const ElifElseClause& clause : node.clauses) self().visit_elif_else_clause(clause);
  }
  void walk_with(const With& node) {
    for (const WithItem& item : node.items) self().visit_with_item(item);
    self().visit_body(node.body);
  }
  void walk_match(const Match& node) {
    self().visit_expr(*node.subject);
    for (const MatchCase& match_case : node.cases) self().visit_match_case(match_case);
  }
  void walk_raise(const Raise& node) {
    visit_opt(node.exc);
    visit_opt(node.cause);
  }
  void walk_try(const Try& node) {
    self().visit_body(node.body);
    for (const ExceptHandler& handler : node.handlers) self().visit_except_handler(handler);
    self().visit_body(node.orelse);
    self().visit_body(node.finalbody);
  }
  void walk_assert(const Assert& node) {
    self().visit_expr(*node.test);
    visit_opt(node.msg);
  }
  void walk_import(const Import& node) {
    for (const Alias& alias : node.names) self().visit_alias(alias);
  }
  void walk_import_from(const ImportFrom& node) {
    for (const Alias& alias : node.names) self().visit_alias(alias);
  }
  void walk_global(const Global&) {}
  void walk_nonlocal(const Nonlocal&) {}
  void walk_expr_stmt(const ExprStmt& node) {
    self().visit_expr(*node.value);
  }
  void walk_pass(const Pass&) {}
  void walk_break(const Break&) {}
  void walk_continue(const Continue&) {}

  void walk_bool_op(const BoolOp& node) {
    visit_exprs(node.values);
  }
  void walk_named_expr(const NamedExpr& node) {
    self().visit_expr(*node.target);
    self().visit_expr(*node.value);
  }
  void walk_bin_op(const BinOp& node) {
    self().visit_expr(*node.left);
    self().visit_expr(*node.right);
  }
  void walk_unary_op(const UnaryOp& node) {
    self().visit_expr(*node.operand);
  }
  void walk_lambda(const Lambda& node) {
    self().visit_parameters(*node.parameters);
    self().visit_expr(*node.body);
  }
  void walk_if_exp(const IfExp& node) {
    // The body is visited before the test to keep source order, because `body if test else orelse`
    // places the test in the middle.
    self().visit_expr(*node.body);
    self().visit_expr(*node.test);
    self().visit_expr(*node.orelse);
  }
  void walk_dict(const Dict& node) {
    // keys is indexed in step with values and must be at least as long. A null key is skipped and
    // only its value is visited.
    for (size_t i = 0; i < node.values.size(); ++i) {
      visit_opt(node.keys[i]);
      self().visit_expr(*node.values[i]);
    }
  }
  void walk_set(const Set& node) {
    visit_exprs(node.elts);
  }
  void walk_list_comp(const ListComp& node) {
    // The element is visited before the generators that bind its names, following source order
    // rather than evaluation order. A scope-tracking visitor must account for that.
    self().visit_expr(*node.elt);
    visit_generators(node.generators);
  }
  void walk_set_comp(const SetComp& node) {
    self().visit_expr(*node.elt);
    visit_generators(node.generators);
  }
  void walk_dict_comp(const DictComp& node) {
    self().visit_expr(*node.key);
    self().visit_expr(*node.value);
    visit_generators(node.generators);
  }
  void walk_generator_exp(const GeneratorExp& node) {
    self().visit_expr(*node.elt);
    visit_generators(node.generators);
  }
  void walk_await(const Await& node) {
    self().visit_expr(*node.value);
  }
  void walk_yield(const Yield& node) {
    visit_opt(node.value);
  }
  void walk_yield_from(const YieldFrom& node) {
    self().visit_expr(*node.value);
  }
  void walk_compare(const Compare& node) {
    self().visit_expr(*node.left);
    visit_exprs(node.comparators);
  }
  void walk_call(const Call& node) {
    self().visit_expr(*node.func);
    visit_args_and_keywords(node.args, node.keywords);
  }
  void walk_fstring(const FString& node) {
    // f-strings and t-strings share one walk over their parts. Only interpolations inside those
    // parts carry children.
    visit_fstring_parts(node.parts);
  }
  void walk_tstring(const TString& node) {
    visit_fstring_parts(node.parts);
  }
  // Literals have no child nodes, so their walkers do nothing. Override the visit hook to see
  // them.
  void walk_string_literal(const StringLiteral&) {}
  void walk_bytes_literal(const BytesLiteral&) {}
  void walk_number_literal(const NumberLiteral&) {}
  void walk_boolean_literal(const BooleanLiteral&) {}
  void walk_none_literal(const NoneLiteral&) {}
  void walk_ellipsis_literal(const EllipsisLiteral&) {}
  void walk_attribute(const Attribute& node) {
    self().visit_expr(*node.value);
  }
  void walk_subscript(const Subscript& node) {
    self().visit_expr(*node.value);
    self().visit_expr(*node.slice);
  }
  void walk_starred(const Starred& node) {
    self().visit_expr(*node.value);
  }
  // Names are leaves; a visitor collecting identifiers overrides visit_name.
  void walk_name(const Name&) {}
  void walk_list(const List& node) {
    visit_exprs(node.elts);
  }
  void walk_tuple(const Tuple& node) {
    visit_exprs(node.elts);
  }
  void walk_slice(const Slice& node) {
    visit_opt(node.lower);
    visit_opt(node.upper);
    visit_opt(node.step);
  }

  void walk_match_value(const MatchValue& node) {
    self().visit_expr(*node.value);
  }
  void walk_match_singleton(const MatchSingleton& node) {
    self().visit_expr(*node.value);
  }
  void walk_match_sequence(const MatchSequence& node) {
    visit_patterns(node.patterns);
  }
  void walk_match_mapping(const MatchMapping& node) {
    // keys and patterns are parallel, and the loop runs over keys, so patterns must be at least as
    // long. Each key is visited immediately before its pattern.
    for (size_t i = 0; i < node.keys.size(); ++i) {
      self().visit_expr(*node.keys[i]);
      self().visit_pattern(*node.patterns[i]);
    }
  }
  void walk_match_class(const MatchClass& node) {
    self().visit_expr(*node.cls);
    visit_patterns(node.patterns);
    for (const PatternKeyword& kw : node.keywords) self().visit_pattern_keyword(kw);
  }
  void walk_match_star(const MatchStar&) {}
  void walk_match_as(const MatchAs& node) {
    // The inner pattern is optional; when it is null, nothing below this node is visited.
    if (node.pattern) self().visit_pattern(*node.pattern);
  }
  void walk_match_or(const MatchOr& node) {
    visit_patterns(node.patterns);
  }

  void walk_parameters(const Parameters& params) {
    // Parameters are visited in declaration order: positional-only, regular, *vararg,
    // keyword-only, then **kwarg. The two starred ones are skipped when null.
    for (const Parameter& p : params.posonly) self().visit_parameter(p);
    for (const Parameter& p : params.args) self().visit_parameter(p);
    if (params.vararg) self().visit_parameter(*params.vararg);
    for (const Parameter& p : params.kwonly) self().visit_parameter(p);
    if (params.kwarg) self().visit_parameter(*params.kwarg);
  }
  void walk_parameter(const Parameter& param) {
    // The annotation is visited before the default, as in `x: int = 1`. Either may be null.
    visit_opt(param.annotation);
    visit_opt(param.default_value);
  }
  void walk_except_handler(const ExceptHandler& handler) {
    // A handler without a type visits only its body.
    visit_opt(handler.type);
    self().visit_body(handler.body);
  }
  void walk_elif_else_clause(const ElifElseClause& clause) {
    // An else clause carries a null test.
    visit_opt(clause.test);
    self().visit_body(clause.body);
  }
  void walk_with_item(const WithItem& item) {
    self().visit_expr(*item.context_expr);
    visit_opt(item.optional_vars);
  }
  void walk_match_case(const MatchCase& match_case) {
    self().visit_pattern(*match_case.pattern);
    visit_opt(match_case.guard);
    self().visit_body(match_case.body);
  }
  void walk_comprehension(const Comprehension& comp) {
    self().visit_expr(*comp.target);
    self().visit_expr(*comp.iter);
    visit_exprs(comp.ifs);
  }
  void walk_type_param(const TypeParam& param) {
    visit_opt(param.bound);
    visit_opt(param.default_value);
  }
  void walk_fstring_element(const FStringElement& element) {
    // Literal elements hold no expressions and are skipped. For an interpolation, the format spec
    // is walked element by element through self(), so interpolations nested inside the spec are
    // reached too.
    if (element.kind != FStringElementKind::Interpolation) return;
    self().visit_expr(*element.expression);
    for (const FStringElement& spec : element.format_spec) self().visit_fstring_element(spec);
  }

 protected:
  // This is valid only when this object really is a Derived, which the inheritance requirement
  // guarantees.
  Derived& self() {
    return static_cast<Derived&>(*this);
  }

  // Optional children arrive as null pointers and are skipped.
  void visit_opt(const Expr* expr) {
    if (expr) self().visit_expr(*expr);
  }
  void visit_exprs(ExprList exprs) {
    // List helpers still go through self(), so Derived's overrides are reached for each element.
    for (const Expr* expr : exprs) self().visit_expr(*expr);
  }
  void visit_patterns(PatternList patterns) {
    for (const Pattern* pattern : patterns) self().visit_pattern(*pattern);
  }
  void visit_type_params(TypeParamList params) {
    for (const TypeParam& param : params) self().visit_type_param(param);
  }
  void visit_generators(std::span<const Comprehension> generators) {
    for (const Comprehension& comp : generators) self().visit_comprehension(comp);
  }
  void visit_fstring_parts(std::span<const FStringPart> parts) {
    for (const FStringPart& part : parts) {
      for (const FStringElement& element : part.elements) self().visit_fstring_element(element);
    }
  }
  // Positional arguments and keywords in source order: `f(a, *b, c=1, *d, **e)`.
  void visit_args_and_keywords(ExprList args, std::span<const Keyword> keywords) {
    // Merging works like two sorted lists, ordered by start offset. For `f(a, *b, c=1, *d, **e)`,
    // args is [a, *b, *d] and keywords is [c=1, **e]. The merge visits a and *b, whose starts
    // precede c=1, then c=1, then *d, whose start precedes **e, and finally **e.
    size_t a = 0;
    size_t k = 0;
    while (a < args.size() || k < keywords.size()) {
      // Once the keywords are used up, the remaining arguments follow. On equal starts the keyword
      // wins, because the comparison is strict.
      bool arg_first = k == keywords.size() ||
                       (a < args.size() && args[a]->range.start < keywords[k].range.start);
      if (arg_first) {
        self().visit_expr(*args[a++]);
      } else {
        self().visit_keyword(keywords[k++]);
      }
    }
  }
};

}  // namespace tw::py

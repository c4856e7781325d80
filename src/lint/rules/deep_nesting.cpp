// TWK082: the first statement of a function that sits more blocks deep than the limit. Loops,
// `if` chains, `with` and `try` add a level; `elif`/`else` share the `if` body's level. `match`
// is left alone (a dispatch, not nesting), and nested definitions are judged on their own.
#include <memory>
#include <string>

#include "lint/rule.hpp"
#include "python/ast.hpp"
#include "python/visitor.hpp"

namespace tw {

namespace {

// Walks blocks depth first in source order and stops at the first block deeper than the
// limit that holds a statement.
class NestingWalker : public py::RecursiveVisitor<NestingWalker> {
 public:
  explicit NestingWalker(uint64_t limit) : limit_(limit) {}

  const py::Stmt* offending() const { return offending_; }

  void visit_body(py::StmtList body) {
    if (offending_) return;
    if (level_ > limit_) {
      if (!body.empty()) offending_ = body.front();
      return;
    }
    for (const py::Stmt* stmt : body) {
      visit_stmt(*stmt);
      if (offending_) return;
    }
  }

  void visit_for(const py::For& node) { nested({node.body, node.orelse}); }
  void visit_while(const py::While& node) { nested({node.body, node.orelse}); }
  void visit_with(const py::With& node) { nested({node.body}); }
  void visit_if(const py::If& node) {
    ++level_;
    visit_body(node.body);
    for (const py::ElifElseClause& clause : node.clauses) visit_body(clause.body);
    --level_;
  }
  void visit_try(const py::Try& node) {
    ++level_;
    visit_body(node.body);
    for (const py::ExceptHandler& handler : node.handlers) visit_body(handler.body);
    visit_body(node.orelse);
    visit_body(node.finalbody);
    --level_;
  }

  // None of these add a level or are entered.
  void visit_function_def(const py::FunctionDef&) {}
  void visit_class_def(const py::ClassDef&) {}
  void visit_match(const py::Match&) {}
  // Expressions hold no statements.
  void visit_expr(const py::Expr&) {}

 private:
  void nested(std::initializer_list<py::StmtList> blocks) {
    ++level_;
    for (py::StmtList block : blocks) visit_body(block);
    --level_;
  }

  const uint64_t limit_;
  uint64_t level_ = 0;
  const py::Stmt* offending_ = nullptr;
};

class DeepNesting final : public Rule {
 public:
  std::string_view name() const override { return "DeepNesting"; }
  std::string_view code() const override { return "TWK082"; }

  void check_stmt(const py::Stmt& stmt, const LintContext& ctx,
                  std::vector<Diagnostic>& out) const override {
    const auto* function = stmt.as<py::FunctionDef>();
    if (!function) return;
    NestingWalker walker(ctx.limits.nesting_max_depth);
    walker.visit_body(function->body);
    const py::Stmt* offending = walker.offending();
    if (!offending) return;
    out.push_back(Diagnostic{
        .code = std::string(code()),
        .severity = Severity::Warning,
        .message = "nesting deeper than " + std::to_string(ctx.limits.nesting_max_depth) +
                   " levels in function `" + std::string(function->name.text) + "`",
        .fix = std::nullopt,
        .range = offending->range});
  }
};

}  // namespace

std::unique_ptr<Rule> make_DeepNesting() {
  return std::make_unique<DeepNesting>();
}

}  // namespace tw

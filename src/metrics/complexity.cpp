#include "metrics/complexity.hpp"

#include <algorithm>

#include "python/visitor.hpp"

namespace tw::metrics {

namespace {

// The expression part of cognitive complexity: what one expression adds at nesting level n.
class Scan : public py::RecursiveVisitor<Scan> {
 public:
  explicit Scan(uint64_t level) : level_(level) {}
  uint64_t total() const { return total_; }

  void visit_bool_op(const py::BoolOp& node) {
    ++total_;
    walk_bool_op(node);
  }
  void visit_if_exp(const py::IfExp& node) {
    total_ += 1 + level_;
    walk_if_exp(node);
  }
  void visit_list_comp(const py::ListComp& node) {
    add_filters(node.generators);
    walk_list_comp(node);
  }
  void visit_set_comp(const py::SetComp& node) {
    add_filters(node.generators);
    walk_set_comp(node);
  }
  void visit_dict_comp(const py::DictComp& node) {
    add_filters(node.generators);
    walk_dict_comp(node);
  }
  void visit_generator_exp(const py::GeneratorExp& node) {
    add_filters(node.generators);
    walk_generator_exp(node);
  }

 private:
  void add_filters(std::span<const py::Comprehension> generators) {
    uint64_t filters = 0;
    for (const py::Comprehension& comp : generators) filters += comp.ifs.size();
    total_ += (1 + level_) * filters;
  }

  uint64_t level_;
  uint64_t total_ = 0;
};

// Where a block stands for the figures other than cognitive complexity: the statements of a
// `match` case count for ncss but not for nesting, and a class body inside the function counts
// for neither (its statements are one statement of the function, its methods are skipped).
enum class Reach { All, CaseBody, ClassBody };

// Walks a function's body once for its statement count, cognitive complexity (level n) and
// block nesting (depth d).
class BodyWalk {
 public:
  BodyWalk(std::span<const uint32_t> keywords, uint32_t from)
      : keywords_(keywords), next_keyword_(first_from(from)) {}

  const BodyFigures& figures() const { return figures_; }

  void block(py::StmtList body, uint64_t n, uint64_t d, Reach reach) {
    for (const py::Stmt* stmt : body) statement(*stmt, n, d, reach);
  }

 private:
  size_t first_from(uint32_t offset) const {
    return static_cast<size_t>(std::ranges::lower_bound(keywords_, offset) - keywords_.begin());
  }

  // Whether a decision keyword lies in `range`. Every scan adds nothing without an `and`,
  // `or` or `if` in its range, which saves walking most expressions. The statements are
  // visited in source order, so the search moves forward only.
  bool holds_keyword(TextRange range) {
    if (next_keyword_ > 0 && keywords_[next_keyword_ - 1] >= range.start) {
      next_keyword_ = first_from(range.start);
    }
    while (next_keyword_ < keywords_.size() && keywords_[next_keyword_] < range.start) {
      ++next_keyword_;
    }
    return next_keyword_ < keywords_.size() && keywords_[next_keyword_] < range.end;
  }

  void scan(const py::Expr* expr, uint64_t n) {
    if (!expr || !holds_keyword(expr->range)) return;
    Scan scan(n);
    scan.visit_expr(*expr);
    figures_.cognitive += scan.total();
  }

  // A loop, `if`, `with` or `try` at depth d puts its blocks at d + 1, even an empty `else`.
  void open_blocks(uint64_t d, Reach reach) {
    if (reach == Reach::All) figures_.max_nesting = std::max(figures_.max_nesting, d + 1);
  }

  void statement(const py::Stmt& stmt, uint64_t n, uint64_t d, Reach reach) {
    if (reach != Reach::ClassBody) ++figures_.ncss;
    uint64_t& cognitive = figures_.cognitive;
    switch (stmt.kind) {
      case py::StmtKind::If: {
        const auto& node = static_cast<const py::If&>(stmt);
        open_blocks(d, reach);
        cognitive += 1 + n;
        scan(node.test, n);
        block(node.body, n + 1, d + 1, reach);
        for (const py::ElifElseClause& clause : node.clauses) {
          cognitive += 1;
          scan(clause.test, n);
          block(clause.body, n + 1, d + 1, reach);
        }
        return;
      }
      case py::StmtKind::For: {
        const auto& node = static_cast<const py::For&>(stmt);
        open_blocks(d, reach);
        cognitive += 1 + n;
        scan(node.iter, n);
        block(node.body, n + 1, d + 1, reach);
        block(node.orelse, n + 1, d + 1, reach);
        return;
      }
      case py::StmtKind::While: {
        const auto& node = static_cast<const py::While&>(stmt);
        open_blocks(d, reach);
        cognitive += 1 + n;
        scan(node.test, n);
        block(node.body, n + 1, d + 1, reach);
        block(node.orelse, n + 1, d + 1, reach);
        return;
      }
      case py::StmtKind::Match: {
        const auto& node = static_cast<const py::Match&>(stmt);
        cognitive += 1 + n;
        scan(node.subject, n);
        Reach inner = reach == Reach::All ? Reach::CaseBody : reach;
        for (const py::MatchCase& match_case : node.cases) {
          scan(match_case.guard, n);
          block(match_case.body, n + 1, d, inner);
        }
        return;
      }
      case py::StmtKind::Try: {
        const auto& node = static_cast<const py::Try&>(stmt);
        open_blocks(d, reach);
        block(node.body, n, d + 1, reach);
        for (const py::ExceptHandler& handler : node.handlers) {
          cognitive += 1 + n;
          block(handler.body, n + 1, d + 1, reach);
        }
        block(node.orelse, n, d + 1, reach);
        block(node.finalbody, n, d + 1, reach);
        return;
      }
      case py::StmtKind::With: {
        const auto& node = static_cast<const py::With&>(stmt);
        open_blocks(d, reach);
        for (const py::WithItem& item : node.items) scan(item.context_expr, n);
        block(node.body, n, d + 1, reach);
        return;
      }
      case py::StmtKind::ClassDef:
        block(static_cast<const py::ClassDef&>(stmt).body, n, d, Reach::ClassBody);
        return;
      case py::StmtKind::FunctionDef:
        return;
      case py::StmtKind::Return:
      case py::StmtKind::Delete:
      case py::StmtKind::Assign:
      case py::StmtKind::TypeAlias:
      case py::StmtKind::AugAssign:
      case py::StmtKind::AnnAssign:
      case py::StmtKind::Raise:
      case py::StmtKind::Assert:
      case py::StmtKind::Import:
      case py::StmtKind::ImportFrom:
      case py::StmtKind::Global:
      case py::StmtKind::Nonlocal:
      case py::StmtKind::ExprStmt:
      case py::StmtKind::Pass:
      case py::StmtKind::Break:
      case py::StmtKind::Continue: {
        // A simple statement holds expressions only, so the walker scans them all.
        if (!holds_keyword(stmt.range)) return;
        Scan scan(n);
        scan.visit_stmt(stmt);
        cognitive += scan.total();
        return;
      }
    }
  }

  std::span<const uint32_t> keywords_;
  size_t next_keyword_;
  BodyFigures figures_;
};

}  // namespace

CyclomaticCounter::CyclomaticCounter(std::span<const TextRange> ranges)
    : ranges_(ranges), complexity_(ranges.size(), 1) {}

void CyclomaticCounter::count(const py::Token& keyword) {
  keyword_starts_.push_back(keyword.start());
  while (next_ < ranges_.size() && ranges_[next_].start <= keyword.start()) {
    open_.push_back(next_++);
  }
  while (!open_.empty() && ranges_[open_.back()].end < keyword.end()) open_.pop_back();
  if (!open_.empty()) ++complexity_[open_.back()];
}

BodyFigures body_figures(py::StmtList body, std::span<const uint32_t> keywords) {
  if (body.empty()) return {};
  BodyWalk walk(keywords, body.front()->range.start);
  walk.block(body, 0, 0, Reach::All);
  return walk.figures();
}

}  // namespace tw::metrics

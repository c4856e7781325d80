// Definitions at any depth, and the nested statement lists of compound statements.
#pragma once

#include <span>
#include <vector>

#include "python/ast.hpp"

namespace tw::py {

// Calls f(StmtList) for each statement list nested directly in `stmt`, in source order:
// function and class bodies; if body then each elif/else clause body; for/while body then
// else block; with body; each match case body; try body, each handler body, else block,
// finally block. Simple statements have none. Empty lists (a missing else) are skipped.
template <class F>
void for_each_child_block(const Stmt& stmt, F&& f) {
  auto call = [&f](StmtList body) {
    if (!body.empty()) f(body);
  };
  switch (stmt.kind) {
    case StmtKind::FunctionDef:
      call(static_cast<const FunctionDef&>(stmt).body);
      return;
    case StmtKind::ClassDef:
      call(static_cast<const ClassDef&>(stmt).body);
      return;
    case StmtKind::For: {
      const auto& node = static_cast<const For&>(stmt);
      call(node.body);
      call(node.orelse);
      return;
    }
    case StmtKind::While: {
      const auto& node = static_cast<const While&>(stmt);
      call(node.body);
      call(node.orelse);
      return;
    }
    case StmtKind::If: {
      const auto& node = static_cast<const If&>(stmt);
      call(node.body);
      for (const ElifElseClause& clause : node.clauses) call(clause.body);
      return;
    }
    case StmtKind::With:
      call(static_cast<const With&>(stmt).body);
      return;
    case StmtKind::Match:
      for (const MatchCase& c : static_cast<const Match&>(stmt).cases) call(c.body);
      return;
    case StmtKind::Try: {
      const auto& node = static_cast<const Try&>(stmt);
      call(node.body);
      for (const ExceptHandler& handler : node.handlers) call(handler.body);
      call(node.orelse);
      call(node.finalbody);
      return;
    }
    case StmtKind::Return:
    case StmtKind::Delete:
    case StmtKind::Assign:
    case StmtKind::TypeAlias:
    case StmtKind::AugAssign:
    case StmtKind::AnnAssign:
    case StmtKind::Raise:
    case StmtKind::Assert:
    case StmtKind::Import:
    case StmtKind::ImportFrom:
    case StmtKind::Global:
    case StmtKind::Nonlocal:
    case StmtKind::ExprStmt:
    case StmtKind::Pass:
    case StmtKind::Break:
    case StmtKind::Continue:
      return;
  }
}

// The compound statement whose nested statement list directly holds `stmt`, found by descending
// from `module_body` along the ranges; null for a statement at module level or one that is not
// in the tree. Costs a binary search per level, no walk.
const Stmt* enclosing_statement(StmtList module_body, const Stmt& stmt);

// Appends every function definition (plain and async) found in `stmts` and the statement
// lists nested in them, in source pre-order. Expressions are not searched: lambdas, and
// anything in decorators, defaults or annotations, are not found.
void collect_functions(std::span<Stmt* const> stmts, std::vector<const FunctionDef*>& out);

// Appends every class definition found the same way.
void collect_classes(std::span<Stmt* const> stmts, std::vector<const ClassDef*>& out);

}  // namespace tw::py

#include "python/collect.hpp"

#include <algorithm>
#include <iterator>

namespace tw::py {

namespace {

// Statement nesting is bounded by the indentation limit, so plain recursion is safe here.
template <class T>
void collect(StmtList stmts, std::vector<const T*>& out) {
  for (const Stmt* stmt : stmts) {
    if (const T* found = stmt->as<T>()) out.push_back(found);
    for_each_child_block(*stmt, [&out](StmtList body) { collect(body, out); });
  }
}

bool contains(TextRange outer, TextRange inner) {
  return outer.start <= inner.start && inner.end <= outer.end;
}

}  // namespace

const Stmt* enclosing_statement(StmtList module_body, const Stmt& stmt) {
  const Stmt* parent = nullptr;
  StmtList block = module_body;
  while (!block.empty()) {
    // Statements of one list are disjoint and in source order: the candidate is the last one
    // that starts at or before `stmt`.
    auto after = std::upper_bound(block.begin(), block.end(), stmt.range.start,
                                  [](uint32_t at, const Stmt* s) { return at < s->range.start; });
    if (after == block.begin()) return nullptr;
    const Stmt* candidate = *std::prev(after);
    if (candidate == &stmt) return parent;
    if (!contains(candidate->range, stmt.range)) return nullptr;
    StmtList inner;
    for_each_child_block(*candidate, [&](StmtList nested) {
      if (contains({nested.front()->range.start, nested.back()->range.end}, stmt.range)) {
        inner = nested;
      }
    });
    parent = candidate;
    block = inner;
  }
  return nullptr;
}

void collect_functions(std::span<Stmt* const> stmts, std::vector<const FunctionDef*>& out) {
  collect<FunctionDef>(stmts, out);
}

void collect_classes(std::span<Stmt* const> stmts, std::vector<const ClassDef*>& out) {
  collect<ClassDef>(stmts, out);
}

}  // namespace tw::py

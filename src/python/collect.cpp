#include "python/collect.hpp"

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

}  // namespace

void collect_functions(std::span<Stmt* const> stmts, std::vector<const FunctionDef*>& out) {
  collect<FunctionDef>(stmts, out);
}

void collect_classes(std::span<Stmt* const> stmts, std::vector<const ClassDef*>& out) {
  collect<ClassDef>(stmts, out);
}

}  // namespace tw::py

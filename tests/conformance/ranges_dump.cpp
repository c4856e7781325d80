// For each file named on standard input (one path a line), prints the front end's verdict and,
// for accepted files, its statements, expressions and patterns in pre-order with their byte
// ranges, for check_ranges.py to compare with CPython's ast. Also checks what must hold of
// any tree and token stream, whatever CPython says:
//   - every node's range lies within its parent's;
//   - node starts never decrease in pre-order (the walk is in source order);
//   - every node starts at a token's start and ends at a token's end;
//   - tokens are in order and only white space, line continuations and a leading BOM lie
//     between them; EndOfFile is zero-width at the end.
//
// Output, per file:
//   F <path>
//   V OK | V UNREADABLE | V ERR <start> <end> <message>
//   S|E|P <kind> <start> <end>      (kinds in CPython's names where they differ only by a flag;
//                                    'e' for an expression inside a format spec)
//   I <what went wrong>             (a broken invariant)
#include <iostream>
#include <string>
#include <vector>

#include "base/io.hpp"
#include "base/utf8.hpp"
#include "python/python.hpp"
#include "python/visitor.hpp"
#include "support/tree_invariants.hpp"

namespace {

using namespace tw::py;

class RangeDumper : public RecursiveVisitor<RangeDumper> {
 public:
  RangeDumper(std::string& out, std::string& problems, const std::vector<Token>& tokens)
      : out_(out), problems_(problems), checker_(tokens) {}

  void visit_stmt(const Stmt& stmt) {
    enter('S', stmt_name(stmt), stmt.range);
    RecursiveVisitor::visit_stmt(stmt);
    leave();
  }
  void visit_expr(const Expr& expr) {
    enter(format_spec_depth_ > 0 ? 'e' : 'E', kind_name(expr.kind), expr.range);
    RecursiveVisitor::visit_expr(expr);
    leave();
  }
  void visit_pattern(const Pattern& pattern) {
    enter('P', kind_name(pattern.kind), pattern.range);
    RecursiveVisitor::visit_pattern(pattern);
    leave();
  }
  // CPython keeps the constant of `case None:` as a plain value, not a node.
  void visit_match_singleton(const MatchSingleton&) {}
  // Expressions of replacement fields nested in a format spec are marked 'e': CPython 3.11
  // misplaces them.
  void visit_fstring_element(const FStringElement& element) {
    if (element.kind != FStringElementKind::Interpolation) return;
    visit_expr(*element.expression);
    ++format_spec_depth_;
    for (const FStringElement& spec : element.format_spec) visit_fstring_element(spec);
    --format_spec_depth_;
  }

 private:
  static std::string_view stmt_name(const Stmt& stmt) {
    if (auto* f = stmt.as<FunctionDef>(); f && f->is_async) return "AsyncFunctionDef";
    if (auto* f = stmt.as<For>(); f && f->is_async) return "AsyncFor";
    if (auto* w = stmt.as<With>(); w && w->is_async) return "AsyncWith";
    if (auto* t = stmt.as<Try>(); t && t->is_star) return "TryStar";
    return kind_name(stmt.kind);
  }

  void enter(char family, std::string_view kind, TextRange range) {
    out_ += family;
    out_ += ' ';
    out_ += kind;
    out_ += ' ' + std::to_string(range.start) + ' ' + std::to_string(range.end) + '\n';
    checker_.enter(kind, range, problems_);
  }
  void leave() { checker_.leave(); }

  std::string& out_;
  std::string& problems_;
  checks::NodeRangeChecker checker_;
  int format_spec_depth_ = 0;
};

// Each broken invariant as an "I" line.
void append_problems(const std::string& problems, std::string& out) {
  size_t begin = 0;
  while (begin < problems.size()) {
    size_t end = problems.find('\n', begin);
    out += "I " + problems.substr(begin, end + 1 - begin);
    begin = end + 1;
  }
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string path;
  std::string out;
  while (std::getline(std::cin, path)) {
    out.clear();
    out += "F " + path + "\n";
    auto bytes = tw::read_binary_file(path);
    if (!bytes || !tw::is_valid_utf8(*bytes)) {
      out += "V UNREADABLE\n";
      std::cout << out;
      continue;
    }
    const std::string& source = *bytes;
    auto module = parse_module(source);
    if (!module) {
      const PythonError& e = module.error();
      out +=
          "V ERR " + std::to_string(e.start) + " " + std::to_string(e.end) + " " + e.message + "\n";
      std::cout << out;
      continue;
    }
    out += "V OK\n";
    std::string problems;
    checks::check_tokens(source, module->tokens(), problems);
    RangeDumper dumper(out, problems, module->tokens());
    dumper.visit_body(module->body());
    append_problems(problems, out);
    std::cout << out;
  }
  std::cout.flush();
  return 0;
}

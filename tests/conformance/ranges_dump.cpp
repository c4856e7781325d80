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
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "base/io.hpp"
#include "base/utf8.hpp"
#include "python/python.hpp"
#include "python/visitor.hpp"

namespace {

using namespace tw::py;

class RangeDumper : public RecursiveVisitor<RangeDumper> {
 public:
  RangeDumper(std::string& out, const std::vector<Token>& tokens) : out_(out) {
    for (const Token& t : tokens) {
      starts_.push_back(t.start);
      ends_.push_back(t.end);
    }
    std::sort(starts_.begin(), starts_.end());
    std::sort(ends_.begin(), ends_.end());
  }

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
    const std::string what =
        std::string(kind) + " " + std::to_string(range.start) + ".." + std::to_string(range.end);
    if (range.end < range.start) problem(what + " ends before it starts");
    if (!stack_.empty()) {
      const TextRange parent = stack_.back();
      if (range.start < parent.start || range.end > parent.end) {
        problem(what + " lies outside its parent " + std::to_string(parent.start) + ".." +
                std::to_string(parent.end));
      }
    }
    if (range.start < last_start_) problem(what + " starts before the node visited before it");
    last_start_ = range.start;
    if (!std::binary_search(starts_.begin(), starts_.end(), range.start)) {
      problem(what + " does not start at a token");
    }
    if (!std::binary_search(ends_.begin(), ends_.end(), range.end)) {
      problem(what + " does not end at a token");
    }
    stack_.push_back(range);
  }
  void leave() { stack_.pop_back(); }
  void problem(const std::string& what) { out_ += "I " + what + '\n'; }

  std::string& out_;
  std::vector<uint32_t> starts_;
  std::vector<uint32_t> ends_;
  std::vector<TextRange> stack_;
  uint32_t last_start_ = 0;
  int format_spec_depth_ = 0;
};

// Only blanks, form feeds and backslash continuations may separate tokens.
bool is_filler(std::string_view gap) {
  for (size_t i = 0; i < gap.size(); ++i) {
    const char c = gap[i];
    if (c == ' ' || c == '\t' || c == '\f') continue;
    if (c != '\\') return false;
    if (i + 1 < gap.size() && gap[i + 1] == '\r') ++i;
    if (i + 1 < gap.size() && (gap[i + 1] == '\n' || gap[i + 1] == '\r')) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

void check_tokens(std::string_view source, const std::vector<Token>& tokens, std::string& out) {
  uint32_t previous_end = source.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  for (const Token& t : tokens) {
    if (t.start < previous_end || t.end < t.start || t.end > source.size()) {
      out += "I token " + std::string(token_kind_name(t.kind)) + " " + std::to_string(t.start) +
             ".." + std::to_string(t.end) + " is out of order\n";
      return;
    }
    if (!is_filler(source.substr(previous_end, t.start - previous_end))) {
      out += "I text between tokens at " + std::to_string(previous_end) + ".." +
             std::to_string(t.start) + "\n";
    }
    previous_end = t.end;
  }
  const Token& last = tokens.back();
  if (last.kind != TokenKind::EndOfFile || last.start != source.size() ||
      last.end != source.size()) {
    out += "I the stream does not end with a zero-width EndOfFile at the end\n";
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
    check_tokens(source, module->tokens(), out);
    RangeDumper dumper(out, module->tokens());
    dumper.visit_body(module->body());
    std::cout << out;
  }
  std::cout.flush();
  return 0;
}

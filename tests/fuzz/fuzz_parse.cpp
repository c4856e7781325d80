// The tokenizer and the parser on any UTF-8 text: each ends with a result or a syntax error
// inside the text, the tokens and the tree hold together, and the `parse` dump nests every
// node within the node it is dumped under.
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "fuzz_support.hpp"
#include "python/dump.hpp"
#include "python/python.hpp"
#include "python/tokenizer.hpp"
#include "python/visitor.hpp"
#include "support/tree_invariants.hpp"

namespace {

using namespace tw::py;

class RangeWalker : public RecursiveVisitor<RangeWalker> {
 public:
  RangeWalker(const std::vector<Token>& tokens, std::string& problems)
      : checker_(tokens), problems_(problems) {}

  void visit_stmt(const Stmt& stmt) {
    checker_.enter(kind_name(stmt.kind), stmt.range, problems_);
    RecursiveVisitor::visit_stmt(stmt);
    checker_.leave();
  }
  void visit_expr(const Expr& expr) {
    checker_.enter(kind_name(expr.kind), expr.range, problems_);
    RecursiveVisitor::visit_expr(expr);
    checker_.leave();
  }
  void visit_pattern(const Pattern& pattern) {
    checker_.enter(kind_name(pattern.kind), pattern.range, problems_);
    RecursiveVisitor::visit_pattern(pattern);
    checker_.leave();
  }

 private:
  checks::NodeRangeChecker checker_;
  std::string& problems_;
};

struct Range {
  uint32_t start = 0;
  uint32_t end = 0;
};

// Reads "START..END" at the front of `text`.
bool read_range(std::string_view text, Range& range) {
  const char* end = text.data() + text.size();
  auto first = std::from_chars(text.data(), end, range.start);
  if (first.ec != std::errc() || end - first.ptr < 3 || first.ptr[0] != '.' || first.ptr[1] != '.') {
    return false;
  }
  return std::from_chars(first.ptr + 2, end, range.end).ec == std::errc();
}

// The ranges on one dump line: the node's own (after its kind) and each `@START..END` of a
// name outside quotes.
std::vector<Range> line_ranges(std::string_view line) {
  std::vector<Range> ranges;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\') ++i;
      else if (c == '\'') quoted = false;
      continue;
    }
    if (c == '\'') {
      quoted = true;
      continue;
    }
    const bool after_kind = c == ' ' && ranges.empty();
    if (!after_kind && c != '@') continue;
    Range range;
    if (read_range(line.substr(i + 1), range)) ranges.push_back(range);
  }
  return ranges;
}

// Every line's ranges lie within the range of the nearest less indented line that has one
// (for a parameter's default, the line above that).
void check_dump(const std::string& dump, uint32_t text_size, std::string& problems) {
  struct Open {
    size_t indent;
    Range range;
  };
  std::vector<Open> open{{0, {0, text_size}}};
  size_t begin = 0;
  while (begin < dump.size()) {
    size_t end = dump.find('\n', begin);
    if (end == std::string::npos) end = dump.size();
    const std::string_view line(dump.data() + begin, end - begin);
    begin = end + 1;
    const size_t indent = line.find_first_not_of(' ');
    // A field label closes its earlier siblings too, though it has no range of its own.
    while (open.size() > 1 && open.back().indent >= indent) open.pop_back();
    std::vector<Range> ranges = line_ranges(line);
    if (ranges.empty()) continue;
    // A parameter's range is its name and annotation, as in Python's ast, so its default
    // lies within the parameter list only.
    const bool is_default = line.substr(indent).starts_with("default_value: ");
    const Range parent = open[is_default && open.size() > 1 ? open.size() - 2 : open.size() - 1].range;
    for (const Range& r : ranges) {
      if (r.start > r.end || r.start < parent.start || r.end > parent.end) {
        problems += "dump line outside its parent: " + std::string(line) + "\n";
      }
    }
    open.push_back({indent, ranges.front()});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source = tw::fuzz::as_text(data, size);
  // Every command reads source files as UTF-8 and refuses other bytes before parsing.
  if (!tw::is_valid_utf8(source)) return -1;

  std::string problems;
  auto tokens = tokenize(source);
  if (tokens) checks::check_tokens(source, *tokens, problems);

  auto module = parse_module(source);
  if (!module) {
    const PythonError& e = module.error();
    if (e.message.empty() || e.start > e.end || e.end > source.size()) {
      tw::fuzz::fail("syntax error without a message or outside the text: " + e.display());
    }
    if (!problems.empty()) tw::fuzz::fail(problems);
    return 0;
  }
  checks::check_tokens(source, module->tokens(), problems);
  RangeWalker walker(module->tokens(), problems);
  walker.visit_body(module->body());
  check_dump(dump_module(module->body()), static_cast<uint32_t>(source.size()), problems);
  if (!problems.empty()) tw::fuzz::fail(problems);
  return 0;
}

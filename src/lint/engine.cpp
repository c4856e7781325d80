#include "lint/engine.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <iterator>
#include <new>

#include "config/selector.hpp"
#include "python/ast.hpp"
#include "python/collect.hpp"
#include "python/python.hpp"

namespace tw {

RuleSet rules_for_file(const Registry& registry, const Config& config,
                       const PathSelection& selection) {
  RuleSet rules;
  for (const RegistryEntry& entry : registry.per_file()) {
    if (entry.make == nullptr) continue;
    if (entry.preview && !config.preview) continue;
    if (!selection.is_enabled(entry.code)) continue;
    rules.push_back(entry.make());
  }
  return rules;
}

RuleSet rules_for_file(const Registry& registry, const Config& config, const Selector& selector,
                       std::string_view path) {
  return rules_for_file(registry, config, selector.for_path(path));
}

namespace {

using Rules = std::span<const std::unique_ptr<Rule>>;

// Whole pages from the system, given back the moment they are freed, so that a block of
// findings moved out of the way leaves the process's memory at once.
template <class T>
struct PageAllocator {
  using value_type = T;
  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) {}  // NOLINT: as every allocator converts
  T* allocate(size_t n) {
    void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { munmap(p, n * sizeof(T)); }
  friend bool operator==(const PageAllocator&, const PageAllocator&) { return true; }
};

// The findings of one file as the rules append them, with their fixes let go at once where
// they are not wanted, so that a file of fixable findings never holds all their fixes.
//
// A generated file can have millions of findings. One list grown by doubling would, at each
// doubling, hold its findings twice, and once more when cut to its size; so each time the list
// passes kBlockFindings, its findings move to a block of their own size, which the final list
// takes over one block at a time, each block's pages given back as soon as it is moved.
class Findings {
 public:
  explicit Findings(FixUse fixes) : drop_fixes_(fixes == FixUse::Drop) {}

  // Runs `check` with the list to append to, then settles what it appended.
  template <class Check>
  void collect(Check check) {
    size_t first = list_.size();
    check(list_);
    if (drop_fixes_) {
      for (size_t i = first; i < list_.size(); ++i) list_[i].fix.reset();
    }
    if (list_.size() >= kBlockFindings) move_to_block();
  }

  std::vector<Diagnostic> take() {
    if (blocks_.empty()) return std::move(list_);
    std::vector<Diagnostic> all;
    all.reserve(in_blocks_ + list_.size());
    for (Block& block : blocks_) {
      std::move(block.begin(), block.end(), std::back_inserter(all));
      Block().swap(block);
    }
    std::move(list_.begin(), list_.end(), std::back_inserter(all));
    list_ = {};
    blocks_.clear();
    return all;
  }

 private:
  using Block = std::vector<Diagnostic, PageAllocator<Diagnostic>>;
  static constexpr size_t kBlockFindings = 16384;

  void move_to_block() {
    Block& block = blocks_.emplace_back();
    block.reserve(list_.size());
    std::move(list_.begin(), list_.end(), std::back_inserter(block));
    in_blocks_ += list_.size();
    list_.clear();  // its room serves the next findings
  }

  std::vector<Diagnostic> list_;
  std::vector<Block> blocks_;
  size_t in_blocks_ = 0;
  bool drop_fixes_;
};

// Parent before children, in source order. Depth is bounded by the parser's indentation
// limit, so plain recursion is safe.
void statement_pass(py::StmtList body, const LintContext& context, Rules rules,
                    Findings& findings) {
  for (const py::Stmt* stmt : body) {
    findings.collect([&](std::vector<Diagnostic>& out) {
      for (const auto& rule : rules) rule->check_stmt(*stmt, context, out);
    });
    py::for_each_child_block(
        *stmt, [&](py::StmtList nested) { statement_pass(nested, context, rules, findings); });
  }
}

}  // namespace

std::vector<Diagnostic> check_file(const LintContext& context, Rules rules, FixUse fixes) {
  Findings findings(fixes);
  if (rules.empty()) return findings.take();  // every path with all rules disabled costs no walk
  const auto& tokens = context.module.tokens();
  for (const py::Token& token : tokens) {
    if (token.kind() != py::TokenKind::Comment) continue;
    findings.collect([&](std::vector<Diagnostic>& out) {
      for (const auto& rule : rules) {
        rule->check_comment(context, token.start(), token.end(), out);
      }
    });
  }
  findings.collect([&](std::vector<Diagnostic>& out) {
    for (const auto& rule : rules) rule->check_names(context, NameRanges(tokens), out);
  });
  statement_pass(context.module.body(), context, rules, findings);
  findings.collect([&](std::vector<Diagnostic>& out) {
    for (const auto& rule : rules) rule->check_source(context, out);
  });
  return findings.take();
}

std::vector<Diagnostic> lint_module(const Registry& registry, const Config& config,
                                    const PathSelection& selection, std::string_view path,
                                    const py::ParsedModule& module, FixUse fixes) {
  RuleSet rules = rules_for_file(registry, config, selection);
  bool tests_profile = std::ranges::any_of(
      selection.profiles(), [&](size_t i) { return config.profiles[i].name == "tests"; });
  LintContext context{path, module.source(), module, selection.limits(), config, tests_profile};
  return check_file(context, rules, fixes);
}

}  // namespace tw

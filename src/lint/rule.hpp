// The interface of a per-file rule and the read-only context a check receives.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "diagnostics/diagnostic.hpp"
#include "python/token.hpp"

namespace tw::py {
class ParsedModule;
struct Stmt;
}  // namespace tw::py

namespace tw {

struct LintContext {
  std::string_view path;  // display path
  std::string_view source;
  const py::ParsedModule& module;
  Limits limits;  // effective limits for this path
  // The extra word lists live in the configuration: security.extra, placeholders.extra,
  // comments.extra, crosslang.allow.
  const Config& config;
  // The profile named "tests" claims the path.
  bool tests_profile = false;
};

// Test code, which the naming and class rules judge by its own conventions: a file the "tests"
// profile claims, or one the built-in tests profile would (`test_*.py`, `*_test.py`,
// `conftest.py`, anything under a `tests` or `test` directory), so a configuration that renames
// or narrows the profile does not turn its test files into production code.
bool is_test_file(const LintContext& ctx);

// The byte ranges of a file's identifier tokens, in stream order, read off the tokens as they
// are walked: a list of them would take eight bytes a name, a generated file millions.
class NameRanges {
 public:
  class iterator {
   public:
    using value_type = TextRange;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const py::Token* at, const py::Token* end) : at_(at), end_(end) { skip(); }
    TextRange operator*() const { return {at_->start(), at_->end()}; }
    iterator& operator++() {
      ++at_;
      skip();
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    void skip() {
      while (at_ != end_ && at_->kind() != py::TokenKind::Name) ++at_;
    }
    const py::Token* at_ = nullptr;
    const py::Token* end_ = nullptr;
  };

  explicit NameRanges(std::span<const py::Token> tokens)
      : begin_(tokens.data()), end_(tokens.data() + tokens.size()) {}
  iterator begin() const { return {begin_, end_}; }
  iterator end() const { return {end_, end_}; }

 private:
  const py::Token* begin_;
  const py::Token* end_;
};

// A rule is stateless; each shipped rule overrides exactly one of the four checks.
class Rule {
 public:
  virtual ~Rule() = default;
  virtual std::string_view name() const = 0;
  virtual std::string_view code() const = 0;
  // Markdown documentation; by default the text registered for the rule's code.
  virtual std::string_view doc() const;

  virtual void check_comment(const LintContext& /*ctx*/, uint32_t /*start*/, uint32_t /*end*/,
                             std::vector<Diagnostic>& /*out*/) const {}
  virtual void check_stmt(const py::Stmt& /*stmt*/, const LintContext& /*ctx*/,
                          std::vector<Diagnostic>& /*out*/) const {}
  virtual void check_source(const LintContext& /*ctx*/, std::vector<Diagnostic>& /*out*/) const {}
  virtual void check_names(const LintContext& /*ctx*/, NameRanges /*names*/,
                           std::vector<Diagnostic>& /*out*/) const {}
};

// For rules that walk the tree with their own visitor: orders the findings appended since
// `first` by start offset and keeps, of several at one start, the one appended first.
void order_by_start_keep_first(std::vector<Diagnostic>& out, size_t first);

// The Markdown documentation of a catalogue code; empty for an unknown code.
std::string_view rule_doc(std::string_view code);

}  // namespace tw

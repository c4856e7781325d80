/*
 * Computes static test proxies per file and across files. file_test_stats either walks a test
 * file's test-named functions and counts their assertions, or walks a production file's
 * definitions and counts `>>>` lines in their docstrings. summarise adds the per-file figures and
 * derives four ratios that are absent on a zero denominator. The three renderings turn one summary
 * into a text block, a JSON object and a Markdown paragraph, printing an absent ratio as "n/a" or
 * null.
 */
#include "metrics/test_proxies.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/utf8.hpp"
#include "metrics/syntax.hpp"
#include "python/visitor.hpp"

namespace tw::metrics {

namespace {

bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }

// `test`, `test_load`, `testLoad`; not `testing` or `tester`.
bool is_test_name(std::string_view name) {
  if (!name.starts_with("test")) return false;
  // name[4] is read only when the name is longer than four characters.
  return name.size() == 4 || name[4] == '_' || is_ascii_upper(name[4]);
}

bool is_plain_name(const py::Expr& expr, std::string_view id) {
  const auto* name = expr.as<py::Name>();
  return name && name->id == id;
}

// Only method-style calls count: a bare `assertEqual(...)` has no attribute and is ignored.
bool is_assertion_call(const py::Call& call) {
  const auto* attribute = call.func->as<py::Attribute>();
  if (!attribute) return false;
  std::string_view name = attribute->attr.text;
  // `assertEqual` qualifies; `assert_called_once` does not, as its seventh character is an
  // underscore.
  if (name.size() > 6 && name.starts_with("assert") && is_ascii_upper(name[6])) return true;
  const py::Expr& owner = *attribute->value;
  if (name == "fail") return is_plain_name(owner, "self") || is_plain_name(owner, "cls");
  // These count only when called on the bare name `pytest`; `with pytest.raises(...)` still holds
  // a call and so counts.
  if (name == "raises" || name == "warns" || name == "deprecated_call") {
    return is_plain_name(owner, "pytest");
  }
  return false;
}

class AssertionCounter : public py::RecursiveVisitor<AssertionCounter> {
 public:
  uint64_t count = 0;

  void visit_assert(const py::Assert& node) {
    ++count;
    walk_assert(node);
  }
  void visit_call(const py::Call& node) {
    // Walking on after counting means assertion calls nested in the arguments are counted as well.
    if (is_assertion_call(node)) ++count;
    walk_call(node);
  }
};

// Test functions stand at module level or in classes at any depth of class nesting.
void count_tests(py::StmtList body, TestStats& stats) {
  for (const py::Stmt* stmt : body) {
    // Classes are entered whatever their name, but functions are not, so tests defined inside a
    // function, or under an `if` or any other compound statement, are not found.
    if (const auto* cls = stmt->as<py::ClassDef>()) {
      count_tests(cls->body, stats);
      continue;
    }
    const auto* def = stmt->as<py::FunctionDef>();
    if (!def || !is_test_name(def->name.text)) continue;
    AssertionCounter counter;
    counter.visit_body(def->body);
    ++stats.test_functions;
    stats.assertions += counter.count;
    // A test whose checks are only bare comparisons or calls of other names counts as
    // assertion-free.
    if (counter.count == 0) ++stats.assertion_free_tests;
  }
}

// Whether the literal's value can hold ">>>" (decoding it is the costly part): only when its
// source text holds a ">", or an escape sequence that could spell one.
bool may_hold_examples(const py::StringLiteral& literal) {
  return std::ranges::any_of(literal.parts, [](const py::StringPart& part) {
    return part.text.find('>') != std::string_view::npos ||
           part.text.find('\\') != std::string_view::npos;
  });
}

uint64_t doctest_examples(const py::StringLiteral* docstring) {
  if (!docstring || !may_hold_examples(*docstring)) return 0;
  std::string value = py::string_value(*docstring);
  std::string_view text = value;
  uint64_t examples = 0;
  while (!text.empty()) {
    size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    // A final line feed leaves the text empty, so no empty last line is examined.
    text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Leading whitespace is trimmed so indented examples count: "Doc.\n    >>> f()\n    1\n" gives
    // 1.
    line = trim_start_unicode(line);
    if (line.size() > 2 && line.starts_with(">>>")) ++examples;
  }
  return examples;
}

// Functions and classes at any depth of definitions; other compound statements are not
// entered.
void count_doctests(py::StmtList body, TestStats& stats) {
  for (const py::Stmt* stmt : body) {
    if (const auto* def = stmt->as<py::FunctionDef>()) {
      // Every function counts as a production function, methods and nested functions included.
      ++stats.production_functions;
      uint64_t examples = doctest_examples(docstring_of(def->body));
      stats.doctest_examples += examples;
      if (examples > 0) ++stats.functions_with_doctest;
      count_doctests(def->body, stats);
    } else if (const auto* cls = stmt->as<py::ClassDef>()) {
      // A class docstring adds examples but, not being a function, never raises
      // functions_with_doctest.
      stats.doctest_examples += doctest_examples(docstring_of(cls->body));
      count_doctests(cls->body, stats);
    }
  }
}

std::optional<double> optional_ratio(uint64_t numerator, uint64_t denominator) {
  if (denominator == 0) return std::nullopt;
  return static_cast<double>(numerator) / static_cast<double>(denominator);
}

std::string two_decimals(const std::optional<double>& value) {
  // The value is rounded to two decimals: 1/3 prints "0.33".
  return value ? fmt::format("{:.2f}", *value) : "n/a";
}

nlohmann::json number_or_null(const std::optional<double>& value) {
  // Absent ratios serialise as JSON null rather than being left out.
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

TestStats file_test_stats(bool is_test, uint64_t loc, py::StmtList module) {
  TestStats stats;
  stats.is_test = is_test;
  stats.loc = loc;
  // A test file counts no doctests, and a production file no tests.
  if (is_test) {
    count_tests(module, stats);
    return stats;
  }
  // The module docstring likewise adds examples only.
  stats.doctest_examples = doctest_examples(docstring_of(module));
  count_doctests(module, stats);
  return stats;
}

TestSummary summarise(std::span<const TestStats> files) {
  TestSummary s;
  for (const TestStats& f : files) {
    if (f.is_test) {
      ++s.test_files;
      s.test_loc += f.loc;
    } else {
      ++s.production_files;
      s.production_loc += f.loc;
    }
    // Function figures are summed from every file; each stays 0 in files of the kind that does not
    // count it.
    s.test_functions += f.test_functions;
    s.assertions += f.assertions;
    s.assertion_free_tests += f.assertion_free_tests;
    s.production_functions += f.production_functions;
    s.functions_with_doctest += f.functions_with_doctest;
    s.doctest_examples += f.doctest_examples;
  }
  // Example: 300 test and 1200 production lines give 0.25; with no production file at all the
  // ratio is absent.
  s.test_code_ratio = optional_ratio(s.test_loc, s.production_loc);
  s.assertion_density = optional_ratio(s.assertions, s.test_functions);
  s.assertion_free_rate = optional_ratio(s.assertion_free_tests, s.test_functions);
  s.doctest_coverage = optional_ratio(s.functions_with_doctest, s.production_functions);
  return s;
}

std::string text_block(const TestSummary& s) {
  std::string out;
  out += fmt::format("  test:code ratio     {}  ({} test / {} prod LoC)\n",
                     two_decimals(s.test_code_ratio), s.test_loc, s.production_loc);
  out += fmt::format("  assertion density   {}  ({} assertions / {} test fns)\n",
                     two_decimals(s.assertion_density), s.assertions, s.test_functions);
  out += fmt::format("  assertion-free rate {}  ({} of {} test fns assert nothing)\n",
                     two_decimals(s.assertion_free_rate), s.assertion_free_tests,
                     s.test_functions);
  out += fmt::format(
      "  doctest coverage    {}  ({} of {} prod fns doctested; {} examples)\n",
      two_decimals(s.doctest_coverage), s.functions_with_doctest, s.production_functions,
      s.doctest_examples);
  out += "  (test proxies are static estimates, not coverage \u2014 descriptive only)\n";
  return out;
}

nlohmann::json json_object(const TestSummary& s) {
  // nlohmann::json keeps object keys sorted, so the serialised object lists them alphabetically,
  // with "_note" first, not in the order written here.
  return {
      {"_note",
       "Static proxies, NOT coverage. Descriptive cohort statistics only \u2014 never a "
       "pass/fail gate. Many asserts do not guarantee a meaningful test, and few do not prove "
       "a weak one."},
      {"test_files", s.test_files},
      {"production_files", s.production_files},
      {"test_loc", s.test_loc},
      {"production_loc", s.production_loc},
      {"test_functions", s.test_functions},
      {"assertions", s.assertions},
      {"assertion_free_tests", s.assertion_free_tests},
      {"production_functions", s.production_functions},
      {"functions_with_doctest", s.functions_with_doctest},
      {"doctest_examples", s.doctest_examples},
      {"test_code_ratio", number_or_null(s.test_code_ratio)},
      {"assertion_density", number_or_null(s.assertion_density)},
      {"assertion_free_rate", number_or_null(s.assertion_free_rate)},
      {"doctest_coverage", number_or_null(s.doctest_coverage)},
  };
}

std::string markdown_paragraph(const TestSummary& s) {
  // An absent ratio appears as "n/a"; the test function count fills two of the placeholders.
  return fmt::format(
      "**Test proxies** (static estimates \u2014 _not coverage_, descriptive only) \u2014 "
      "test:code ratio {} ({} test / {} prod LoC), assertion density {} ({} assertions over {} "
      "test functions), assertion-free rate {} ({} of {} test functions assert nothing). A high "
      "assertion-free rate next to a high test:code ratio flags a suite that looks tested but "
      "verifies little. Doctest coverage {} ({} of {} production functions carry a `>>>` "
      "example; {} examples) captures doctests, which live in production files and so are "
      "invisible to the path-based test:code ratio. These suggest under-testing across a "
      "cohort; they are never a per-repo pass/fail verdict.\n",
      two_decimals(s.test_code_ratio), s.test_loc, s.production_loc,
      two_decimals(s.assertion_density), s.assertions, s.test_functions,
      two_decimals(s.assertion_free_rate), s.assertion_free_tests, s.test_functions,
      two_decimals(s.doctest_coverage), s.functions_with_doctest, s.production_functions,
      s.doctest_examples);
}

}  // namespace tw::metrics

// Static test proxies: test functions and their assertions, doctest examples in production
// code, the all-files summary and its three renderings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "python/ast.hpp"

namespace tw::metrics {

struct TestStats {
  bool is_test = false;
  uint64_t loc = 0;
  uint64_t test_functions = 0;
  uint64_t assertion_free_tests = 0;
  uint64_t assertions = 0;
  uint64_t production_functions = 0;
  uint64_t functions_with_doctest = 0;
  uint64_t doctest_examples = 0;
};

struct TestSummary {
  uint64_t test_files = 0;
  uint64_t production_files = 0;
  uint64_t test_loc = 0;
  uint64_t production_loc = 0;
  uint64_t test_functions = 0;
  uint64_t assertions = 0;
  uint64_t assertion_free_tests = 0;
  uint64_t production_functions = 0;
  uint64_t functions_with_doctest = 0;
  uint64_t doctest_examples = 0;
  // Absent when their denominator is 0.
  std::optional<double> test_code_ratio;
  std::optional<double> assertion_density;
  std::optional<double> assertion_free_rate;
  std::optional<double> doctest_coverage;
};

// A test file counts its test functions and their assertions; any other file its functions
// and doctest examples.
TestStats file_test_stats(bool is_test, uint64_t loc, py::StmtList module);

TestSummary summarise(std::span<const TestStats> files);

// The text block: five lines, each ending in a line feed.
std::string text_block(const TestSummary& summary);
// The "test_proxies" object of the JSON document.
nlohmann::json json_object(const TestSummary& summary);
// The Markdown paragraph, ending in a line feed.
std::string markdown_paragraph(const TestSummary& summary);

}  // namespace tw::metrics

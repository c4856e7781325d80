// The metric records of one file: per function, per class and for the whole file. Names are
// owned copies, so a record outlives the source text and the syntax tree it was measured on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/diagnostic.hpp"

namespace tw::metrics {

// The figures a run asks of file_metrics. Each report reads only some of them, and the costly
// ones it does not read are left out: those stay at zero (or empty) in the records.
struct Figures {
  bool functions = true;  // the FunctionMetrics rows, function_statements and class wmc
  bool exits = true;      // FunctionMetrics::exits
  bool classes = true;    // the ClassMetrics rows
  bool cohesion = true;   // ClassMetrics::lcom4 and attributes
  bool coupling = true;   // ClassMetrics::coupled_names, which cbo is resolved from
  bool qualified_names = true;  // FunctionMetrics::qualified_name
};

struct FunctionMetrics {
  std::string name;  // as written, not qualified
  // Python's __qualname__: the names of the enclosing classes and functions joined by ".",
  // with "<locals>" after each function ("Outer.method", "outer.<locals>.inner").
  std::string qualified_name;
  TextRange range;   // the whole definition, from its first decorator
  uint32_t name_offset = 0;
  uint64_t line = 0;  // 1-based line of name_offset, for reports that no longer hold the text
  uint64_t loc = 0;
  uint64_t ncss = 0;
  uint64_t cyclomatic = 1;
  uint64_t cognitive = 0;
  uint64_t max_nesting = 0;
  uint64_t params = 0;
  uint64_t arity = 0;
  uint64_t exits = 0;
  uint64_t typed_params = 0;
  uint64_t annotatable_params = 0;
  bool has_return_annotation = false;
  bool has_docstring = false;
  uint64_t docstring_lines = 0;
};

struct ClassMetrics {
  std::string name;
  TextRange range;
  uint64_t loc = 0;
  uint64_t methods = 0;
  uint64_t attributes = 0;
  uint64_t lcom4 = 0;
  uint64_t wmc = 0;
  uint64_t dit = 0;  // dit, noc and cbo are filled once every file's classes are known
  uint64_t noc = 0;
  uint64_t cbo = 0;
  std::vector<std::string> bases;
  std::vector<std::string> coupled_names;  // ascending
  bool is_abstract = false;
  bool has_docstring = false;
  uint64_t docstring_lines = 0;
};

struct FileMetrics {
  std::vector<FunctionMetrics> functions;  // in collect_functions order
  std::vector<ClassMetrics> classes;       // in collect_classes order
  uint64_t loc = 0;
  uint64_t comment_lines = 0;
  uint64_t nloc = 0;
  uint64_t except_handlers = 0;
  uint64_t bare_excepts = 0;
  uint64_t broad_excepts = 0;
  uint64_t swallowing_excepts = 0;
  uint64_t top_level_statements = 0;
  uint64_t function_statements = 0;
};

}  // namespace tw::metrics

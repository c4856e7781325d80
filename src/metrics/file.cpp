#include "metrics/file.hpp"

#include <vector>

#include "metrics/cohesion.hpp"
#include "metrics/complexity.hpp"
#include "metrics/exceptions.hpp"
#include "metrics/signature.hpp"
#include "metrics/size.hpp"
#include "metrics/syntax.hpp"

namespace tw::metrics {

namespace {

// `nested` holds the ranges of the definitions inside this one: collect_functions lists them
// right after it, in source order.
FunctionMetrics function_metrics(const py::FunctionDef& def, std::span<const TextRange> nested,
                                 const LineTable& lines, std::span<const py::Token> tokens) {
  FunctionMetrics fn;
  fn.name = std::string(def.name.text);
  fn.range = def.range;
  fn.name_offset = def.name.range.start;
  fn.line = lines.line_of(fn.name_offset) + 1;
  fn.loc = std::max<uint64_t>(1, lines.lines_in(def.range.start, def.range.end));
  fn.ncss = ncss(def.body);
  fn.cyclomatic = cyclomatic_complexity(tokens, def.range, nested);
  fn.cognitive = cognitive_complexity(def.body);
  fn.max_nesting = max_nesting(def.body);
  fn.exits = exits(def.body);
  Signature sig = signature_of(def);
  fn.params = sig.params;
  fn.arity = sig.params - sig.receiver;
  fn.typed_params = sig.typed_params;
  fn.annotatable_params = sig.annotatable_params;
  fn.has_return_annotation = sig.has_return_annotation;
  Docstring doc = docstring_figures(def.body, lines);
  fn.has_docstring = doc.present;
  fn.docstring_lines = doc.lines;
  return fn;
}

}  // namespace

FileMetrics file_metrics(std::string_view source, const py::ParsedModule& module) {
  FileMetrics file;
  LineTable lines(source);
  std::span<const py::Token> tokens = module.tokens();

  LineCounts counts = line_counts(lines, tokens);
  file.loc = counts.loc;
  file.comment_lines = counts.comment_lines;
  file.nloc = counts.nloc;

  HandlerCounts handlers = handler_counts(module.body());
  file.except_handlers = handlers.handlers;
  file.bare_excepts = handlers.bare;
  file.broad_excepts = handlers.broad;
  file.swallowing_excepts = handlers.swallowing;

  file.top_level_statements = top_level_statements(module.body());

  std::vector<const py::FunctionDef*> defs;
  py::collect_functions(module.body(), defs);
  std::vector<TextRange> ranges;
  ranges.reserve(defs.size());
  for (const py::FunctionDef* def : defs) ranges.push_back(def->range);
  file.functions.reserve(defs.size());
  for (size_t i = 0; i < defs.size(); ++i) {
    size_t end = i + 1;
    while (end < defs.size() && ranges[end].start < ranges[i].end) ++end;
    std::span<const TextRange> nested(ranges.data() + i + 1, end - i - 1);
    file.functions.push_back(function_metrics(*defs[i], nested, lines, tokens));
    file.function_statements += file.functions.back().ncss;
  }
  std::vector<const py::ClassDef*> classes;
  py::collect_classes(module.body(), classes);
  file.classes.reserve(classes.size());
  for (const py::ClassDef* cls : classes) file.classes.push_back(class_metrics(*cls, lines, tokens));
  return file;
}

}  // namespace tw::metrics

#include "metrics/file.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "metrics/cohesion.hpp"
#include "metrics/complexity.hpp"
#include "metrics/exceptions.hpp"
#include "metrics/signature.hpp"
#include "metrics/size.hpp"
#include "metrics/syntax.hpp"

namespace tw::metrics {

namespace {

FunctionMetrics function_metrics(const py::FunctionDef& def, uint64_t cyclomatic,
                                 std::span<const uint32_t> keywords, const LineTable& lines,
                                 const Figures& figures) {
  FunctionMetrics fn;
  fn.name = std::string(def.name.text);
  fn.range = def.range;
  fn.name_offset = def.name.range.start;
  fn.line = lines.line_of(fn.name_offset) + 1;
  fn.loc = std::max<uint64_t>(1, lines.lines_in(def.range.start, def.range.end));
  BodyFigures body = body_figures(def.body, keywords);
  fn.ncss = body.ncss;
  fn.cyclomatic = cyclomatic;
  fn.cognitive = body.cognitive;
  fn.max_nesting = body.max_nesting;
  if (figures.exits) fn.exits = exits(def.body);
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

// The sum of the cyclomatic complexities of the methods standing directly in the class body,
// looked up among the file's functions (`ranges` in source order, with their figures).
uint64_t weighted_methods(const py::ClassDef& cls, std::span<const TextRange> ranges,
                          std::span<const FunctionMetrics> functions) {
  uint64_t wmc = 0;
  for (const py::Stmt* stmt : cls.body) {
    const auto* def = stmt->as<py::FunctionDef>();
    if (!def) continue;
    auto at = std::ranges::lower_bound(ranges, def->range.start, {}, &TextRange::start);
    wmc += functions[static_cast<size_t>(at - ranges.begin())].cyclomatic;
  }
  return wmc;
}

// Appends the qualified name of every function definition in `body` and the blocks nested in
// it, in source pre-order (the order of for_each_statement); `prefix` holds the qualified
// name of the enclosing scope followed by ".", or nothing at module level. Blocks of control
// flow add nothing, as in Python.
void qualified_names(py::StmtList body, std::string& prefix, std::vector<std::string>& out) {
  for (const py::Stmt* stmt : body) {
    size_t outer = prefix.size();
    if (const auto* def = stmt->as<py::FunctionDef>()) {
      out.push_back(prefix + std::string(def->name.text));
      prefix += def->name.text;
      prefix += ".<locals>.";
    } else if (const auto* cls = stmt->as<py::ClassDef>()) {
      prefix += cls->name.text;
      prefix += '.';
    }
    py::for_each_child_block(*stmt, [&](py::StmtList block) { qualified_names(block, prefix, out); });
    prefix.resize(outer);
  }
}

}  // namespace

FileMetrics file_metrics(std::string_view source, const py::ParsedModule& module,
                         const Figures& figures) {
  FileMetrics file;
  LineTable lines(source);
  std::span<const py::Token> tokens = module.tokens();

  // One walk over every statement finds the definitions (in source pre-order, as
  // collect_functions and collect_classes list them) and the exception handlers.
  std::vector<const py::FunctionDef*> defs;
  std::vector<const py::ClassDef*> classes;
  HandlerCounts handlers;
  for_each_statement(module.body(), [&](const py::Stmt& stmt) {
    switch (stmt.kind) {
      case py::StmtKind::FunctionDef:
        if (figures.functions) defs.push_back(static_cast<const py::FunctionDef*>(&stmt));
        return;
      case py::StmtKind::ClassDef:
        if (figures.classes) classes.push_back(static_cast<const py::ClassDef*>(&stmt));
        return;
      case py::StmtKind::Try:
        add_handlers(static_cast<const py::Try&>(stmt), handlers);
        return;
      default:
        return;
    }
  });
  file.except_handlers = handlers.handlers;
  file.bare_excepts = handlers.bare;
  file.broad_excepts = handlers.broad;
  file.swallowing_excepts = handlers.swallowing;

  file.top_level_statements = top_level_statements(module.body());

  std::vector<TextRange> ranges;
  ranges.reserve(defs.size());
  for (const py::FunctionDef* def : defs) ranges.push_back(def->range);

  // One pass over the tokens gives the line counts and every function's cyclomatic
  // complexity.
  LineCounter line_counter(lines);
  CyclomaticCounter cyclomatic_counter(ranges);
  for (const py::Token& token : tokens) {
    line_counter.add(token);
    cyclomatic_counter.add(token);
  }
  const LineCounts& counts = line_counter.counts();
  file.loc = counts.loc;
  file.comment_lines = counts.comment_lines;
  file.nloc = counts.nloc;
  const std::vector<uint64_t>& cyclomatic = cyclomatic_counter.complexities();

  file.functions.reserve(defs.size());
  for (size_t i = 0; i < defs.size(); ++i) {
    file.functions.push_back(function_metrics(*defs[i], cyclomatic[i],
                                              cyclomatic_counter.keyword_starts(), lines, figures));
    file.function_statements += file.functions.back().ncss;
  }
  if (figures.functions && figures.qualified_names) {
    std::vector<std::string> names;
    names.reserve(defs.size());
    std::string prefix;
    qualified_names(module.body(), prefix, names);
    for (size_t i = 0; i < names.size() && i < file.functions.size(); ++i) {
      file.functions[i].qualified_name = std::move(names[i]);
    }
  }
  file.classes.reserve(classes.size());
  for (const py::ClassDef* cls : classes) {
    file.classes.push_back(class_metrics(*cls, lines, figures));
    if (figures.functions) file.classes.back().wmc = weighted_methods(*cls, ranges, file.functions);
  }
  return file;
}

}  // namespace tw::metrics

/*
 * Turns the metric records into one compact JSON object per function, class or package for the
 * line-oriented feeds. Function rows repeat figures of their file beside their own, and package
 * rows take derived figures from the PackageRow accessors.
 */
#include "metrics/feeds.hpp"

#include "metrics/json.hpp"

namespace tw::metrics {

std::string function_row(std::string_view path, const FileMetrics& file,
                         const FunctionMetrics& fn) {
  // nlohmann::json keeps object keys in a std::map by default, so the output is sorted by key
  // whatever order the initializer lists them in. The file's comment density is its comment lines
  // over its lines of code, passed through ratio.
  nlohmann::json row = {
      {"annotatable_params", fn.annotatable_params},
      {"arity", fn.arity},
      {"cognitive", fn.cognitive},
      {"cyclomatic", fn.cyclomatic},
      {"docstring_lines", fn.docstring_lines},
      {"exits", fn.exits},
      {"file", path},
      {"file_comment_density",
       ratio(static_cast<double>(file.comment_lines), static_cast<double>(file.loc))},
      {"file_loc", file.loc},
      {"function", fn.name},
      {"has_docstring", fn.has_docstring},
      {"has_return_annotation", fn.has_return_annotation},
      {"line", fn.line},
      {"loc", fn.loc},
      {"max_nesting", fn.max_nesting},
      {"ncss", fn.ncss},
      {"params", fn.params},
      {"qualified_name", fn.qualified_name},
      {"typed_params", fn.typed_params},
  };
  return dump_compact(row);
}

std::string class_row(std::string_view path, const ClassMetrics& cls) {
  nlohmann::json row = {
      {"attributes", cls.attributes},
      {"cbo", cls.cbo},
      {"class", cls.name},
      {"dit", cls.dit},
      {"docstring_lines", cls.docstring_lines},
      {"file", path},
      {"has_docstring", cls.has_docstring},
      {"is_abstract", cls.is_abstract},
      {"lcom4", cls.lcom4},
      {"loc", cls.loc},
      {"methods", cls.methods},
      {"noc", cls.noc},
      {"wmc", cls.wmc},
  };
  return dump_compact(row);
}

std::string package_row(const PackageRow& row) {
  // `ca` and `ce` are written as the sizes of the `imported_by` and `imports` lists written in the
  // same row, so the counts and the lists always agree.
  nlohmann::json json = {
      {"abstract_classes", row.abstract_classes},
      {"abstractness", row.abstractness()},
      {"ca", row.imported_by.size()},
      {"ce", row.imports.size()},
      {"classes", row.classes},
      {"distance", row.distance()},
      {"imported_by", row.imported_by},
      {"imports", row.imports},
      {"in_cycle", row.in_cycle},
      {"instability", row.instability()},
      {"loc", row.loc},
      {"modules", row.modules},
      {"package", row.package},
  };
  return dump_compact(json);
}

}  // namespace tw::metrics

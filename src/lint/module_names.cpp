/*
 * Walks a module's statements with a recursive visitor that appends straight into the caller's
 * ModuleNames, then sorts and deduplicates each of its three lists so that contains can
 * binary-search them. Visits for functions, classes, parameters and attributes call their walk so
 * that nested code is reached.
 */
#include "lint/module_names.hpp"

#include <algorithm>

#include "python/visitor.hpp"

namespace tw {

namespace {

class Collector : public py::RecursiveVisitor<Collector> {
 public:
  explicit Collector(ModuleNames& names) : names_(names) {}

  void visit_function_def(const py::FunctionDef& def) {
    define(def.name.text);
    walk_function_def(def);
  }
  void visit_class_def(const py::ClassDef& def) {
    define(def.name.text);
    // Only the class body's own Assign and AnnAssign statements are read here; an assignment
    // nested in an if or in a method does not reach the attribute list this way.
    for (const py::Stmt* stmt : def.body) add_class_attributes(*stmt);
    walk_class_def(def);
  }
  void visit_parameter(const py::Parameter& param) {
    names_.bound.push_back(param.name.text);
    walk_parameter(param);
  }
  void visit_import(const py::Import& import) {
    for (const py::Alias& alias : import.names) {
      std::string_view dotted = alias.name.text;
      // `import os.path` binds `os`; without a dot, find gives npos and substr keeps the whole
      // name.
      import_name(alias.asname ? alias.asname.text : dotted.substr(0, dotted.find('.')));
    }
  }
  void visit_import_from(const py::ImportFrom& import) {
    for (const py::Alias& alias : import.names) {
      import_name(alias.asname ? alias.asname.text : alias.name.text);
    }
  }
  void visit_global(const py::Global& global) {
    for (const py::Identifier& name : global.names) names_.bound.push_back(name.text);
  }
  void visit_nonlocal(const py::Nonlocal& nonlocal) {
    for (const py::Identifier& name : nonlocal.names) names_.bound.push_back(name.text);
  }
  void visit_name(const py::Name& name) {
    // Only stores count; a name in any other context is skipped.
    if (name.ctx == py::ExprContext::Store) names_.bound.push_back(name.id);
  }
  void visit_attribute(const py::Attribute& attribute) {
    // A store or delete such as `self.n = 1` or `del self.n` names an attribute; the object
    // expression is still walked.
    if (attribute.ctx != py::ExprContext::Load) names_.attributes.push_back(attribute.attr.text);
    walk_attribute(attribute);
  }

 private:
  void define(std::string_view name) {
    names_.bound.push_back(name);
    names_.attributes.push_back(name);
  }
  void import_name(std::string_view name) {
    names_.bound.push_back(name);
    names_.imported.push_back(name);
  }
  void add_target(const py::Expr& target) {
    // Only a bare name target counts, so `a, b = ...` or `x.y = ...` in a class body adds nothing
    // here.
    if (const auto* name = target.as<py::Name>()) names_.attributes.push_back(name->id);
  }
  void add_class_attributes(const py::Stmt& stmt) {
    if (const auto* assign = stmt.as<py::Assign>()) {
      for (const py::Expr* target : assign->targets) add_target(*target);
    } else if (const auto* annotated = stmt.as<py::AnnAssign>()) {
      add_target(*annotated->target);
    }
  }

  ModuleNames& names_;
};

// Sorting before unique makes duplicates adjacent, so each list ends sorted and duplicate-free, as
// binary_search needs.
void sort_unique(std::vector<std::string_view>& names) {
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace

bool ModuleNames::contains(const std::vector<std::string_view>& names, std::string_view name) {
  return std::ranges::binary_search(names, name);
}

ModuleNames collect_module_names(py::StmtList body) {
  ModuleNames names;
  Collector collector(names);
  collector.visit_body(body);
  sort_unique(names.bound);
  sort_unique(names.imported);
  sort_unique(names.attributes);
  return names;
}

}  // namespace tw

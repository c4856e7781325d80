// The names a module binds, for rules that ask whether a name is the module's own.
#pragma once

#include <string_view>
#include <vector>

#include "python/ast.hpp"

namespace tw {

// Every list is sorted and free of duplicates; the views point into the source text.
struct ModuleNames {
  // Names bound anywhere in the module, all scopes together: definitions, parameters of
  // functions and lambdas, import bindings (`import a.b` binds `a`), `global` and `nonlocal`
  // names, and names stored by assignments, `for`, `with`, walrus and comprehension targets.
  // `except ... as` names and match captures are left out.
  std::vector<std::string_view> bound;
  // The part of `bound` that imports bind.
  std::vector<std::string_view> imported;
  // Names the module gives to attributes: every function and class name, every name assigned
  // directly in a class body, and every attribute assigned or deleted (`self.length = n`).
  std::vector<std::string_view> attributes;

  static bool contains(const std::vector<std::string_view>& names, std::string_view name);
};

ModuleNames collect_module_names(py::StmtList body);

}  // namespace tw

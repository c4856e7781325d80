// TWK250: idioms of other languages leaking into Python: JavaScript and Java method names
// called on objects, foreign attributes read from objects, and foreign free functions called by
// bare name. Only names that are never idiomatic Python are listed. A module that imports a Qt
// binding at top level is skipped: Qt's Python API is camelCase by design.
#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "lint/rule.hpp"
#include "python/ast.hpp"
#include "python/python.hpp"
#include "python/visitor.hpp"

namespace tw {

namespace {

struct Idiom {
  std::string_view name;
  std::string_view language;
  std::string_view replacement;
};

// Matched as the attribute name of a call's callee: `receiver.name(...)`.
constexpr std::array kMethodIdioms = {
    Idiom{"charAt", "JavaScript/Java", "indexing `s[i]`"},
    Idiom{"substr", "JavaScript", "slicing `s[a:b]`"},
    Idiom{"splice", "JavaScript", "slice assignment / `del`"},
    Idiom{"padEnd", "JavaScript", "`.ljust()`"},
    Idiom{"valueOf", "JavaScript/Java", "the value directly"},
    Idiom{"indexOf", "JavaScript/Java", "`.index()` / `.find()`"},
    Idiom{"forEach", "JavaScript", "a `for` loop"},
    Idiom{"toFixed", "JavaScript", "`f\"{x:.2f}\"`"},
    Idiom{"unshift", "JavaScript", "`list.insert(0, x)`"},
    Idiom{"trimEnd", "JavaScript", "`.rstrip()`"},
    Idiom{"toString", "JavaScript/Java", "`str(x)`"},
    Idiom{"hashCode", "Java", "`hash(x)`"},
    Idiom{"getClass", "Java", "`type(x)`"},
    Idiom{"parseInt", "JavaScript", "`int(x)`"},
    Idiom{"padStart", "JavaScript", "`.rjust()`"},
    Idiom{"substring", "JavaScript/Java", "slicing `s[a:b]`"},
    Idiom{"trimStart", "JavaScript", "`.lstrip()`"},
    Idiom{"charCodeAt", "JavaScript", "`ord(s[i])`"},
    Idiom{"parseFloat", "JavaScript", "`float(x)`"},
    Idiom{"codePointAt", "JavaScript", "`ord(s[i])`"},
    Idiom{"toUpperCase", "JavaScript/Java", "`.upper()`"},
    Idiom{"toLowerCase", "JavaScript/Java", "`.lower()`"},
    Idiom{"lastIndexOf", "JavaScript/Java", "`.rindex()` / `.rfind()`"},
    Idiom{"querySelector", "JavaScript (DOM)", "a real DOM/HTML library"},
    Idiom{"toLocaleString", "JavaScript", "explicit formatting"},
    Idiom{"getElementById", "JavaScript (DOM)", "a real DOM/HTML library"},
    Idiom{"addEventListener", "JavaScript (DOM)", "a real event API"},
    Idiom{"toLocaleUpperCase", "JavaScript", "`.upper()`"},
    Idiom{"toLocaleLowerCase", "JavaScript", "`.lower()`"},
};

// Matched as the name of a call whose callee is a plain name: `name(...)`.
constexpr std::array kFunctionIdioms = {
    Idiom{"puts", "Ruby", "`print()`"},
    Idiom{"strlen", "PHP/C", "`len(x)`"},
    Idiom{"strpos", "PHP", "`str.find()`"},
    Idiom{"printf", "C", "`print()` / an f-string"},
    Idiom{"print_r", "PHP", "`print()` / `pprint`"},
    Idiom{"sprintf", "C/PHP", "an f-string"},
    Idiom{"println", "Java/Kotlin/Go", "`print()`"},
    Idiom{"in_array", "PHP", "the `in` operator"},
    Idiom{"is_array", "PHP", "`isinstance(x, list)`"},
    Idiom{"var_dump", "PHP", "`print()` / `repr()`"},
    Idiom{"array_pop", "PHP", "`list.pop()`"},
    Idiom{"array_map", "PHP", "`map()` / a comprehension"},
    Idiom{"array_push", "PHP", "`list.append()`"},
    Idiom{"array_keys", "PHP", "`dict.keys()`"},
    Idiom{"var_export", "PHP", "`repr()`"},
    Idiom{"array_merge", "PHP", "`list +` / `dict |`"},
    Idiom{"json_encode", "PHP", "`json.dumps()`"},
    Idiom{"json_decode", "PHP", "`json.loads()`"},
    Idiom{"str_replace", "PHP", "`str.replace()`"},
    Idiom{"array_values", "PHP", "`dict.values()`"},
    Idiom{"array_filter", "PHP", "`filter()` / a comprehension"},
};

// Matched as the attribute name of an attribute expression that is read, called or not.
constexpr std::array kAttributeIdioms = {
    Idiom{"length", "JavaScript/Java", "`len(x)`"},
    Idiom{"prototype", "JavaScript", "a class"},
    Idiom{"__proto__", "JavaScript", "`type(x)` / `x.__class__`"},
};

constexpr std::array<std::string_view, 7> kQtBindings = {"PySide", "PySide2", "PySide6", "PyQt4",
                                                         "PyQt5",  "PyQt6",   "qtpy"};

// Names are compared by length first: nearly every attribute and call in a file is rejected
// without touching its text.
template <size_t N>
const Idiom* find_idiom(const std::array<Idiom, N>& table, std::string_view name) {
  for (const Idiom& idiom : table) {
    if (idiom.name.size() == name.size() && idiom.name == name) return &idiom;
  }
  return nullptr;
}

std::string_view first_component(std::string_view dotted) {
  return dotted.substr(0, dotted.find('.'));
}

bool is_qt_binding(std::string_view module) {
  return std::ranges::find(kQtBindings, first_component(module)) != kQtBindings.end();
}

bool imports_qt_at_top_level(py::StmtList body) {
  for (const py::Stmt* stmt : body) {
    if (const auto* import = stmt->as<py::Import>()) {
      for (const py::Alias& alias : import->names) {
        if (is_qt_binding(alias.name.text)) return true;
      }
    } else if (const auto* from = stmt->as<py::ImportFrom>()) {
      if (from->module && is_qt_binding(from->module.text)) return true;
    }
  }
  return false;
}

class Finder : public py::RecursiveVisitor<Finder> {
 public:
  Finder(const std::vector<std::string>& allow, std::string_view code,
         std::vector<Diagnostic>& out)
      : allow_(allow), code_(code), out_(out) {}

  void visit_call(const py::Call& call) {
    if (const auto* callee = call.func->as<py::Attribute>()) {
      if (const Idiom* idiom = find_idiom(kMethodIdioms, callee->attr.text)) {
        examine(*idiom, callee->range);
      }
    } else if (const auto* callee_name = call.func->as<py::Name>()) {
      if (const Idiom* idiom = find_idiom(kFunctionIdioms, callee_name->id)) {
        examine(*idiom, callee_name->range);
      }
    }
    walk_call(call);
  }

  void visit_attribute(const py::Attribute& attribute) {
    if (attribute.ctx == py::ExprContext::Load) {
      if (const Idiom* idiom = find_idiom(kAttributeIdioms, attribute.attr.text)) {
        examine(*idiom, attribute.range);
      }
    }
    walk_attribute(attribute);
  }

 private:
  // The walk is outer before inner, so at a shared start the outer idiom is appended first
  // and survives the ordering that follows.
  void examine(const Idiom& idiom, TextRange range) {
    if (std::ranges::find(allow_, idiom.name) != allow_.end()) return;
    std::string message = "cross-language idiom `";
    message += idiom.name;
    message += "` (";
    message += idiom.language;
    message += ") \u2014 use ";
    message += idiom.replacement;
    message += " in Python";
    out_.push_back(Diagnostic{std::string(code_), std::move(message), std::nullopt, range,
                              Severity::Warning});
  }

  const std::vector<std::string>& allow_;
  std::string_view code_;
  std::vector<Diagnostic>& out_;
};

class CrossLanguage final : public Rule {
 public:
  std::string_view name() const override { return "CrossLanguage"; }
  std::string_view code() const override { return "TWK250"; }

  void check_source(const LintContext& ctx, std::vector<Diagnostic>& out) const override {
    if (imports_qt_at_top_level(ctx.module.body())) return;
    const size_t first = out.size();
    Finder finder(ctx.config.crosslang.allow, code(), out);
    finder.visit_body(ctx.module.body());
    order_by_start_keep_first(out, first);
  }
};

}  // namespace

std::unique_ptr<Rule> make_CrossLanguage() {
  return std::make_unique<CrossLanguage>();
}

}  // namespace tw

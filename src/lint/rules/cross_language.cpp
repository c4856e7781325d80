// TWK250: idioms of other languages leaking into Python: JavaScript and Java method names
// called on objects, foreign attributes read from objects, and foreign free functions called by
// bare name. Only names that are never idiomatic Python are listed. A module that imports a Qt
// binding or the standard library's W3C DOM (xml.dom) at top level is skipped: those APIs are
// camelCase by design.
//
// A listed name that the module itself gives meaning to is Python, not a foreign idiom, and
// following the advice would break the program: an attribute the module assigns or defines
// (`self.length = n`, `def toString(self)`), a function it defines or imports (`def printf`),
// or a function of an imported module (`os.splice`, `operator.indexOf`). What the other files of
// a run give meaning to is weighed by the project pass (see cross_language.hpp).
#include "lint/rules/cross_language.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "lint/module_names.hpp"
#include "lint/name_prefilter.hpp"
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
struct IdiomTable {
  const std::array<Idiom, N>& idioms;
  NamePrefilter prefilter{idioms, [](const Idiom& idiom) { return idiom.name; }};
};

// Spelled out for compilers without deduction for aggregates (clang before 17).
template <size_t N>
IdiomTable(const std::array<Idiom, N>&) -> IdiomTable<N>;

constexpr IdiomTable kMethods{kMethodIdioms};
constexpr IdiomTable kFunctions{kFunctionIdioms};
constexpr IdiomTable kAttributes{kAttributeIdioms};

template <size_t N>
const Idiom* find_idiom(const IdiomTable<N>& table, std::string_view name) {
  if (!table.prefilter.may_hold(name)) return nullptr;
  for (const Idiom& idiom : table.idioms) {
    if (idiom.name.size() == name.size() && idiom.name == name) return &idiom;
  }
  return nullptr;
}

// Every listed name, the three tables one after another: a name's position is its IdiomSet bit.
constexpr size_t kListedCount =
    kMethodIdioms.size() + kFunctionIdioms.size() + kAttributeIdioms.size();
static_assert(kListedCount <= 64, "an IdiomSet holds one bit per listed name");

constexpr std::array<std::string_view, kListedCount> kListedNames = [] {
  std::array<std::string_view, kListedCount> names{};
  size_t i = 0;
  for (const Idiom& idiom : kMethodIdioms) names[i++] = idiom.name;
  for (const Idiom& idiom : kFunctionIdioms) names[i++] = idiom.name;
  for (const Idiom& idiom : kAttributeIdioms) names[i++] = idiom.name;
  return names;
}();

constexpr NamePrefilter kListedPrefilter{kListedNames, [](std::string_view name) { return name; }};

// The listed names grouped by first byte, each group in list order: a name the prefilter lets
// through is compared with the few that share its first byte, not with every listed name (every
// name token of every module comes here).
struct ListedByFirstByte {
  std::array<uint8_t, kListedCount> order{};
  std::array<uint8_t, 129> begin{};  // group of byte b: order[begin[b], begin[b + 1])
};

constexpr ListedByFirstByte kListedByFirstByte = [] {
  ListedByFirstByte index;
  for (std::string_view name : kListedNames) ++index.begin[(name.front() & 0x7F) + 1];
  for (size_t b = 1; b < index.begin.size(); ++b) index.begin[b] += index.begin[b - 1];
  std::array<uint8_t, 129> next = index.begin;
  for (size_t i = 0; i < kListedNames.size(); ++i) {
    index.order[next[kListedNames[i].front() & 0x7F]++] = static_cast<uint8_t>(i);
  }
  return index;
}();

IdiomSet listed_bit(std::string_view name) {
  if (!kListedPrefilter.may_hold(name)) return 0;
  const auto first = static_cast<unsigned char>(name.front());
  for (size_t k = kListedByFirstByte.begin[first]; k < kListedByFirstByte.begin[first + 1]; ++k) {
    const size_t i = kListedByFirstByte.order[k];
    if (kListedNames[i] == name) return IdiomSet{1} << i;
  }
  return 0;
}

std::string_view first_component(std::string_view dotted) {
  return dotted.substr(0, dotted.find('.'));
}

bool is_camel_case_binding(std::string_view module) {
  if (module == "xml.dom" || module.starts_with("xml.dom.")) return true;
  return std::ranges::find(kQtBindings, first_component(module)) != kQtBindings.end();
}

bool imports_camel_case_binding_at_top_level(py::StmtList body) {
  for (const py::Stmt* stmt : body) {
    if (const auto* import = stmt->as<py::Import>()) {
      for (const py::Alias& alias : import->names) {
        if (is_camel_case_binding(alias.name.text)) return true;
      }
    } else if (const auto* from = stmt->as<py::ImportFrom>()) {
      if (!from->module) continue;
      if (is_camel_case_binding(from->module.text)) return true;
      if (from->module.text != "xml") continue;
      for (const py::Alias& alias : from->names) {
        if (alias.name.text == "dom") return true;
      }
    }
  }
  return false;
}

enum class IdiomKind : uint8_t { Method, Function, Attribute };

struct Sighting {
  const Idiom* idiom;
  IdiomKind kind;
  TextRange range;
  std::string_view receiver;  // the plain name before the dot, if any
};

std::string_view receiver_name(const py::Attribute& attribute) {
  const auto* name = attribute.value->as<py::Name>();
  return name ? name->id : std::string_view();
}

class Finder : public py::RecursiveVisitor<Finder> {
 public:
  explicit Finder(const std::vector<std::string>& allow) : allow_(allow) {}

  // In walk order: outer before inner.
  std::vector<Sighting> sightings;

  void visit_call(const py::Call& call) {
    if (const auto* callee = call.func->as<py::Attribute>()) {
      if (const Idiom* idiom = find_idiom(kMethods, callee->attr.text)) {
        examine(*idiom, IdiomKind::Method, callee->range, receiver_name(*callee));
      }
    } else if (const auto* callee_name = call.func->as<py::Name>()) {
      if (const Idiom* idiom = find_idiom(kFunctions, callee_name->id)) {
        examine(*idiom, IdiomKind::Function, callee_name->range, {});
      }
    }
    walk_call(call);
  }

  void visit_attribute(const py::Attribute& attribute) {
    if (attribute.ctx == py::ExprContext::Load) {
      if (const Idiom* idiom = find_idiom(kAttributes, attribute.attr.text)) {
        examine(*idiom, IdiomKind::Attribute, attribute.range, receiver_name(attribute));
      }
    }
    walk_attribute(attribute);
  }

 private:
  void examine(const Idiom& idiom, IdiomKind kind, TextRange range, std::string_view receiver) {
    if (std::ranges::find(allow_, idiom.name) != allow_.end()) return;
    sightings.push_back({&idiom, kind, range, receiver});
  }

  const std::vector<std::string>& allow_;
};

bool is_the_modules_own(const Sighting& sighting, const ModuleNames& names) {
  if (sighting.kind == IdiomKind::Function) {
    return ModuleNames::contains(names.bound, sighting.idiom->name);
  }
  return ModuleNames::contains(names.attributes, sighting.idiom->name) ||
         (!sighting.receiver.empty() && ModuleNames::contains(names.imported, sighting.receiver));
}

std::string idiom_message(const Idiom& idiom) {
  std::string message = "cross-language idiom `";
  message += idiom.name;
  message += "` (";
  message += idiom.language;
  message += ") \u2014 use ";
  message += idiom.replacement;
  message += " in Python";
  return message;
}

class CrossLanguage final : public Rule {
 public:
  std::string_view name() const override { return "CrossLanguage"; }
  std::string_view code() const override { return "TWK250"; }

  void check_source(const LintContext& ctx, std::vector<Diagnostic>& out) const override {
    if (imports_camel_case_binding_at_top_level(ctx.module.body())) return;
    Finder finder(ctx.config.crosslang.allow);
    finder.visit_body(ctx.module.body());
    // Listed names are rare: most modules never need their own names collected.
    if (finder.sightings.empty()) return;
    const ModuleNames names = collect_module_names(ctx.module.body());
    const size_t first = out.size();
    for (const Sighting& sighting : finder.sightings) {
      if (is_the_modules_own(sighting, names)) continue;
      out.push_back(Diagnostic{.code = std::string(code()),
                               .severity = Severity::Warning,
                               .message = idiom_message(*sighting.idiom),
                               .fix = std::nullopt,
                               .range = sighting.range});
    }
    // The walk appended the outer idiom first, so at a shared start it is the one kept.
    order_by_start_keep_first(out, first);
  }
};

// The listed names among `present` that the module gives meaning to, as ModuleNames'
// `attributes` holds them: definitions, names set in a class body, attributes stored or deleted.
class MeaningFinder : public py::RecursiveVisitor<MeaningFinder> {
 public:
  explicit MeaningFinder(IdiomSet present) : present_(present) {}

  IdiomSet given = 0;

  void visit_function_def(const py::FunctionDef& def) {
    note(def.name.text);
    walk_function_def(def);
  }
  void visit_class_def(const py::ClassDef& def) {
    note(def.name.text);
    for (const py::Stmt* stmt : def.body) {
      if (const auto* assign = stmt->as<py::Assign>()) {
        for (const py::Expr* target : assign->targets) note_target(*target);
      } else if (const auto* annotated = stmt->as<py::AnnAssign>()) {
        note_target(*annotated->target);
      }
    }
    walk_class_def(def);
  }
  void visit_attribute(const py::Attribute& attribute) {
    if (attribute.ctx != py::ExprContext::Load) note(attribute.attr.text);
    walk_attribute(attribute);
  }

 private:
  void note(std::string_view name) { given |= listed_bit(name) & present_; }
  void note_target(const py::Expr& target) {
    if (const auto* name = target.as<py::Name>()) note(name->id);
  }

  IdiomSet present_;
};

}  // namespace

IdiomSet idioms_given_meaning(const py::ParsedModule& module) {
  // Most modules hold no listed name at all; their tokens tell it without a walk of the tree.
  const std::string_view source = module.source();
  IdiomSet present = 0;
  for (const py::Token& token : module.tokens()) {
    if (token.kind() != py::TokenKind::Name) continue;
    present |= listed_bit(source.substr(token.start(), token.length()));
  }
  if (present == 0) return 0;
  MeaningFinder finder(present);
  finder.visit_body(module.body());
  return finder.given;
}

IdiomSet idiom_of_finding(const Diagnostic& finding) {
  constexpr std::string_view kLead = "cross-language idiom `";
  if (finding.code != "TWK250") return 0;
  std::string_view message = finding.message;
  if (!message.starts_with(kLead)) return 0;
  message.remove_prefix(kLead.size());
  return listed_bit(message.substr(0, message.find('`')));
}

std::unique_ptr<Rule> make_CrossLanguage() {
  return std::make_unique<CrossLanguage>();
}

}  // namespace tw

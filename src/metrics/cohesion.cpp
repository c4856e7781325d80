/*
 * Measures Python classes from their syntax tree. receiver_of finds the parameter a method reaches
 * its instance through, and a SelfAccess walk collects every attribute named on that parameter.
 * Those per-method access lists feed two figures: a count of distinct attributes, and LCOM4, which
 * a union-find computes over methods linked by shared attributes or by calls through the receiver.
 * class_metrics gathers the figures its Figures argument asks for, then adds the base names, the
 * names a class couples to through calls and annotations, whether it is abstract, and its
 * docstring figures.
 */
#include "metrics/cohesion.hpp"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>

#include "metrics/signature.hpp"
#include "python/visitor.hpp"

namespace tw::metrics {

namespace {

bool is_constructor(std::string_view name) {
  return name == "__init__" || name == "__new__" || name == "__post_init__";
}

// A receiver rebound under any kind of parameter (positional-only, ordinary, keyword-only, *args
// or **kwargs) hides the outer one.
bool binds(const py::Parameters& params, std::string_view name) {
  auto named = [name](const py::Parameter& p) { return p.name.text == name; };
  return std::ranges::any_of(params.posonly, named) || std::ranges::any_of(params.args, named) ||
         std::ranges::any_of(params.kwonly, named) || (params.vararg && named(*params.vararg)) ||
         (params.kwarg && named(*params.kwarg));
}

class SelfAccess : public py::RecursiveVisitor<SelfAccess> {
 public:
  explicit SelfAccess(std::string_view receiver) : receiver_(receiver) {}

  // Only the statements directly in the method body are filtered here: a nested class is skipped,
  // and so is a nested def whose own parameters rebind the receiver name.
  void visit_method_body(py::StmtList body) {
    for (const py::Stmt* stmt : body) {
      if (stmt->is<py::ClassDef>()) continue;
      if (const auto* def = stmt->as<py::FunctionDef>(); def && binds(*def->parameters, receiver_)) {
        continue;
      }
      visit_stmt(*stmt);
    }
  }

  void visit_attribute(const py::Attribute& node) {
    // Only an attribute whose base is the bare receiver name counts, so `self.a.b` records `a`.
    // The walk that follows still visits the inner expression.
    if (const auto* name = node.value->as<py::Name>(); name && name->id == receiver_) {
      names.push_back(node.attr.text);
    }
    walk_attribute(node);
  }

  void visit_lambda(const py::Lambda& node) {
    if (binds(*node.parameters, receiver_)) return;
    walk_lambda(node);
  }

  std::vector<std::string_view> names;

 private:
  std::string_view receiver_;
};

// Only definitions directly in the class body count as methods; a def under an `if` in the body is
// not collected.
std::vector<const py::FunctionDef*> methods_of(const py::ClassDef& cls) {
  std::vector<const py::FunctionDef*> methods;
  for (const py::Stmt* stmt : cls.body) {
    if (const auto* def = stmt->as<py::FunctionDef>()) methods.push_back(def);
  }
  return methods;
}

class UnionFind {
 public:
  explicit UnionFind(size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
  // Path halving: each step points a node at its grandparent, which keeps later finds short.
  size_t find(size_t x) {
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }
  // No union by rank: a's root is hung under b's root.
  void join(size_t a, size_t b) { parent_[find(a)] = find(b); }
  size_t groups() {
    size_t count = 0;
    // Each group has exactly one element that is its own root, so counting roots counts groups.
    for (size_t i = 0; i < parent_.size(); ++i) count += find(i) == i ? 1 : 0;
    return count;
  }

 private:
  std::vector<size_t> parent_;
};

// Type names of an annotation: `List[Foo]` gives `List` and `Foo`, `A | B` both; strings and
// other expressions give nothing.
void type_names(const py::Expr* expr, std::vector<std::string_view>& out) {
  if (!expr) return;
  switch (expr->kind) {
    case py::ExprKind::Name:
      out.emplace_back(expr->as<py::Name>()->id);
      return;
    case py::ExprKind::Attribute:
      // For a dotted name only the last part is kept, so `typing.List` gives `List`.
      out.emplace_back(expr->as<py::Attribute>()->attr.text);
      return;
    case py::ExprKind::Subscript: {
      const auto* sub = expr->as<py::Subscript>();
      type_names(sub->value, out);
      type_names(sub->slice, out);
      return;
    }
    case py::ExprKind::BinOp: {
      const auto* op = expr->as<py::BinOp>();
      type_names(op->left, out);
      type_names(op->right, out);
      return;
    }
    case py::ExprKind::List:
      for (const py::Expr* e : expr->as<py::List>()->elts) type_names(e, out);
      return;
    case py::ExprKind::Tuple:
      for (const py::Expr* e : expr->as<py::Tuple>()->elts) type_names(e, out);
      return;
    default:
      return;
  }
}

class CouplingCollector : public py::RecursiveVisitor<CouplingCollector> {
 public:
  // Nested classes are left to their own measurement, so their calls and annotations are not added
  // to the enclosing class.
  void visit_class_def(const py::ClassDef&) {}

  void visit_call(const py::Call& call) {
    std::string_view callee = terminal_name(*call.func);
    if (!callee.empty()) {
      names.push_back(callee);
      // The type argument of isinstance or issubclass is also a coupling: `isinstance(x, (A, B))`
      // adds `A` and `B` through the tuple case.
      if ((callee == "isinstance" || callee == "issubclass") && call.args.size() >= 2) {
        type_names(call.args[1], names);
      }
    }
    walk_call(call);
  }

  void visit_function_def(const py::FunctionDef& def) {
    const py::Parameters& p = *def.parameters;
    for (const py::Parameter& param : p.posonly) type_names(param.annotation, names);
    for (const py::Parameter& param : p.args) type_names(param.annotation, names);
    if (p.vararg) type_names(p.vararg->annotation, names);
    for (const py::Parameter& param : p.kwonly) type_names(param.annotation, names);
    if (p.kwarg) type_names(p.kwarg->annotation, names);
    type_names(def.returns, names);
    walk_function_def(def);
  }

  void visit_ann_assign(const py::AnnAssign& node) {
    type_names(node.annotation, names);
    walk_ann_assign(node);
  }

  // Views into the tree: most names repeat, so they are sorted and made distinct before
  // any is copied.
  std::vector<std::string_view> names;
};

// The byte order of std::string_view's `<`, compared in line: names are short and mostly
// differ in their first bytes, where a call to memcmp would cost more than the comparison.
bool byte_order(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

bool is_abstract(const py::ClassDef& cls, std::span<const py::FunctionDef* const> methods) {
  for (const py::Expr* base : cls.bases) {
    std::string_view name = terminal_name(*base);
    // The last name part is compared, so `typing.Protocol` and `abc.ABC` count as well.
    if (name == "Protocol" || name == "ABC") return true;
  }
  for (const py::Keyword& kw : cls.keywords) {
    if (kw.arg.text == "metaclass" && terminal_name(*kw.value) == "ABCMeta") return true;
  }
  for (const py::FunctionDef* def : methods) {
    for (const py::Expr* decorator : def->decorator_list) {
      // Any decorator whose last name starts with "abstract" marks the class, for example
      // `abstractmethod` or `abc.abstractproperty`.
      if (terminal_name(*decorator).starts_with("abstract")) return true;
    }
  }
  return false;
}

}  // namespace

std::string_view receiver_of(const py::FunctionDef& method) {
  for (const py::Expr* decorator : method.decorator_list) {
    // Any other decorator, classmethod included, leaves the first parameter as the receiver.
    if (terminal_name(*decorator) == "staticmethod") return {};
  }
  const py::Parameters& params = *method.parameters;
  if (!params.posonly.empty()) return params.posonly.front().name.text;
  if (!params.args.empty()) return params.args.front().name.text;
  return {};
}

std::vector<std::string_view> receiver_accesses(const py::FunctionDef& method) {
  std::string_view receiver = receiver_of(method);
  if (receiver.empty()) return {};
  SelfAccess visitor(receiver);
  visitor.visit_method_body(method.body);
  std::vector<std::string_view>& names = visitor.names;
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // `names` is a reference into the visitor, so without the move the return would copy the vector.
  return std::move(names);
}

namespace {

// LCOM4 over the methods left after the constructors, given each one's receiver accesses. A
// method that reaches no receiver state (no attribute, no other method) and that no method
// reaches through the receiver takes no part: a stub, a hook, `return self` or a static helper
// says nothing about how the class's state hangs together, and counted alone it would split
// any class.
Cohesion cohesion_of(std::span<const py::FunctionDef* const> candidates,
                     std::span<const std::vector<std::string_view>> accesses) {
  const size_t n = candidates.size();
  UnionFind groups(n);
  std::vector<bool> linked(n, false);
  // Under a repeated name (a property's getter and setter) the later definition is the one
  // the class ends up holding.
  std::unordered_map<std::string_view, size_t> index;
  // Later definitions overwrite earlier ones under the same name.
  for (size_t i = 0; i < n; ++i) index[candidates[i]->name.text] = i;
  std::unordered_map<std::string_view, size_t> first_user;
  for (size_t i = 0; i < n; ++i) {
    for (std::string_view name : accesses[i]) {
      // A call such as `self.__init__()` links nothing, since constructors take no part.
      if (is_constructor(name)) continue;
      linked[i] = true;
      if (auto method = index.find(name); method != index.end()) {
        linked[method->second] = true;
        groups.join(i, method->second);
      } else if (auto [user, fresh] = first_user.try_emplace(name, i); !fresh) {
        groups.join(i, user->second);
      }
    }
  }
  Cohesion cohesion;
  for (size_t i = 0; i < n; ++i) {
    if (!linked[i]) continue;
    ++cohesion.considered;
    // An unlinked method is its own root, so it must be skipped before the root test or it would
    // add a group.
    if (groups.find(i) == i) ++cohesion.lcom4;
  }
  return cohesion;
}

// Distinct receiver attributes over all methods' accesses, method names left out.
uint64_t attribute_count_of(std::span<const py::FunctionDef* const> methods,
                            std::span<const std::vector<std::string_view>> accesses) {
  std::vector<std::string_view> names;
  for (const std::vector<std::string_view>& accessed : accesses) {
    names.insert(names.end(), accessed.begin(), accessed.end());
  }
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // The count keeps an accessed name only when it matches no method name, constructors included,
  // so `self.helper()` is not counted as an attribute.
  return static_cast<uint64_t>(std::ranges::count_if(names, [&methods](std::string_view name) {
    return std::ranges::none_of(methods,
                                [name](const py::FunctionDef* def) { return def->name.text == name; });
  }));
}

}  // namespace

// Yields the same LCOM4 as class_metrics; constructors are dropped before their accesses are
// collected, since they would be left out anyway.
Cohesion class_cohesion(const py::ClassDef& cls) {
  std::vector<const py::FunctionDef*> candidates;
  for (const py::FunctionDef* def : methods_of(cls)) {
    if (!is_constructor(def->name.text)) candidates.push_back(def);
  }
  std::vector<std::vector<std::string_view>> accesses;
  accesses.reserve(candidates.size());
  for (const py::FunctionDef* def : candidates) accesses.push_back(receiver_accesses(*def));
  return cohesion_of(candidates, accesses);
}

ClassMetrics class_metrics(const py::ClassDef& cls, const LineTable& lines,
                           const Figures& figures) {
  ClassMetrics m;
  m.name = std::string(cls.name.text);
  m.range = cls.range;
  // A class is never reported with fewer than one line.
  m.loc = std::max<uint64_t>(1, lines.lines_in(cls.range.start, cls.range.end));
  std::vector<const py::FunctionDef*> methods = methods_of(cls);
  m.methods = methods.size();
  if (figures.cohesion) {
    // Each method's receiver accesses serve both the attribute count and LCOM4.
    std::vector<std::vector<std::string_view>> accesses;
    accesses.reserve(methods.size());
    for (const py::FunctionDef* def : methods) accesses.push_back(receiver_accesses(*def));
    m.attributes = attribute_count_of(methods, accesses);
    std::vector<const py::FunctionDef*> candidates;
    std::vector<std::vector<std::string_view>> candidate_accesses;
    for (size_t i = 0; i < methods.size(); ++i) {
      if (is_constructor(methods[i]->name.text)) continue;
      candidates.push_back(methods[i]);
      candidate_accesses.push_back(std::move(accesses[i]));
    }
    m.lcom4 = cohesion_of(candidates, candidate_accesses).lcom4;
  }
  for (const py::Expr* base : cls.bases) {
    std::string_view name = terminal_name(*base);
    // A base with no terminal name is left out of the bases.
    if (!name.empty()) m.bases.emplace_back(name);
  }
  if (figures.coupling) {
    CouplingCollector coupling;
    // The base names join the coupled names. These views point into m.bases, so m.bases must stay
    // unchanged until the assignment below.
    for (const std::string& base : m.bases) coupling.names.push_back(base);
    coupling.visit_body(cls.body);
    std::vector<std::string_view>& coupled = coupling.names;
    // Sorting puts equal names next to each other, so unique can drop the repeats before any name
    // is copied out.
    std::ranges::sort(coupled, byte_order);
    coupled.erase(std::unique(coupled.begin(), coupled.end()), coupled.end());
    m.coupled_names.assign(coupled.begin(), coupled.end());
  }
  m.is_abstract = is_abstract(cls, methods);
  Docstring doc = docstring_figures(cls.body, lines);
  m.has_docstring = doc.present;
  m.docstring_lines = doc.lines;
  return m;
}

}  // namespace tw::metrics

// Class figures: receiver accesses, LCOM4 cohesion, attributes, WMC, abstractness and the
// names a class couples to. LCOM4 is shared with the god-class rule.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "metrics/records.hpp"
#include "metrics/syntax.hpp"
#include "python/ast.hpp"

namespace tw::metrics {

struct Cohesion {
  // Methods of the body that take part: constructors left out, and so is every method that
  // reaches no receiver attribute or method and that no method reaches through the receiver.
  uint64_t considered = 0;
  uint64_t lcom4 = 0;  // groups of the considered methods linked by shared receiver state or calls
};

// The name a method reaches its instance or class through: its first positional parameter;
// empty for a static method or a method without parameters.
std::string_view receiver_of(const py::FunctionDef& method);

// The attribute names `r.n` read, written or called on the receiver `r` anywhere in the
// method, sorted and distinct. A definition nested directly in the body that rebinds the
// receiver as a parameter, a class nested directly in the body and a lambda rebinding the
// receiver are not looked into.
std::vector<std::string_view> receiver_accesses(const py::FunctionDef& method);

Cohesion class_cohesion(const py::ClassDef& cls);

// Every figure of one class that `figures` asks for, but those that need all classes (dit,
// noc, cbo) and the WMC, which sums the cyclomatic complexity already measured per function.
ClassMetrics class_metrics(const py::ClassDef& cls, const LineTable& lines, const Figures& figures);

}  // namespace tw::metrics

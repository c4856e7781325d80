// Inheritance depth, children and coupling of classes, resolved by bare class name across
// every measured file at once.
#pragma once

#include <vector>

#include "metrics/records.hpp"

namespace tw::metrics {

// Fills dit, noc and cbo of every class. A name defined twice takes its bases from its first
// definition; an inheritance loop ends where it meets a name already on the path.
void resolve_inheritance(const std::vector<ClassMetrics*>& classes);

}  // namespace tw::metrics

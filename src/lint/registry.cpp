/*
 * Builds the catalogue by including rules.def twice under different RULE macros: first to declare
 * each maker function, then to append one entry per rule line.
 */
#include "lint/registry.hpp"

namespace tw {

#define RULE(code, name, preview) std::unique_ptr<Rule> make_##name();
#include "lint/rules.def"

Registry Registry::shipped() {
  Registry r;
// Pending and project entries get a null maker; rules_for_file skips those.
#define RULE(code, name, preview) \
  r.per_file_.push_back({code, #name, preview, RuleKind::PerFile, &make_##name});
#define PENDING_RULE(code, name, preview) \
  r.per_file_.push_back({code, #name, preview, RuleKind::PerFile, nullptr});
#define PROJECT_RULE(code, name, preview) \
  r.project_.push_back({code, #name, preview, RuleKind::Project, nullptr});
#include "lint/rules.def"
  return r;
}

std::vector<const RegistryEntry*> Registry::all() const {
  std::vector<const RegistryEntry*> out;
  for (const auto& e : per_file_) out.push_back(&e);
  for (const auto& e : project_) out.push_back(&e);
  return out;
}

// A linear search over all(), which lists per-file entries first, so a per-file entry wins over a
// project entry with the same code.
const RegistryEntry* Registry::find(std::string_view code) const {
  for (const auto* e : all()) {
    if (e->code == code) return e;
  }
  return nullptr;
}

std::string_view Rule::doc() const { return rule_doc(code()); }

}  // namespace tw

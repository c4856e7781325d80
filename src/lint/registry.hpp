// The catalogue of shipped rules.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "lint/rule.hpp"

namespace tw {

enum class RuleKind : uint8_t { PerFile, Project };

struct RegistryEntry {
  std::string_view code;
  std::string_view name;
  bool preview;
  RuleKind kind;
  // Makes a fresh rule object; null for project-level entries and for per-file rules whose
  // implementation has not landed yet.
  std::unique_ptr<Rule> (*make)();

  std::string_view doc() const { return rule_doc(code); }
};

class Registry {
 public:
  static Registry shipped();

  Registry() = default;
  // A catalogue of one's own, for tests of the dispatch.
  Registry(std::vector<RegistryEntry> per_file, std::vector<RegistryEntry> project)
      : per_file_(std::move(per_file)), project_(std::move(project)) {}

  // Per-file entries in registry (run) order.
  std::span<const RegistryEntry> per_file() const { return per_file_; }
  std::span<const RegistryEntry> project() const { return project_; }
  // Per-file entries followed by project-level entries.
  std::vector<const RegistryEntry*> all() const;
  const RegistryEntry* find(std::string_view code) const;

 private:
  std::vector<RegistryEntry> per_file_;
  std::vector<RegistryEntry> project_;
};

}  // namespace tw

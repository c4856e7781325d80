// README badges: flat SVG images and shields endpoint JSON computed from one aggregate.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "config/config.hpp"
#include "metrics/aggregate.hpp"

namespace tw::metrics {

enum class BadgeColor { Good, Warning, Bad };  // ordered from best to worst

struct Badge {
  std::string label;
  std::string message;
  BadgeColor color = BadgeColor::Good;

  std::string svg() const;
  // {"schemaVersion":1,"label":...,"message":...,"color":...} in that key order.
  std::string endpoint_json() const;
};

struct NamedBadge {
  std::string_view name;  // also the file stem
  Badge badge;
};

Badge cyclomatic_badge(const RepoMetrics& repo);
Badge cognitive_badge(const RepoMetrics& repo);

// The eight badges in their fixed order.
std::vector<NamedBadge> badge_set(const RepoMetrics& repo);

// The "summary" badge combining the badges `names` lists, in that order; its message is empty
// when no entry names a badge.
Badge summary_badge(const std::vector<NamedBadge>& badges, const std::vector<std::string>& names);

// Creates `dir` and writes the selected badges, each file through a temporary file and a
// rename. Returns the number of badges written (the summary included).
Expected<size_t> write_badges(const std::string& dir, const RepoMetrics& repo,
                              const BadgeSettings& settings);

}  // namespace tw::metrics

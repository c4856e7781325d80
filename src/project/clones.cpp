#include "project/clones.hpp"

#include <limits>
#include <map>

#include "base/line_index.hpp"
#include "base/utf8.hpp"

namespace tw::clones {

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

struct Partner {
  uint32_t unit = kNone;
  uint32_t percent = 0;
};

void offer(Partner& partner, uint32_t unit, const clone::ClonePair& pair) {
  if (unit < partner.unit) partner = {unit, clone::similarity_percent(pair)};
}

}  // namespace

std::vector<Finding> findings(std::span<const clone::CloneUnit> units,
                              std::span<const uint32_t> unit_files,
                              std::span<const FileReport> reports, const CloneSettings& settings) {
  std::vector<clone::ClonePair> pairs = clone::find_clones(units, settings);
  std::map<uint32_t, Partner> partners;  // ascending pool order
  for (const clone::ClonePair& pair : pairs) {
    offer(partners[pair.first], pair.second, pair);
    offer(partners[pair.second], pair.first, pair);
  }
  std::map<uint32_t, LineIndex> line_indexes;  // per FileReport, built on first use
  auto line_of = [&](const clone::CloneUnit& unit, uint32_t file) {
    auto it = line_indexes.find(file);
    if (it == line_indexes.end()) it = line_indexes.emplace(file, reports[file].source).first;
    return it->second.line_of(unit.range.start);
  };
  std::vector<Finding> out;
  out.reserve(partners.size());
  for (const auto& [unit, partner] : partners) {
    const clone::CloneUnit& other = units[partner.unit];
    uint32_t line = line_of(other, unit_files[partner.unit]);
    // The partner's path lands inside a message that text and agent output print as is.
    out.push_back({unit_files[unit],
                   "duplicate of " + escape_line_path(other.path) + ":" + std::to_string(line) + " (function `" +
                       other.name + "`, " + std::to_string(partner.percent) + "% similar)",
                   units[unit].range});
  }
  return out;
}

}  // namespace tw::clones

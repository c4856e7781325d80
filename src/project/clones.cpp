#include "project/clones.hpp"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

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

// The line of every unit that is some unit's partner: 1 plus the line feeds before its
// definition (the count positions are reported with), taken in one pass over each file up to
// its last partner. 0 for the other units.
std::vector<uint32_t> partner_lines(std::span<const clone::CloneUnit> units,
                                    std::span<const uint32_t> unit_files,
                                    std::span<const FileReport> reports,
                                    std::span<const Partner> partners) {
  std::vector<uint32_t> named;
  for (const Partner& partner : partners) {
    if (partner.unit != kNone) named.push_back(partner.unit);
  }
  auto place = [&](uint32_t unit) { return std::pair(unit_files[unit], units[unit].range.start); };
  std::sort(named.begin(), named.end(),
            [&](uint32_t a, uint32_t b) { return place(a) < place(b); });
  std::vector<uint32_t> lines(units.size(), 0);
  uint32_t file = kNone;
  size_t counted = 0;  // bytes of the file whose line feeds are in `line`
  uint32_t line = 1;
  for (uint32_t unit : named) {
    std::string_view text = reports[unit_files[unit]].source;
    if (unit_files[unit] != file) file = unit_files[unit], counted = 0, line = 1;
    size_t until = std::min<size_t>(units[unit].range.start, text.size());
    line += static_cast<uint32_t>(std::count(text.begin() + counted, text.begin() + until, '\n'));
    counted = until;
    lines[unit] = line;
  }
  return lines;
}

}  // namespace

std::vector<Finding> findings(std::span<const clone::CloneUnit> units,
                              std::span<const uint32_t> unit_files,
                              std::span<const FileReport> reports, const CloneSettings& settings) {
  std::vector<clone::ClonePair> pairs = clone::find_clones(units, settings);
  std::vector<Partner> partners(units.size());  // by pool index
  for (const clone::ClonePair& pair : pairs) {
    offer(partners[pair.first], pair.second, pair);
    offer(partners[pair.second], pair.first, pair);
  }
  std::vector<uint32_t> lines = partner_lines(units, unit_files, reports, partners);
  std::vector<Finding> out;
  for (uint32_t unit = 0; unit < partners.size(); ++unit) {
    const Partner& partner = partners[unit];
    if (partner.unit == kNone) continue;
    const clone::CloneUnit& other = units[partner.unit];
    // The partner's path lands inside a message that text and agent output print as is.
    out.push_back({unit_files[unit],
                   "duplicate of " + escape_line_path(other.path) + ":" +
                       std::to_string(lines[partner.unit]) + " (function `" + other.name + "`, " +
                       std::to_string(partner.percent) + "% similar)",
                   units[unit].range});
  }
  return out;
}

}  // namespace tw::clones

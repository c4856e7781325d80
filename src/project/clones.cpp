/*
 * Turns the clone pairs found in a pool of units into at most one finding per unit. Every pair
 * offers each of its two units to the other, and each unit keeps only the offered partner with the
 * smallest pool index, along with that pair's similarity. A second pass in pool order builds a
 * message from the partner's path, line, name and percent. Each finding goes to the callback as
 * soon as it is built.
 */
#include "project/clones.hpp"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

#include "base/utf8.hpp"

namespace tw::clones {

namespace {

// Means no partner yet. As the largest uint32_t, it loses to any real index in offer's comparison.
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

struct Partner {
  uint32_t unit = kNone;
  uint32_t percent = 0;
};

void offer(Partner& partner, uint32_t unit, const clone::ClonePair& pair) {
  // Only a smaller index replaces the kept one, so the result does not depend on pair order. For
  // example, offers of 9, then 4, then 7 leave 4.
  if (unit < partner.unit) partner = {unit, clone::similarity_percent(pair)};
}

}  // namespace

void findings(const clone::ClonePool& units, std::span<const uint32_t> unit_files,
              std::span<const uint32_t> unit_lines, std::span<const std::string_view> file_paths,
              const CloneSettings& settings, const std::function<void(const Finding&)>& emit,
              unsigned threads) {
  std::vector<clone::ClonePair> pairs = clone::find_clones(units, settings, threads);
  std::vector<Partner> partners(units.size());  // by pool index
  for (const clone::ClonePair& pair : pairs) {
    offer(partners[pair.first], pair.second, pair);
    offer(partners[pair.second], pair.first, pair);
  }
  // Frees the pairs' storage before the findings are built.
  pairs = {};
  std::string message;
  for (uint32_t unit = 0; unit < partners.size(); ++unit) {
    const Partner& partner = partners[unit];
    if (partner.unit == kNone) continue;
    const clone::CloneUnit& other = units.unit(partner.unit);
    // The partner's path lands inside a message that text and agent output print as is.
    message.assign("duplicate of ");
    message += escape_line_path(file_paths[unit_files[partner.unit]]);
    message += ':';
    message += std::to_string(unit_lines[partner.unit]);
    message += " (function `";
    message += other.name;
    message += "`, ";
    message += std::to_string(partner.percent);
    message += "% similar)";
    // The finding's message views this buffer, which the next unit reassigns.
    emit({unit_files[unit], message, units.unit(unit).range});
  }
}

}  // namespace tw::clones

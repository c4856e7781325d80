// TWK020: the clone pairs of a run turned into one finding per function that has a partner.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "diagnostics/diagnostic.hpp"
#include "project/clone/clone.hpp"

namespace tw::clones {

struct Finding {
  size_t file;               // index of the unit's FileReport
  std::string_view message;  // valid only during the call that receives it
  TextRange range;           // the unit's definition
};

// `unit_files[u]` is the FileReport index of unit u, `file_paths` the display paths by
// FileReport index, and `unit_lines[u]` the line on which a unit starts (1 plus the line feeds
// before it, as positions are reported), for the partner's place in a message. Each unit in a
// kept pair names one partner, the one with the smallest pool index, and the findings come in
// pool order. Each is handed to `emit` as it is made: a run with exact copies of a large tree
// has hundreds of thousands, and a list of them all would stand beside the reports' own copies
// at the run's peak. The search runs on up to `threads` threads.
void findings(const clone::ClonePool& units, std::span<const uint32_t> unit_files,
              std::span<const uint32_t> unit_lines, std::span<const std::string_view> file_paths,
              const CloneSettings& settings, const std::function<void(const Finding&)>& emit,
              unsigned threads = 1);

}  // namespace tw::clones

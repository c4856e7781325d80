// What identifies a finding from one run to the next while the code around it changes: its
// code, its file, the text of its line with the surrounding white space removed, and its place
// among the findings of that file that agree on all three. Lines inserted or removed above a
// finding, or a change of its indentation, leave it the same.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/file_report.hpp"

namespace tw {

struct FindingKey {
  std::string line_hash;    // 16 lowercase hex digits
  uint32_t occurrence = 0;  // 0 for the first finding of its code on such a line in the file
};

// The hash of a finding's line (line_hash of diagnostics/position.hpp) as the keys write it.
std::string line_hash_hex(uint64_t line_hash);

// One key per diagnostic, parallel to `diagnostics` and their `placements`. Occurrences count
// in the order of the findings' start offsets (equal starts keep their list order).
std::vector<FindingKey> finding_keys(std::span<const Diagnostic> diagnostics,
                                     PlacementView placements);
std::vector<FindingKey> finding_keys(const FileReport& file);

// The finding's identity as one hex string, for formats that want a single fingerprint.
std::string fingerprint(std::string_view path, std::string_view code, const FindingKey& key);

}  // namespace tw

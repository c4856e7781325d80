// The human-readable block of one file's findings (`check --format text`).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "diagnostics/diagnostic.hpp"
#include "diagnostics/position.hpp"

namespace tw {

// One line "{line}:{column} {severity} [{code}] {message}" per finding, ordered by start offset
// and then by code (a stable order, so equal findings keep theirs); "No diagnostics.\n" when
// there are none. Positions come from `text`, the text the findings were computed on.
std::string render_diagnostics(std::string_view text, std::span<const Diagnostic> diagnostics);
// The same lines, handed to `sink` in pieces.
using RenderSink = std::function<void(std::string_view)>;
void render_diagnostics(std::string_view text, std::span<const Diagnostic> diagnostics,
                        const RenderSink& sink);

// Appends `value` in decimal: what every report writes a line or column number with.
void append_decimal(std::string& out, uint64_t value);

// The same lines from the findings' placements (parallel to `diagnostics`) instead of the text.
void render_diagnostics(std::span<const Diagnostic> diagnostics,
                        PlacementView placements, const RenderSink& sink);

}  // namespace tw

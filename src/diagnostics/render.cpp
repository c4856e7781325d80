#include "diagnostics/render.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "diagnostics/position.hpp"

namespace tw {

void render_diagnostics(std::string_view text, std::span<const Diagnostic> diagnostics,
                        const RenderSink& sink) {
  PositionMap positions(text);
  std::vector<Placement> placements;
  placements.reserve(diagnostics.size());
  for (const Diagnostic& d : diagnostics) placements.push_back(positions.place(d.range));
  render_diagnostics(diagnostics, placements, sink);
}

void append_decimal(std::string& out, uint64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

namespace {

// The findings' indices by start offset, then by code, equal ones in their order. A generated
// file can have millions of findings: the indices are 32-bit where they fit, and the index is
// the last key of an in-place sort, which orders them as a stable sort would without its
// buffer of as many indices again.
template <class Index>
std::vector<Index> render_order(std::span<const Diagnostic> diagnostics) {
  std::vector<Index> order(diagnostics.size());
  std::iota(order.begin(), order.end(), Index{0});
  std::sort(order.begin(), order.end(), [&](Index a, Index b) {
    const Diagnostic& x = diagnostics[a];
    const Diagnostic& y = diagnostics[b];
    if (x.range.start != y.range.start) return x.range.start < y.range.start;
    if (auto order = x.code <=> y.code; order != 0) return order < 0;
    return a < b;
  });
  return order;
}

template <class Index>
void render_in_order(std::span<const Diagnostic> diagnostics, PlacementView placements,
                     const RenderSink& sink) {
  // Handed on in pieces: a generated file can have millions of findings.
  constexpr size_t kPiece = 64 * 1024;
  std::string out;
  // Appended piece by piece: a run over a large tree writes a line per finding, and a
  // format string parsed for each line cost more than the rest of writing it.
  for (Index i : render_order<Index>(diagnostics)) {
    const Diagnostic& d = diagnostics[i];
    LineCol at = placements[i].start;
    append_decimal(out, at.line);
    out += ':';
    append_decimal(out, at.column);
    out += ' ';
    out += severity_name(d.severity);
    out += " [";
    out += d.code.view();
    out += "] ";
    out += d.message.view();
    out += '\n';
    if (out.size() >= kPiece) {
      sink(out);
      out.clear();
    }
  }
  if (!out.empty()) sink(out);
}

}  // namespace

void render_diagnostics(std::span<const Diagnostic> diagnostics, PlacementView placements,
                        const RenderSink& sink) {
  if (diagnostics.empty()) return sink("No diagnostics.\n");
  if (diagnostics.size() <= std::numeric_limits<uint32_t>::max()) {
    render_in_order<uint32_t>(diagnostics, placements, sink);
  } else {
    render_in_order<size_t>(diagnostics, placements, sink);
  }
}

std::string render_diagnostics(std::string_view text, std::span<const Diagnostic> diagnostics) {
  std::string out;
  render_diagnostics(text, diagnostics, [&](std::string_view piece) { out += piece; });
  return out;
}

}  // namespace tw

// Internal to report/: how the JSON documents of the check reports are written out.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "diagnostics/render.hpp"
#include "report/writers.hpp"

namespace tw::report_detail {

// Two-space indentation, UTF-8 kept as it is. Invalid UTF-8 in a message or path becomes U+FFFD
// instead of making the dump throw.
inline std::string dump_pretty(const nlohmann::json& doc) {
  return doc.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

// Appends `text` as a quoted JSON string, byte for byte as dump_pretty writes a string value.
void append_json_string(std::string& out, std::string_view text);

// A report written in pieces: text is appended to `text` and handed to the sink whenever about
// 64 KiB have gathered, so that a report of millions of findings is never held whole.
class PieceWriter {
 public:
  explicit PieceWriter(const ReportWriterSink& sink) : sink_(sink) {}
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  std::string text;

  // Called after each finding.
  void maybe_flush() {
    if (text.size() >= kPiece) flush();
  }
  // Hands on what is left; called once, at the end.
  void finish() {
    if (!text.empty()) flush();
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;
  void flush() {
    sink_(text);
    text.clear();
  }
  const ReportWriterSink& sink_;
};

// The whole text that `write` hands to its sink, for the writers' string forms.
template <class Write>
std::string whole_text(Write write, std::span<const FileReport> files) {
  std::string out;
  write(files, [&out](std::string_view piece) { out += piece; });
  return out;
}

// Writes every finding of `files` in order: `start_file(file, placements)` once for each file
// with findings, then `finding(file, i, placement)` for each of its findings, handing the text
// on in pieces as it goes. The writer is finished by the caller.
template <class StartFile, class Finding>
void write_findings(std::span<const FileReport> files, PieceWriter& writer, StartFile start_file,
                    Finding finding) {
  for (const FileReport& file : files) {
    if (file.diagnostics.empty()) continue;
    std::vector<Placement> scratch;
    PlacementView placements = placements_of(file, scratch);
    start_file(file, placements);
    for (size_t i = 0; i < file.diagnostics.size(); ++i) {
      finding(file, i, placements[i]);
      writer.maybe_flush();
    }
  }
}

}  // namespace tw::report_detail

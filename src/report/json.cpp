#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "report/json_text.hpp"
#include "report/writers.hpp"

namespace tw {

namespace {

// A string as the pretty-printed document writes it: quoted and escaped by the JSON library
// itself, so the text is byte for byte what a dump of the whole document would give.
std::string json_string(std::string_view text) {
  return report_detail::dump_pretty(nlohmann::json(text));
}

}  // namespace

// Written finding by finding rather than built as one JSON value: a generated file can carry
// millions of findings, and a document tree costs a kilobyte or more for each of them. The text
// goes to the sink in pieces of about 64 KiB, so the report is never held whole either.
void write_json(std::span<const FileReport> files, const ReportWriterSink& sink) {
  constexpr size_t kPiece = 64 * 1024;
  std::string out = "{\n  \"findings\": [";
  auto append = std::back_inserter(out);
  bool first = true;
  for (const FileReport& file : files) {
    if (file.diagnostics.empty()) continue;
    std::vector<Placement> scratch;
    std::span<const Placement> placements = placements_of(file, scratch);
    std::string path = json_string(file.path);
    for (size_t i = 0; i < file.diagnostics.size(); ++i) {
      const Diagnostic& d = file.diagnostics[i];
      LineCol at = placements[i].start;
      out += first ? "\n" : ",\n";
      first = false;
      fmt::format_to(append,
                     "    {{\n"
                     "      \"code\": {},\n"
                     "      \"column\": {},\n"
                     "      \"line\": {},\n"
                     "      \"message\": {},\n"
                     "      \"path\": {},\n"
                     "      \"severity\": \"{}\"\n"
                     "    }}",
                     json_string(d.code), at.column, at.line, json_string(d.message), path,
                     severity_name(d.severity));
      if (out.size() >= kPiece) {
        sink(out);
        out.clear();
      }
    }
  }
  out += first ? "]\n}" : "\n  ]\n}";
  sink(out);
}

std::string to_json(std::span<const FileReport> files) {
  std::string out;
  write_json(files, [&](std::string_view piece) { out += piece; });
  return out;
}

}  // namespace tw

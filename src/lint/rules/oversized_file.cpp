// TWK080: a file longer than the line limit, reported once for the whole file.
#include <memory>
#include <string>

#include "base/line_index.hpp"
#include "lint/rule.hpp"

namespace tw {

namespace {

// Line feeds, plus the final line when it has no terminator: a trailing line feed does not
// open an empty line, and an empty file has none.
uint64_t count_lines(std::string_view text) {
  uint64_t lines = count_line_feeds(text);
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

class OversizedFile final : public Rule {
 public:
  std::string_view name() const override { return "OversizedFile"; }
  std::string_view code() const override { return "TWK080"; }

  void check_source(const LintContext& ctx, std::vector<Diagnostic>& out) const override {
    const uint64_t limit = ctx.limits.file_max_lines;
    uint64_t lines = count_lines(ctx.source);
    if (lines <= limit) return;
    out.push_back(Diagnostic{.code = std::string(code()),
                             .severity = Severity::Warning,
                             .message = "file has " + std::to_string(lines) + " lines (max " +
                                        std::to_string(limit) + "); split it into smaller modules",
                             .fix = std::nullopt,
                             .range = TextRange{0, 0}});
  }
};

}  // namespace

std::unique_ptr<Rule> make_OversizedFile() {
  return std::make_unique<OversizedFile>();
}

}  // namespace tw

// TWK060: identifiers made of more words than the limit. Words are the `_`-separated pieces,
// each further split where a lowercase letter meets an uppercase one, so an acronym run such
// as `JSON` stays one word. Each distinct name is reported once per file, where it first occurs.
#include <memory>
#include <set>
#include <string>

#include "base/utf8.hpp"
#include "lint/rule.hpp"

namespace tw {

namespace {

uint64_t count_words(std::string_view name) {
  uint64_t words = 0;
  bool in_piece = false;
  bool previous_lower = false;
  size_t pos = 0;
  while (pos < name.size()) {
    char32_t cp = decode_utf8(name, pos);
    if (cp == U'_') {
      in_piece = false;
      previous_lower = false;
      continue;
    }
    if (!in_piece) {
      in_piece = true;
      ++words;
    } else if (previous_lower && is_unicode_uppercase(cp)) {
      ++words;
    }
    previous_lower = is_unicode_lowercase(cp);
  }
  return words == 0 ? 1 : words;
}

class VerboseNaming final : public Rule {
 public:
  std::string_view name() const override { return "VerboseNaming"; }
  std::string_view code() const override { return "TWK060"; }

  void check_names(const LintContext& ctx, NameRanges names,
                   std::vector<Diagnostic>& out) const override {
    const uint64_t limit = ctx.limits.max_identifier_words;
    std::set<std::string_view> reported;
    for (TextRange range : names) {
      // A word takes at least one byte: most names are too short to need counting.
      if (range.end - range.start <= limit) continue;
      std::string_view text = ctx.source.substr(range.start, range.end - range.start);
      uint64_t words = count_words(text);
      if (words <= limit || !reported.insert(text).second) continue;
      out.push_back(Diagnostic{.code = std::string(code()),
                               .severity = Severity::Warning,
                               .message = "identifier `" + std::string(text) + "` is verbose (" +
                                          std::to_string(words) + " words)",
                               .fix = std::nullopt,
                               .range = range});
    }
  }
};

}  // namespace

std::unique_ptr<Rule> make_VerboseNaming() {
  return std::make_unique<VerboseNaming>();
}

}  // namespace tw

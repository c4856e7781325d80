// TWK004: comment wording that typically marks generated code: deferral (an error), hedging,
// step narration, ASCII dividers and narrator phrasing. At most one finding per comment.
#include <array>
#include <memory>
#include <string>

#include "base/utf8.hpp"
#include "lint/comments.hpp"
#include "lint/rule.hpp"

namespace tw {

namespace {

// Plain substrings of the lowercased body; license headers are exempt.
constexpr std::array<std::string_view, 5> kLicenseMarkers = {
    "copyright", "spdx", "licensed under", "all rights reserved", "(c)",
};

// Checked in this order: an earlier entry wins ("placeholder for now" reports "for now").
constexpr std::array<std::string_view, 22> kDeferralPhrases = {
    "for now",
    "in production this would",
    "in production, this would",
    "in a real world",
    "in the real world",
    "real-world",
    "this would be",
    "would be implemented",
    "would go here",
    "in practice you would",
    "placeholder implementation",
    "placeholder value",
    "placeholder for now",
    "just a placeholder",
    "return a placeholder",
    "placeholder until",
    "not implemented yet",
    "left as an exercise",
    "in a real app",
    "in real code",
    "naive implementation",
    "simplified version",
};

constexpr std::array<std::string_view, 16> kHedgingPhrases = {
    "for simplicity",
    "to keep it simple",
    "should work",
    "hopefully",
    "not sure if",
    "i think",
    "i guess",
    "probably",
    "might need",
    "might want",
    "replace this with your",
    "your actual",
    "adjust as needed",
    "tweak as needed",
    "or something",
    "feel free to",
};

constexpr std::array<std::string_view, 3> kStepWords = {"step", "phase", "part"};
constexpr std::string_view kDividerChars = "=-*~#_+";
constexpr size_t kMinDividerLength = 4;
// How far after a step word a number or colon may stand: `step one: load`.
constexpr size_t kStepMarkerWindow = 8;

constexpr std::array<std::string_view, 6> kNarratorPrefixes = {
    "this function", "this method", "this class", "this module", "this script", "we are going to",
};

constexpr std::string_view kStepMessage =
    "step-narration comment (`Step N:` / `Phase N`) \u2014 narrating the code, not documenting it";
constexpr std::string_view kDividerMessage =
    "ASCII section-divider comment \u2014 structural noise";

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool is_phrase_boundary(char c) {
  return !is_ascii_alnum(c) && c != '_';
}

// Some occurrence of `phrase` in `text` stands between boundaries: "for now" is in
// `works for now.` but not in `for nowhere`.
bool contains_whole_phrase(std::string_view text, std::string_view phrase) {
  if (phrase.empty()) return false;
  for (size_t at = text.find(phrase); at != std::string_view::npos;
       at = text.find(phrase, at + 1)) {
    size_t after = at + phrase.size();
    bool starts_clean = at == 0 || is_phrase_boundary(text[at - 1]);
    bool ends_clean = after == text.size() || is_phrase_boundary(text[after]);
    if (starts_clean && ends_clean) return true;
  }
  return false;
}

bool contains_license_marker(std::string_view lower) {
  for (std::string_view marker : kLicenseMarkers) {
    if (lower.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

// `step 1: parse`, `Phase 2`, `step one: load`; not `steps to reproduce` or `step by step`.
bool is_step_narration(std::string_view lower) {
  for (std::string_view word : kStepWords) {
    if (!lower.starts_with(word)) continue;
    std::string_view rest = lower.substr(word.size());
    if (rest.empty() || is_ascii_alnum(rest.front())) continue;
    size_t pos = 0;
    for (size_t seen = 0; seen < kStepMarkerWindow && pos < rest.size(); ++seen) {
      char32_t cp = decode_utf8(rest, pos);
      if (cp == U':' || (cp >= U'0' && cp <= U'9')) return true;
    }
  }
  return false;
}

bool is_divider(std::string_view body) {
  size_t kept = 0;
  size_t pos = 0;
  while (pos < body.size()) {
    char32_t cp = decode_utf8(body, pos);
    if (is_unicode_whitespace(cp)) continue;
    if (cp >= 0x80 || kDividerChars.find(static_cast<char>(cp)) == std::string_view::npos) {
      return false;
    }
    ++kept;
  }
  return kept >= kMinDividerLength;
}

std::string deferral_message(std::string_view phrase) {
  return "deferral/incompleteness language in a comment (\"" + std::string(phrase) +
         "\") \u2014 signals a corner was cut, not finished work";
}

std::string hedging_message(std::string_view phrase) {
  return "hedging/uncertainty language in a comment (\"" + std::string(phrase) + "\")";
}

std::string narrator_message(std::string_view prefix) {
  return "narrator comment (\"" + std::string(prefix) +
         "\u2026\") \u2014 describes what the code is, not why";
}

class CommentTells final : public Rule {
 public:
  std::string_view name() const override { return "CommentTells"; }
  std::string_view code() const override { return "TWK004"; }

  void check_comment(const LintContext& ctx, uint32_t start, uint32_t end,
                     std::vector<Diagnostic>& out) const override {
    std::string_view body = comment_body(ctx.source.substr(start, end - start));
    if (body.empty() || is_directive(body) || is_ticketed_todo(body)) return;
    std::string lower = to_lower_ascii(body);
    if (contains_license_marker(lower)) return;

    auto report = [&](std::string message, Severity severity) {
      out.push_back(Diagnostic{std::string(code()), std::move(message), std::nullopt,
                               TextRange{start, end}, severity});
    };
    for (std::string_view phrase : kDeferralPhrases) {
      if (contains_whole_phrase(lower, phrase))
        return report(deferral_message(phrase), Severity::Error);
    }
    for (std::string_view phrase : kHedgingPhrases) {
      if (contains_whole_phrase(lower, phrase))
        return report(hedging_message(phrase), Severity::Warning);
    }
    for (const std::string& phrase : ctx.config.comments.extra) {
      if (contains_whole_phrase(lower, to_lower_ascii(phrase))) {
        return report(hedging_message(phrase), Severity::Warning);
      }
    }
    if (is_step_narration(lower)) return report(std::string(kStepMessage), Severity::Warning);
    if (is_divider(body)) return report(std::string(kDividerMessage), Severity::Warning);
    for (std::string_view prefix : kNarratorPrefixes) {
      if (lower.starts_with(prefix)) return report(narrator_message(prefix), Severity::Warning);
    }
  }
};

}  // namespace

std::unique_ptr<Rule> make_CommentTells() {
  return std::make_unique<CommentTells>();
}

}  // namespace tw

// TWK004: comment wording that typically marks generated code: deferral (an error), hedging,
// step narration, ASCII dividers and narrator phrasing. At most one finding per comment.
#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <string>

#include "base/utf8.hpp"
#include "lint/comments.hpp"
#include "lint/rule.hpp"

namespace tw {

namespace {

// Plain substrings of the body, ignoring ASCII case; license headers are exempt.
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

// `phrase` occurs at `at`, ignoring ASCII case, and ends at a boundary: "for now" is in
// `works for now.` but not in `for nowhere`. The caller checks the boundary before `at`.
bool phrase_ends_whole_at(std::string_view text, size_t at, std::string_view phrase) {
  if (at + phrase.size() > text.size()) return false;
  if (!equals_ascii_nocase(text.substr(at, phrase.size()), phrase)) return false;
  size_t after = at + phrase.size();
  return after == text.size() || is_phrase_boundary(text[after]);
}

bool starts_clean_at(std::string_view text, size_t at) {
  return at == 0 || is_phrase_boundary(text[at - 1]);
}

// Some occurrence of `phrase` in `text` stands between boundaries, ignoring ASCII case.
bool contains_whole_phrase(std::string_view text, std::string_view phrase) {
  if (phrase.empty()) return false;
  for (size_t at = 0; at < text.size(); ++at) {
    if (starts_clean_at(text, at) && phrase_ends_whole_at(text, at, phrase)) return true;
  }
  return false;
}

// The deferral phrases, then the hedging ones: the order in which they win.
constexpr size_t kPhraseCount = kDeferralPhrases.size() + kHedgingPhrases.size();
static_assert(kPhraseCount <= 64, "phrase sets are kept in a 64-bit mask");

constexpr std::array<std::string_view, kPhraseCount> kPhrases = [] {
  std::array<std::string_view, kPhraseCount> all{};
  std::ranges::copy(kDeferralPhrases, all.begin());
  std::ranges::copy(kHedgingPhrases, all.begin() + kDeferralPhrases.size());
  return all;
}();

// Per lowercase first byte, the phrases that start with it: a comment is read once, and at each
// word start only those phrases are compared.
constexpr std::array<uint64_t, 256> kPhrasesByFirstByte = [] {
  std::array<uint64_t, 256> table{};
  for (size_t i = 0; i < kPhrases.size(); ++i) {
    table[static_cast<unsigned char>(kPhrases[i].front())] |= uint64_t{1} << i;
  }
  return table;
}();

// The position in kPhrases of the first phrase, in list order, that stands whole in `body`;
// kPhraseCount when none does.
size_t first_whole_phrase(std::string_view body) {
  uint64_t found = 0;
  for (size_t at = 0; at < body.size() && !(found & 1); ++at) {
    if (!starts_clean_at(body, at)) continue;
    const auto first = static_cast<unsigned char>(ascii_to_lower(body[at]));
    for (uint64_t candidates = kPhrasesByFirstByte[first] & ~found; candidates != 0;
         candidates &= candidates - 1) {
      const int i = std::countr_zero(candidates);
      if (phrase_ends_whole_at(body, at, kPhrases[i])) found |= uint64_t{1} << i;
    }
  }
  return found == 0 ? kPhraseCount : static_cast<size_t>(std::countr_zero(found));
}

bool contains_license_marker(std::string_view body) {
  for (std::string_view marker : kLicenseMarkers) {
    if (find_ascii_nocase(body, marker) != std::string_view::npos) return true;
  }
  return false;
}

// `step 1: parse`, `Phase 2`, `step one: load`; not `steps to reproduce` or `step by step`.
bool is_step_narration(std::string_view body) {
  for (std::string_view word : kStepWords) {
    if (!starts_with_ascii_nocase(body, word)) continue;
    std::string_view rest = body.substr(word.size());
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
    // License headers are exempt. Few comments would give a finding, so the exemption is
    // looked for only once one would.
    auto report = [&](std::string message, Severity severity) {
      if (contains_license_marker(body)) return;
      out.push_back(Diagnostic{.code = std::string(code()),
                               .severity = severity,
                               .message = std::move(message),
                               .fix = std::nullopt,
                               .range = TextRange{start, end}});
    };
    if (size_t i = first_whole_phrase(body); i < kPhraseCount) {
      if (i < kDeferralPhrases.size())
        return report(deferral_message(kPhrases[i]), Severity::Error);
      return report(hedging_message(kPhrases[i]), Severity::Warning);
    }
    for (const std::string& phrase : ctx.config.comments.extra) {
      if (contains_whole_phrase(body, phrase)) {
        return report(hedging_message(phrase), Severity::Warning);
      }
    }
    if (is_step_narration(body)) return report(std::string(kStepMessage), Severity::Warning);
    if (is_divider(body)) return report(std::string(kDividerMessage), Severity::Warning);
    for (std::string_view prefix : kNarratorPrefixes) {
      if (starts_with_ascii_nocase(body, prefix))
        return report(narrator_message(prefix), Severity::Warning);
    }
  }
};

}  // namespace

std::unique_ptr<Rule> make_CommentTells() {
  return std::make_unique<CommentTells>();
}

}  // namespace tw

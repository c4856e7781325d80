/*
 * Turns one RepoMetrics aggregate into README badges. badge_set builds eight badges, each a label,
 * a message and a colour. Each badge can render itself as a flat SVG image or as endpoint JSON.
 * write_badges creates the output directory and writes each badge the settings keep as a .svg and
 * .json pair named after the badge, then optionally a summary badge that summary_badge joins from
 * a chosen list. BadgeColor runs from best to worst, so the worst of several colours is their
 * maximum.
 */
#include "metrics/badge.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/io.hpp"
#include "base/utf8.hpp"

namespace tw::metrics {

namespace {

struct ColorNames {
  std::string_view endpoint;
  std::string_view fill;
};

// Gives a colour's endpoint colour name and its SVG fill; the return after the switch is reached
// only by a value outside the three enumerators.
ColorNames names_of(BadgeColor color) {
  switch (color) {
    case BadgeColor::Good:
      return {"brightgreen", "#4c1"};
    case BadgeColor::Warning:
      return {"yellow", "#dfb317"};
    case BadgeColor::Bad:
      return {"red", "#e05d44"};
  }
  return {"brightgreen", "#4c1"};
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string xml_escape(const std::string& text) {
  // Ampersands go first, so the `&` of the entities added below is not escaped a second time.
  std::string out = replace_all(text, "&", "&amp;");
  out = replace_all(std::move(out), "<", "&lt;");
  out = replace_all(std::move(out), ">", "&gt;");
  return replace_all(std::move(out), "\"", "&quot;");
}

std::string json_escape(const std::string& text) {
  // Backslashes are doubled before quotes get theirs, otherwise `"` would become `\\"` instead of
  // `\"`.
  return replace_all(replace_all(text, "\\", "\\\\"), "\"", "\\\"");
}

// Thresholds on the lower bounds of the warning and bad colours, for figures where more is worse.
BadgeColor worse_from(double value, double warning, double bad) {
  // For example, an average function length of 45 with bounds 30 and 60 gives Warning, and 60
  // itself gives Bad.
  if (value >= bad) return BadgeColor::Bad;
  if (value >= warning) return BadgeColor::Warning;
  return BadgeColor::Good;
}

// The colour follows the worst non-empty tier: low is good, moderate is a warning, and high or
// very high is bad. A max of 23 in the high tier reads "23 (high)"; an aggregate with every tier
// empty reads "n/a" in the good colour.
Badge risk_badge(std::string label, uint64_t max, const Tiers& tiers) {
  std::string_view tier = worst_tier(tiers);
  if (tier == "n/a") return {std::move(label), "n/a", BadgeColor::Good};
  BadgeColor color = tier == "low"        ? BadgeColor::Good
                     : tier == "moderate" ? BadgeColor::Warning
                                          : BadgeColor::Bad;
  return {std::move(label), fmt::format("{} ({})", max, tier), color};
}

Badge percentage_badge(std::string label, double fraction, BadgeColor color) {
  // The fraction is scaled and rounded to a whole percent, so 0.257 reads "26%".
  return {std::move(label), fmt::format("{:.0f}%", fraction * 100), color};
}

// Gives the word that stands for a badge inside the summary message. Every name badge_set produces
// is in the table; any other name gives an empty view.
std::string_view short_label(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kShort[] = {
      {"avg-function-loc", "loc"},      {"max-cyclomatic", "CC"},
      {"cyclomatic-risk", "risk"},      {"max-cognitive", "CoCo"},
      {"cognitive-risk", "CoCo risk"},  {"max-nesting", "nesting"},
      {"comment-density", "density"},   {"docstring-coverage", "docs"},
  };
  for (auto [badge, label] : kShort) {
    if (badge == name) return label;
  }
  return {};
}

const NamedBadge* find_badge(const std::vector<NamedBadge>& badges, std::string_view name) {
  auto it = std::ranges::find_if(badges, [name](const NamedBadge& b) { return b.name == name; });
  // The pointer refers into `badges` and holds only while that vector is left unchanged.
  return it == badges.end() ? nullptr : &*it;
}

// Writes `<dir>/<name>.svg` and then `<dir>/<name>.json`. The first failure stops the loop and
// names the path in the error; an SVG already written stays on disk.
Expected<void> write_one(const std::string& dir, std::string_view name, const Badge& badge) {
  std::string stem = (std::filesystem::path(dir) / std::string(name)).string();
  for (auto [path, text] : {std::pair{stem + ".svg", badge.svg()},
                            std::pair{stem + ".json", badge.endpoint_json()}}) {
    Expected<void> written = write_file_atomic(path, text, /*create=*/true);
    if (!written) return std::move(written).error().context("writing " + path);
  }
  return {};
}

}  // namespace

std::string Badge::svg() const {
  size_t label_chars = utf8_length(label);
  size_t message_chars = utf8_length(message);
  // The widths estimate 7 pixels a character plus 10 of padding. For "max complexity" (14
  // characters) and "12 (moderate)" (13), lw is 108, mw is 101 and the image is 209 wide.
  size_t lw = 7 * label_chars + 10;
  size_t mw = 7 * message_chars + 10;
  std::string l = xml_escape(label);
  std::string m = xml_escape(message);
  std::string out = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"20\" role=\"img\" "
      "aria-label=\"{}: {}\">\n",
      lw + mw, l, m);
  out += fmt::format("  <rect width=\"{}\" height=\"20\" fill=\"#555\"/>\n", lw);
  out += fmt::format("  <rect x=\"{}\" width=\"{}\" height=\"20\" fill=\"{}\"/>\n", lw, mw,
                     names_of(color).fill);
  out +=
      "  <g fill=\"#fff\" text-anchor=\"middle\" "
      "font-family=\"Verdana,Geneva,DejaVu Sans,sans-serif\" font-size=\"11\">\n";
  out += fmt::format("    <text x=\"{}\" y=\"14\">{}</text>\n", lw / 2, l);
  // This centres the message in its rect: 108 + 91 / 2 + 5 = 158 in the example above, the integer
  // division dropping the half.
  out += fmt::format("    <text x=\"{}\" y=\"14\">{}</text>\n", lw + 7 * message_chars / 2 + 5, m);
  out += "  </g>\n</svg>\n";
  return out;
}

std::string Badge::endpoint_json() const {
  return fmt::format(R"({{"schemaVersion":1,"label":"{}","message":"{}","color":"{}"}})",
                     json_escape(label), json_escape(message), names_of(color).endpoint);
}

Badge cyclomatic_badge(const RepoMetrics& repo) {
  return risk_badge("max complexity", repo.cyclomatic.max, repo.cyclomatic_risk);
}

Badge cognitive_badge(const RepoMetrics& repo) {
  return risk_badge("max cognitive", repo.cognitive.max, repo.cognitive_risk);
}

std::vector<NamedBadge> badge_set(const RepoMetrics& repo) {
  // worse_from takes doubles, so the integer maxima are converted first.
  auto max_cc = static_cast<double>(repo.cyclomatic.max);
  auto max_coco = static_cast<double>(repo.cognitive.max);
  double density = repo.comment_density * 100;
  double coverage = repo.docstring_coverage * 100;
  // Docstring coverage is the one figure here where more is better, so it gets its own bounds: 80
  // percent or more is good, 50 or more is a warning.
  BadgeColor coverage_color = coverage >= 80   ? BadgeColor::Good
                              : coverage >= 50 ? BadgeColor::Warning
                                               : BadgeColor::Bad;
  return {
      {"avg-function-loc",
       {"avg function LoC", fmt::format("{:.0f}", repo.avg_function_loc),
        worse_from(repo.avg_function_loc, 30, 60)}},
      {"max-cyclomatic",
       {"max complexity", std::to_string(repo.cyclomatic.max), worse_from(max_cc, 10, 20)}},
      {"cyclomatic-risk", cyclomatic_badge(repo)},
      {"max-cognitive",
       {"max cognitive", std::to_string(repo.cognitive.max), worse_from(max_coco, 15, 30)}},
      {"cognitive-risk", cognitive_badge(repo)},
      {"max-nesting",
       {"max nesting", std::to_string(repo.max_nesting),
        worse_from(static_cast<double>(repo.max_nesting), 4, 6)}},
      {"comment-density",
       percentage_badge("comment density", repo.comment_density, worse_from(density, 20, 40))},
      {"docstring-coverage",
       percentage_badge("docstring coverage", repo.docstring_coverage, coverage_color)},
  };
}

Badge summary_badge(const std::vector<NamedBadge>& badges, const std::vector<std::string>& names) {
  // The message starts empty and the colour starts at the best one, so the summary is only as bad
  // as the worst badge it joins.
  Badge summary{"tarnwick", "", BadgeColor::Good};
  for (const std::string& name : names) {
    const NamedBadge* badge = find_badge(badges, name);
    if (!badge) continue;
    // Parts are joined with a middle dot, giving messages such as "CC 12 · docs 85%". A name with
    // no matching badge adds nothing, and a name listed twice appears twice.
    if (!summary.message.empty()) summary.message += " \u00b7 ";
    summary.message += fmt::format("{} {}", short_label(badge->name), badge->badge.message);
    summary.color = std::max(summary.color, badge->badge.color);
  }
  return summary;
}

Expected<size_t> write_badges(const std::string& dir, const RepoMetrics& repo,
                              const BadgeSettings& settings) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // create_directories reports no error when the path already exists, so this check catches an
  // existing path that is not a directory.
  if (!ec && !std::filesystem::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return Error(os_error_message(ec.value())).context("creating " + dir);
  std::vector<NamedBadge> badges = badge_set(repo);
  size_t written = 0;
  for (const NamedBadge& badge : badges) {
    // With no include list every badge is written; with one, only the badges it names.
    if (settings.include && std::ranges::find(*settings.include, badge.name) == settings.include->end()) {
      continue;
    }
    Expected<void> done = write_one(dir, badge.name, badge.badge);
    if (!done) return std::move(done).error();
    ++written;
  }
  if (settings.summary.empty()) return written;
  Badge summary = summary_badge(badges, settings.summary);
  // No summary file is written when none of the listed names matched a badge; the count returned
  // then leaves the summary out.
  if (summary.message.empty()) return written;
  Expected<void> done = write_one(dir, "summary", summary);
  if (!done) return std::move(done).error();
  return written + 1;
}

}  // namespace tw::metrics

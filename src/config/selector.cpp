/*
 * Config::prepare compiles every exclude, extend_exclude and profile glob into a Selector,
 * stopping at the first pattern that fails, and works out whether any profile can make the answers
 * differ between paths. Each per-path query first gets the claiming profiles from
 * matching_profiles. It then passes those indices to is_enabled_for and limits_for. for_path does
 * this once and keeps the result in a PathSelection that shares the Selector's copied Config.
 * enabled_anywhere asks the same question with no profiles at all.
 */
#include "config/selector.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace tw {

namespace {

bool has_prefix_in(std::string_view code, const std::vector<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& prefix) { return code.starts_with(prefix); });
}

bool any_matches(const std::vector<Glob>& globs, std::string_view path) {
  return std::any_of(globs.begin(), globs.end(),
                     [&](const Glob& glob) { return glob.matches(path); });
}

constexpr std::string_view kCommentPolicyCode = "TWK010";

// A code runs only when a select prefix starts it, no global ignore prefix does, and no claiming
// profile ignores it. Ignore beats select: with "TWK" selected and "TWK01" ignored, TWK010 through
// TWK019 are off.
bool is_enabled_for(const Config& config, const std::vector<size_t>& profiles,
                    std::string_view code) {
  if (!has_prefix_in(code, config.select)) return false;
  if (has_prefix_in(code, config.ignore)) return false;
  return std::none_of(profiles.begin(), profiles.end(), [&](size_t index) {
    const Profile& profile = config.profiles[index];
    // allow_comments is the documented way for a profile to opt its paths out of the
    // comment ban; it acts as an ignore entry for that one code.
    if (profile.allow_comments && code == kCommentPolicyCode) return true;
    return has_prefix_in(code, profile.ignore);
  });
}

// Profiles apply in index order, so when two claiming profiles set the same key, the later one
// wins.
Limits limits_for(const Config& config, const std::vector<size_t>& profiles) {
  Limits limits = config.limits;
  for (size_t index : profiles) config.profiles[index].limits.apply_to(limits);
  return limits;
}

}  // namespace

Expected<Selector> Config::prepare() const {
  Selector selector;
  // Any match from either list excludes a path, so the order of the two lists does not change
  // is_excluded.
  for (const auto* patterns : {&exclude, &extend_exclude}) {
    for (const std::string& pattern : *patterns) {
      auto glob = Glob::compile(pattern);
      if (!glob) return std::move(glob).error();
      selector.exclude_.push_back(std::move(glob).value());
    }
  }
  selector.compiled_.reserve(profiles.size());
  for (const Profile& profile : profiles) {
    Selector::CompiledProfile compiled;
    for (const std::string& pattern : profile.match) {
      auto glob = Glob::compile(pattern);
      if (!glob) return std::move(glob).error();
      compiled.match.push_back(std::move(glob).value());
    }
    for (const std::string& pattern : profile.exclude) {
      auto glob = Glob::compile(pattern);
      if (!glob) return std::move(glob).error();
      compiled.exclude.push_back(std::move(glob).value());
    }
    selector.compiled_.push_back(std::move(compiled));
  }
  // Limits are compared after they are applied. A profile that only sets keys to their global
  // values therefore leaves the answers unchanged.
  selector.varies_by_path_ = std::any_of(profiles.begin(), profiles.end(), [&](const Profile& p) {
    Limits patched = limits;
    p.limits.apply_to(patched);
    // The rules judge some names differently in the files the tests profile claims.
    return !p.ignore.empty() || p.allow_comments || !(patched == limits) || p.name == "tests";
  });
  // config_ points at this copy, so later changes to *this never reach the Selector or its
  // PathSelections.
  selector.config_ = std::make_shared<const Config>(*this);
  return selector;
}

bool Selector::claims(size_t index, std::string_view path) const {
  const CompiledProfile& compiled = compiled_[index];
  // A profile's own exclude globs override its match globs. A profile with no match globs claims
  // no path.
  return any_matches(compiled.match, path) && !any_matches(compiled.exclude, path);
}

std::vector<size_t> Selector::matching_profiles(std::string_view path, bool generated) const {
  const std::vector<Profile>& profiles = config_->profiles;
  std::vector<size_t> claimed;
  for (size_t i = 0; i < profiles.size(); ++i) {
    // Default profiles never claim a path by pattern. Only the first default profile found below
    // applies, and only when no other profile claims the path.
    if (profiles[i].is_default) continue;
    // With `generated`, a profile flagged generated claims the path whatever its globs say.
    if ((generated && profiles[i].generated) || claims(i, path)) claimed.push_back(i);
  }
  if (!claimed.empty()) return claimed;
  auto fallback = std::find_if(profiles.begin(), profiles.end(),
                               [](const Profile& profile) { return profile.is_default; });
  // With no claimer and no default profile the list is empty, and only the global settings apply.
  if (fallback != profiles.end()) claimed.push_back(fallback - profiles.begin());
  return claimed;
}

bool Selector::is_excluded(std::string_view path) const {
  return any_matches(exclude_, path);
}

bool Selector::is_enabled(std::string_view code, std::string_view path) const {
  return is_enabled_for(*config_, matching_profiles(path, false), code);
}

Limits Selector::limits(std::string_view path) const {
  return limits_for(*config_, matching_profiles(path, false));
}

PathSelection Selector::for_path(std::string_view path) const {
  PathSelection selection;
  selection.config_ = config_;
  selection.profiles_ = matching_profiles(path, false);
  selection.limits_ = limits_for(*config_, selection.profiles_);
  return selection;
}

bool enabled_anywhere(const Config& config, std::string_view code) {
  // An empty profile list leaves only the global select and ignore checks.
  return is_enabled_for(config, {}, code);
}

bool PathSelection::is_enabled(std::string_view code) const {
  return is_enabled_for(*config_, profiles_, code);
}

}  // namespace tw

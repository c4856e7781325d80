// Per-path answers from a prepared configuration: which profiles claim a path, whether a rule
// is enabled there and which limits apply.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "config/config.hpp"
#include "config/glob.hpp"

namespace tw {

// The answers for one path, computed once; `generated` is not considered, as for
// Selector::is_enabled and Selector::limits. Shares the configuration with its Selector, so it
// may outlive it.
class PathSelection {
 public:
  // Indices into Config::profiles, in profile order.
  const std::vector<size_t>& profiles() const { return profiles_; }
  bool is_enabled(std::string_view code) const;
  const Limits& limits() const { return limits_; }

 private:
  friend class Selector;
  PathSelection() = default;

  std::shared_ptr<const Config> config_;
  std::vector<size_t> profiles_;
  Limits limits_;
};

// Whether rule `code` may run on some path: the global `select` and `ignore` allow it. Profiles
// can only take rules away, so a rule this denies runs nowhere.
bool enabled_anywhere(const Config& config, std::string_view code);

// Built by Config::prepare. Holds its own copy of the configuration behind a shared_ptr, so
// copies and moves are cheap and never dangle.
class Selector {
 public:
  const Config& config() const { return *config_; }

  // Indices into Config::profiles of the profiles that claim `path`: the non-default
  // profiles whose patterns claim it (or, with `generated`, that are flagged `generated`),
  // else the first default profile alone, else none.
  std::vector<size_t> matching_profiles(std::string_view path, bool generated) const;

  // Whether rule `code` runs on `path`, preview aside: selected by a `select` prefix and
  // ignored by no `ignore` prefix, global or of a profile claiming the path.
  bool is_enabled(std::string_view code, std::string_view path) const;

  // The global limits overridden, key by key, by the claiming profiles in order.
  Limits limits(std::string_view path) const;

  // All three answers for `path` at once, for callers that ask about many rules.
  PathSelection for_path(std::string_view path) const;

  // Whether the `exclude` and `extend-exclude` globs leave `path` out of the run; `path` is
  // matched as the profiles' patterns are.
  bool is_excluded(std::string_view path) const;
  bool excludes_paths() const { return !exclude_.empty(); }

  // False when no profile can change an answer (none ignores a rule, lifts the comment ban,
  // changes a limit or is the "tests" profile, whose files the rules judge apart): every path
  // then gets the answers of any other, and a caller asking for many paths may match one.
  bool varies_by_path() const { return varies_by_path_; }

 private:
  friend struct Config;
  Selector() = default;

  struct CompiledProfile {
    std::vector<Glob> match;
    std::vector<Glob> exclude;
  };

  bool claims(size_t index, std::string_view path) const;

  std::shared_ptr<const Config> config_;
  std::vector<CompiledProfile> compiled_;  // parallel to Config::profiles
  std::vector<Glob> exclude_;
  bool varies_by_path_ = true;
};

}  // namespace tw

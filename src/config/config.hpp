// The configuration model of tarnwick.toml, its loading and discovery.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tw {

struct Limits {
  uint64_t file_max_lines = 400;
  uint64_t nesting_max_depth = 4;
  uint64_t data_nesting_max_depth = 3;
  uint64_t dispatch_max_branches = 3;
  uint64_t max_identifier_words = 4;
  uint64_t dir_max_modules = 15;
  uint64_t lcom4_max_components = 1;
  uint64_t lcom4_min_methods = 3;
  double corrupted_prose_ratio = 0.5;

  bool operator==(const Limits&) const = default;
};

struct LimitsPatch {
  std::optional<uint64_t> file_max_lines;
  std::optional<uint64_t> nesting_max_depth;
  std::optional<uint64_t> data_nesting_max_depth;
  std::optional<uint64_t> dispatch_max_branches;
  std::optional<uint64_t> max_identifier_words;
  std::optional<uint64_t> dir_max_modules;
  std::optional<uint64_t> lcom4_max_components;
  std::optional<uint64_t> lcom4_min_methods;
  std::optional<double> corrupted_prose_ratio;

  // Overwrites each key of `base` that this patch sets.
  void apply_to(Limits& base) const;
};

struct Profile {
  std::string name;
  std::vector<std::string> match;
  std::vector<std::string> exclude;
  bool is_default = false;  // the `default` key
  bool generated = false;
  std::vector<std::string> ignore;
  bool allow_comments = false;
  LimitsPatch limits;
};

struct CloneSettings {
  uint64_t min_statements = 3;
  double similarity = 0.85;
};

struct BadgeSettings {
  std::optional<std::vector<std::string>> include;  // absent and empty differ
  std::vector<std::string> summary;
};

struct ImportSettings {
  std::vector<std::string> extra;
};
struct SecuritySettings {
  std::vector<std::string> extra;
};
struct PlaceholderSettings {
  std::vector<std::string> extra;
};
struct CommentSettings {
  std::vector<std::string> extra;
};
struct CrossLangSettings {
  std::vector<std::string> allow;
};

// How a TOML document's error reads: "TOML parse error at line {line}, column {column}:
// {message}", or without the position when `line` is 0 (not known).
std::string toml_error_text(uint32_t line, uint32_t column, std::string_view message);

// The three built-in profiles (`tests`, `generated`, `production`), freshly built.
std::vector<Profile> default_profiles();

class Selector;

// Why discovery failed; the path is the searched directory joined with tarnwick.toml.
struct ConfigError {
  enum class Kind { Read, Parse };
  Kind kind;
  std::string path;
  Error cause;

  // "reading {path}: {error}" or "parsing {path}: {error}".
  std::string display() const { return to_error().display(); }
  // The same text as an error chain, for callers that return it as a command error.
  Error to_error() const;
};

struct Config {
  std::vector<std::string> select{"TWK"};
  std::vector<std::string> ignore;
  bool preview = false;
  // Globs of paths the walk leaves out; the two keys are one list, kept apart because the
  // command line may replace `exclude` alone.
  std::vector<std::string> exclude;
  std::vector<std::string> extend_exclude;  // the `extend-exclude` key
  std::vector<Profile> profiles = default_profiles();
  CloneSettings clone;
  Limits limits;
  BadgeSettings badges;
  ImportSettings imports;
  SecuritySettings security;
  PlaceholderSettings placeholders;
  CommentSettings comments;
  CrossLangSettings crosslang;

  static Config defaults() { return Config{}; }

  // Parses the whole text of a configuration file. Every error, syntactic or of the closed
  // schema, reads "TOML parse error at line {line}, column {column}: {message}"; when
  // several problems exist the one earliest in the text is reported.
  static Expected<Config> from_toml_str(std::string_view text);

  // Reads the [tool.tarnwick] table of a pyproject.toml's text, with the same schema and
  // errors (table names shown under `tool.tarnwick`); nothing when the document has no such
  // table.
  static Expected<std::optional<Config>> from_pyproject_str(std::string_view text);

  // The text of a file given by path: a file named pyproject.toml is read for its
  // [tool.tarnwick] table (its absence is an error), any other as a whole configuration.
  static Expected<Config> from_file_text(std::string_view path, std::string_view text);

  // Loads the nearest configuration at or above `start_dir`, or the defaults when there is
  // none: in each directory a tarnwick.toml (a directory of that name is skipped), else a
  // pyproject.toml that has a [tool.tarnwick] table. A relative `start_dir` is made absolute.
  // When a tarnwick.toml wins over a pyproject.toml beside it that configures tarnwick too,
  // a warning saying so goes to `warnings` (without the "tarnwick: " prefix).
  static Expected<Config, ConfigError> discover(const std::string& start_dir,
                                                std::vector<std::string>* warnings = nullptr);

  // Compiles the profiles' globs; the error is the first invalid pattern's. Defined with the
  // Selector: include config/selector.hpp to call it.
  Expected<Selector> prepare() const;
};

// Settings given on the command line, over the configuration's.
struct ConfigOverrides {
  std::optional<std::vector<std::string>> select;   // replaces `select`
  std::vector<std::string> extend_select;           // added to `select`
  std::vector<std::string> ignore;                  // added to `ignore`
  std::vector<std::string> extend_ignore;           // added to `ignore` as well
  std::optional<std::vector<std::string>> exclude;  // replaces `exclude`
  std::vector<std::string> extend_exclude;          // added to `extend-exclude`

  void apply_to(Config& config) const;
};

// An explicit --config path ("reading config {path}" / "parsing config {path}" over the
// cause, fatal either way) or discovery from the working directory. With `strict` off a
// broken discovered file only warns on standard error and the defaults are used. `preview`
// can only turn preview on. With `warnings` on, discovery's warnings go to standard error.
Expected<Config> load_config(const std::optional<std::string>& config_path, bool preview,
                             bool strict, bool warnings = true);

}  // namespace tw

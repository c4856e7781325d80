/*
 * Reads configuration from TOML text into Config, and lays patches and command-line overrides over
 * an existing value. Config's loaders parse the text with toml++. A SchemaReader then walks the
 * document against closed key lists, records every unknown key and wrong type with its source
 * position, and keeps reading. Only after the whole walk is the issue that comes earliest in the
 * text turned into the returned Error. Limit keys are read through one table of member pointers
 * shared by the base limits and the per-profile patches, so both accept the same names.
 */
#include "config/config.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <span>
#include <sstream>
#include <utility>

namespace tw {

// Only the keys the patch holds are copied; an unset optional leaves the base value, so a patch
// that sets only `file_max_lines` changes that one limit and keeps the other eight.
void LimitsPatch::apply_to(Limits& base) const {
  if (file_max_lines) base.file_max_lines = *file_max_lines;
  if (nesting_max_depth) base.nesting_max_depth = *nesting_max_depth;
  if (data_nesting_max_depth) base.data_nesting_max_depth = *data_nesting_max_depth;
  if (dispatch_max_branches) base.dispatch_max_branches = *dispatch_max_branches;
  if (max_identifier_words) base.max_identifier_words = *max_identifier_words;
  if (dir_max_modules) base.dir_max_modules = *dir_max_modules;
  if (lcom4_max_components) base.lcom4_max_components = *lcom4_max_components;
  if (lcom4_min_methods) base.lcom4_min_methods = *lcom4_min_methods;
  if (corrupted_prose_ratio) base.corrupted_prose_ratio = *corrupted_prose_ratio;
}

// The order is tests, generated, production; `production` has no `match` patterns and is the only
// one marked default.
std::vector<Profile> default_profiles() {
  // Patterns are anchored at the start of the path, so most are listed twice: once for
  // top-level files and once behind "**/".
  Profile tests;
  tests.name = "tests";
  tests.match = {"test_*.py",      "*_test.py", "conftest.py", "**/test_*.py", "**/*_test.py",
                 "**/conftest.py", "tests/**",  "test/**",     "**/tests/**",  "**/test/**"};

  Profile generated;
  generated.name = "generated";
  generated.match = {"**/*_pb2.py", "*_pb2.py", "**/*_pb2_grpc.py", "*_pb2_grpc.py"};
  generated.generated = true;

  Profile production;
  production.name = "production";
  production.is_default = true;

  std::vector<Profile> profiles;
  profiles.push_back(std::move(tests));
  profiles.push_back(std::move(generated));
  profiles.push_back(std::move(production));
  return profiles;
}

// Copies `cause` so the stored error stays unchanged, then wraps it in a context that names the
// action, chosen by `kind`, and the path.
Error ConfigError::to_error() const {
  Error error = cause;
  return std::move(error).context((kind == Kind::Read ? "reading " : "parsing ") + path);
}

namespace {

using KeyList = std::span<const std::string_view>;

// Keys accepted at the configuration's top level. check_keys reports any other key, and these
// lists also spell out the expected keys in that message.
constexpr std::string_view kTopKeys[] = {
    "select",   "ignore",       "preview",  "exclude",   "extend-exclude", "profiles", "clone",
    "limits",   "badges",       "imports",  "security",  "placeholders",   "comments", "crosslang",
};
constexpr std::string_view kProfileKeys[] = {
    "name", "match", "exclude", "default", "generated", "ignore", "allow_comments", "limits",
};
// kExtraKeys and kAllowKeys hold one key each, because read_list_section reads only the first key
// of its list.
constexpr std::string_view kCloneKeys[] = {"min_statements", "similarity"};
constexpr std::string_view kBadgeKeys[] = {"include", "summary"};
constexpr std::string_view kExtraKeys[] = {"extra"};
constexpr std::string_view kAllowKeys[] = {"allow"};

// Ties a limit's TOML key to the matching field of Limits and of LimitsPatch, so read_limits and
// read_limits_patch walk one list and accept the same keys.
struct UnsignedLimit {
  std::string_view key;
  uint64_t Limits::*base;
  std::optional<uint64_t> LimitsPatch::*patch;
};

constexpr UnsignedLimit kUnsignedLimits[] = {
    {"file_max_lines", &Limits::file_max_lines, &LimitsPatch::file_max_lines},
    {"nesting_max_depth", &Limits::nesting_max_depth, &LimitsPatch::nesting_max_depth},
    {"data_nesting_max_depth", &Limits::data_nesting_max_depth,
     &LimitsPatch::data_nesting_max_depth},
    {"dispatch_max_branches", &Limits::dispatch_max_branches, &LimitsPatch::dispatch_max_branches},
    {"max_identifier_words", &Limits::max_identifier_words, &LimitsPatch::max_identifier_words},
    {"dir_max_modules", &Limits::dir_max_modules, &LimitsPatch::dir_max_modules},
    {"lcom4_max_components", &Limits::lcom4_max_components, &LimitsPatch::lcom4_max_components},
    {"lcom4_min_methods", &Limits::lcom4_min_methods, &LimitsPatch::lcom4_min_methods},
};
// The one limit that is a double. number() reads it outside the unsigned loop, but it is still
// listed in kLimitKeys so that check_keys accepts it.
constexpr std::string_view kRatioKey = "corrupted_prose_ratio";
constexpr std::string_view kLimitKeys[] = {
    "file_max_lines",        "nesting_max_depth",    "data_nesting_max_depth",
    "dispatch_max_branches", "max_identifier_words", "dir_max_modules",
    "lcom4_max_components",  "lcom4_min_methods",    "corrupted_prose_ratio",
};

// Backquotes each key and joins them for error text: one key gives "`a`", two give "`a` or `b`",
// and three or more give "one of `a`, `b`, `c`"; an empty list gives an empty string.
std::string quoted_keys(KeyList keys) {
  std::string out;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i != 0) out += keys.size() == 2 ? " or " : ", ";
    out += '`';
    out += keys[i];
    out += '`';
  }
  return keys.size() > 2 ? "one of " + out : out;
}

// Formats a value through its stream operator, so TOML scalars appear the way toml++ prints them.
template <class T>
std::string streamed(const T& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

// What a value is, for "found ..." in type errors: scalars with their TOML spelling.
std::string describe(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "string " + streamed(*node.as_string());
    case toml::node_type::integer:
      return "integer " + streamed(*node.as_integer());
    case toml::node_type::floating_point:
      return "float " + streamed(*node.as_floating_point());
    case toml::node_type::boolean:
      return "boolean " + streamed(*node.as_boolean());
    case toml::node_type::date:
      return "date";
    case toml::node_type::time:
      return "time";
    case toml::node_type::date_time:
      return "date-time";
    case toml::node_type::array:
      return "array";
    case toml::node_type::table:
      return "table";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

// One schema problem, kept with the position of the offending key or value so that first_error can
// order problems by their place in the text.
struct Issue {
  toml::source_position at;
  std::string message;
};

std::string located(const toml::source_position& at, std::string_view message) {
  return toml_error_text(at.line, at.column, message);
}

// Maps a parsed document onto Config. Every problem is recorded and reading goes on, so that
// the problem earliest in the text can be reported whatever order the tables are visited in.
class SchemaReader {
 public:
  // `root` is the dotted name of the table the configuration sits in ("" for a whole
  // tarnwick.toml, "tool.tarnwick" in a pyproject.toml); messages name tables under it.
  explicit SchemaReader(std::string root = "") : root_(std::move(root)) {}

  // Reads the top-level keys, then each section. Each reader returns nothing on absence or error
  // and leaves that field at its default, so a partly broken document still yields a whole Config
  // while issues_ collects the problems. `top` is empty for a whole file, so top-level messages
  // carry no " in ..." part.
  Config read_config(const toml::table& doc) {
    Config config;
    const std::string top = root_.empty() ? "" : "[" + root_ + "]";
    const std::string clone = section("clone");
    const std::string badges = section("badges");
    check_keys(doc, top, kTopKeys);
    if (auto v = strings(doc, "select", top)) config.select = std::move(*v);
    if (auto v = strings(doc, "ignore", top)) config.ignore = std::move(*v);
    if (auto v = boolean(doc, "preview", top)) config.preview = *v;
    if (auto v = strings(doc, "exclude", top)) config.exclude = std::move(*v);
    if (auto v = strings(doc, "extend-exclude", top)) config.extend_exclude = std::move(*v);
    read_profiles(doc, config.profiles);
    if (const auto* t = table(doc, "clone", top)) {
      check_keys(*t, clone, kCloneKeys);
      if (auto v = unsigned_int(*t, "min_statements", clone)) config.clone.min_statements = *v;
      if (auto v = number(*t, "similarity", clone)) config.clone.similarity = *v;
    }
    if (const auto* t = table(doc, "limits", top)) read_limits(*t, config.limits);
    if (const auto* t = table(doc, "badges", top)) {
      check_keys(*t, badges, kBadgeKeys);
      if (auto v = strings(*t, "include", badges)) config.badges.include = std::move(*v);
      if (auto v = strings(*t, "summary", badges)) config.badges.summary = std::move(*v);
    }
    read_list_section(doc, "imports", kExtraKeys, config.imports.extra);
    read_list_section(doc, "security", kExtraKeys, config.security.extra);
    read_list_section(doc, "placeholders", kExtraKeys, config.placeholders.extra);
    read_list_section(doc, "comments", kExtraKeys, config.comments.extra);
    read_list_section(doc, "crosslang", kAllowKeys, config.crosslang.allow);
    return config;
  }

  // The configuration table of a pyproject.toml, or null when it has none. A `tool` or
  // `tool.tarnwick` that is not a table is a type error.
  const toml::table* tarnwick_table(const toml::table& doc) {
    // Only `tarnwick` goes through table(), which records a type error; a `tool` that is absent or
    // not a table gives null without an issue.
    const toml::node* tool = doc.get("tool");
    if (tool == nullptr || !tool->is_table()) return nullptr;
    return table(*tool->as_table(), "tarnwick", "[tool]");
  }

  void record(const toml::source_position& at, std::string message) {
    issues_.push_back({at, std::move(message)});
  }

  // The problem that comes first in the text; problems without a position come last.
  std::optional<Error> first_error() const {
    if (issues_.empty()) return std::nullopt;
    auto order = [](const Issue& issue) {
      uint32_t line = issue.at.line == 0 ? std::numeric_limits<uint32_t>::max() : issue.at.line;
      return std::pair(line, issue.at.column);
    };
    // Among issues at equal positions, min_element keeps the one recorded first.
    auto first =
        std::min_element(issues_.begin(), issues_.end(),
                         [&](const Issue& a, const Issue& b) { return order(a) < order(b); });
    return Error(located(first->at, first->message));
  }

 private:
  // "[limits]", or "[tool.tarnwick.limits]" inside a pyproject.toml.
  std::string section(std::string_view name) const {
    // Example: with root_ "tool.tarnwick", section("clone") is "[tool.tarnwick.clone]"; with an
    // empty root it is "[clone]".
    return "[" + (root_.empty() ? "" : root_ + ".") + std::string(name) + "]";
  }

  // A present `profiles` replaces the built-in profiles entirely. The vector is cleared before the
  // entries are read, so `profiles = []` leaves none, and entries that are not tables are skipped
  // with an issue. A `profiles` that is not an array records a type error and keeps the defaults.
  void read_profiles(const toml::table& doc, std::vector<Profile>& out) {
    const std::string top = root_.empty() ? "" : "[" + root_ + "]";
    const toml::node* node = doc.get("profiles");
    if (node == nullptr) return;
    const toml::array* entries = node->as_array();
    if (entries == nullptr) {
      type_error(*node, "profiles", top, "an array of tables");
      return;
    }
    out.clear();
    for (const toml::node& entry : *entries) {
      const toml::table* t = entry.as_table();
      if (t == nullptr) {
        item_type_error(entry, "profiles", top, "a table");
        continue;
      }
      out.push_back(read_profile(*t));
    }
  }

  Profile read_profile(const toml::table& t) {
    // Doubling the brackets names the array-of-tables header, e.g. "[[profiles]]" or
    // "[[tool.tarnwick.profiles]]".
    const std::string where = "[" + section("profiles") + "]";
    Profile profile;
    check_keys(t, where, kProfileKeys);
    // A missing name is reported at the start of the profile's table, since there is no key to
    // point at; the profile is still returned with an empty name.
    if (t.get("name") == nullptr) {
      issues_.push_back({t.source().begin, "missing field `name` in " + std::string(where)});
    } else if (auto v = string(t, "name", where)) {
      profile.name = std::move(*v);
    }
    if (auto v = strings(t, "match", where)) profile.match = std::move(*v);
    if (auto v = strings(t, "exclude", where)) profile.exclude = std::move(*v);
    if (auto v = boolean(t, "default", where)) profile.is_default = *v;
    if (auto v = boolean(t, "generated", where)) profile.generated = *v;
    if (auto v = strings(t, "ignore", where)) profile.ignore = std::move(*v);
    if (auto v = boolean(t, "allow_comments", where)) profile.allow_comments = *v;
    if (const auto* limits = table(t, "limits", where)) read_limits_patch(*limits, profile.limits);
    return profile;
  }

  // Each key is written through its member pointer into the existing Limits, so keys left out keep
  // their defaults.
  void read_limits(const toml::table& t, Limits& out) {
    const std::string where = section("limits");
    check_keys(t, where, kLimitKeys);
    for (const auto& field : kUnsignedLimits) {
      if (auto v = unsigned_int(t, field.key, where)) out.*field.base = *v;
    }
    if (auto v = number(t, kRatioKey, where)) out.corrupted_prose_ratio = *v;
  }

  // Takes the same keys as read_limits, but each value lands in an optional of the patch, so only
  // the keys given are applied later.
  void read_limits_patch(const toml::table& t, LimitsPatch& out) {
    const std::string where = section("profiles.limits");
    check_keys(t, where, kLimitKeys);
    for (const auto& field : kUnsignedLimits) {
      if (auto v = unsigned_int(t, field.key, where)) out.*field.patch = *v;
    }
    if (auto v = number(t, kRatioKey, where)) out.corrupted_prose_ratio = *v;
  }

  // For a section whose only accepted key is `keys.front()`; `out` is replaced only when that key
  // holds a valid list of strings.
  void read_list_section(const toml::table& doc, std::string_view key, KeyList keys,
                         std::vector<std::string>& out) {
    const toml::table* t = table(doc, key, root_.empty() ? "" : "[" + root_ + "]");
    if (t == nullptr) return;
    const std::string where = section(key);
    check_keys(*t, where, keys);
    if (auto v = strings(*t, keys.front(), where)) out = std::move(*v);
  }

  // Reports each key not in `accepted` at the key's own position, e.g. "unknown field `size` in
  // [clone], expected `min_statements` or `similarity`", and goes on with the remaining keys.
  void check_keys(const toml::table& t, std::string_view where, KeyList accepted) {
    for (const auto& [key, value] : t) {
      if (std::find(accepted.begin(), accepted.end(), key.str()) != accepted.end()) continue;
      issues_.push_back({key.source().begin, "unknown field `" + std::string(key.str()) + "`" +
                                                 in(where) + ", expected " +
                                                 quoted_keys(accepted)});
    }
  }

  // Each reader returns nothing when the key is absent or its value is of the wrong type
  // (the latter recorded as an issue).

  std::optional<uint64_t> unsigned_int(const toml::table& t, std::string_view key,
                                       std::string_view where) {
    const toml::node* node = t.get(key);
    if (node == nullptr) return std::nullopt;
    // Negative integers and floats are both rejected as type errors; `file_max_lines = -1` records
    // "expected a non-negative integer, found integer -1".
    if (const auto* v = node->as_integer(); v != nullptr && v->get() >= 0) {
      return static_cast<uint64_t>(v->get());
    }
    type_error(*node, key, where, "a non-negative integer");
    return std::nullopt;
  }

  std::optional<double> number(const toml::table& t, std::string_view key, std::string_view where) {
    const toml::node* node = t.get(key);
    if (node == nullptr) return std::nullopt;
    if (const auto* v = node->as_floating_point()) return v->get();
    // Integers are accepted and widened to double, so `similarity = 1` reads as 1.0.
    if (const auto* v = node->as_integer()) return static_cast<double>(v->get());
    type_error(*node, key, where, "a number");
    return std::nullopt;
  }

  std::optional<bool> boolean(const toml::table& t, std::string_view key, std::string_view where) {
    const toml::node* node = t.get(key);
    if (node == nullptr) return std::nullopt;
    if (const auto* v = node->as_boolean()) return v->get();
    type_error(*node, key, where, "a boolean");
    return std::nullopt;
  }

  std::optional<std::string> string(const toml::table& t, std::string_view key,
                                    std::string_view where) {
    const toml::node* node = t.get(key);
    if (node == nullptr) return std::nullopt;
    if (const auto* v = node->as_string()) return v->get();
    type_error(*node, key, where, "a string");
    return std::nullopt;
  }

  std::optional<std::vector<std::string>> strings(const toml::table& t, std::string_view key,
                                                  std::string_view where) {
    const toml::node* node = t.get(key);
    if (node == nullptr) return std::nullopt;
    const toml::array* items = node->as_array();
    if (items == nullptr) {
      type_error(*node, key, where, "an array of strings");
      return std::nullopt;
    }
    std::vector<std::string> out;
    out.reserve(items->size());
    // Every non-string item gets its own issue, and one bad item discards the whole list, so the
    // field keeps its prior value. An empty array yields an empty vector, which is not the same as
    // absence.
    bool all_strings = true;
    for (const toml::node& item : *items) {
      if (const auto* v = item.as_string()) {
        out.push_back(v->get());
        continue;
      }
      item_type_error(item, key, where, "a string");
      all_strings = false;
    }
    if (!all_strings) return std::nullopt;
    return out;
  }

  const toml::table* table(const toml::table& t, std::string_view key, std::string_view where) {
    const toml::node* node = t.get(key);
    if (node == nullptr) return nullptr;
    if (const auto* v = node->as_table()) return v;
    type_error(*node, key, where, "a table");
    return nullptr;
  }

  // The message reads like "invalid type for `min_statements` in [clone]: expected a non-negative
  // integer, found boolean true", placed at the value's position.
  void type_error(const toml::node& node, std::string_view key, std::string_view where,
                  std::string_view expected) {
    issues_.push_back({node.source().begin, "invalid type for `" + std::string(key) + "`" +
                                                in(where) + ": expected " + std::string(expected) +
                                                ", found " + describe(node)});
  }

  void item_type_error(const toml::node& node, std::string_view key, std::string_view where,
                       std::string_view expected) {
    issues_.push_back({node.source().begin,
                       "invalid type for an item of `" + std::string(key) + "`" + in(where) +
                           ": expected " + std::string(expected) + ", found " + describe(node)});
  }

  // An empty `where`, as for the top-level keys of a whole file, drops the " in ..." part.
  static std::string in(std::string_view where) {
    return where.empty() ? std::string() : " in " + std::string(where);
  }

  std::string root_;
  std::vector<Issue> issues_;
};

Expected<toml::table> parse_document(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    return Error(located(e.source().begin, e.description()));
  } catch (const std::exception& e) {
    return Error(located({}, e.what()));
  }
}

// Only the part after the last '/' is compared, so "a/pyproject.toml" and "pyproject.toml" both
// count while "my-pyproject.toml" does not.
bool is_pyproject_path(std::string_view path) {
  size_t slash = path.rfind('/');
  return (slash == std::string_view::npos ? path : path.substr(slash + 1)) == "pyproject.toml";
}

}  // namespace

std::string toml_error_text(uint32_t line, uint32_t column, std::string_view message) {
  if (line == 0) return "TOML parse error: " + std::string(message);
  return "TOML parse error at line " + std::to_string(line) + ", column " +
         std::to_string(column) + ": " + std::string(message);
}

// A syntax error is returned at once; otherwise the whole document is read, and then the earliest
// schema issue, if there is one, replaces the result.
Expected<Config> Config::from_toml_str(std::string_view text) {
  Expected<toml::table> doc = parse_document(text);
  if (!doc) return std::move(doc).error();
  SchemaReader reader;
  Config config = reader.read_config(*doc);
  if (auto error = reader.first_error()) return std::move(*error);
  return config;
}

Expected<std::optional<Config>> Config::from_pyproject_str(std::string_view text) {
  Expected<toml::table> doc = parse_document(text);
  if (!doc) return std::move(doc).error();
  SchemaReader reader("tool.tarnwick");
  const toml::table* table = reader.tarnwick_table(*doc);
  // Checked before reading, so a `tarnwick` that is not a table is reported rather than treated as
  // absent.
  if (auto error = reader.first_error()) return std::move(*error);
  // A missing table is not an error here; the caller gets an empty optional.
  if (table == nullptr) return std::optional<Config>();
  Config config = reader.read_config(*table);
  if (auto error = reader.first_error()) return std::move(*error);
  return std::optional<Config>(std::move(config));
}

Expected<Config> Config::from_file_text(std::string_view path, std::string_view text) {
  if (!is_pyproject_path(path)) return from_toml_str(text);
  Expected<std::optional<Config>> config = from_pyproject_str(text);
  if (!config) return std::move(config).error();
  if (!*config) return Error("no [tool.tarnwick] table");
  return std::move(**config);
}

// Order matters: `select` is replaced before `extend_select` is appended, so select {A} with
// extend_select {B} gives {A, B}. Both ignore lists are appended to the configured one, and
// `extend_exclude` goes onto the configuration's `extend-exclude`, never onto `exclude`.
void ConfigOverrides::apply_to(Config& config) const {
  auto append = [](std::vector<std::string>& to, const std::vector<std::string>& items) {
    to.insert(to.end(), items.begin(), items.end());
  };
  if (select) config.select = *select;
  append(config.select, extend_select);
  append(config.ignore, ignore);
  append(config.ignore, extend_ignore);
  if (exclude) config.exclude = *exclude;
  append(config.extend_exclude, extend_exclude);
}

}  // namespace tw

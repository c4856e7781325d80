/*
 * Serves the rule command by gathering each shipped rule's code, kebab-case name, documentation
 * and stability, then rendering one rule or the whole list as text or pretty JSON. explain_rule
 * looks a rule up first by its upper-cased code, then by a key that ignores case, hyphens and
 * underscores. run_rule prints the result or hands back the unknown-rule error.
 */
#include "cli/rule.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/io.hpp"
#include "lint/registry.hpp"

namespace tw::cli {
namespace {

// display_name is built by kebab_case, hence an owned string.
struct RuleInfo {
  std::string_view code;
  std::string display_name;
  std::string_view doc;
  bool preview;
};

bool is_ascii_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_ascii_lower(char c) {
  return c >= 'a' && c <= 'z';
}

std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // Only a to z change; other bytes, including those of UTF-8 sequences, pass through.
    if (is_ascii_lower(c)) c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// A rule name as typed, in any of its spellings ("comment-policy", "CommentPolicy",
// "comment_policy"): ASCII letters lowered, hyphens and underscores dropped.
std::string name_key(std::string_view name) {
  std::string key;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    // "Comment_Policy" and "comment-policy" both become "commentpolicy".
    key += is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

std::string_view stability_label(bool preview) {
  return preview ? "preview" : "stable";
}

// Per-file entries in registry order, then the project-level entries.
std::vector<RuleInfo> rule_infos(const Registry& registry) {
  std::vector<RuleInfo> infos;
  for (const RegistryEntry* entry : registry.all()) {
    infos.push_back({entry->code, kebab_case(entry->name), entry->doc(), entry->preview});
  }
  return infos;
}

nlohmann::json rule_json(const RuleInfo& info) {
  nlohmann::json object = nlohmann::json::object();
  object["code"] = info.code;
  object["explanation"] = info.doc;
  object["name"] = info.display_name;
  object["preview"] = info.preview;
  return object;
}

std::string pretty_json(const nlohmann::json& value) {
  // Two-space indent, no ASCII escaping, and invalid UTF-8 replaced instead of throwing, so
  // documentation text goes out as written.
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string explain_one(const RuleInfo& info, RuleFormat format) {
  if (format == RuleFormat::Json) return pretty_json(rule_json(info));
  std::string text;
  text += info.code;
  text += " (" + info.display_name + ") [";
  text += stability_label(info.preview);
  text += "]\n\n";
  text += info.doc;
  text += "\n";
  return text;
}

std::string list_all(std::vector<RuleInfo> infos, RuleFormat format) {
  // Stable sort by code, so entries with equal codes keep registry order.
  std::stable_sort(infos.begin(), infos.end(),
                   [](const RuleInfo& a, const RuleInfo& b) { return a.code < b.code; });
  if (format == RuleFormat::Json) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& info : infos) array.push_back(rule_json(info));
    return pretty_json(array);
  }
  std::string text;
  for (const auto& info : infos) {
    text += info.code;
    text += "  " + info.display_name + "  (";
    text += stability_label(info.preview);
    text += ")\n";
  }
  return text;
}

}  // namespace

std::string kebab_case(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 4);
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (!is_ascii_upper(c)) {
      out += c;
      continue;
    }
    // Each capital after the first gets its own hyphen: "ABC" gives "a", then "-b", then "-c", so
    // "a-b-c".
    if (i != 0) out += '-';
    out += static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Expected<std::string> explain_rule(const std::optional<std::string>& code, RuleFormat format) {
  std::vector<RuleInfo> infos = rule_infos(Registry::shipped());
  if (!code) return list_all(std::move(infos), format);
  // A code typed in lower case still matches.
  std::string wanted = ascii_upper(*code);
  auto found = std::find_if(infos.begin(), infos.end(),
                            [&](const RuleInfo& info) { return info.code == wanted; });
  // An empty argument skips the name lookup and ends in the unknown-rule error.
  if (found == infos.end() && !code->empty()) {
    std::string key = name_key(*code);
    found = std::find_if(infos.begin(), infos.end(), [&](const RuleInfo& info) {
      // Both sides go through name_key, so spellings meet: "CommentPolicy" and the stored
      // "comment-policy" both key to "commentpolicy".
      return name_key(info.display_name) == key;
    });
  }
  if (found == infos.end()) {
    return Error("unknown rule `" + *code + "` (run `tarnwick rule` to list all rules)");
  }
  return explain_one(*found, format);
}

Expected<void> run_rule(const std::optional<std::string>& code, RuleFormat format) {
  // On failure nothing is printed here; the error is returned to the caller.
  auto text = explain_rule(code, format);
  if (!text) return std::move(text).error();
  out(*text);
  return {};
}

}  // namespace tw::cli

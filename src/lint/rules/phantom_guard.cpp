// TWK210: calls to, and decorators of, well-known security-guard names that nothing in the
// module defines, imports or binds. The code reads as defended but fails with a NameError or
// does nothing (CWE-693). Only a curated list of guard names is considered, and only bare-name
// callees and decorators; it is not a general undefined-name check.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "lint/module_names.hpp"
#include "lint/name_prefilter.hpp"
#include "lint/rule.hpp"
#include "python/ast.hpp"
#include "python/python.hpp"
#include "python/visitor.hpp"

namespace tw {

namespace {

// Sorted, for binary search.
constexpr std::array<std::string_view, 76> kGuardNames = {
    "authenticate",
    "authenticate_request",
    "authenticate_user",
    "authorize",
    "authorize_request",
    "check_access",
    "check_api_key",
    "check_auth",
    "check_credentials",
    "check_csrf",
    "check_password",
    "check_permission",
    "check_permissions",
    "check_rate_limit",
    "check_signature",
    "check_token",
    "clean_input",
    "csrf_protect",
    "decode_jwt",
    "enforce_https",
    "ensure_authenticated",
    "ensure_authorized",
    "ensure_csrf",
    "ensure_permission",
    "escape_html",
    "escape_input",
    "escape_sql",
    "escape_string",
    "has_permission",
    "has_role",
    "hash_password",
    "html_escape",
    "is_authenticated",
    "is_authorized",
    "is_safe_url",
    "login_required",
    "permission_required",
    "prevent_sql_injection",
    "rate_limit",
    "rate_limited",
    "require_api_key",
    "require_auth",
    "require_https",
    "require_login",
    "require_permission",
    "require_role",
    "requires_auth",
    "requires_login",
    "requires_permission",
    "requires_role",
    "sanitize",
    "sanitize_html",
    "sanitize_input",
    "sanitize_user_input",
    "secure_filename",
    "strip_tags",
    "throttle",
    "validate_api_key",
    "validate_csrf",
    "validate_email",
    "validate_input",
    "validate_jwt",
    "validate_password",
    "validate_request",
    "validate_signature",
    "validate_token",
    "validate_user",
    "verify_api_key",
    "verify_credentials",
    "verify_csrf",
    "verify_jwt",
    "verify_password",
    "verify_signature",
    "verify_token",
    "verify_user",
    "xss_clean",
};

static_assert(std::ranges::is_sorted(kGuardNames), "kGuardNames is binary-searched");

constexpr NamePrefilter kGuardPrefilter(kGuardNames, [](std::string_view n) { return n; });

bool is_guard_name(std::string_view name, const std::vector<std::string>& extra) {
  return (kGuardPrefilter.may_hold(name) && std::ranges::binary_search(kGuardNames, name)) ||
         std::ranges::find(extra, name) != extra.end();
}

// A bare-name call or decorator of a guard name, before the bindings are known.
struct Sighting {
  std::string_view name;
  TextRange range;
  bool decorator;
};

// Collects the sightings of one module in source order; a decorator that is a call is seen
// twice, first as the decorator.
class Finder : public py::RecursiveVisitor<Finder> {
 public:
  explicit Finder(const std::vector<std::string>& extra) : extra_(extra) {}

  std::vector<Sighting> sightings;

  void visit_function_def(const py::FunctionDef& def) {
    examine_decorators(def.decorator_list);
    walk_function_def(def);
  }
  void visit_class_def(const py::ClassDef& def) {
    examine_decorators(def.decorator_list);
    walk_class_def(def);
  }
  void visit_call(const py::Call& call) {
    if (const auto* callee = call.func->as<py::Name>()) examine(*callee, false);
    walk_call(call);
  }

 private:
  void examine_decorators(py::ExprList decorators) {
    for (const py::Expr* decorator : decorators) {
      if (const auto* call = decorator->as<py::Call>()) decorator = call->func;
      if (const auto* name = decorator->as<py::Name>()) examine(*name, true);
    }
  }
  void examine(const py::Name& name, bool decorator) {
    if (is_guard_name(name.id, extra_)) sightings.push_back({name.id, name.range, decorator});
  }

  const std::vector<std::string>& extra_;
};

std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (size_t pos = 0; pos < text.size();) out += decode_utf8(text, pos);
  return out;
}

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One substitution, insertion or deletion of a character turns `a` into `b`; a swap of two
// neighbours takes two.
template <class Text>
bool one_edit_apart(const Text& a, const Text& b) {
  const Text& shorter = a.size() <= b.size() ? a : b;
  const Text& longer = a.size() <= b.size() ? b : a;
  if (longer.size() - shorter.size() > 1) return false;
  size_t prefix = 0;
  while (prefix < shorter.size() && shorter[prefix] == longer[prefix]) ++prefix;
  if (shorter.size() == longer.size()) {
    if (prefix == shorter.size()) return false;  // identical
    return std::equal(shorter.begin() + prefix + 1, shorter.end(), longer.begin() + prefix + 1);
  }
  return std::equal(shorter.begin() + prefix, shorter.end(), longer.begin() + prefix + 1);
}

bool one_edit_apart_in_characters(std::string_view a, std::string_view b) {
  if (is_ascii(a) && is_ascii(b)) return one_edit_apart(a, b);
  return one_edit_apart(code_points(a), code_points(b));
}

// The smallest bound name, in byte order, one edit away from `name`.
std::optional<std::string_view> near_miss(std::string_view name,
                                          const std::vector<std::string_view>& bound) {
  for (std::string_view candidate : bound) {
    const size_t longer = std::max(candidate.size(), name.size());
    const size_t shorter = std::min(candidate.size(), name.size());
    if (longer - shorter > 1) continue;
    if (one_edit_apart_in_characters(name, candidate)) return candidate;  // `bound` is sorted
  }
  return std::nullopt;
}

std::string guard_message(const Sighting& sighting, std::optional<std::string_view> near) {
  std::string message = sighting.decorator ? "decorator `@" : "call to security guard `";
  message += sighting.name;
  message += "` is not defined or imported in this module ";
  if (!near) {
    message +=
        "(phantom security control \u2014 the code looks defended but the guard does not exist; "
        "CWE-693)";
    return message;
  }
  message += "\u2014 likely a typo of `";
  message += *near;
  message += "` (an undefined security control is still broken; CWE-693)";
  return message;
}

class PhantomGuard final : public Rule {
 public:
  std::string_view name() const override { return "PhantomGuard"; }
  std::string_view code() const override { return "TWK210"; }

  void check_source(const LintContext& ctx, std::vector<Diagnostic>& out) const override {
    Finder finder(ctx.config.security.extra);
    finder.visit_body(ctx.module.body());
    // Guard names are rare: most modules never need their bindings collected.
    if (finder.sightings.empty()) return;

    const std::vector<std::string_view> bound = collect_module_names(ctx.module.body()).bound;

    std::vector<Sighting>& sightings = finder.sightings;
    std::erase_if(sightings,
                  [&](const Sighting& s) { return ModuleNames::contains(bound, s.name); });
    // One sighting per name start; a decorator also seen as a call stays a decorator.
    std::ranges::stable_sort(sightings, {}, [](const Sighting& s) { return s.range.start; });
    for (size_t i = 0; i < sightings.size();) {
      Sighting merged = sightings[i];
      size_t next = i + 1;
      for (; next < sightings.size() && sightings[next].range.start == merged.range.start; ++next) {
        merged.decorator = merged.decorator || sightings[next].decorator;
      }
      out.push_back(Diagnostic{.code = std::string(code()),
                               .severity = Severity::Warning,
                               .message = guard_message(merged, near_miss(merged.name, bound)),
                               .fix = std::nullopt,
                               .range = merged.range});
      i = next;
    }
  }
};

}  // namespace

std::unique_ptr<Rule> make_PhantomGuard() {
  return std::make_unique<PhantomGuard>();
}

}  // namespace tw

// TWK210: security guards called or used as decorators but bound nowhere in the module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lint_rule_runner.hpp"

namespace tw {
namespace {

using testing::finding_texts;
using testing::findings_of;
using testing::RuleRun;

// The rule code handed to every findings_of and finding_texts call in this file.
constexpr std::string_view kCode = "TWK210";

// The three message builders share a tail, so a change to the rule's wording must be made in each.
std::string call_missing(std::string_view name) {
  return "call to security guard `" + std::string(name) +
         "` is not defined or imported in this module (phantom security control \u2014 the code "
         "looks defended but the guard does not exist; CWE-693)";
}
std::string decorator_missing(std::string_view name) {
  return "decorator `@" + std::string(name) +
         "` is not defined or imported in this module (phantom security control \u2014 the code "
         "looks defended but the guard does not exist; CWE-693)";
}
// near is the bound name one edit from the called guard, e.g. validate_tokn for validate_token.
std::string call_typo(std::string_view name, std::string_view near) {
  return "call to security guard `" + std::string(name) +
         "` is not defined or imported in this module \u2014 likely a typo of `" +
         std::string(near) + "` (an undefined security control is still broken; CWE-693)";
}

// Columns point at the guard name, so a decorator finding is at column 2 past the '@'; calls
// inside comprehensions, nested decorators and lambdas are reached too.
TEST(PhantomGuard, DecoratorsAndBareCallsOfUnboundGuards) {
  EXPECT_EQ(findings_of(kCode, "@requires_auth\ndef delete_account(user):\n    pass\n"),
            std::vector<std::string>{"1:2 " + decorator_missing("requires_auth")});
  EXPECT_EQ(findings_of(kCode, "def handle(t):\n    validate_token(t)\n"),
            std::vector<std::string>{"2:5 " + call_missing("validate_token")});
  // A decorator that is a call is reported once, worded as a decorator, whichever is seen first.
  EXPECT_EQ(findings_of(kCode, "@login_required()\nclass View: pass\n"),
            std::vector<std::string>{"1:2 " + decorator_missing("login_required")});
  EXPECT_EQ(findings_of(kCode, "@permission_required('admin')\ndef f(): pass\n"),
            std::vector<std::string>{"1:2 " + decorator_missing("permission_required")});
  // Findings come in offset order across shapes and depths.
  EXPECT_EQ(finding_texts(kCode, "x = [sanitize(v) for v in vs]\n"
                                 "def f():\n    @throttle\n    def g(): return escape_html(s)\n"
                                 "y = lambda: check_auth()\n"),
            (std::vector<std::string>{"sanitize", "throttle", "escape_html", "check_auth"}));
}

// Only a direct call or decorator whose target is a bare name on the list counts: attribute calls,
// subscripted or returned callables, plain references and near spellings such as validate_tokens
// stay quiet.
TEST(PhantomGuard, OnlyBareNamesOfTheListAreExamined) {
  const char* quiet[] = {
      "auth.validate_token(t)\n",
      "request.sanitize_input()\n",
      "@auth.requires_auth\ndef f(): pass\n",
      "@decorators.login_required()\ndef f(): pass\n",
      "Validate_Token(t)\n",  // the list is case-sensitive
      "validate_tokens(t)\n",
      "f = validate_token\n",  // named, not called
      "handlers[0](t)\n",
      "get_guard()(t)\n",
      "@property\ndef login_required(self): pass\n",
  };
  for (const char* source : quiet) EXPECT_EQ(findings_of(kCode, source), std::vector<std::string>{}) << source;
}

// Any binding silences the name whatever its scope: parameters of an unrelated function, every
// assignment and loop target form, a walrus, a comprehension variable, global and nonlocal
// declarations, a type alias, and a function nested in a method.
TEST(PhantomGuard, AnyBindingAnywhereInTheModuleSilencesTheName) {
  const char* bound[] = {
      "from auth import validate_token\n",
      "from auth import check as validate_token\n",
      "import validate_token\n",
      "import validate_token.sub\n",
      "import auth as validate_token\n",
      "def validate_token(t): pass\n",
      "async def validate_token(t): pass\n",
      "class validate_token: pass\n",
      "def handler(validate_token): pass\n",
      "def handler(*, validate_token=None): pass\n",
      "def handler(*validate_token): pass\n",
      "def handler(**validate_token): pass\n",
      "def handler(validate_token, /): pass\n",
      "check = lambda validate_token: 0\n",
      "validate_token = make_validator()\n",
      "a, (validate_token, c) = x\n",
      "[validate_token, *rest] = x\n",
      "validate_token: Callable = make()\n",
      "validate_token += 1\n",
      "for validate_token in checks: pass\n",
      "with make() as validate_token: pass\n",
      "if (validate_token := make()): pass\n",
      "checks = [validate_token for validate_token in xs]\n",
      "def f():\n    global validate_token\n",
      "def f():\n    def g():\n        nonlocal validate_token\n",
      "type validate_token = int\n",
      "class C:\n    def m(self):\n        def validate_token(t): pass\n",
  };
  for (const char* binding : bound) {
    // The binding follows the call, so a name bound after its use still counts.
    std::string source = std::string("validate_token(t)\n") + binding;
    EXPECT_EQ(findings_of(kCode, source), std::vector<std::string>{}) << source;
  }
}

// None of these binds the called name: a dotted import binds only its first part, a from-import
// binds the imported name rather than the module, and except-as, match captures, attribute or
// subscript targets, del and type parameters never silence it.
TEST(PhantomGuard, ExceptNamesMatchCapturesAndAttributeTargetsDoNotBind) {
  const char* unbound[] = {
      "try:\n    pass\nexcept ValueError as sanitize:\n    pass\n",
      "match x:\n    case sanitize:\n        pass\n",
      "match x:\n    case [*sanitize]:\n        pass\n",
      "match x:\n    case {'k': 1, **sanitize}:\n        pass\n",
      "match x:\n    case Point(x=0) as sanitize:\n        pass\n",
      "self.sanitize = make()\n",
      "handlers['sanitize'] = make()\n",
      "del sanitize\n",
      "import pkg.sanitize\n",  // binds `pkg`
      "from sanitize import clean\n",  // binds `clean`
      "def f[sanitize](): pass\n",
  };
  for (const char* binding : unbound) {
    // The binding comes before the call here, so the finding is not down to order.
    std::string source = std::string(binding) + "sanitize(text)\n";
    auto found = finding_texts(kCode, source);
    EXPECT_EQ(found, std::vector<std::string>{"sanitize"}) << source;
  }
}

// With several bound names one edit away the smallest in byte order is named: verify_tokem and
// verify_tokens both qualify, and 'm' sorts before 'n'.
TEST(PhantomGuard, NearMissIsOneEditAwayAndTheSmallestInByteOrder) {
  EXPECT_EQ(findings_of(kCode, "def validate_tokn(t): pass\nvalidate_token(t)\n"),
            std::vector<std::string>{"2:1 " + call_typo("validate_token", "validate_tokn")});
  EXPECT_EQ(findings_of(kCode, "verify_tokens = verify_tokem = 1\nverify_token(t)\n"),
            std::vector<std::string>{"2:1 " + call_typo("verify_token", "verify_tokem")});
  struct Case {
    const char* bound;
    const char* near;  // empty: no near-miss
  } cases[] = {
      {"sanitise", "sanitise"},    // one substitution
      {"sanitze", "sanitze"},      // one deletion
      {"sanitizer", "sanitizer"},  // one insertion
      {"xsanitize", "xsanitize"},
      {"anitize", "anitize"},
      {"sanitzie", ""},     // a swap of neighbours is two edits
      {"sanitizers", ""},   // two insertions
      {"Sanitise", ""},     // two substitutions
      {"sanitiz\u00e9", "sanitiz\u00e9"},  // one character, two bytes
      {"sanitiz\u00e9s", ""},  // byte length differs by two
  };
  for (const Case& c : cases) {
    std::string source = std::string(c.bound) + " = 1\nsanitize(x)\n";
    auto found = findings_of(kCode, source);
    // Stops the case before found[0] is read from an empty result.
    ASSERT_EQ(found.size(), 1u) << source;
    if (*c.near) {
      EXPECT_EQ(found[0], "2:1 " + call_typo("sanitize", c.near)) << source;
    } else {
      EXPECT_EQ(found[0], "2:1 " + call_missing("sanitize")) << source;
    }
  }
}

// security.extra adds names to the guard list; without it check_tenant is ignored, and a
// configured name is still silenced by a binding such as the import below.
TEST(PhantomGuard, ConfiguredExtraNamesAreGuardsToo) {
  const char* source = "check_tenant(request)\nvalidate_token(t)\n";
  EXPECT_EQ(finding_texts(kCode, source), std::vector<std::string>{"validate_token"});
  RuleRun run;
  run.config.security.extra = {"check_tenant"};
  EXPECT_EQ(findings_of(kCode, source, run),
            (std::vector<std::string>{"1:1 " + call_missing("check_tenant"),
                                      "2:1 " + call_missing("validate_token")}));
  EXPECT_EQ(findings_of(kCode, "from t import check_tenant\ncheck_tenant(r)\n", run),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace tw

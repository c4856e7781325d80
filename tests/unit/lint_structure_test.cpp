// The structure rules: verbose names, defensive handlers, oversized files, redundant type
// hints, deep nesting, deep data literals and dispatch ladders, each run through check_file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.hpp"
#include "diagnostics/position.hpp"
#include "lint/engine.hpp"
#include "lint/registry.hpp"
#include "python/python.hpp"

namespace tw {
namespace {

// Builds the shipped registry once, on first call, and hands every test in the file the same
// instance. The entries that `find` returns stay valid for the whole run because the registry is a
// function-local static.
const Registry& shipped() {
  static const Registry registry = Registry::shipped();
  return registry;
}

// A missing entry or factory records a non-fatal failure and yields nullptr, so the test keeps
// going. Every caller must check the pointer before use; `run` does this at the front of its rule
// set.
std::unique_ptr<Rule> make_rule(std::string_view code) {
  const RegistryEntry* entry = shipped().find(code);
  EXPECT_TRUE(entry && entry->make) << code << " has no implementation";
  return entry && entry->make ? entry->make() : nullptr;
}

// "{line}:{column} {code} {message}" for each finding of the rule `code` on `source`, in the
// order the rule appended them; severity and fix are checked on the way.
std::vector<std::string> run(std::string_view code, std::string_view source,
                             const Limits& limits = {}, std::string_view path = "pkg/mod.py") {
  // Parsing comes first so that a broken snippet reports the parser's own message together with
  // the source. The function then returns no findings instead of linting a module that does not
  // exist.
  auto module = py::parse_module(source);
  EXPECT_TRUE(module.ok()) << module.error().display() << "\n" << source;
  if (!module) return {};
  // The rule set holds exactly one rule, so every finding comes from the code under test and
  // arrives in the order that rule appended it.
  RuleSet rules;
  rules.push_back(make_rule(code));
  // Guards against the nullptr that `make_rule` returns for an unknown code. That case has already
  // been recorded as a failure.
  if (!rules.front()) return {};
  // The config stays at its defaults while the separately passed `limits` goes into the context. A
  // case can therefore change one threshold without building a whole config.
  Config config;
  // The path matters to rules that treat test files differently, such as TWK060 and TWK120. The
  // default "pkg/mod.py" sits in no test directory and has no test-style file name.
  LintContext ctx{path, source, *module, limits, config};
  std::vector<std::string> lines;
  // Each finding is checked here for the rule's code, warning severity and no fix. Unlike the
  // shared runner, this helper does not check the range against the source length.
  for (const Diagnostic& d : check_file(ctx, rules)) {
    EXPECT_EQ(d.code, code);
    EXPECT_EQ(d.severity, Severity::Warning) << d.message;
    EXPECT_FALSE(d.fix.has_value()) << d.message;
    // `line_col` turns the byte offset into a one-based line and column. The TWK060 test's third
    // line expects "3:15" after two-byte letters, which shows that the column counts characters,
    // not bytes.
    LineCol at = line_col(source, d.range.start);
    lines.push_back(std::to_string(at.line) + ":" + std::to_string(at.column) + " " + d.code + " " +
                    d.message);
  }
  // Returns one line per finding in the form "line:column code message", so a whole expected
  // vector can be compared with a single EXPECT_EQ.
  return lines;
}

// One table row: a snippet, its exact expected finding lines, and the limits to lint under.
// `source` is a borrowed pointer, so a string built beforehand (for example `at_400` or `four`)
// must outlive the `run_cases` call that reads it.
struct Case {
  const char* source;
  std::vector<std::string> expected;
  Limits limits = {};
};

// Runs each row on its own and prints the snippet when it fails. One bad row does not stop the
// rows after it.
void run_cases(std::string_view code, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(run(code, c.source, c.limits), c.expected) << "source:\n" << c.source;
  }
}

// Starts from default `Limits`, lets the lambda change one field, and returns the copy. Every
// other threshold keeps its default, which the expected messages rely on.
template <class F>
Limits limits_with(F&& change) {
  Limits limits;
  change(limits);
  return limits;
}

// Each of the eight codes must have a factory, and the rule it builds must report the same code
// and name the registry lists. The ASSERT inside the loop stops at the first missing code.
TEST(StructureRules, RegisteredUnderTheirCatalogueNames) {
  for (std::string_view code :
       {"TWK030", "TWK080", "TWK082", "TWK040", "TWK060", "TWK084", "TWK130", "TWK120"}) {
    const RegistryEntry* entry = shipped().find(code);
    ASSERT_TRUE(entry && entry->make) << code;
    auto rule = entry->make();
    EXPECT_EQ(rule->code(), code);
    EXPECT_EQ(rule->name(), entry->name);
  }
}

// ---- TWK060 VerboseNaming ---------------------------------------------------------------

std::string verbose(std::string_view name, int words) {
  // The word count in this message is the rule's own tally, so the expected strings below record
  // how names get split.
  return "identifier `" + std::string(name) + "` is verbose (" + std::to_string(words) + " words)";
}

// Splitting works like this: `getUserName` breaks at r→U and e→N into 3 words. `JSONParser` has no
// lower-to-upper step (N→P is upper to upper), so it counts 1. `parseJSONResponse` breaks only at
// e→J, giving 2. Leading, trailing or doubled underscores add no empty words, so `__init__` is 1
// and `a__b_` is 2.
TEST(VerboseNaming, CountsWordsAtUnderscoresAndLowerToUpperSteps) {
  // With a limit of 0 every name is reported, which shows its count.
  Limits zero = limits_with([](Limits& l) { l.max_identifier_words = 0; });
  std::string source =
      "getUserName = JSONParser = parseJSONResponse = __init__ = value2Name = _ = 1\n"
      "XMLDocumentReaderFactoryImpl = calculate_total_value_for_user = a__b_ = 2\n"
      "r\xC3\xA9sum\xC3\xA9\xC3\x89"
      "crit = \xCE\xB1\xCE\xB2\xCE\x93\xCE\xB4 = 3\n";
  std::vector<std::string> expected = {
      "1:1 TWK060 " + verbose("getUserName", 3),
      "1:15 TWK060 " + verbose("JSONParser", 1),
      "1:28 TWK060 " + verbose("parseJSONResponse", 2),
      "1:48 TWK060 " + verbose("__init__", 1),
      // A digit is neither lower nor upper case: `e2N` is no word boundary.
      "1:59 TWK060 " + verbose("value2Name", 1),
      "1:72 TWK060 " + verbose("_", 1),
      "2:1 TWK060 " + verbose("XMLDocumentReaderFactoryImpl", 4),
      "2:32 TWK060 " + verbose("calculate_total_value_for_user", 5),
      "2:65 TWK060 " + verbose("a__b_", 2),
      // Letter case beyond ASCII: `é` then `É`, `β` then `Γ`.
      "3:1 TWK060 " + verbose("r\xC3\xA9sum\xC3\xA9\xC3\x89"
                              "crit",
                              2),
      "3:15 TWK060 " + verbose("\xCE\xB1\xCE\xB2\xCE\x93\xCE\xB4", 2),
  };
  // A limit of 0 forces a finding for every identifier. The expected list is therefore the full
  // token-order list of names with their counts.
  EXPECT_EQ(run("TWK060", source, zero), expected);
}

// These rows show a default limit of four words: a four-word name passes and a five-word one is
// reported. A name is reported only at its first occurrence, here the parameter at 1:7, even
// though it then appears as an attribute, a value and a keyword argument.
TEST(VerboseNaming, ReportsEachDistinctNameOnceAboveTheLimit) {
  run_cases("TWK060",
            {
                // 4 words at the default limit passes; 5 words is reported once, at its first
                // occurrence, whatever role the later ones play.
                {"get_user_account_balance = 1\n", {}},
                {"def f(get_user_account_balance_total):\n"
                 "    obj.get_user_account_balance_total = get_user_account_balance_total\n"
                 "    g(get_user_account_balance_total=get_user_account_balance_total)\n",
                 {"1:7 TWK060 " + verbose("get_user_account_balance_total", 5)}},
                {"getUserAccountBalanceNow = XMLDocumentReaderFactoryImpl\n",
                 {"1:1 TWK060 " + verbose("getUserAccountBalanceNow", 5)}},
                // Two verbose names, each once, in token order.
                {"class VeryLongClassNameForTheThing:\n"
                 "    def do_the_whole_thing_now(self): return VeryLongClassNameForTheThing\n",
                 {"1:7 TWK060 " + verbose("VeryLongClassNameForTheThing", 7),
                  "2:9 TWK060 " + verbose("do_the_whole_thing_now", 5)}},
                // The limit is the file's own.
                {"get_user_name = 1\n",
                 {"1:1 TWK060 " + verbose("get_user_name", 3)},
                 limits_with([](Limits& l) { l.max_identifier_words = 2; })},
                // Strings, comments and keywords are not identifiers.
                {"x = 'get_user_account_balance_total'  # get_user_account_balance_total\n", {}},
            });
}

// The same rule instance checks the same file twice. Both calls report the one name, so the rule's
// memory of already-reported names is cleared at the start of each `check_file`. If it were not,
// the second call would find nothing.
TEST(VerboseNaming, ForgetsReportedNamesBetweenFiles) {
  auto module = py::parse_module("get_user_account_balance_total = 1\n");
  ASSERT_TRUE(module.ok());
  RuleSet rules;
  rules.push_back(make_rule("TWK060"));
  Config config;
  // The source view comes from the parsed module itself, so the context and the module describe
  // the same text.
  LintContext ctx{"a.py", module->source(), *module, config.limits, config};
  EXPECT_EQ(check_file(ctx, rules).size(), 1u);
  EXPECT_EQ(check_file(ctx, rules).size(), 1u);
}

// The TWK060 findings on `source` as the file `path`, claimed by the tests profile or not.
std::vector<std::string> verbose_names_in(std::string_view path, std::string_view source,
                                          bool tests_profile = false) {
  // Same setup as `run`, but the context's sixth field marks the file as claimed by the tests
  // profile. The result is the covered text of each finding instead of formatted lines.
  auto module = py::parse_module(source);
  EXPECT_TRUE(module.ok()) << source;
  if (!module) return {};
  RuleSet rules;
  rules.push_back(make_rule("TWK060"));
  Config config;
  // `tests_profile` is the flag that exempts test names even when the path itself looks like
  // ordinary package code, as in "pkg/check_cart.py".
  LintContext ctx{path, source, *module, config.limits, config, tests_profile};
  std::vector<std::string> names;
  for (const Diagnostic& d : check_file(ctx, rules)) {
    // Each range covers exactly the reported identifier, so comparing texts also checks that range
    // start and end fall on the name.
    names.emplace_back(source.substr(d.range.start, d.range.end - d.range.start));
  }
  return names;
}

// In a test file, names judged to be tests are skipped: `test_`-prefixed and `test`-camel
// functions and methods, and classes that start with `Test` or end in `TestCase`. A module-level
// `test_` assignment, a `testing_` function and other classes are still judged.
TEST(VerboseNaming, TestNamesInTestFilesAreNotJudged) {
  const std::string source =
      "def test_discount_applies_to_orders_over_limit(): pass\n"
      "class TestCart:\n"
      "    def testDiscountAppliesOverTheLimit(self): pass\n"
      "    def helper_that_builds_a_big_cart(self): pass\n"
      "def testing_helper_with_many_words(): pass\n"
      "test_total_of_all_the_orders = 1\n"
      "class TestCheckoutWithExpiredCoupon: pass\n"
      "class CheckoutDiscountRulesTestCase: pass\n"
      "class CheckoutDiscountRulesBuilderFactory: pass\n";
  // Outside any test context, all eight long names are reported in source order. `TestCart` is
  // absent only because it has two words.
  const std::vector<std::string> all = {"test_discount_applies_to_orders_over_limit",
                                        "testDiscountAppliesOverTheLimit",
                                        "helper_that_builds_a_big_cart",
                                        "testing_helper_with_many_words",
                                        "test_total_of_all_the_orders",
                                        "TestCheckoutWithExpiredCoupon",
                                        "CheckoutDiscountRulesTestCase",
                                        "CheckoutDiscountRulesBuilderFactory"};
  // Tests are named for what they check; other names still count.
  const std::vector<std::string> helpers = {
      "helper_that_builds_a_big_cart", "testing_helper_with_many_words",
      "test_total_of_all_the_orders", "CheckoutDiscountRulesBuilderFactory"};
  // The paths cover the other cases. A directory component named exactly `test` or `tests`, with
  // either slash style, marks a test file. A `testsuite` directory or a module named `tests.py`
  // does not.
  EXPECT_EQ(verbose_names_in("pkg/cart.py", source), all);
  EXPECT_EQ(verbose_names_in("pkg/check_cart.py", source, /*tests_profile=*/true), helpers);
  EXPECT_EQ(verbose_names_in("tests/cart.py", source), helpers);
  EXPECT_EQ(verbose_names_in("pkg/test/unit/cart.py", source), helpers);
  EXPECT_EQ(verbose_names_in("pkg\\tests\\cart.py", source), helpers);
  EXPECT_EQ(verbose_names_in("pkg/testsuite/cart.py", source), all);
  EXPECT_EQ(verbose_names_in("pkg/tests.py", source), all);
  // A test name used before its definition is not judged either.
  EXPECT_EQ(verbose_names_in("tests/t.py",
                             "run(test_discount_applies_to_orders_over_limit)\n"
                             "def test_discount_applies_to_orders_over_limit(): pass\n"),
            std::vector<std::string>{});
}

// ---- TWK030 DefensiveExcept -------------------------------------------------------------

constexpr const char* kDefensive =
    "TWK030 broad except whose body only passes, logs, or re-raises adds no value";

// Joins a "line:column" position and a message into the form `run` produces.
std::string at(const char* position, const char* rest) {
  return std::string(position) + " " + rest;
}

// Every broad handler here is reported at the `except` keyword. Broad means a bare `except`,
// `Exception` or `BaseException`, including `except*`. The body is one statement that passes,
// re-raises, raises an exception without the caught one as its cause, or calls print or a logger
// method.
TEST(DefensiveExcept, BroadHandlersWithAUselessBody) {
  run_cases(
      "TWK030",
      {
          {"try:\n    x()\nexcept Exception:\n    pass\n", {at("3:1", kDefensive)}},
          {"try:\n    x()\nexcept:\n    raise\n", {at("3:1", kDefensive)}},
          {"try:\n    x()\nexcept BaseException as e:\n    raise e\n", {at("3:1", kDefensive)}},
          // A bare name raised without the caught exception as its cause, or the caught
          // exception itself, translates nothing.
          {"try:\n    x()\nexcept Exception:\n    raise Failed\n", {at("3:1", kDefensive)}},
          {"try:\n    x()\nexcept Exception as e:\n    raise Failed\n", {at("3:1", kDefensive)}},
          {"try:\n    x()\nexcept Exception as e:\n    raise Failed from None\n",
           {at("3:1", kDefensive)}},
          {"try:\n    x()\nexcept Exception as e:\n    raise Failed from other\n",
           {at("3:1", kDefensive)}},
          {"try:\n    x()\nexcept Exception:\n    raise Failed from e\n", {at("3:1", kDefensive)}},
          {"try:\n    x()\nexcept Exception as e:\n    raise e from e\n", {at("3:1", kDefensive)}},
          {"try:\n    x()\nexcept Exception:\n    logger.exception(exc)\n",
           {at("3:1", kDefensive)}},
          {"try:\n    x()\nexcept Exception:\n    self.log.debug('x')\n", {at("3:1", kDefensive)}},
          {"try:\n    x()\nexcept Exception as e:\n    print(e)\n", {at("3:1", kDefensive)}},
          {"try:\n    x()\nexcept Exception: logging.warning('x')\n", {at("3:1", kDefensive)}},
          {"try:\n    x()\nexcept* Exception:\n    pass\n", {at("3:1", kDefensive)}},
          // Every handler is judged; here only the second is broad. Nested statements too.
          {"def f():\n"
           "    for i in y:\n"
           "        try:\n"
           "            x()\n"
           "        except ValueError:\n"
           "            pass\n"
           "        except Exception:\n"
           "            pass\n",
           {at("7:9", kDefensive)}},
      });
}

// None of these are reported. A tuple holding `Exception` and a dotted `builtins.Exception` do not
// count as broad. A log followed by `raise`, a plain `log(e)` call, an uncalled `logger.error`,
// `...`, `return None`, a `from e` translation and the method name `failure` all make the body
// count as doing something.
TEST(DefensiveExcept, NarrowHandlersAndUsefulBodiesPass) {
  run_cases("TWK030",
            {
                {"try:\n    x()\nexcept ValueError:\n    pass\n", {}},
                {"try:\n    x()\nexcept (Exception, KeyError):\n    pass\n", {}},
                {"try:\n    x()\nexcept builtins.Exception:\n    pass\n", {}},
                {"try:\n    x()\nexcept Exception as e:\n    log.error(e)\n    raise\n", {}},
                {"try:\n    x()\nexcept Exception as e:\n    handle(e)\n", {}},
                {"try:\n    x()\nexcept Exception as e:\n    log(e)\n", {}},
                {"try:\n    x()\nexcept Exception:\n    logger.error\n", {}},
                {"try:\n    x()\nexcept Exception:\n    ...\n", {}},
                {"try:\n    x()\nexcept Exception:\n    return None\n", {}},
                {"try:\n    x()\nexcept Exception as e:\n    raise Failed('x') from e\n", {}},
                // Translated into another exception that keeps the failure as its cause.
                {"try:\n    x()\nexcept Exception as e:\n    raise Failed from e\n", {}},
                {"try:\n    x()\nexcept BaseException as err:\n    raise Failed from err\n", {}},
                {"try:\n    x()\nexcept* Exception as e:\n    raise Failed from e\n", {}},
                {"try:\n    x()\nexcept Exception:\n    logger.failure('x')\n", {}},
                {"try:\n    x()\nfinally:\n    pass\n", {}},
            });
}

// ---- TWK080 OversizedFile ---------------------------------------------------------------

std::string lines_of(const char* line, int count) {
  // Repeats `line` `count` times. The TWK080 rows use it to build files just at and just over the
  // default limit.
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

// The count is the number of line feeds, plus one if the text does not end in one. "a\nb\nc" is 3
// while "a\nb\nc\n\n" is 4. A CR before a LF adds nothing. An empty file is 0, and a file of one
// "\n" is 1, which exceeds a limit of 0.
TEST(OversizedFile, CountsLineFeedsPlusAnUnterminatedLastLine) {
  Limits three = limits_with([](Limits& l) { l.file_max_lines = 3; });
  Limits zero = limits_with([](Limits& l) { l.file_max_lines = 0; });
  const char* four = "1:1 TWK080 file has 4 lines (max 3); split it into smaller modules";
  std::string at_400 = lines_of("x = 1\n", 400);
  std::string at_401 = lines_of("x = 1\n", 401);
  // The last two rows use default limits: 400 lines pass and 401 are reported "(max 400)". A file
  // is reported only when its count is greater than the limit, always at 1:1.
  run_cases(
      "TWK080",
      {
          {"a\nb\nc\n", {}, three},
          {"a\nb\nc", {}, three},
          {"a\nb\nc\nd", {four}, three},
          {"a\nb\nc\n\n", {four}, three},
          {"a\r\nb\r\nc\r\n", {}, three},
          {"", {}, zero},
          {"\n", {"1:1 TWK080 file has 1 lines (max 0); split it into smaller modules"}, zero},
          {at_400.c_str(), {}},
          {at_401.c_str(),
           {"1:1 TWK080 file has 401 lines (max 400); split it into smaller modules"}},
      });
}

// ---- TWK040 RedundantTypeHint -----------------------------------------------------------

TEST(RedundantTypeHint, BareBuiltinAgainstItsOwnLiteralKind) {
  // The position is the annotation, not the target: in "count: int = 0" the hint starts at column
  // 8. Hex ints, exponent floats, imaginary literals, bytes, booleans and implicitly concatenated
  // strings all match their bare builtin.
  run_cases(
      "TWK040",
      {
          {"count: int = 0\n", {"1:8 TWK040 type hint `int` restates the literal value"}},
          {"name: str = \"x\"\n", {"1:7 TWK040 type hint `str` restates the literal value"}},
          {"ratio: float = 0.5\n", {"1:8 TWK040 type hint `float` restates the literal value"}},
          {"flag: bool = True\n", {"1:7 TWK040 type hint `bool` restates the literal value"}},
          {"z: complex = 2j\n", {"1:4 TWK040 type hint `complex` restates the literal value"}},
          {"raw: bytes = b'x'\n", {"1:6 TWK040 type hint `bytes` restates the literal value"}},
          {"big: float = 1e3\n", {"1:6 TWK040 type hint `float` restates the literal value"}},
          {"s: str = 'a' 'b'\n", {"1:4 TWK040 type hint `str` restates the literal value"}},
          {"class C:\n    def __init__(self):\n        self.n: int = 0x10\n",
           {"3:17 TWK040 type hint `int` restates the literal value"}},
      });
}

// These are not reported. `True` is not taken as an int, `1` is not taken as a float, and `-1` is
// a unary expression rather than a literal. f-strings, the wrong string kind, generic, dotted or
// quoted annotations, a container with an empty literal, and type comments also pass.
TEST(RedundantTypeHint, AnythingElsePasses) {
  run_cases("TWK040", {
                          {"count: int = len(items)\n", {}},
                          {"ratio: float = 1\n", {}},
                          {"x: int = -1\n", {}},
                          {"x: int\n", {}},
                          {"x: int = True\n", {}},
                          {"x: bool = None\n", {}},
                          {"x: str = f'{a}'\n", {}},
                          {"x: str = b'x'\n", {}},
                          {"x: bytes = 'x'\n", {}},
                          {"x: complex = 2.0\n", {}},
                          {"x: Optional[int] = 0\n", {}},
                          {"x: builtins.int = 0\n", {}},
                          {"x: 'int' = 0\n", {}},
                          {"x: list = []\n", {}},
                          {"x = 0  # type: int\n", {}},
                      });
}

// Directly in a class body an annotation declares a field (dataclasses, NamedTuple, TypedDict,
// settings classes); dropping it would drop the field.
TEST(RedundantTypeHint, ClassBodyFieldsAreNotRedundant) {
  // The exemption applies only to statements whose direct parent is a class body, even a one-line
  // body. Annotations in a method, under an `if` in a class, after the class ends, or beside a
  // nested class are still reported.
  run_cases("TWK040",
            {
                {"@dataclass\nclass Server:\n    port: int = 8080\n    host: str = 'x'\n", {}},
                {"class Point(NamedTuple):\n    x: float = 0.0\n    def f(self): pass\n", {}},
                {"class A:\n    class B:\n        flag: bool = False\n", {}},
                // Everywhere else in and around a class the rule still applies.
                {"class C:\n    def __init__(self):\n        port: int = 80\n",
                 {"3:15 TWK040 type hint `int` restates the literal value"}},
                {"class C:\n    if DEBUG:\n        port: int = 80\n",
                 {"3:15 TWK040 type hint `int` restates the literal value"}},
                {"class C:\n    x: int = 1\ny: int = 2\n",
                 {"3:4 TWK040 type hint `int` restates the literal value"}},
                {"def f():\n    class C:\n        x: int = 1\n    y: int = 2\n",
                 {"4:8 TWK040 type hint `int` restates the literal value"}},
                {"class C: x: int = 1\n", {}},
            });
}

// ---- TWK082 DeepNesting -----------------------------------------------------------------

std::string nesting(int limit, const char* function) {
  // Both the limit and the function's name appear in the message, so each row also checks which
  // function the finding is credited to.
  return "TWK082 nesting deeper than " + std::to_string(limit) + " levels in function `" +
         function + "`";
}

TEST(DeepNesting, ReportsTheFirstStatementBeyondTheLimitOncePerFunction) {
  run_cases("TWK082", {
                          {"def f(rows):\n"
                           "    for row in rows:\n"
                           "        if row:\n"
                           "            for x in row:\n"
                           "                if x:\n"
                           "                    for y in x:\n"
                           "                        emit(x)\n"
                           "                        emit(y)\n",
                           {"7:25 " + nesting(4, "f")}},
                          {"def f(rows):\n"
                           "    for row in rows:\n"
                           "        if row:\n"
                           "            for x in row:\n"
                           "                if x:\n"
                           "                    emit(x)\n",
                           {}},
                          // Two deep regions: only the first in walk order.
                          {"async def g():\n"
                           "    while a:\n"
                           "        with b:\n"
                           "            try:\n"
                           "                for c in d:\n"
                           "                    if e:\n"
                           "                        first()\n"
                           "            finally:\n"
                           "                pass\n"
                           "    while a:\n"
                           "        with b:\n"
                           "            try:\n"
                           "                for c in d:\n"
                           "                    if e:\n"
                           "                        second()\n"
                           "            finally:\n"
                           "                pass\n",
                           {"7:25 " + nesting(4, "g")}},
                          // The limit is the file's own; methods are functions.
                          {"class C:\n"
                           "    def m(self):\n"
                           "        if a:\n"
                           "            if b:\n"
                           "                x()\n",
                           {"5:17 " + nesting(1, "m")},
                           limits_with([](Limits& l) { l.nesting_max_depth = 1; })},
                          {"def f():\n    x()\n    if a:\n        y()\n",
                           {"4:9 " + nesting(0, "f")},
                           limits_with([](Limits& l) { l.nesting_max_depth = 0; })},
                      });
}

// Each snippet nests an `if` inside one block of a different kind, under a limit of 1. Exactly one
// finding must land on `hit()`, which shows that `for`/`while` else, elif/else, multi-item `with`,
// each try clause, `except*` and the async forms all add a level.
TEST(DeepNesting, EveryKindOfBlockAddsOneLevel) {
  Limits one = limits_with([](Limits& l) { l.nesting_max_depth = 1; });
  const char* blocks[] = {
      "for a in b:\n        pass\n    else:\n        if c:\n            hit()\n",
      "while a:\n        pass\n    else:\n        if c:\n            hit()\n",
      "if a:\n        pass\n    elif b:\n        pass\n    else:\n        if c:\n            "
      "hit()\n",
      "with a as b, c:\n        if c:\n            hit()\n",
      "try:\n        pass\n    except E:\n        if c:\n            hit()\n",
      "try:\n        pass\n    except E:\n        pass\n    else:\n        if c:\n"
      "            hit()\n",
      "try:\n        pass\n    finally:\n        if c:\n            hit()\n",
      "try:\n        pass\n    except* E:\n        if c:\n            hit()\n",
      "async for a in b:\n        if c:\n            hit()\n",
      "async with a:\n        if c:\n            hit()\n",
  };
  for (const char* block : blocks) {
    // Each snippet is written with a four-space continuation indent, so prefixing "    " places it
    // in the body of `async def f`.
    std::string source = std::string("async def f():\n    ") + block;
    std::vector<std::string> found = run("TWK082", source, one);
    ASSERT_EQ(found.size(), 1u) << source;
    EXPECT_TRUE(found.front().ends_with(nesting(1, "f"))) << source;
    // The finding is at `hit()`, the first statement two blocks down.
    size_t hit = source.find("hit()");
    // `find` gives a size_t, but `line_col` takes a 32-bit offset, hence the cast. This is fine
    // for snippets this small.
    LineCol expected = line_col(source, static_cast<uint32_t>(hit));
    EXPECT_TRUE(found.front().starts_with(std::to_string(expected.line) + ":" +
                                          std::to_string(expected.column) + " "))
        << found.front();
  }
}

// The four-block row reaches `deep()` through `elif`, which stays at level 4 and passes. `else:
// if` opens a new `if` one level further down, so `deep()` reaches level 5 and is reported.
// Anything under `match` is neither counted nor reported.
TEST(DeepNesting, ElifChainsMatchAndNestedDefinitionsAddNoLevel) {
  run_cases("TWK082", {
                          // A long elif chain keeps every body at the same level.
                          {"def f(k):\n"
                           "    for i in k:\n"
                           "        if a:\n"
                           "            if b: x()\n"
                           "            elif c: x()\n"
                           "            elif d: x()\n"
                           "            elif e: x()\n"
                           "            else: x()\n",
                           {}},
                          // `else: if` is a new `if` one level further down; `elif` is not.
                          {"def f(k):\n"
                           "    for i in k:\n"
                           "        while a:\n"
                           "            with b:\n"
                           "                if c: x()\n"
                           "                elif d: deep()\n",
                           {}},
                          {"def f(k):\n"
                           "    for i in k:\n"
                           "        while a:\n"
                           "            with b:\n"
                           "                if c: x()\n"
                           "                else:\n"
                           "                    if d: deep()\n",
                           {"7:27 " + nesting(4, "f")}},
                          // Nothing inside `match` counts or is reported.
                          {"def f(k):\n"
                           "    match k:\n"
                           "        case 1:\n"
                           "            for a in b:\n"
                           "                if a:\n"
                           "                    for c in a:\n"
                           "                        if c:\n"
                           "                            while c:\n"
                           "                                x()\n",
                           {}},
                          // A function nested at level 3 counts its own body from 0, and the outer
                          // function does not count what lies inside it.
                          {"def outer():\n"
                           "    for a in b:\n"
                           "        if a:\n"
                           "            for c in a:\n"
                           "                def inner():\n"
                           "                    if c:\n"
                           "                        for d in c:\n"
                           "                            x()\n"
                           "                class K:\n"
                           "                    if c:\n"
                           "                        for d in c:\n"
                           "                            x()\n",
                           {}},
                          // ... and is reported under its own name.
                          {"def outer():\n"
                           "    if a:\n"
                           "        def inner():\n"
                           "            if b:\n"
                           "                if c:\n"
                           "                    x()\n",
                           {"6:21 " + nesting(1, "inner")},
                           limits_with([](Limits& l) { l.nesting_max_depth = 1; })},
                          // Module-level code is no function.
                          {"for a in b:\n"
                           "    if a:\n"
                           "        for c in a:\n"
                           "            if c:\n"
                           "                for d in c:\n"
                           "                    x()\n",
                           {}},
                      });
}

// ---- TWK084 DeepDataNesting -------------------------------------------------------------

std::string data(int depth, int limit) {
  // The message carries both the measured depth and the limit, so each row checks the depth that
  // was computed.
  return "TWK084 data-structure literal nested " + std::to_string(depth) + " levels deep (max " +
         std::to_string(limit) +
         "); model it with a named type (e.g. a dataclass) instead of an inline literal";
}

// Depth is the longest chain of directly nested containers, and it is reported once at the
// outermost one. The default limit is 3: `[[[1]]]` passes and `[[[[1]]]]` is reported. For
// example, `[1, [], [[{}]]]` counts 1 for the outer list plus 3 for `[[{}]]`, giving 4.
TEST(DeepDataNesting, ReportsEachChainOnceAtItsOutermostContainer) {
  run_cases(
      "TWK084",
      {
          {"x = {\"a\": {\"b\": {\"c\": [{\"d\": 1}]}}}\n", {"1:5 " + data(5, 3)}},
          {"x = [[[1]]]\n", {}},
          {"x = [[[[1]]]]\n", {"1:5 " + data(4, 3)}},
          // Depth is the deepest element, not the first one; empty containers count 1.
          {"x = [1, [], [[{}]]]\n", {"1:5 " + data(4, 3)}},
          // Keys carry the chain as well as values, and so does a `**` item's value.
          {"x = {(1, (2, (3,))): 1}\n", {"1:5 " + data(4, 3)}},
          {"x = {**{'a': {'b': {'c': 1}}}}\n", {"1:5 " + data(4, 3)}},
          // Unparenthesised tuples and sets are containers too.
          {"x = 1, (2, {3, (4,)})\n", {"1:5 " + data(4, 3)}},
          // Two deep lists inside one tuple are one chain.
          {"x = ([[[[1]]]], [[[[2]]]])\n", {"1:5 " + data(5, 3)}},
          // Comprehensions: the element (and a dict comprehension's key and value) continue it.
          {"x = [{k: [v] for k, v in i} for i in d]\n", {}},
          {"x = [{k: [[v]] for k, v in i} for i in d]\n", {"1:5 " + data(4, 3)}},
          {"x = {(a, (b,)): [c] for a in d}\n", {}},
          {"x = {(a, (b, (c,))): 0 for a in d}\n", {"1:5 " + data(4, 3)}},
          {"x = {[[[v]]] for v in d}\n", {"1:5 " + data(4, 3)}},
          // The limit is the file's own.
          {"x = [[1]]\ny = [2]\n", {"1:5 " + data(2, 1)}, limits_with([](Limits& l) {
             l.data_nesting_max_depth = 1;
           })},
      });
}

// A non-container in between ends the chain and starts a new one at the next container. The
// finding then points at the inner start, for example 1:8 for the call argument, not the outer
// list at 1:5. One statement can give several findings, listed in source order.
TEST(DeepDataNesting, NonContainersBreakTheChainAndStartNewOnes) {
  run_cases("TWK084", {
                          // A call argument starts its own chain.
                          {"x = [f([[[[1]]]])]\n", {"1:8 " + data(4, 3)}},
                          // So do a starred item, a subscript, a generator expression and a
                          // comprehension's `for` and `if` parts.
                          {"x = [*[[[[1]]]]]\n", {"1:7 " + data(4, 3)}},
                          {"x = [[[a[[[[[1]]]]]]]]\n", {"1:10 " + data(4, 3)}},
                          {"g = ([[[[y]]]] for y in z)\n", {"1:6 " + data(4, 3)}},
                          {"x = [y for y in [[[[1]]]] if y in [[[[2]]]]]\n",
                           {"1:17 " + data(4, 3), "1:35 " + data(4, 3)}},
                          {"x = [[[f'{[[[[1]]]]}']]]\n", {"1:11 " + data(4, 3)}},
                          // Every expression position of every statement is searched.
                          {"@deco([[[[1]]]])\n"
                           "def f(a=[[[[2]]]], *, b: [[[[3]]]] = 0) -> [[[[4]]]]:\n"
                           "    class K:\n"
                           "        def m(self):\n"
                           "            return {1: {2: {3: {4: 5}}}}\n",
                           {"1:7 " + data(4, 3), "2:9 " + data(4, 3), "2:26 " + data(4, 3),
                            "2:44 " + data(4, 3), "5:20 " + data(4, 3)}},
                      });
}

// Containers in assignment, `for`, `del`, comprehension and `with` targets are name patterns, not
// data. Only the value side of an assignment is measured, as the last row's 1:12 shows.
TEST(DeepDataNesting, AssignmentAndDeleteTargetsAreNotContainers) {
  run_cases("TWK084", {
                          {"[a, [b, [c, [d]]]] = value\n", {}},
                          {"(a, (b, (c, (d,)))) = value\n", {}},
                          {"for [a, [b, [c, [d]]]] in x:\n    pass\n", {}},
                          {"del [a, [b, [c, [d]]]]\n", {}},
                          {"x = [y for [a, [b, [c, [d]]]] in z]\n", {}},
                          {"with f() as [a, [b, [c, [d]]]]:\n    pass\n", {}},
                          // The value side still counts.
                          {"[a, [b]] = [[[[1]]]]\n", {"1:12 " + data(4, 3)}},
                      });
}

// ---- TWK130 DispatchLadder --------------------------------------------------------------

std::string equality(int n) {
  // Reports how many `==` branches compare the same value against literals.
  return "TWK130 dispatch ladder: " + std::to_string(n) +
         " `==` branches on the same value \xE2\x80\x94 use a lookup table (dict) or `match` "
         "instead of an if/elif chain";
}

// Reports how many `isinstance` checks test the same value.
std::string isinstance_ladder(int n) {
  return "TWK130 isinstance ladder: " + std::to_string(n) +
         " type checks on the same value \xE2\x80\x94 use polymorphism or `match` instead of an "
         "if/elif chain";
}

// An if/elif chain over the given conditions, with bodies and an optional else.
std::string chain(std::initializer_list<const char*> conditions, bool with_else = false) {
  // Builds a chain with "if" for the first condition and "elif" for the rest, each with a `pass`
  // body, so the first condition always starts at 1:4.
  std::string source;
  bool first = true;
  for (const char* condition : conditions) {
    source += first ? "if " : "elif ";
    source += condition;
    source += ":\n    pass\n";
    first = false;
  }
  if (with_else) source += "else:\n    pass\n";
  return source;
}

// Strings, ints, floats, complex numbers, concatenated strings and hex ints all count as literals.
// The compared value can be an attribute, and spacing does not matter. Under the default limit,
// three branches pass and four are reported. A limit of 2 reports the three-branch chain.
TEST(DispatchLadder, EqualityLaddersOnOneValue) {
  std::string four = chain({"kind == \"a\"", "kind == \"b\"", "kind == \"c\"", "kind == \"d\""});
  std::string four_else =
      chain({"kind == 'a'", "kind  ==  1", "kind == 2.5", "kind == 3j"}, /*with_else=*/true);
  std::string concatenated =
      chain({"obj.kind == 'a' 'b'", "obj.kind == 'c'", "obj.kind == 'd'", "obj.kind == 0x1"});
  std::string three = chain({"kind == 'a'", "kind == 'b'", "kind == 'c'"}, true);
  run_cases("TWK130", {
                          {four.c_str(), {"1:4 " + equality(4)}},
                          {four_else.c_str(), {"1:4 " + equality(4)}},
                          {concatenated.c_str(), {"1:4 " + equality(4)}},
                          {three.c_str(), {}},
                          {three.c_str(), {"1:4 " + equality(3)}, limits_with([](Limits& l) {
                             l.dispatch_max_branches = 2;
                           })},
                      });
}

// Three branches do not exceed the default limit. An empty result with four conditions therefore
// shows that none of these shapes counts as a branch: a name, a negative number, reversed
// operands, `in`, `or`, `!=`, chained `==`, f-strings, bytes, `None`, `True`, another variable,
// `is` and `isinstance`.
TEST(DispatchLadder, AnyOtherConditionShapeBreaksTheLadder) {
  const char* breakers[] = {
      "kind == OTHER",
      "kind == -1",
      "\"d\" == kind",
      "kind in (\"d\", \"e\")",
      "kind == \"d\" or kind == \"e\"",
      "kind != \"d\"",
      "kind == \"d\" == x",
      "kind == f\"d\"",
      "kind == b\"d\"",
      "kind == None",
      "kind == True",
      "kinds == \"d\"",
      "kind is \"d\"",
      "isinstance(kind, str)",
  };
  for (const char* breaker : breakers) {
    std::string source = chain({"kind == 'a'", "kind == 'b'", "kind == 'c'", breaker});
    EXPECT_EQ(run("TWK130", source), std::vector<std::string>{}) << source;
  }
}

// The type argument can be a plain name, a dotted name, a tuple or a `|` union. Four such checks
// on `x` exceed the default of 3, and the else branch adds nothing to the count.
TEST(DispatchLadder, IsinstanceLadders) {
  std::string four = chain(
      {"isinstance(x, A)", "isinstance(x, mod.B)", "isinstance(x, (C, D))", "isinstance(x, E | F)"},
      true);
  run_cases("TWK130", {{four.c_str(), {"1:4 " + isinstance_ladder(4)}}});

  // Each breaker goes in the second position, leaving three matching checks. An empty result shows
  // that a different subject, keyword or starred arguments, the wrong argument count, a dotted
  // `isinstance`, `issubclass`, `==` and `not` are not counted.
  const char* breakers[] = {
      "isinstance(y, B)",          "isinstance(x, cls=B)", "isinstance(*x)",
      "isinstance(x, *types)",     "isinstance(x)",        "isinstance(x, B, C)",
      "builtins.isinstance(x, B)", "issubclass(x, B)",     "x == 'b'",
      "not isinstance(x, B)",
  };
  for (const char* breaker : breakers) {
    std::string source =
        chain({"isinstance(x, A)", breaker, "isinstance(x, C)", "isinstance(x, D)"});
    EXPECT_EQ(run("TWK130", source), std::vector<std::string>{}) << source;
  }
}

// Each chain here has two branches, so the default limit reports nothing. A limit of 1 gives two
// findings, at the outer `if` (2:8) and the inner one (7:12). An `if` under `else` therefore
// starts a separate chain instead of extending the outer one to four branches.
TEST(DispatchLadder, ElseIfIsASeparateChainAndNestedChainsAreFound) {
  Limits one = limits_with([](Limits& l) { l.dispatch_max_branches = 1; });
  const char* source =
      "def f(kind):\n"
      "    if kind == 'a':\n"
      "        pass\n"
      "    elif kind == 'b':\n"
      "        pass\n"
      "    else:\n"
      "        if kind == 'c':\n"
      "            pass\n"
      "        elif kind == 'd':\n"
      "            pass\n";
  EXPECT_EQ(run("TWK130", source), std::vector<std::string>{});
  EXPECT_EQ(run("TWK130", source, one),
            (std::vector<std::string>{"2:8 " + equality(2), "7:12 " + equality(2)}));
}

// ---- TWK120 GodClass --------------------------------------------------------------------

std::string god(std::string_view name, int groups) {
  // LCOM4 is the number of method groups linked by shared receiver attributes, and the message
  // repeats it twice.
  std::string g = std::to_string(groups);
  return "TWK120 class `" + std::string(name) + "` has low cohesion: its methods split into " +
         g + " unrelated groups (LCOM4=" + g + ") \u2014 consider splitting it";
}

// `get_cached` and `set_cached` share `self.cache`, while `query` uses only `self.conn`. Run with
// a class header, this body is reported with 2 groups. That shows `__init__`, although it assigns
// both attributes, does not join the groups.
constexpr const char* kUtilsBody =
    "    def __init__(self, conn):\n"
    "        self.cache = {}\n"
    "        self.conn = conn\n"
    "    def get_cached(self, key):\n"
    "        return self.cache.get(key)\n"
    "    def set_cached(self, key, value):\n"
    "        self.cache[key] = value\n"
    "    def query(self, sql):\n"
    "        return self.conn.execute(sql)\n";

// Puts a class line (and any decorators or bases) in front of the shared body, so the header rows
// differ only in their header.
std::string with_header(std::string header) { return header + kUtilsBody; }

// When `query` also reads `self.cache`, everything joins into one group and nothing is reported.
// Only the rows with three stateful methods in separate groups are reported. The two-group rows
// pass, and the comment on the stub row gives the reason: two stateful methods are fewer than
// three.
TEST(GodClass, SplitsIntoUnrelatedGroups) {
  run_cases("TWK120",
            {
                {"class Utils:\n"
                 "    def __init__(self, conn):\n"
                 "        self.cache = {}\n"
                 "        self.conn = conn\n"
                 "    def get_cached(self, key):\n"
                 "        return self.cache.get(key)\n"
                 "    def set_cached(self, key, value):\n"
                 "        self.cache[key] = value\n"
                 "    def query(self, sql):\n"
                 "        return self.conn.execute(sql, self.cache)\n",
                 {}},
                {"class Two:\n    def __init__(self): self.a = self.b = 0\n"
                 "    def f(self): self.a\n    def g(self): self.b\n",
                 {}},
                // Methods that reach no receiver state are no group of their own: a namespace
                // of static methods, and a cohesive class with hooks, stubs and dunders.
                {"class S:\n    @staticmethod\n    def a(): pass\n"
                 "    @staticmethod\n    def b(): pass\n    @staticmethod\n    def c(): pass\n",
                 {}},
                {"class Queue:\n    def __init__(self): self._data = []\n"
                 "    def put(self, x): self._data.append(x)\n"
                 "    def get(self): return self._data.pop()\n"
                 "    def __aiter__(self): return self\n"
                 "    def __repr__(self): return '<Queue>'\n"
                 "    def hook(self): pass\n"
                 "    @staticmethod\n    def helper(): return 1\n",
                 {}},
                // Two stateful groups and a stub: two methods remain, fewer than three.
                {"class Two:\n    def a(self): self.x\n    def b(self): self.y\n"
                 "    def stub(self): raise NotImplementedError\n",
                 {}},
                {"class Three:\n    def a(self): self.x\n    def b(self): self.y\n"
                 "    def c(self): self.z\n    def stub(self): raise NotImplementedError\n",
                 {"1:7 " + god("Three", 3)}},
                {"def outer():\n    class Inner:\n        def a(self): self.x\n"
                 "        def b(self): self.y\n        def c(self): self.z\n",
                 {"2:11 " + god("Inner", 3)}},
            });
}

// Directories named `test` or `tests`, files starting `test_` or ending `_test`, and `conftest.py`
// skip the rule. `testing.py`, `contest.py` and an `attest` directory still get the finding.
TEST(GodClass, ClassesInTestFilesAreNotJudged) {
  std::string source = with_header("class Utils:\n");
  for (std::string_view path : {"tests/helpers.py", "pkg/test/support.py", "test_api.py",
                                "pkg/test_api.py", "pkg/api_test.py", "conftest.py"}) {
    EXPECT_EQ(run("TWK120", source, {}, path), std::vector<std::string>{}) << path;
  }
  for (std::string_view path : {"pkg/mod.py", "pkg/testing.py", "pkg/contest.py", "attest/a.py"}) {
    EXPECT_EQ(run("TWK120", source, {}, path).size(), 1u) << path;
  }
}

TEST(GodClass, PointsAtTheNameWhateverTheDecorators) {
  EXPECT_EQ(run("TWK120", with_header("@register\nclass Utils(Base):\n")),
            (std::vector<std::string>{"2:7 " + god("Utils", 2)}));
}

// Dataclass and attrs decorators (bare, dotted or called), enum, Protocol, ABC, NamedTuple and
// TypedDict bases, and an `abc.ABCMeta` metaclass all exempt the class. A subscript or keyword
// after the base does not stop the match.
TEST(GodClass, DataAndInterfaceClassesAreAllowlisted) {
  for (const char* header : {
           "@dataclass\nclass Utils:\n",
           "@dataclasses.dataclass(frozen=True)\nclass Utils:\n",
           "@attr.s(auto_attribs=True)\nclass Utils:\n",
           "@attrs.define\nclass Utils:\n",
           "class Utils(enum.Enum):\n",
           "class Utils(str, StrEnum):\n",
           "class Utils(Protocol[T]):\n",
           "class Utils(abc.ABC):\n",
           "class Utils(typing.NamedTuple):\n",
           "class Utils(TypedDict, total=False):\n",
           "class Utils(metaclass=abc.ABCMeta):\n",
       }) {
    EXPECT_EQ(run("TWK120", with_header(header)), std::vector<std::string>{}) << header;
  }
  // Only the written base names count, and a metaclass is not a base.
  for (const char* header : {
           "class Utils(Base):\n",
           "@dataclass_like\nclass Utils:\n",
           "@my.attr\nclass Utils:\n",
           "class Utils(metaclass=Meta):\n",
           "class Utils(Enum.Meta()):\n",
       }) {
    EXPECT_EQ(run("TWK120", with_header(header)).size(), 1u)
        << header;
  }
}

// Raising the component limit to 2 lets two groups pass while three are still reported. Raising
// the minimum method count to 4 silences the three-method class completely.
TEST(GodClass, ThresholdsComeFromTheLimits) {
  std::string three =
      "class C:\n    def a(self): self.x\n    def b(self): self.y\n    def c(self): self.z\n";
  std::string two = "class C:\n    def a(self): self.x\n    def b(self): self.y\n"
                    "    def c(self): self.x\n";
  Limits loose = limits_with([](Limits& l) { l.lcom4_max_components = 2; });
  EXPECT_EQ(run("TWK120", two, loose), std::vector<std::string>{});
  EXPECT_EQ(run("TWK120", three, loose), (std::vector<std::string>{"1:7 " + god("C", 3)}));
  Limits four_methods = limits_with([](Limits& l) { l.lcom4_min_methods = 4; });
  EXPECT_EQ(run("TWK120", three, four_methods), std::vector<std::string>{});
}

}  // namespace
}  // namespace tw

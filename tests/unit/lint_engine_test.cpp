/*
 * Tests how the lint engine dispatches a parsed file to its rules and how it picks the rules for a
 * path. A Probe rule turns each hook call into a finding whose message names the hook and the text
 * it saw, so the order of check_file's findings records the order of passes, rules and statements.
 * trace and check_with_fixes parse a source, build a LintContext from a default Config and run
 * check_file; the second also compares FixUse::Keep with FixUse::Drop. The RulesForFile tests copy
 * the shipped per-file entries into a registry whose factories are make_probe instantiations, and
 * count constructions in g_constructed to show which entries rules_for_file builds.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "config/selector.hpp"
#include "lint/engine.hpp"
#include "python/python.hpp"

namespace tw {
namespace {

// Takes the text up to the first newline, or all of it when there is none, since npos as a length
// takes the rest: "def outer(a):\n    pass" gives "def outer(a):".
std::string_view first_line(std::string_view text) {
  return text.substr(0, text.find('\n'));
}

// Turns every call it receives into a finding, so the findings list records the dispatch.
class Probe : public Rule {
 public:
  explicit Probe(std::string code, bool fixes = false) : code_(std::move(code)), fixes_(fixes) {}
  std::string_view name() const override { return "Probe"; }
  std::string_view code() const override { return code_; }

  // The message quotes the comment span [start, end), and the finding keeps that range.
  void check_comment(const LintContext& ctx, uint32_t start, uint32_t end,
                     std::vector<Diagnostic>& out) const override {
    add(out, "comment " + std::string(ctx.source.substr(start, end - start)), {start, end});
  }
  // All name ranges of one call go into a single finding, so each rule yields one "names" line
  // holding the whole list; an empty list gives just "names".
  void check_names(const LintContext& ctx, NameRanges names,
                   std::vector<Diagnostic>& out) const override {
    std::string joined = "names";
    for (TextRange r : names) {
      joined += ' ';
      joined += ctx.source.substr(r.start, r.end - r.start);
    }
    add(out, joined, {});
  }
  // Only the first line is quoted, so a compound statement reads "stmt def outer(a):" while its
  // body shows up as later findings.
  void check_stmt(const py::Stmt& stmt, const LintContext& ctx,
                  std::vector<Diagnostic>& out) const override {
    std::string_view text = ctx.source.substr(stmt.range.start, stmt.range.end - stmt.range.start);
    add(out, "stmt " + std::string(first_line(text)), stmt.range);
  }
  void check_source(const LintContext&, std::vector<Diagnostic>& out) const override {
    add(out, "source", {});
  }

 private:
  // With fixes_ set, every finding carries a one-edit fix that replaces its range with empty text;
  // the FixUse tests check that Drop strips this fix but keeps the message and range.
  void add(std::vector<Diagnostic>& out, std::string message, TextRange range) const {
    FixSlot fix;
    if (fixes_) fix = Fix{{Edit{"", range}}};
    out.push_back(Diagnostic{.code = code_,
                             .severity = Severity::Warning,
                             .message = std::move(message),
                             .fix = std::move(fix),
                             .range = range});
  }
  std::string code_;
  bool fixes_;
};

// "{code} {message}" for each finding, in order.
std::vector<std::string> trace(std::string_view source, const RuleSet& rules) {
  // A parse failure is reported and gives an empty trace, so the comparison fails instead of
  // dereferencing a failed result.
  auto module = py::parse_module(source);
  EXPECT_TRUE(module.ok()) << module.error().display();
  if (!module) return {};
  Config config;
  LintContext ctx{"a.py", source, *module, config.limits, config};
  std::vector<std::string> lines;
  for (const Diagnostic& d : check_file(ctx, rules)) lines.push_back(d.code + " " + d.message);
  return lines;
}

RuleSet probes(std::initializer_list<const char*> codes) {
  RuleSet rules;
  for (const char* code : codes) rules.push_back(std::make_unique<Probe>(code));
  return rules;
}

// "# inside inner" lies within both functions yet appears once per rule, so comments are visited
// once for the whole file rather than once per enclosing statement.
TEST(CheckFile, PassesInOrderRulesInRegistryOrderCommentsOnce) {
  std::string source =
      "# top\n"
      "def outer(a):\n"
      "    # inside outer\n"
      "    def inner():\n"
      "        return a  # inside inner\n"
      "    return inner\n"
      "x = 1\n";
  // Within each pass, A and then B see an item before the next item comes, so rules interleave per
  // item. The names line lists every name token, uses included, in source order: outer a inner a
  // inner x.
  std::vector<std::string> expected = {
      "A comment # top",
      "B comment # top",
      "A comment # inside outer",
      "B comment # inside outer",
      "A comment # inside inner",
      "B comment # inside inner",
      "A names outer a inner a inner x",
      "B names outer a inner a inner x",
      "A stmt def outer(a):",
      "B stmt def outer(a):",
      "A stmt def inner():",
      "B stmt def inner():",
      "A stmt return a",
      "B stmt return a",
      "A stmt return inner",
      "B stmt return inner",
      "A stmt x = 1",
      "B stmt x = 1",
      "A source",
      "B source",
  };
  EXPECT_EQ(trace(source, probes({"A", "B"})), expected);
}

TEST(CheckFile, StatementPassReachesEveryNestedBlockParentFirst) {
  std::string source =
      "class C:\n"
      "    @staticmethod\n"
      "    def m():\n"
      "        pass\n"
      "for i in x:\n"
      "    a = 1\n"
      "else:\n"
      "    b = 2\n"
      "while y:\n"
      "    c = 3\n"
      "else:\n"
      "    d = 4\n"
      "if p:\n"
      "    e = 5\n"
      "elif q:\n"
      "    f = 6\n"
      "else:\n"
      "    if r: g = 7\n"
      "with open(f) as h:\n"
      "    h2 = 8\n"
      "match z:\n"
      "    case 1:\n"
      "        j = 9\n"
      "    case _:\n"
      "        k = 10\n"
      "try:\n"
      "    l = 11\n"
      "except E:\n"
      "    m = 12\n"
      "else:\n"
      "    n = 13\n"
      "finally:\n"
      "    o = 14\n"
      "try:\n"
      "    pass\n"
      "except* E:\n"
      "    q2 = 15\n"
      "async def co():\n"
      "    async with a:\n"
      "        async for b in c:\n"
      "            p = 16\n";
  // Parents come before their bodies, and a decorated def is quoted from its decorator line. The
  // one-line "if r: g = 7" appears both as the if and as its body.
  std::vector<std::string> expected = {
      "S stmt class C:",
      "S stmt @staticmethod",
      "S stmt pass",
      "S stmt for i in x:",
      "S stmt a = 1",
      "S stmt b = 2",
      "S stmt while y:",
      "S stmt c = 3",
      "S stmt d = 4",
      "S stmt if p:",
      "S stmt e = 5",
      "S stmt f = 6",
      "S stmt if r: g = 7",
      "S stmt g = 7",
      "S stmt with open(f) as h:",
      "S stmt h2 = 8",
      "S stmt match z:",
      "S stmt j = 9",
      "S stmt k = 10",
      "S stmt try:",
      "S stmt l = 11",
      "S stmt m = 12",
      "S stmt n = 13",
      "S stmt o = 14",
      "S stmt try:",
      "S stmt pass",
      "S stmt q2 = 15",
      "S stmt async def co():",
      "S stmt async with a:",
      "S stmt async for b in c:",
      "S stmt p = 16",
  };
  // Keeps only statement findings, because the probe also reports comments, names and the source.
  std::vector<std::string> statements;
  for (const std::string& line : trace(source, probes({"S"}))) {
    if (line.starts_with("S stmt")) statements.push_back(line);
  }
  EXPECT_EQ(statements, expected);
}

// The findings of one probe whose every finding carries a fix.
std::vector<Diagnostic> check_with_fixes(std::string_view source, FixUse use) {
  auto module = py::parse_module(source);
  EXPECT_TRUE(module.ok()) << module.error().display();
  if (!module) return {};
  Config config;
  LintContext ctx{"a.py", source, *module, config.limits, config};
  RuleSet rules;
  rules.push_back(std::make_unique<Probe>("TWK010", /*fixes=*/true));
  return check_file(ctx, rules, use);
}

TEST(CheckFile, FindingsWithoutTheirFixesWhereNoneAreApplied) {
  std::string_view source = "# a\nif x:  # b\n    y = 1\n";
  std::vector<Diagnostic> kept = check_with_fixes(source, FixUse::Keep);
  std::vector<Diagnostic> dropped = check_with_fixes(source, FixUse::Drop);
  // Six findings: comments "# a" and "# b", one names finding, the if and the assignment, and one
  // source finding.
  ASSERT_EQ(kept.size(), 6u);  // two comments, the names, two statements, the source
  ASSERT_EQ(dropped.size(), kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_TRUE(kept[i].fix.has_value()) << kept[i].message;
    EXPECT_FALSE(dropped[i].fix.has_value()) << dropped[i].message;
    EXPECT_EQ(dropped[i].message, kept[i].message.view());
    EXPECT_EQ(dropped[i].range, kept[i].range);
  }
}

// A generated file's findings outgrow the engine's first list and are gathered from blocks:
// none may be lost, moved out of order, or keep a fix it should have dropped.
TEST(CheckFile, TensOfThousandsOfFindingsKeepTheirOrderAndFixes) {
  // The source holds 40000 comment lines and no statements, enough to push the findings past the
  // engine's first list.
  constexpr size_t kComments = 40000;
  std::string source;
  for (size_t i = 0; i < kComments; ++i) source += "# c" + std::to_string(i) + "\n";
  for (FixUse use : {FixUse::Keep, FixUse::Drop}) {
    std::vector<Diagnostic> found = check_with_fixes(source, use);
    // With no statements, only the comments, then the names and source findings, are produced.
    ASSERT_EQ(found.size(), kComments + 2);  // every comment, then the names and the source
    for (size_t i = 0; i < kComments; ++i) {
      ASSERT_EQ(found[i].message, "comment # c" + std::to_string(i));
      ASSERT_EQ(found[i].fix.has_value(), use == FixUse::Keep) << i;
    }
    EXPECT_EQ(found[kComments].message, "names");
    EXPECT_EQ(found[kComments + 1].message, "source");
  }
}

TEST(CheckFile, FileWithoutStatementsStillGetsTokenNamesAndSourcePasses) {
  std::vector<std::string> expected = {"A comment # only a comment", "A names", "A source"};
  EXPECT_EQ(trace("# only a comment\n", probes({"A"})), expected);
  // An empty source still runs the names and source passes, while an empty RuleSet produces no
  // findings at all.
  EXPECT_EQ(trace("", probes({"A"})), (std::vector<std::string>{"A names", "A source"}));
  EXPECT_TRUE(trace("x = 1\n", RuleSet{}).empty());
}

// A registry shaped like the shipped one (codes, order, preview flags) whose every entry makes
// a probe carrying the entry's code, counting constructions.
int g_constructed = 0;
// Built once during static initialisation, so make_probe and probe_registry can read the shipped
// codes.
Registry g_shipped = Registry::shipped();

template <size_t I>
std::unique_ptr<Rule> make_probe() {
  ++g_constructed;
  return std::make_unique<Probe>(std::string(g_shipped.per_file()[I].code));
}

// The fold expression pushes one entry per index, copying the shipped code, name and preview flag
// but putting make_probe<I> in as the factory; the second Registry argument is left empty.
template <size_t... I>
Registry probe_registry(std::index_sequence<I...>) {
  std::vector<RegistryEntry> entries;
  (entries.push_back({g_shipped.per_file()[I].code, g_shipped.per_file()[I].name,
                      g_shipped.per_file()[I].preview, RuleKind::PerFile, &make_probe<I>}),
   ...);
  return Registry(std::move(entries), {});
}

// Must equal the shipped per-file count, which the first RulesForFile test asserts before any
// index is used.
constexpr size_t kPerFileRules = 16;

std::vector<std::string> codes_of(const RuleSet& rules) {
  std::vector<std::string> codes;
  for (const auto& rule : rules) codes.emplace_back(rule->code());
  return codes;
}

TEST(RulesForFile, PreviewGateThenSelectorInRegistryOrder) {
  ASSERT_EQ(g_shipped.per_file().size(), kPerFileRules);
  Registry registry = probe_registry(std::make_index_sequence<kPerFileRules>{});
  Config config;
  auto selector = config.prepare();
  ASSERT_TRUE(selector.ok());

  // Without preview, only these five non-preview entries are returned, in registry order.
  EXPECT_EQ(codes_of(rules_for_file(registry, config, *selector, "src/app.py")),
            (std::vector<std::string>{"TWK010", "TWK050", "TWK030", "TWK080", "TWK082"}));

  config.preview = true;
  std::vector<std::string> all;
  for (const RegistryEntry& e : registry.per_file()) all.emplace_back(e.code);
  // With preview on and the default selector, every entry comes back in registry order.
  EXPECT_EQ(codes_of(rules_for_file(registry, config, *selector, "src/app.py")), all);
}

TEST(RulesForFile, DisabledRulesAreNeverConstructed) {
  Registry registry = probe_registry(std::make_index_sequence<kPerFileRules>{});
  Config config;
  config.preview = true;
  // Prefix selection: "TWK0" selects every TWK0xx code, and "TWK05" removes those starting with
  // TWK05.
  config.select = {"TWK0"};
  config.ignore = {"TWK05"};
  // The tests profile also drops TWK010 for test paths; its "TWK2" ignore changes nothing here,
  // since "TWK0" already excludes those codes.
  config.profiles[0].ignore = {"TWK010", "TWK2"};  // the built-in tests profile
  auto selector = config.prepare();
  ASSERT_TRUE(selector.ok());

  std::vector<std::string> production = {"TWK010", "TWK001", "TWK002", "TWK004", "TWK030",
                                         "TWK080", "TWK082", "TWK040", "TWK060", "TWK084"};
  g_constructed = 0;
  EXPECT_EQ(codes_of(rules_for_file(registry, config, *selector, "src/app.py")), production);
  // Ten constructions for ten returned rules shows that entries filtered out are never built.
  EXPECT_EQ(g_constructed, 10);

  g_constructed = 0;
  // The tests profile removes only TWK010, the first production rule, leaving the other nine in
  // the same order.
  std::vector<std::string> tests(production.begin() + 1, production.end());
  EXPECT_EQ(codes_of(rules_for_file(registry, config, selector->for_path("tests/test_app.py"))),
            tests);
  EXPECT_EQ(g_constructed, 9);
}

TEST(RulesForFile, EntriesWithoutImplementationAreSkipped) {
  // The nullptr factory marks an entry with no implementation and is skipped. make_probe<1> takes
  // its code from shipped entry 1, which the expected result gives as TWK050.
  Registry registry({{"TWK010", "CommentPolicy", false, RuleKind::PerFile, nullptr},
                     {"TWK050", "AsciiOnly", false, RuleKind::PerFile, &make_probe<1>}},
                    {});
  Config config;
  auto selector = config.prepare();
  ASSERT_TRUE(selector.ok());
  EXPECT_EQ(codes_of(rules_for_file(registry, config, *selector, "a.py")),
            (std::vector<std::string>{"TWK050"}));
}

}  // namespace
}  // namespace tw

// Ghost scaffolding: the per-file scan and the findings over a whole project.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "project/ghost.hpp"
#include "python/python.hpp"

namespace tw {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Parses the source and, when it does not parse, records a failed expectation and returns an empty
// scan, so the test keeps going and reports every mismatch instead of stopping at the first bad
// file.
ghost::FileScan scan_one(const std::string& path, const std::string& source) {
  auto module = py::parse_module(source);
  EXPECT_TRUE(module.ok()) << path;
  return module ? ghost::scan(path, *module) : ghost::FileScan{};
}

// "{path} {text}" per finding, where text is the source under the finding's range.
std::vector<std::string> described(const Files& files, const std::vector<PathFinding>& found) {
  // Each finding is matched to its file by exact path, and the text is cut from that file's source
  // between the range's start and end. The output keeps the order that findings returns.
  std::vector<std::string> out;
  for (const PathFinding& f : found) {
    for (const auto& [path, source] : files) {
      if (path == f.path) {
        out.push_back(path + " " + source.substr(f.range.start, f.range.end - f.range.start));
      }
    }
  }
  return out;
}

// The findings over whole scans, checked against those of a run, where each file's names go to
// the union as the file is scanned and the scan keeps only what may still be reported.
std::vector<std::string> run(const Files& files) {
  // First way: scan every file up front, then take the findings over all the full scans at once.
  std::vector<ghost::FileScan> scans;
  for (const auto& [path, source] : files) scans.push_back(scan_one(path, source));
  std::vector<std::string> whole = described(files, ghost::findings(scans));

  // Second way: the index takes in each file's names as soon as that file is scanned, before the
  // next file is read.
  ghost::NameIndex names;
  std::vector<ghost::FileScan> kept;
  for (const auto& [path, source] : files) {
    ghost::FileScan scan = scan_one(path, source);
    names.absorb(scan);
    // absorb is expected to move every name out of the scan, so each kept scan holds only what may
    // still be reported.
    EXPECT_TRUE(scan.names.empty()) << path;
    kept.push_back(std::move(scan));
  }
  // Both ways must report the same findings in the same order. Every test below that uses run
  // checks this.
  EXPECT_EQ(described(files, ghost::findings(kept, names)), whole);
  return whole;
}

using Lines = std::vector<std::string>;

// The class cases show that allowlisting depends on what a class derives from and on its name.
// StorageBase and bases such as Protocol, Generic with Protocol, abc.ABC and typing.Protocol are
// allowlisted, but a bare `Base` and `metaclass=ABCMeta` are not.
TEST(GhostScan, RecordsDefinitionsAndTheirFlags) {
  auto scan = scan_one("m.py",
                       "@dec\n"
                       "def a(): pass\n"
                       "async def b(): pass\n"
                       "class StorageBase: pass\n"
                       "class Base: pass\n"
                       "class P(Generic[T], Protocol[T]): pass\n"
                       "class Q(abc.ABC): pass\n"
                       "class R(metaclass=ABCMeta): pass\n"
                       "class S(typing.Protocol): pass\n"
                       "def outer():\n"
                       "    def inner(): pass\n");
  struct Expect {
    const char* name;
    ghost::DefinitionKind kind;
    bool decorated;
    bool allowlisted;
  } expected[] = {
      {"a", ghost::DefinitionKind::Function, true, false},
      {"b", ghost::DefinitionKind::Function, false, false},
      {"StorageBase", ghost::DefinitionKind::Class, false, true},
      {"Base", ghost::DefinitionKind::Class, false, false},
      {"P", ghost::DefinitionKind::Class, false, true},
      {"Q", ghost::DefinitionKind::Class, false, true},
      {"R", ghost::DefinitionKind::Class, false, false},
      {"S", ghost::DefinitionKind::Class, false, true},
      {"outer", ghost::DefinitionKind::Function, false, false},
  };
  // Ten definitions appear in the source but nine are expected: the nested `inner` is not
  // recorded, and the order is source order.
  ASSERT_EQ(scan.definitions.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const ghost::Definition& def = scan.definitions[i];
    EXPECT_EQ(def.name, expected[i].name);
    EXPECT_EQ(def.kind, expected[i].kind) << def.name;
    EXPECT_EQ(def.decorated, expected[i].decorated) << def.name;
    EXPECT_EQ(def.allowlisted, expected[i].allowlisted) << def.name;
  }
  // The range covers only the name. Worked: "@dec\n" is 5 bytes and "def a(): pass\n" is 14, so
  // `async def b` starts at 19, and `b` sits 10 bytes further, at 29..30.
  EXPECT_EQ(scan.definitions[1].range.start, 29u);
  EXPECT_EQ(scan.definitions[1].range.end, 30u);
}

TEST(GhostScan, ReferencesMentionsExportsAndFlags) {
  auto scan = scan_one("m.py",
                       "import a.b.c\n"
                       "import d.e as f\n"
                       "from g import h, i as j\n"
                       "from k import *\n"
                       "__all__ = ['exported', 'two' 'parts', x]\n"
                       "def fn(param, kw=DEFAULT):\n"
                       "    return obj.attr(param, key=1)\n"
                       "'word_1 other-word'\n"
                       "'esc\\x5Fword tail'\n"  // the value's words, not the source's
                       "f'{fmt} not_split' 'in_fstring_concat'\n"
                       "b'bytes_word'\n"
                       "LIMIT = 3\n"
                       "obj.ENABLE_X = True\n"
                       "if settings.ENABLE_Y and Config.Z_ON and self.settings.NOT_A_READ:\n"
                       "    app.ALSO_NOT = 1 if features.lower else 2\n"
                       "del GONE\n");
  // A dotted import references only its first part (`a`), while an aliased import references only
  // its alias (`f`). From-imports reference each imported name and alias but not the source
  // module, and `*` is never a reference.
  for (const char* name : {"a", "f", "h", "i", "j", "DEFAULT", "obj", "attr", "param", "LIMIT",
                           "ENABLE_X", "settings", "ENABLE_Y", "Z_ON", "NOT_A_READ", "GONE",
                           "fmt"}) {
    EXPECT_TRUE(scan.uses(name, ghost::kReference)) << name;
  }
  // The names that are defined (`fn`), parameter defaults' keywords (`kw`) and call keywords
  // (`key`) are not references.
  for (const char* name : {"b", "d", "e", "g", "*", "fn", "kw", "key"}) {
    EXPECT_FALSE(scan.uses(name, ghost::kReference)) << name;
  }
  // Mentions are the words of a plain string's value, split at characters such as space and `-`:
  // "word_1 other-word" gives `word_1`, `other` and `word`. Adjacent literals join before
  // splitting ('two' 'parts' gives `twoparts`), and the escape decodes first, giving `esc_word`.
  for (const char* name : {"exported", "twoparts", "word_1", "other", "word", "esc_word", "tail"}) {
    EXPECT_TRUE(scan.uses(name, ghost::kMention)) << name;
  }
  // Bytes literals, the literal parts of f-strings and any literal joined to an f-string give no
  // mentions, although `fmt` inside the f-string braces is still a reference.
  for (const char* name :
       {"bytes_word", "not_split", "in_fstring_concat", "fmt", "esc", "x5Fword"}) {
    EXPECT_FALSE(scan.uses(name, ghost::kMention)) << name;
  }
  EXPECT_TRUE(scan.uses("exported", ghost::kExport));
  EXPECT_TRUE(scan.uses("twoparts", ghost::kExport));
  // Exactly two names carry the export bit: the non-string element `x` of `__all__` adds nothing.
  EXPECT_EQ(std::ranges::count_if(scan.names,
                                  [](const ghost::UsedName& n) { return n.uses() & ghost::kExport; }),
            2);
  // An assignment counts as a flag definition whether its target is a bare name (LIMIT) or an
  // attribute (obj.ENABLE_X, app.ALSO_NOT). A `del` does not count.
  for (const char* name : {"LIMIT", "ENABLE_X", "ALSO_NOT"}) {
    EXPECT_TRUE(scan.uses(name, ghost::kAssignedFlag)) << name;
  }
  EXPECT_FALSE(scan.uses("GONE", ghost::kAssignedFlag));
  // Only the one-dot reads `settings.ENABLE_Y` and `Config.Z_ON` are flag reads, in source order.
  // The longer chain `self.settings.NOT_A_READ` and the lower-case `features.lower` are not.
  ASSERT_EQ(scan.flag_reads.size(), 2u);
  EXPECT_EQ(scan.flag_reads[0].name, "ENABLE_Y");
  EXPECT_EQ(scan.flag_reads[1].name, "Z_ON");
}

// The files that are not reported cover the ways a definition is reached or exempt. These are an
// import in another file, `__all__`, a mention inside a string, a self-call, special and entry
// names, test-named functions and classes, decorators and a `Protocol` suffix. Definitions in test
// paths are exempt too, whether the path has a tests directory, uses backslashes, sits under
// `Lib/test`, or is named test_*, *_test or conftest.
TEST(GhostFindings, UnreferencedDefinitions) {
  Files files = {
      {"billing.py",
       "class PaymentGateway: pass\n"
       "class Invoice: pass\n"
       "def helper(): pass\n"
       "def named_in_string(): pass\n"
       "def recurse(): return recurse()\n"
       "def __getattr__(name): pass\n"
       "def main(): pass\n"
       "def test_thing(): pass\n"
       "class TestCase2: pass\n"
       "class Tes: pass\n"
       "@app.route('/')\n"
       "def index(): pass\n"
       "class ReaderProtocol: pass\n"
       "class Repo(metaclass=ABCMeta): pass\n"
       "__all__ = ['helper']\n"},
      {"shop.py",
       "from billing import Invoice\n"
       "REGISTRY = {'named_in_string': 1}\n"},
      {"tests/unit/helpers.py", "def unused_helper(): pass\nPaymentGateway2 = 1\n"},
      {"test_api.py", "def api_helper(): pass\n"},
      {"api_test.py", "def api_helper2(): pass\n"},
      {"conftest.py", "def fixture_helper(): pass\n"},
      {"pkg\\tests\\win.py", "def win_helper(): pass\n"},
      {"Lib/test/support.py", "def support_helper(): pass\n"},
      {"attest/x.py", "def attest_helper(): pass\n"},
      {"contest/x_tests.py", "def kept(): pass\n"},
  };
  // `PaymentGateway2` is a different name, so it does not reach PaymentGateway, and `Tes` is too
  // short to count as a test name. `attest/` and `x_tests.py` do not make test paths. Findings
  // follow file order, then definition order.
  EXPECT_EQ(run(files), (Lines{"billing.py PaymentGateway", "billing.py Tes",
                               "billing.py Repo", "attest/x.py attest_helper",
                               "contest/x_tests.py kept"}));
}

TEST(GhostFindings, FlagsOnlyWhenTheProjectAssignsSome) {
  Files reads = {
      {"app.py",
       "if settings.ENABLE_BETA:\n    pass\n"
       "if Settings.ENABLE_BETA or config.TIMEOUT or cfg.FROM_ENV or flags.MENTIONED:\n"
       "    pass\n"
       "x = os.environ['FROM_ENV']\n"
       "doc = 'see MENTIONED'\n"},
      {"tests/test_app.py", "assert opts.IN_TEST\n"},
  };
  // No file assigns an upper-case flag, so even the unmatched reads give no finding.
  EXPECT_EQ(run(reads), Lines{});

  Files with_constant = reads;
  with_constant.push_back({"consts.py", "TIMEOUT = 30\n"});
  // Once any assignment exists, reads are checked. TIMEOUT is assigned, and FROM_ENV and MENTIONED
  // appear in strings, so these three are not reported. An unmatched read inside a test file is
  // still reported.
  EXPECT_EQ(run(with_constant),
            (Lines{"app.py settings.ENABLE_BETA", "app.py Settings.ENABLE_BETA",
                   "tests/test_app.py opts.IN_TEST"}));

  // Definition findings come before every flag finding.
  with_constant.push_back({"late.py", "def orphan(): pass\n"});
  // orphan is in the last file yet comes first, which shows that all definition findings are
  // sorted before all flag findings.
  Lines all = run(with_constant);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], "late.py orphan");
}

// A name counts wherever it comes, before or after the definition, and a file of many names
// (which grows the scanning table past what it keeps for the next file) loses none.
TEST(GhostFindings, NamesOfLaterFilesAndLargeFilesCount) {
  // The string gives 5001 mentions with `late_helper` last, and the 3000 assignments add further
  // names to the same file's scan.
  std::string large = "WORDS = '";
  for (int i = 0; i < 5000; ++i) large.append("word").append(std::to_string(i)).append(" ");
  large.append("late_helper'\nif settings.FLAG_0 or settings.FLAG_1: pass\n");
  for (int i = 0; i < 3000; ++i) large.append("x").append(std::to_string(i)).append(" = 1\n");
  Files files = {
      {"early.py", "def late_helper(): pass\ndef referenced_later(): pass\n"
                   "def lone(): pass\nif conf.LATE_FLAG: pass\nif conf.NEVER: pass\n"},
      {"big.py", large},
      {"small.py", "def small_orphan(): pass\nreferenced_later()\n"},
      {"late.py", "LATE_FLAG = 1\nFLAG_0 = 1\n"},
  };
  // `late_helper` is mentioned only in a later file, `referenced_later` is called after its
  // definition and `LATE_FLAG` is assigned last. None of them is reported. FLAG_0 is assigned in
  // late.py and FLAG_1 nowhere, so only FLAG_1 is reported.
  EXPECT_EQ(run(files), (Lines{"early.py lone", "small.py small_orphan", "early.py conf.NEVER",
                               "big.py settings.FLAG_1"}));
}

// `getattr(obj, "visit_" + kind)` reaches every definition of its package (the first directory
// of the path) whose name starts with the constant start; a start that could begin any name (`"_" + x`) or no name at all (`"do." + x`) reaches
// none.
TEST(GhostFindings, NamesBuiltAtRunTimeReachTheirConstantStart) {
  // In dispatch.py, the prefix reaches the definitions through `%`, f-strings, `+` and `.format`.
  // It does so through getattr and hasattr on `sys.modules[...]`, on `import_module(...)` and on
  // an imported module, and through `globals()`, `globals().get`, `vars(mod)` and `mod.__dict__`.
  // `getter` is not getattr, so `resolve_other` stays unreached. Plain subscripts of a parameter
  // and `vars` of a parameter do not reach `loc_five` or `var_six`.
  Files files = {
      {"handlers.py",
       "def _resolve_query(v): pass\n"
       "def _resolve_url(v): pass\n"
       "def visit_Name(n): pass\n"
       "def handle_click(e): pass\n"
       "def on_save(): pass\n"
       "def _lonely(): pass\n"
       "def do_it(): pass\n"
       "def resolve_other(): pass\n"},
      {"dispatch.py",
       "import sys, importlib\n"
       "from pkg import handlers as mod\n"
       "def resolve(name, v): return getattr(sys.modules[__name__], '_resolve_%s' % name)(v)\n"
       "def visit(kind): return getattr(importlib.import_module('handlers'), f'visit_{kind}')\n"
       "def handle(event): return hasattr(mod, 'handle_' + event)\n"
       "def on(x): return getattr(mod, 'on_{}'.format(x), None)\n"
       "def private(x): return getattr(mod, '_' + x)\n"
       "def dotted(x): return getattr(mod, 'do.' + x)\n"
       "def called(x): return getter(mod, 'resolve_' + x)\n"
       "def table(x): return globals()['lie_' + x], globals().get('pde_%s' % x)\n"
       "def other(x): return vars(mod)['tab_' + x], mod.__dict__['dic_' + x]\n"
       "def local(x, d): return d['loc_' + x], vars(d)['var_' + x]\n"
       "resolve, visit, handle, on, private, dotted, called, table, other, local\n"},
      {"tables.py", "def lie_one(): pass\ndef pde_two(): pass\ndef tab_three(): pass\n"
                    "def dic_four(): pass\ndef loc_five(): pass\ndef var_six(): pass\n"},
      // A name built in one package reaches only that package's definitions, and only through
      // an object that may be a module.
      {"pkg/mod.py", "import pkg\ndef visit_Other(n): pass\ndef is_lonely(): pass\n"
                     "def is_reached(): pass\n"
                     "def check(x, k):\n"
                     "    return getattr(pkg, 'is_r' + k), getattr(pkg, 'is_e' + k), getattr(x, 'visit_' + k)\n"
                     "class C:\n    def m(self, k): return getattr(self, 'is_l' + k)\n"
                     "check, C\n"},
      {"other/mod.py", "def is_elsewhere(): pass\n"},
  };
  // In pkg/mod.py, `getattr(pkg, 'is_r' + k)` reaches `is_reached`. `is_elsewhere` lies in another
  // package, and `visit_Other` and `is_lonely` are only looked up on a parameter or on `self`, so
  // all three are reported.
  EXPECT_EQ(run(files), (Lines{"handlers.py _lonely", "handlers.py do_it",
                               "handlers.py resolve_other", "tables.py loc_five",
                               "tables.py var_six", "pkg/mod.py visit_Other",
                               "pkg/mod.py is_lonely", "other/mod.py is_elsewhere"}));
}

// Names that reach the run from outside its Python files: entry points.
TEST(GhostFindings, AddedReferencesCount) {
  // The scan is absorbed first and the extra name is added to the index afterwards. The findings
  // then treat `main_entry` as referenced and report only `orphan`.
  Files files = {{"cli.py", "def main_entry(): pass\ndef orphan(): pass\n"}};
  ghost::NameIndex names;
  std::vector<ghost::FileScan> kept;
  kept.push_back(scan_one(files[0].first, files[0].second));
  names.absorb(kept.back());
  names.add_reference("main_entry");
  EXPECT_EQ(described(files, ghost::findings(kept, names)), Lines{"cli.py orphan"});
}

TEST(GhostFindings, MessagesNameKindAndFlag) {
  // The assignment `XY = 1` is what makes the project assign some flag, so the read of Y_FLAG is
  // reported. Findings over a one-scan span come back with the definition first.
  auto def = scan_one("a.py", "class Lonely: pass\nXY = 1\nif conf.Y_FLAG: pass\n");
  auto found = ghost::findings(std::span(&def, 1));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].message,
            "ghost scaffolding: class `Lonely` is defined but never referenced anywhere in the "
            "project (dangling \u2014 wire it up or remove it)");
  // The flag message names only the attribute `Y_FLAG`, while the finding's range covers
  // `conf.Y_FLAG`.
  EXPECT_EQ(found[1].message,
            "ghost config flag: `Y_FLAG` is read but defined/assigned nowhere in the project (the "
            "branch is dead or relies on an undefined default)");
}

}  // namespace
}  // namespace tw

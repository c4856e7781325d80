// The first-party import graph: module names from the package layout, import collection with
// its flags, target resolution, the three cycle strengths, concentration and package rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io.hpp"
#include "discovery_tree.hpp"
#include "metrics/import_graph.hpp"
#include "metrics/module_imports.hpp"
#include "python/python.hpp"

namespace tw::metrics {
namespace {

using testing::ScopedCwd;
using testing::TempTree;

}  // namespace

// Lets gtest print a ModuleName in failure messages as its dotted name plus a package marker. It
// is defined in tw::metrics, outside the anonymous namespace, so argument-dependent lookup finds
// it for this type.
void PrintTo(const ModuleName& m, std::ostream* os) {
  *os << m.name << (m.is_package ? " (package)" : "");
}

namespace {

// A module's name is built by climbing from the file's directory while each directory holds an
// __init__.py; the first directory without one is the import root. For example,
// proj/pkg/sub/deep.py passes sub and pkg and stops at proj, giving pkg.sub.deep.
TEST(ModuleName, WalksUpThePackages) {
  TempTree tree;
  tree.write("proj/pkg/__init__.py");
  tree.write("proj/pkg/mod.py");
  tree.write("proj/pkg/sub/__init__.py");
  tree.write("proj/pkg/sub/deep.py");
  tree.write("proj/pkg/loose/orphan.py");  // loose/ has no __init__.py: a root of its own
  tree.write("proj/script.py");
  tree.write("proj/src/app.py");  // src/ is no package: the import root
  tree.write("lib/src/__init__.py");
  tree.write("lib/src/core/__init__.py");
  tree.write("lib/src/core/io.py");  // src/ is a package above the root: its name is dropped
  // These three files are not Python modules: one ends in .txt, one has no name before .py, and
  // one is plain text. They must all name nothing.
  tree.write("proj/__init__.py.txt");
  tree.write("proj/.py");
  tree.write("proj/notes.txt");
  struct Case {
    const char* path;
    std::optional<ModuleName> expected;
  };
  // An __init__.py names its directory's package and is flagged as one; any other .py file names a
  // module.
  const Case cases[] = {
      {"proj/pkg/__init__.py", ModuleName{"pkg", true}},
      {"proj/pkg/mod.py", ModuleName{"pkg.mod", false}},
      {"proj/pkg/sub/__init__.py", ModuleName{"pkg.sub", true}},
      {"proj/pkg/sub/deep.py", ModuleName{"pkg.sub.deep", false}},
      {"proj/pkg/loose/orphan.py", ModuleName{"orphan", false}},
      {"proj/script.py", ModuleName{"script", false}},
      {"proj/src/app.py", ModuleName{"app", false}},
      {"lib/src/core/io.py", ModuleName{"core.io", false}},
      {"lib/src/__init__.py", std::nullopt},  // "src" dropped, nothing is left
      {"proj/__init__.py.txt", std::nullopt},
      {"proj/.py", std::nullopt},
      {"proj/notes.txt", std::nullopt},
  };
  // The run asks once per directory; the answers are the same, in any order of files.
  PackageDirs dirs;
  // Each path is asked once without a cache and once with the shared PackageDirs, and both answers
  // must match the expected name.
  for (const Case& c : cases) {
    EXPECT_EQ(module_name_of(tree.path(c.path)), c.expected) << c.path;
    EXPECT_EQ(module_name_of(tree.path(c.path), &dirs), c.expected) << c.path;
  }
  // The reverse pass reuses the cache filled above, so an answer must not depend on which
  // directory was looked up first.
  for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
    EXPECT_EQ(module_name_of(tree.path(c->path), &dirs), c->expected) << c->path;
  }
}

// A relative path is climbed only through the directories written in it. The walk stops at the
// working directory even when that directory is a package.
TEST(ModuleName, RelativePathsStopAtTheWorkingDirectory) {
  TempTree tree;
  tree.write("top/__init__.py");
  tree.write("top/pkg/__init__.py");
  tree.write("top/pkg/mod.py");
  tree.write("top/loose.py");
  // Relative paths below resolve against top. If the change of directory failed they would point
  // elsewhere, so the test stops here.
  ScopedCwd cwd(tree.path("top"));
  ASSERT_TRUE(cwd.ok());
  // top has an __init__.py, yet the name is pkg.mod rather than top.pkg.mod, because the climb
  // stops at the working directory.
  EXPECT_EQ(module_name_of("pkg/mod.py"), (ModuleName{"pkg.mod", false}));
  EXPECT_EQ(module_name_of("loose.py"), (ModuleName{"loose", false}));
  // The working directory is itself a package, yet an __init__.py with nothing above it in
  // the path names no module.
  EXPECT_EQ(module_name_of("__init__.py"), std::nullopt);
  // The walk never climbs lexically past "..": that would name the wrong directory.
  ScopedCwd inside(tree.path("top/pkg"));
  ASSERT_TRUE(inside.ok());
  // From top/pkg, the `..` directory is not climbed through, so top's __init__.py is not consulted
  // and the name is just loose.
  EXPECT_EQ(module_name_of("../loose.py"), (ModuleName{"loose", false}));
  // `.` is the working directory itself, where the walk stops, so mod.py gets no package prefix.
  EXPECT_EQ(module_name_of("./mod.py"), (ModuleName{"mod", false}));
}

// Parses `source` and collects the import records of its module body; a parse failure is recorded
// and gives no records.
std::vector<ImportRecord> imports_of(const std::string& source) {
  auto module = py::parse_module(std::string_view(source));
  EXPECT_TRUE(module.ok()) << source;
  if (!module) return {};
  return collect_imports(module->body());
}

// Builds an ImportRecord in field order. The defaults describe an absolute import run at module
// level outside any type-checking block.
ImportRecord record(std::optional<std::string> module, std::vector<std::string> names,
                    uint32_t level = 0, bool type_checking = false, bool in_function = false) {
  return {std::move(module), std::move(names), level, type_checking, in_function};
}

// Each statement form and each enclosing block is checked for the two flags. Only a
// `TYPE_CHECKING` test, bare or as `typing.` attribute, marks its own branch, nested loops
// included; `elif`, `else` and `not TYPE_CHECKING` do not.
TEST(CollectImports, RecordsAndFlags) {
  const std::string source =
      "import a.b as c, d\n"
      "from . import x\n"
      "from ...pkg.mod import *\n"
      "if TYPE_CHECKING:\n"
      "    import t1\n"
      "    for _ in ():\n"
      "        import t2\n"
      "elif other:\n"
      "    import e1\n"
      "else:\n"
      "    import e2\n"
      "if typing.TYPE_CHECKING:\n"
      "    from m import (n1, n2 as alias)\n"
      "if not TYPE_CHECKING:\n"
      "    import n3\n"
      "class K:\n"
      "    import in_class\n"
      "    def method(self):\n"
      "        class Inner:\n"
      "            import deep\n"
      "try:\n"
      "    import tried\n"
      "except ImportError:\n"
      "    import handled\n"
      "with ctx:\n"
      "    if TYPE_CHECKING:\n"
      "        def f():\n"
      "            import both\n"
      "match v:\n"
      "    case 1:\n"
      "        import matched\n";
  // Records appear in source order. `import a.b as c, d` gives one record per module with the
  // alias dropped. `from ...pkg.mod import *` keeps level 3 and the name "*". `n2 as alias` keeps
  // n2. A class inside a method still counts as inside a function.
  std::vector<ImportRecord> expected = {
      record("a.b", {}),
      record("d", {}),
      record(std::nullopt, {"x"}, 1),
      record("pkg.mod", {"*"}, 3),
      record("t1", {}, 0, true),
      record("t2", {}, 0, true),
      record("e1", {}),
      record("e2", {}),
      record("m", {"n1", "n2"}, 0, true),
      record("n3", {}),
      record("in_class", {}),
      record("deep", {}, 0, false, true),
      record("tried", {}),
      record("handled", {}),
      record("both", {}, 0, true, true),
      record("matched", {}),
  };
  EXPECT_EQ(imports_of(source), expected);
}

// Builds a ModuleEntry field by field from its dotted name, package flag and import records.
ModuleEntry entry(std::string name, bool is_package, std::vector<ImportRecord> imports = {}) {
  ModuleEntry e;
  e.name = std::move(name);
  e.is_package = is_package;
  e.imports = std::move(imports);
  return e;
}

// "from -> to" for every edge, in graph order.
std::vector<std::string> edge_list(const ImportGraph& graph) {
  // Walks the adjacency lists in index order, giving a readable "from -> to" string for each edge
  // so a whole graph compares as one vector.
  std::vector<std::string> out;
  for (size_t from = 0; from < graph.edges().size(); ++from) {
    for (const Edge& edge : graph.edges()[from]) {
      out.push_back(graph.modules()[from].name + " -> " + graph.modules()[edge.target].name);
    }
  }
  return out;
}

// Every case runs against the same six modules. A relative import climbs from the importer's
// package: pkg.mod's single dot is pkg, a package's single dot is itself, and pkg.sub.deep's two
// dots are pkg. An imported name that is not a module falls back to its package.
TEST(ImportGraphBuild, ResolvesRelativeImportsAndPrefixes) {
  struct Case {
    const char* importer;
    bool is_package;
    ImportRecord import;
    std::vector<std::string> edges;
    const char* why;
  };
  const Case cases[] = {
      {"pkg.mod", false, record(std::nullopt, {"sib"}, 1), {"pkg.mod -> pkg.sib"}, "sibling"},
      {"pkg.mod", false, record(std::nullopt, {"nope"}, 1), {"pkg.mod -> pkg"},
       "a name of the package itself"},
      {"pkg", true, record(std::nullopt, {"sib"}, 1), {"pkg -> pkg.sib"},
       "a package's own dot is itself"},
      {"pkg.sub.deep", false, record("sib", {"f"}, 2), {"pkg.sub.deep -> pkg.sib"},
       "two dots climb one package"},
      {"pkg.sub.deep", false, record(std::nullopt, {"x"}, 4), {}, "past the top"},
      {"top", false, record(std::nullopt, {"x"}, 2), {}, "from .. at top level"},
      {"top", false, record(std::nullopt, {"pkg"}, 1), {"top -> pkg"}, "from . at top level"},
      {"top", false, record("pkg.sub.deep.attr", {}), {"top -> pkg.sub.deep"}, "prefix"},
      {"top", false, record("pkg.sub", {"deep", "nothing", "*"}),
       {"top -> pkg.sub", "top -> pkg.sub.deep"}, "names merged, ascending"},
      {"top", false, record("os.path", {}), {}, "not first-party"},
      {"pkg.mod", false, record("pkg.mod", {}), {}, "itself"},
      {"pkg.mod", false, record(std::nullopt, {"mod"}, 1), {}, "itself, relatively"},
  };
  for (const Case& c : cases) {
    // The entries are rebuilt for each case, so only the importer under test carries an import.
    // Matching the package flag as well as the name picks out the right entry.
    std::vector<ModuleEntry> entries = {
        entry("pkg", true), entry("pkg.mod", false), entry("pkg.sib", false),
        entry("pkg.sub", true), entry("pkg.sub.deep", false), entry("top", false)};
    for (ModuleEntry& e : entries) {
      if (e.name == c.importer && e.is_package == c.is_package) e.imports = {c.import};
    }
    // The edge list is compared in order, so both the edges found and their ascending order are
    // checked.
    EXPECT_EQ(edge_list(ImportGraph::build(entries)), c.edges) << c.why;
  }
}

// Two entries share the name b, and imports of b resolve to the later one, index 2. a's three
// imports of b merge into one edge whose flags are the union of the three kinds.
TEST(ImportGraphBuild, MergesFlagsAndKeepsTheLaterOfTwoNames) {
  std::vector<ModuleEntry> entries = {
      entry("a", false,
            {record("b", {}, 0, true), record("b", {}), record("b", {}, 0, false, true)}),
      entry("b", false), entry("b", false), entry("c", false, {record("b", {})})};
  ImportGraph graph = ImportGraph::build(entries);
  ASSERT_EQ(graph.edges()[0].size(), 1u);
  EXPECT_EQ(graph.edges()[0][0].target, 2u);
  EXPECT_EQ(graph.edges()[0][0].flags, kRuntimeImport | kTypeCheckingImport | kFunctionImport);
  EXPECT_EQ(graph.edges()[3][0].target, 2u);
}

struct Variants {
  Cycles all, runtime, load_bearing;
};

// Builds one graph and reads its cycles three times: over all edges, over run-time edges, and over
// the edges that matter while modules load.
Variants variants(const std::vector<ModuleEntry>& entries) {
  ImportGraph graph = ImportGraph::build(entries);
  return {graph.cycles(), graph.runtime_cycles(), graph.load_bearing_cycles()};
}

TEST(ImportGraphCycles, ThreeStrengths) {
  const Cycles ab = {{"a", "b"}};
  // b imports a back only inside a function: it runs, but not while a loads.
  Variants in_function = variants(
      {entry("a", false, {record("b", {})}), entry("b", false, {record("a", {}, 0, false, true)})});
  EXPECT_EQ(in_function.all, ab);
  EXPECT_EQ(in_function.runtime, ab);
  // An import inside a function runs only when that function is called, after a has loaded, so the
  // cycle does not hold up loading.
  EXPECT_EQ(in_function.load_bearing, Cycles{});
  // b imports a back only for the type checker.
  Variants typing = variants(
      {entry("a", false, {record("b", {})}), entry("b", false, {record("a", {}, 0, true)})});
  EXPECT_EQ(typing.all, ab);
  // A type-checking import never runs, so the cycle disappears from both the run-time and the
  // load-bearing lists.
  EXPECT_EQ(typing.runtime, Cycles{});
  EXPECT_EQ(typing.load_bearing, Cycles{});
  // Both ways at load time.
  Variants load = variants(
      {entry("a", false, {record("b", {})}), entry("b", false, {record("a", {})})});
  EXPECT_EQ(load.load_bearing, ab);
}

TEST(ImportGraphCycles, LargestFirstThenByFirstMember) {
  // Each name imports the next, and the last wraps to the first. A one-name ring imports itself,
  // which the graph drops, so `solo` forms no cycle.
  auto ring = [](std::vector<std::string> names) {
    std::vector<ModuleEntry> out;
    for (size_t i = 0; i < names.size(); ++i) {
      out.push_back(entry(names[i], false, {record(names[(i + 1) % names.size()], {})}));
    }
    return out;
  };
  std::vector<ModuleEntry> entries;
  for (auto names : {std::vector<std::string>{"z1", "z2"}, {"m3", "m1", "m2"}, {"b2", "b1"},
                     {"solo"}}) {
    for (ModuleEntry& e : ring(names)) entries.push_back(std::move(e));
  }
  // The three-member ring comes first; the two-member rings follow in order of their first member,
  // b1 before z1. Members are listed in ascending order, not in the order the ring was written.
  EXPECT_EQ(ImportGraph::build(entries).cycles(),
            (Cycles{{"m1", "m2", "m3"}, {"b1", "b2"}, {"z1", "z2"}}));
}

TEST(ImportGraphFigures, SummaryAndPackages) {
  // pkg -> pkg.a -> other.c -> pkg is a cycle; pkg.a -> pkg.b, top -> other.c.
  std::vector<ModuleEntry> entries = {
      entry("pkg", true, {record(std::nullopt, {"a"}, 1)}), entry("pkg.a", false, {record("pkg.b", {}), record("other.c", {})}),
      entry("pkg.b", false), entry("other.c", false, {record("pkg", {})}),
      entry("top", false, {record("other.c", {})})};
  ImportGraph graph = ImportGraph::build(entries);
  // There are five module edges: pkg->pkg.a, pkg.a->pkg.b, pkg.a->other.c, other.c->pkg and
  // top->other.c. The two edges inside pkg vanish at package level, leaving three. Top-level
  // modules belong to the package ".".
  GraphSummary s = graph.summary();
  EXPECT_EQ(s.modules, 5u);
  EXPECT_EQ(s.packages, 3u);  // pkg, other, "."
  EXPECT_EQ(s.module_edges, 5u);
  EXPECT_EQ(s.package_edges, 3u);  // pkg -> other, other -> pkg, . -> other

  // Rows are ordered by package name, and "." sorts before letters. `other` imports one package
  // and is imported by two, so its instability is 1 / (1 + 2).
  std::vector<PackageRow> rows = graph.package_rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].package, ".");
  EXPECT_EQ(rows[1].package, "other");
  EXPECT_EQ(rows[1].imports, (std::vector<std::string>{"pkg"}));
  EXPECT_EQ(rows[1].imported_by, (std::vector<std::string>{".", "pkg"}));
  EXPECT_TRUE(rows[1].in_cycle);
  EXPECT_NEAR(rows[1].instability(), 1.0 / 3, 1e-12);
  EXPECT_EQ(rows[2].package, "pkg");
  // The three modules of pkg are pkg itself, pkg.a and pkg.b.
  EXPECT_EQ(rows[2].modules, 3u);
  EXPECT_TRUE(rows[2].in_cycle);
  EXPECT_FALSE(rows[0].in_cycle);
}

TEST(ImportGraphFigures, ModulesWithoutImports) {
  ImportGraph graph =
      ImportGraph::build(std::vector<ModuleEntry>{entry("a", false), entry("b", false),
                                                  entry("c", false)});
  // With no edges each module reaches only itself: 3 reached out of 3 x 3 pairs.
  EXPECT_DOUBLE_EQ(graph.propagation_cost(), 1.0 / 3);
  Modularity m = graph.modularity();
  // With no edges each module stays its own community, giving a Q of 0. All three are declared in
  // the package ".", which counts as a single community.
  EXPECT_EQ(m.communities_detected, 3u);
  EXPECT_EQ(m.q_detected, 0.0);
  EXPECT_EQ(m.communities_declared, 1u);
  // A lone package: nothing imported, nothing importing, no classes.
  std::vector<PackageRow> rows = graph.package_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].instability(), 0.0);
  EXPECT_EQ(rows[0].abstractness(), 0.0);
  // The expected distance of 1 matches |A + I - 1| with abstractness and instability both 0.
  EXPECT_EQ(rows[0].distance(), 1.0);
}

TEST(Concentration, ShareAndGini) {
  // Each string is the package of one module, so the counts are p 1, q 1 and r 2. The largest
  // share is 2 of 4. For the Gini, the sorted counts 1, 1, 2 give 2 * (1*1 + 2*1 + 3*2) / (3 * 4)
  // - (3 + 1) / 3 = 1/6.
  Concentration spread = concentration_of(std::vector<std::string>{"p", "q", "r", "r"});
  EXPECT_EQ(spread.max_package_share, 0.5);
  EXPECT_NEAR(spread.module_count_gini, 2.0 * (1 + 2 + 6) / 12 - 4.0 / 3, 1e-12);
  ASSERT_TRUE(spread.largest);
  EXPECT_EQ(spread.largest->package, "r");

  // a and b hold two modules each. The tie goes to the lower name, and equal counts give a Gini of
  // 0.
  Concentration tie = concentration_of(std::vector<std::string>{"b", "a", "b", "a"});
  ASSERT_TRUE(tie.largest);
  EXPECT_EQ(tie.largest->package, "a");
  EXPECT_EQ(tie.module_count_gini, 0.0);

  // With no modules there is no largest package, and the share is 0 rather than a division by
  // zero.
  Concentration none = concentration_of(std::vector<std::string>{});
  EXPECT_FALSE(none.largest);
  EXPECT_EQ(none.packages, 0u);
  EXPECT_EQ(none.max_package_share, 0.0);
}

// The xml.sax package of this machine's Python: saxutils imports xmlreader at module level and
// xmlreader.IncrementalParser.parse imports saxutils in its body, so the two form an import
// cycle that runs but does not break loading.
TEST(StdlibImportGraph, XmlSaxCycleIsRuntimeButNotLoadBearing) {
  // Asks the local python3 for its standard library directory, with stderr discarded. No output,
  // or too little of it, skips the test.
  auto root = testing::run_command(
      "python3 -c 'import sysconfig; print(sysconfig.get_paths()[\"stdlib\"])' 2>/dev/null");
  if (!root || root->size() < 2) GTEST_SKIP() << "no python3 on this machine";
  // Drops the newline that `print` leaves at the end of the output.
  root->pop_back();
  const std::string dir = *root + "/xml/sax";
  std::vector<std::string> paths;
  std::error_code ec;
  // The error_code form means a missing directory gives an empty loop instead of an exception; the
  // skip below then handles it.
  for (const auto& file : std::filesystem::directory_iterator(dir, ec)) {
    if (file.path().extension() == ".py") paths.push_back(file.path().string());
  }
  if (paths.empty()) GTEST_SKIP() << "no " << dir;
  // Sorting fixes the order of the entries, so the graph built from them does not depend on
  // directory listing order.
  std::ranges::sort(paths);
  std::vector<ModuleEntry> entries;
  for (const std::string& path : paths) {
    Expected<std::string> text = read_text_file(path);
    ASSERT_TRUE(text) << path;
    auto module = py::parse_module(std::string_view(*text));
    ASSERT_TRUE(module.ok()) << path;
    // The path is absolute, so the walk climbs through xml/sax and xml, both packages in the
    // standard library, and names each file xml.sax.something.
    std::optional<ModuleName> name = module_name_of(path);
    ASSERT_TRUE(name) << path;
    entries.push_back(entry(name->name, name->is_package, collect_imports(module->body())));
  }
  // The package's own __init__.py must be among the entries, or the names above were not built
  // from the package layout.
  ASSERT_TRUE(std::ranges::any_of(entries, [](const ModuleEntry& e) { return e.name == "xml.sax"; }));
  ImportGraph graph = ImportGraph::build(entries);
  // The pair is written in ascending order because std::ranges::includes needs both ranges sorted;
  // cycle members come sorted, as LargestFirstThenByFirstMember shows.
  const std::vector<std::string> pair = {"xml.sax.saxutils", "xml.sax.xmlreader"};
  auto holds_pair = [&pair](const Cycles& cycles) {
    return std::ranges::any_of(cycles, [&pair](const std::vector<std::string>& cycle) {
      return std::ranges::includes(cycle, pair);
    });
  };
  EXPECT_TRUE(holds_pair(graph.cycles()));
  EXPECT_TRUE(holds_pair(graph.runtime_cycles()));
  EXPECT_FALSE(holds_pair(graph.load_bearing_cycles()));
}

}  // namespace
}  // namespace tw::metrics

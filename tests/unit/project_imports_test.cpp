// Undeclared imports: distribution-name helpers, requirement lines, the import scan, the
// project's own names, pyproject tables, the manifest search and the classification.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "discovery_tree.hpp"
#include "project/dist_names.hpp"
#include "project/imports.hpp"
#include "project/manifest.hpp"
#include "python/python.hpp"

namespace tw {

// These overloads live in the types' namespace, so gtest finds them by argument-dependent lookup
// and prints readable values when a comparison of entries or findings fails.
void PrintTo(const ImportEntry& e, std::ostream* os) {
  *os << e.module << "@" << e.range.start << ".." << e.range.end;
}
void PrintTo(const PathFinding& f, std::ostream* os) {
  *os << f.path << ":" << f.range.start << ".." << f.range.end << " " << f.message;
}

namespace {

using Names = std::set<std::string>;

// Separators `.`, `_` and `-` fold into one `-` per run, and any at either end are dropped.
// Worked: "--a.-_b.." drops the leading and trailing runs and turns the middle run ".-_" into one
// `-`, giving "a-b". A name made only of separators gives "".
TEST(NormalizeDist, LowerCasesFullyAndFoldsSeparators) {
  struct Case {
    const char* name;
    const char* normalized;
  } cases[] = {
      {"Foo__Bar.baz", "foo-bar-baz"},
      {"_private_", "private"},
      {"PyYAML", "pyyaml"},
      {"My_Lib", "my-lib"},
      {"--a.-_b..", "a-b"},
      {"zope.interface", "zope-interface"},
      {"", ""},
      {"._-", ""},
      // Full lower-casing, not ASCII only: the dotted capital I keeps its dot as a combining
      // mark, the final sigma takes its final form.
      {"\xC3\x84rger_Lib", "\xC3\xA4rger-lib"},
      {"\xC4\xB0nfo", "i\xCC\x87nfo"},
      {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_dist(c.name), c.normalized) << c.name;
}

// The name ends at the first specifier, extra, marker, space or `#` and is then normalized. For a
// VCS or URL line, the name comes from `#egg=` up to `&`. An empty egg, a wheel URL, a pip option,
// an editable `.`, a local path, or a specifier with no name gives nullopt.
TEST(RequirementDistName, ReadsNamesAndSkipsOptionsUrlsAndComments) {
  struct Case {
    const char* line;
    std::optional<std::string> name;
  } cases[] = {
      {"requests>=2", "requests"},
      {"Django[bcrypt]==4.2", "django"},
      {"foo ; python_version < \"3.9\"", "foo"},
      {"  PyYAML >= 6  # for configs", "pyyaml"},
      {"zope.interface~=5.0", "zope-interface"},
      {"mylib @ https://example.com/mylib-1.0.tar.gz", "mylib"},
      {"git+https://github.com/org/mylib.git#egg=mylib", "mylib"},
      {"-e git+https://github.com/org/repo.git@v1#egg=Other_Lib&subdirectory=x", "other-lib"},
      {"https://example.com/pkg#egg=", std::nullopt},
      {"https://example.com/pkg-1.0-py3-none-any.whl", std::nullopt},
      {"-r base.txt", std::nullopt},
      {"--index-url https://pypi.example.com/simple", std::nullopt},
      {"-e .", std::nullopt},
      {"# a comment", std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"./vendor/pkg", std::nullopt},
      {"../sibling", std::nullopt},
      {">=2.0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(requirement_dist_name(c.line), c.name) << c.line;
}

// The lookup is exact and case-sensitive: "Yaml" finds nothing. A module with several
// distributions returns them in table order, and the first of them names the subject of a finding.
TEST(DistributionAliases, ExactLookupInTableOrder) {
  auto crypto = distribution_aliases("Crypto");
  ASSERT_EQ(crypto.size(), 2u);
  EXPECT_EQ(crypto[0], "pycryptodome");
  EXPECT_EQ(crypto[1], "pycrypto");
  ASSERT_EQ(distribution_aliases("yaml").size(), 1u);
  EXPECT_EQ(distribution_aliases("yaml")[0], "pyyaml");
  EXPECT_EQ(distribution_aliases("mpl_toolkits")[0], "matplotlib");
  EXPECT_TRUE(distribution_aliases("Yaml").empty());
  EXPECT_TRUE(distribution_aliases("requests").empty());
}

// Membership is exact and case-sensitive, and a dotted name like "os.path" is not a member, so
// callers must pass a top-level name.
TEST(IsStdlib, ExactCaseSensitiveMembership) {
  for (const char* name : {"__future__", "__main__", "_codecs_jp", "_overlapped", "pydoc_data", "_abc", "cProfile", "calendar", "os", "tomllib",
                           "zoneinfo", "zlib", "xml", "_winapi"}) {
    EXPECT_TRUE(is_stdlib(name)) << name;
  }
  for (const char* name : {"", "OS", "cprofile", "requests", "os.path", "zzz", "_", "a"}) {
    EXPECT_FALSE(is_stdlib(name)) << name;
  }
}

// Parses the source and, on failure, records it and returns no entries, so the comparison then
// fails with a readable difference.
std::vector<ImportEntry> scan(const std::string& source) {
  auto module = py::parse_module(source);
  EXPECT_TRUE(module.ok()) << source;
  return module ? scan_imports(*module) : std::vector<ImportEntry>{};
}

// Only unconditional module-level absolute imports are kept. Imports under `if`, `try`, functions,
// classes and relative imports are skipped, while a repeated `import a` is kept. Each entry holds
// the top-level name and the range of the whole clause. Worked: "import " is 7 bytes, so `a.b.c`
// spans 7..12, and `d as e` spans 14..20. The second `import a` starts at 84, which puts `a` at
// 91.
TEST(ScanImports, TopLevelAbsoluteImportsOnly) {
  std::string source =
      "import a.b.c, d as e\n"
      "from f.g import h\n"
      "from . import utils\n"
      "from .models import User\n"
      "import a\n"
      "if TYPE_CHECKING:\n"
      "    import typed\n"
      "try:\n"
      "    import optional\n"
      "except ImportError:\n"
      "    pass\n"
      "def f():\n"
      "    import lazy\n"
      "class C:\n"
      "    import inner\n";
  std::vector<ImportEntry> expected = {
      {"a", {7, 12}}, {"d", {14, 20}}, {"f", {26, 29}}, {"a", {91, 92}}};
  EXPECT_EQ(scan(source), expected);
}

TEST(FirstPartyNames, PackageDirectoriesAndModules) {
  std::vector<std::string> paths = {"pkg/mod.py",  "src/lib/x.py", "tool.py", "src/app.py",
                                    "src/",        ".py",          "src",     "a/b/c/d.py",
                                    "notes.txt",   "/abs/x.py"};
  // A nested path gives its first directory, with a leading `src/` skipped (`src/lib/x.py` gives
  // lib). A top-level or `src/` module gives its stem. Paths without a `.py` module, such as
  // `src/`, `src` and notes.txt, give nothing. The set holds an empty name but no `abs`.
  EXPECT_EQ(first_party_names(paths), (Names{"", "a", "app", "lib", "pkg", "tool"}));
}

// Names are gathered from every table shown: project dependencies, each optional-dependency array
// and each dependency group, skipping include-group tables. Poetry dependency keys are read except
// `python`, along with each Poetry group. A non-string item or a non-array value is skipped, and
// every name is normalized.
TEST(ParsePyprojectDeps, CollectsEveryDependencyTable) {
  auto names = parse_pyproject_deps(R"(
[project]
name = "demo"
dependencies = ["requests>=2", "PyYAML", 3]
[project.optional-dependencies]
fast = ["ujson"]
bad = "not an array"
[dependency-groups]
test = ["pytest>=8", {include-group = "lint"}]
lint = ["Ruff"]
[tool.poetry.dependencies]
python = "^3.11"
Click = "^8"
[tool.poetry.group.docs.dependencies]
mkdocs_material = "*"
)");
  ASSERT_TRUE(names.ok()) << names.error().display();
  ASSERT_TRUE(names->has_value());
  EXPECT_EQ(**names,
            (Names{"click", "mkdocs-material", "pytest", "pyyaml", "requests", "ruff", "ujson"}));
}

// An empty dependency array still counts as a declaration, so it returns an empty set rather than
// nullopt.
TEST(ParsePyprojectDeps, EmptyTableCountsAndMissingTablesDoNot) {
  auto empty = parse_pyproject_deps("[project]\nname = \"x\"\ndependencies = []\n");
  ASSERT_TRUE(empty.ok());
  ASSERT_TRUE(empty->has_value());
  EXPECT_TRUE((*empty)->empty());

  // When no dependency table is present, or `dependencies` is a string rather than an array, the
  // result is ok but holds no value. Callers treat this as "declares nothing", which is different
  // from "declares none".
  for (const char* text : {"[project]\nname = \"x\"\n", "",
                           "[project]\ndependencies = \"requests\"\n",
                           "[build-system]\nrequires = [\"setuptools\"]\n",
                           "[tool.poetry]\nname = \"x\"\n"}) {
    auto none = parse_pyproject_deps(text);
    ASSERT_TRUE(none.ok()) << text;
    EXPECT_FALSE(none->has_value()) << text;
  }
  // A Poetry group table alone is enough to make a declaration.
  auto group_only = parse_pyproject_deps("[tool.poetry.group.dev.dependencies]\npytest = \"*\"\n");
  ASSERT_TRUE(group_only.ok() && group_only->has_value());
  EXPECT_EQ(**group_only, Names{"pytest"});
}

TEST(ParsePyprojectDeps, InvalidTomlIsAnErrorWithItsPosition) {
  auto broken = parse_pyproject_deps("[project]\ndependencies = [\"a\",\n");
  ASSERT_FALSE(broken.ok());
  EXPECT_TRUE(broken.error().display().starts_with("TOML parse error at line "))
      << broken.error().display();
}

// The object is the part after the colon, trimmed and cut at the first dot, with extras dropped.
// With no colon it is empty. Worked: " pkg.tools : Tool.run [extra] " gives "Tool". Entries whose
// object is empty are left out of both lists.
TEST(EntryPoints, NameTheObjectsTheyReference) {
  EXPECT_EQ(entry_point_object("pkg.cli:main"), "main");
  EXPECT_EQ(entry_point_object(" pkg.tools : Tool.run [extra] "), "Tool");
  EXPECT_EQ(entry_point_object("pkg.plugin"), "");
  EXPECT_EQ(pyproject_entry_point_names("[project]\nname = 'x'\n"
                                        "[project.scripts]\ntool = 'pkg.cli:main'\n"
                                        "[project.gui-scripts]\ngui = 'pkg.gui:App.start'\n"
                                        "[project.entry-points.'pkg.plugins']\n"
                                        "a = 'pkg.plugins:load_a'\nmod = 'pkg.plugins'\n"
                                        "[tool.other.scripts]\nz = 'pkg:not_an_entry'\n"),
            (std::vector<std::string>{"main", "App", "load_a"}));
  // TOML that does not parse yields no names rather than an error.
  EXPECT_EQ(pyproject_entry_point_names("[project\n"), std::vector<std::string>{});
  // The entry_points.txt lines are read section by section. A CRLF ending, a `#` comment, a value
  // with no colon and a line with no `=` give no name.
  EXPECT_EQ(entry_points_txt_names("[console_scripts]\nfoo = foo.cli:main\n\n"
                                   "[distutils.setup_keywords]\n"
                                   "extras_require = setuptools.dist:check_extras\r\n"
                                   "# note = x:y\nbare = a.module\nno equals sign\n"),
            (std::vector<std::string>{"main", "check_extras"}));
}

// A pyproject with a dependency table wins over a requirements.txt in the same directory. The
// names are normalized, and the root is the start directory itself.
TEST(ResolveDeclared, PyprojectInTheStartDirectory) {
  testing::TempTree tree;
  tree.write("pyproject.toml", "[project]\ndependencies = [\"Requests\"]\n");
  tree.write("requirements.txt", "flask\n");
  ManifestLookup lookup = resolve_declared(tree.root());
  ASSERT_TRUE(lookup.declared);
  EXPECT_TRUE(lookup.problems.empty());
  EXPECT_EQ(lookup.declared->label, "pyproject.toml");
  EXPECT_EQ(lookup.declared->root, tree.root());
  EXPECT_EQ(lookup.declared->names, Names{"requests"});
}

// Beside a pyproject without tables, every requirements*.txt file is read and named in the label
// in sorted order. `requirements.in` and a directory ending in `.txt` are ignored. CRLF endings,
// `-r` lines, comments and a last line without a line feed are all handled.
TEST(ResolveDeclared, RequirementsFallbackBesideATablelessPyproject) {
  testing::TempTree tree;
  tree.write("pyproject.toml", "[project]\nname = \"x\"\n");
  tree.write("requirements.txt", "flask>=2\r\n-r requirements-dev.txt\r\n# c\nnumpy");
  tree.write("requirements-dev.txt", "pytest\n");
  tree.write("requirements.in", "ignored\n");
  tree.mkdir("requirements_dir.txt");
  ManifestLookup lookup = resolve_declared(tree.root() + "/");
  ASSERT_TRUE(lookup.declared);
  EXPECT_EQ(lookup.declared->label, "requirements-dev.txt, requirements.txt");
  EXPECT_EQ(lookup.declared->names, (Names{"flask", "numpy", "pytest"}));
}

// The search does not climb to the parent's requirements.txt once it meets a tableless pyproject
// on its own, and that stop is not a problem.
TEST(ResolveDeclared, ATablelessPyprojectAloneEndsTheSearch) {
  testing::TempTree tree;
  tree.write("requirements.txt", "flask\n");
  tree.write("sub/pyproject.toml", "[build-system]\nrequires = []\n");
  ManifestLookup lookup = resolve_declared(tree.path("sub"));
  EXPECT_FALSE(lookup.declared);
  EXPECT_TRUE(lookup.problems.empty());
}

// A manifest found in an ancestor is labelled with its full path, and its directory becomes the
// root.
TEST(ResolveDeclared, AncestorManifestIsLabelledWithItsAbsolutePath) {
  testing::TempTree tree;
  tree.write("requirements.txt", "flask\n");
  tree.mkdir("a/b");
  ManifestLookup lookup = resolve_declared(tree.path("a/b"));
  ASSERT_TRUE(lookup.declared);
  EXPECT_EQ(lookup.declared->label, tree.path("requirements.txt"));
  EXPECT_EQ(lookup.declared->root, tree.root());
}

// Each broken case leaves no declaration and exactly one problem, whose text starts with the file
// name and the stage that failed.
TEST(ResolveDeclared, BrokenManifestsAreProblemsNotDeclarations) {
  struct Case {
    const char* pyproject;  // null: none
    const char* problem;    // the start of the one problem reported
  } cases[] = {
      // The requirements beside a broken pyproject.toml are not read instead.
      {"[project\ndependencies = []\n", "parsing pyproject.toml: TOML parse error at line 1"},
      {"name = \"\xff\"\n", "reading pyproject.toml: stream did not contain valid UTF-8"},
      // A requirements file that cannot be read spoils the set, not just itself.
      {nullptr, "reading requirements-dev.txt: "},
  };
  for (const Case& c : cases) {
    testing::TempTree tree;
    tree.write("requirements.txt", "flask\n");
    if (c.pyproject) {
      tree.write("pyproject.toml", c.pyproject);
    } else {
      // A link to a file that does not exist makes the second requirements file unreadable.
      tree.symlink("missing.txt", "requirements-dev.txt");
    }
    ManifestLookup lookup = resolve_declared(tree.root());
    EXPECT_FALSE(lookup.declared) << c.problem;
    ASSERT_EQ(lookup.problems.size(), 1u) << c.problem;
    EXPECT_TRUE(lookup.problems[0].starts_with(c.problem)) << lookup.problems[0];
  }
}

// The findings skip five kinds of import: the standard library (`os`), first-party names (`app`),
// declared names (`requests`), names whose alias is declared (`Crypto` through pycrypto), and
// names in the last set once normalized (`my_lib` as my-lib). `pip` and `pkg_resources` are not
// reported either, and the repeated `requests` gives nothing.
TEST(UndeclaredImports, ClassifiesEachImport) {
  std::vector<FileImports> files = {
      {"app/main.py",
       {{"os", {0, 1}},
        {"yaml", {1, 2}},
        {"Crypto", {2, 3}},
        {"requests", {3, 4}},
        {"app", {4, 5}},
        {"pip", {5, 6}},
        {"pkg_resources", {6, 7}},
        {"my_lib", {7, 8}},
        {"flask", {8, 9}},
        {"requests", {9, 10}}}},
      {"app/other.py", {{"cv2", {0, 3}}}},
  };
  DeclaredDeps declared{"pyproject.toml", "/p", {"requests", "pycrypto"}};
  auto findings = undeclared_imports(files, Names{"app"}, declared, Names{"my-lib"});
  // A finding names the distribution only when an alias exists. Findings keep file order, then
  // import order, and end with the label of the declaring manifest.
  std::vector<PathFinding> expected = {
      {"app/main.py",
       "`yaml` (distribution `pyyaml`) is imported but not declared in the project dependencies "
       "(pyproject.toml)",
       {1, 2}},
      {"app/main.py",
       "`flask` is imported but not declared in the project dependencies (pyproject.toml)",
       {8, 9}},
      {"app/other.py",
       "`cv2` (distribution `opencv-python`) is imported but not declared in the project "
       "dependencies (pyproject.toml)",
       {0, 3}},
  };
  EXPECT_EQ(findings, expected);

  // The module's own name declares it too, and the first alias names the subject.
  DeclaredDeps none{"requirements.txt", "/p", {"pyyaml", "opencv-python", "flask"}};
  auto crypto = undeclared_imports(files, Names{"app"}, none, Names{"requests", "my-lib"});
  ASSERT_EQ(crypto.size(), 1u);
  EXPECT_EQ(crypto[0].message,
            "`Crypto` (distribution `pycryptodome`) is imported but not declared in the project "
            "dependencies (requirements.txt)");
}

}  // namespace
}  // namespace tw

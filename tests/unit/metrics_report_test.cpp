// Aggregation, clone summaries, test proxies and badges.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "metrics/aggregate.hpp"
#include "metrics/badge.hpp"
#include "metrics/file.hpp"
#include "metrics/report.hpp"
#include "metrics/test_proxies.hpp"
#include "python/python.hpp"

namespace tw::metrics {
namespace {

namespace fs = std::filesystem;

// Every function built here is named "f", with no leading underscore, so it counts as a public
// unit for docstring coverage unless renamed. Cognitive defaults to 0 and loc to 1, so a test sets
// only what it checks.
FunctionMetrics function_with(uint64_t cyclomatic, uint64_t cognitive = 0, uint64_t loc = 1) {
  FunctionMetrics fn;
  fn.name = "f";
  fn.cyclomatic = cyclomatic;
  fn.cognitive = cognitive;
  fn.loc = loc;
  return fn;
}

// aggregate takes file pointers rather than files, so a one-element pointer array is built around
// the caller's file, which outlives the call.
RepoMetrics aggregate_one(const FileMetrics& file) {
  const FileMetrics* files[] = {&file};
  return aggregate(files);
}

// With no files, every count, average and percentile is zero and the worst tier reads "n/a". The
// text panel still renders the averages as 0.0 and the top-level ratios as 0%.
TEST(Aggregate, NothingToAggregate) {
  RepoMetrics repo = aggregate({});
  EXPECT_EQ(repo.files, 0u);
  EXPECT_EQ(repo.cyclomatic.avg, 0.0);
  EXPECT_EQ(repo.cyclomatic.p95, 0u);
  EXPECT_EQ(repo.comment_density, 0.0);
  EXPECT_EQ(worst_tier(repo.cyclomatic_risk), "n/a");
  std::string panel = text_panel("production", repo);
  EXPECT_NE(panel.find("  avg function LoC    0.0\n"), std::string::npos) << panel;
  EXPECT_NE(panel.find("  top-level code      avg 0% / max 0%  (0 undecomposed module(s))\n"),
            std::string::npos);
}

TEST(Aggregate, PercentilesTiersAndMaxima) {
  FileMetrics file;
  // Cyclomatic values 1 to 10 give an average of 55 / 10 = 5.5 and a 95th percentile and maximum
  // of 10, and all ten fall in the low tier.
  for (uint64_t v = 1; v <= 10; ++v) file.functions.push_back(function_with(v));
  RepoMetrics repo = aggregate_one(file);
  EXPECT_DOUBLE_EQ(repo.cyclomatic.avg, 5.5);
  EXPECT_EQ(repo.cyclomatic.p95, 10u);
  EXPECT_EQ(repo.cyclomatic.max, 10u);
  EXPECT_EQ(repo.cyclomatic_risk.low, 10u);

  std::vector<uint64_t> twenty(20);
  std::iota(twenty.begin(), twenty.end(), 1);
  // The expectations fit a nearest-rank rule: for twenty values, ceil(0.95 × 20) = 19 picks the
  // 19th sorted value; for ten values, ceil(9.5) = 10 picks 10; a single value is its own
  // percentile.
  EXPECT_EQ(percentile_95(twenty), 19u);
  std::vector<uint64_t> one{7};
  EXPECT_EQ(percentile_95(one), 7u);

  // Tier bounds are inclusive.
  FileMetrics edges;
  // Each value serves as both cyclomatic and cognitive score, straddling the tier edges.
  // Cyclomatic 10 stays low, while the cognitive tiers sit lower and already put 10 in moderate.
  for (uint64_t v : {10, 11, 20, 21, 50, 51}) edges.functions.push_back(function_with(v, v));
  RepoMetrics tiers = aggregate_one(edges);
  EXPECT_EQ(tiers.cyclomatic_risk.low, 1u);
  EXPECT_EQ(tiers.cyclomatic_risk.moderate, 2u);
  EXPECT_EQ(tiers.cyclomatic_risk.high, 2u);
  EXPECT_EQ(tiers.cyclomatic_risk.very_high, 1u);
  EXPECT_EQ(tiers.cognitive_risk.moderate, 2u);   // 10, 11
  EXPECT_EQ(tiers.cognitive_risk.high, 2u);       // 20, 21
  EXPECT_EQ(tiers.cognitive_risk.very_high, 2u);  // 50, 51
  // Only the function with cyclomatic 51 reaches the very-high tier, and it alone is counted among
  // the god units.
  EXPECT_EQ(tiers.god_units.very_high_cyclomatic_functions, 1u);
}

TEST(Aggregate, LogicLinesTopLevelCodeAndDocstrings) {
  FileMetrics file;
  // The 200-line function has cognitive 3 and the 40-line one cognitive 5. The overall maximum is
  // 200, but only the 40-line function enters the logic-function maximum.
  file.functions.push_back(function_with(1, 3, 200));
  file.functions.push_back(function_with(1, 5, 40));
  FunctionMetrics helper = function_with(1);
  helper.name = "_helper";
  file.functions.push_back(helper);
  // Of the two public "f" functions only the first has a docstring, giving 1 / 2 = 0.5.
  file.functions[0].has_docstring = true;
  // With 20 top-level and 5 in-function statements the ratio is 20 / (20 + 5) = 0.8, and the
  // module counts as undecomposed.
  file.top_level_statements = 20;
  file.function_statements = 5;
  RepoMetrics repo = aggregate_one(file);
  EXPECT_EQ(repo.max_function_loc, 200u);
  EXPECT_EQ(repo.max_logic_function_loc, 40u);
  EXPECT_DOUBLE_EQ(repo.docstring_coverage, 0.5);  // the private helper is not a public unit
  EXPECT_EQ(repo.top_level_code.undecomposed_modules, 1u);
  EXPECT_DOUBLE_EQ(repo.top_level_code.max_ratio, 0.8);

  FileMetrics scripts, empty;
  scripts.top_level_statements = 14;  // ratio 1.0, but t must exceed 14
  const FileMetrics* files[] = {&scripts, &empty};
  // Had the statement-free file been averaged in, the ratio would be (1.0 + 0) / 2 = 0.5 instead
  // of 1.0.
  RepoMetrics two = aggregate(files);
  EXPECT_EQ(two.top_level_code.undecomposed_modules, 0u);
  EXPECT_DOUBLE_EQ(two.top_level_code.avg_ratio, 1.0);  // the empty file takes no part
}

TEST(Aggregate, CommentDensityIsAFractionInJsonAndAPercentageInText) {
  FileMetrics file;
  // One comment line in 8 gives 1 / 8 = 0.125, stored as a fraction in JSON and printed as 12.5%
  // in the text panel.
  file.loc = 8;
  file.comment_lines = 1;
  RepoMetrics repo = aggregate_one(file);
  EXPECT_EQ(json_panel(repo, {}, {})["comment_density"].dump(), "0.125");
  EXPECT_NE(text_panel("p", repo).find("  comment density     12.5%\n"), std::string::npos);
}

TEST(CloneSummary, ClustersWithinTheProfile) {
  std::vector<bool> in_profile{true, true, true, true, true, false};
  // Function 5 lies outside the profile, so the pair {4, 5} is dropped, leaving 3 pairs. Functions
  // 0 to 4 sit in clones out of 5 profile functions, and the chained pairs {0, 1} and {1, 2} join
  // into the largest cluster of 3.
  std::vector<std::pair<size_t, size_t>> pairs{{0, 1}, {1, 2}, {3, 4}, {4, 5}};
  CloneSummary summary = clone_summary(in_profile, pairs);
  EXPECT_EQ(summary.clone_pairs, 3u);
  EXPECT_EQ(summary.functions_in_clones, 5u);
  EXPECT_EQ(summary.functions, 5u);
  EXPECT_EQ(summary.largest_clone_cluster, 3u);
  EXPECT_EQ(clone_ratio_line(clone_summary({}, {})),
            "  clone ratio         0.00  (0 fns in clones / 0 ; 0 pairs, largest cluster 0)\n");
}

// Each source is measured with a fixed line count of 10, which is why ratios read 10 test / 10
// prod LoC. A source that fails to parse is reported as a test failure and left out of the
// summary.
TestSummary proxies_of(const std::vector<std::pair<bool, std::string>>& files) {
  std::vector<TestStats> stats;
  for (const auto& [is_test, source] : files) {
    auto module = py::parse_module(std::string_view(source));
    EXPECT_TRUE(module.ok()) << source;
    if (module) stats.push_back(file_test_stats(is_test, 10, module->body()));
  }
  return summarise(stats);
}

TEST(TestProxies, TestFunctionsAndAssertions) {
  // Only test_a, test_b, testY and test are counted as tests; testing, check and test_inner, which
  // is nested in a plain function, are not.
  TestSummary s = proxies_of({{true,
                               "def test_a(): assert x\n"
                               "def test_b(): pass\n"
                               "def testing(): assert x\n"
                               "def check(x): assert x\n"
                               "def outer():\n    def test_inner(): assert x\n"
                               "class TestX:\n"
                               "    class Inner:\n"
                               "        def testY(self):\n"
                               "            self.assertEqual(a, b); self.assertTrue(c)\n"
                               "            self.assert_called(); mock.assert_called_once()\n"
                               "    def test(self):\n"
                               "        with pytest.raises(E): f(self.fail())\n"
                               "        raises(E); x.fail(); cls.fail(); x.assert_(1)\n"
                               "        if y:\n            assert z\n"}});
  EXPECT_EQ(s.test_files, 1u);
  EXPECT_EQ(s.test_functions, 4u);  // test_a, test_b, testY, test
  EXPECT_EQ(s.assertions, 1u + 2u + 4u);
  // test_b, holding only pass, is the single assertion-free test.
  EXPECT_EQ(s.assertion_free_tests, 1u);
  // No production file was given, so the test-to-code ratio stays empty.
  EXPECT_FALSE(s.test_code_ratio.has_value());
}

TEST(TestProxies, DoctestsAndRatios) {
  TestSummary s = proxies_of({{false,
                               "'''>>> module example'''\n"
                               "def f():\n    '''Doc.\n\n        >>> f(1)\n    >>>\n    >> no\n    '''\n"
                               "class C:\n    '''>>> C()'''\n    def m(self):\n        pass\n"
                               "if x:\n    def hidden():\n        '''>>> no'''\n"},
                              {true, "def test_a(): assert x\ndef test_b(): pass\n"}});
  // Two of f, C.m and hidden, which sits under an if, are counted as production functions, and one
  // as holding a doctest.
  EXPECT_EQ(s.production_functions, 2u);
  EXPECT_EQ(s.functions_with_doctest, 1u);
  EXPECT_EQ(s.doctest_examples, 4u);
  ASSERT_TRUE(s.test_code_ratio && s.assertion_density && s.assertion_free_rate);
  EXPECT_DOUBLE_EQ(*s.test_code_ratio, 1.0);
  // The test file holds one assertion over two test functions: 1 / 2 = 0.5.
  EXPECT_DOUBLE_EQ(*s.assertion_density, 0.5);
  EXPECT_EQ(text_block(s).substr(0, 56),
            "  test:code ratio     1.00  (10 test / 10 prod LoC)\n  as");
  // With no files at all, the ratio is serialised as JSON null.
  EXPECT_EQ(json_object(proxies_of({})).dump().find("\"test_code_ratio\":null") != std::string::npos,
            true);
  EXPECT_NE(text_block(proxies_of({{false, "x = 1\n"}})).find("assertion density   n/a  ("),
            std::string::npos);
}

TEST(Badges, SvgWidthsAndEscaping) {
  // Widths fit 7 per character plus 10 of padding: the 16-character label gives 122 and the
  // 2-character message 24, totalling 146. Each text is centred in its box, at 61 and 122 + 12 =
  // 134.
  Badge badge{"avg function LoC", "23", BadgeColor::Good};
  EXPECT_EQ(badge.svg(),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"146\" height=\"20\" role=\"img\" "
            "aria-label=\"avg function LoC: 23\">\n"
            "  <rect width=\"122\" height=\"20\" fill=\"#555\"/>\n"
            "  <rect x=\"122\" width=\"24\" height=\"20\" fill=\"#4c1\"/>\n"
            "  <g fill=\"#fff\" text-anchor=\"middle\" "
            "font-family=\"Verdana,Geneva,DejaVu Sans,sans-serif\" font-size=\"11\">\n"
            "    <text x=\"61\" y=\"14\">avg function LoC</text>\n"
            "    <text x=\"134\" y=\"14\">23</text>\n"
            "  </g>\n"
            "</svg>\n");
  // The boxes need 3 × 7 + 10 = 31 and 11 × 7 + 10 = 87, totalling 118, so the middle dot counts
  // as one character, not two UTF-8 bytes.
  Badge odd{"a&b", "\"x\" \\ <y> \u00b7", BadgeColor::Bad};
  std::string svg = odd.svg();
  EXPECT_NE(svg.find("width=\"118\""), std::string::npos) << svg;  // 3 and 11 characters
  EXPECT_NE(svg.find(">a&amp;b</text>"), std::string::npos);
  EXPECT_NE(svg.find(">&quot;x&quot; \\ &lt;y&gt; \u00b7</text>"), std::string::npos);
  // The endpoint JSON escapes only the quotes and the backslash, keeps &, <, > and the dot raw,
  // and maps the bad colour to red.
  EXPECT_EQ(odd.endpoint_json(),
            "{\"schemaVersion\":1,\"label\":\"a&b\",\"message\":\"\\\"x\\\" \\\\ <y> \u00b7\","
            "\"color\":\"red\"}");
}

TEST(Badges, MessagesAndColours) {
  RepoMetrics none;
  // With no functions, the cyclomatic badge reads n/a yet stays good.
  EXPECT_EQ(cyclomatic_badge(none).message, "n/a");
  EXPECT_EQ(cyclomatic_badge(none).color, BadgeColor::Good);
  std::vector<NamedBadge> empty_set = badge_set(none);
  // The set has eight entries even for an empty repository and its positions are fixed, which is
  // why later checks index it.
  ASSERT_EQ(empty_set.size(), 8u);
  EXPECT_EQ(empty_set[1].name, "max-cyclomatic");
  EXPECT_EQ(empty_set[1].badge.message, "0");

  RepoMetrics repo;
  repo.cyclomatic.max = 14;
  repo.cyclomatic_risk.moderate = 1;
  repo.cognitive.max = 41;
  repo.cognitive_risk.very_high = 1;
  repo.comment_density = 0.196;  // prints 20% but is still good
  repo.docstring_coverage = 0.62;
  repo.avg_function_loc = 29.6;
  std::vector<NamedBadge> set = badge_set(repo);
  EXPECT_EQ(set[0].badge.message, "30");
  EXPECT_EQ(set[0].badge.color, BadgeColor::Good);
  // A maximum of 14 with one moderate function lifts the max-cyclomatic badge to warning.
  EXPECT_EQ(set[1].badge.color, BadgeColor::Warning);
  EXPECT_EQ(set[2].badge.message, "14 (moderate)");
  EXPECT_EQ(set[4].badge.message, "41 (very high)");
  EXPECT_EQ(set[4].badge.color, BadgeColor::Bad);
  EXPECT_EQ(set[6].badge.message, "20%");
  EXPECT_EQ(set[6].badge.color, BadgeColor::Good);
  EXPECT_EQ(set[7].badge.color, BadgeColor::Warning);
  // The unknown name nope is skipped and the remaining parts are joined with a middle dot. The
  // summary colour is warning, matching both chosen badges.
  Badge summary = summary_badge(set, {"max-cyclomatic", "nope", "docstring-coverage"});
  EXPECT_EQ(summary.message, "CC 14 \u00b7 docs 62%");
  EXPECT_EQ(summary.color, BadgeColor::Warning);
  // When no name matches, the summary message is empty.
  EXPECT_EQ(summary_badge(set, {"nope"}).message, "");
}

class BadgeFiles : public ::testing::Test {
 protected:
  // Each test gets its own directory, keyed by process id and test name, and leftovers from an
  // earlier run are removed first.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tarnwick-badges-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    // The locked directory is made writable again so its entries can be removed. The error_code
    // overloads keep teardown from throwing when it is absent.
    fs::permissions(root_ / "locked", fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }
  std::vector<std::string> listing(const fs::path& dir) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator yields entries in no set order, so names are sorted before comparing.
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path root_;
};

TEST_F(BadgeFiles, SelectionAndSummary) {
  RepoMetrics repo;
  BadgeSettings all;
  // Default settings create the nested a/b path and write all eight badges, each as an SVG and a
  // JSON file: 16 files.
  Expected<size_t> eight = write_badges((root_ / "a/b").string(), repo, all);
  ASSERT_TRUE(eight.ok()) << eight.error().display();
  EXPECT_EQ(*eight, 8u);
  EXPECT_EQ(listing(root_ / "a/b").size(), 16u);

  BadgeSettings some;
  some.include = std::vector<std::string>{"max-cyclomatic", "nope"};
  EXPECT_EQ(*write_badges((root_ / "some").string(), repo, some), 1u);
  EXPECT_EQ(listing(root_ / "some"),
            (std::vector<std::string>{"max-cyclomatic.json", "max-cyclomatic.svg"}));

  BadgeSettings summary_only;
  // An empty include list, unlike an unset one, writes no single badges, leaving just the summary
  // pair and a count of 1.
  summary_only.include = std::vector<std::string>{};
  summary_only.summary = {"max-cyclomatic", "docstring-coverage"};
  EXPECT_EQ(*write_badges((root_ / "summary").string(), repo, summary_only), 1u);
  EXPECT_EQ(listing(root_ / "summary"),
            (std::vector<std::string>{"summary.json", "summary.svg"}));

  // An existing badge is replaced.
  std::ofstream(root_ / "some/max-cyclomatic.json") << "old";
  ASSERT_TRUE(write_badges((root_ / "some").string(), repo, some).ok());
  std::ifstream in(root_ / "some/max-cyclomatic.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, (Badge{"max complexity", "0", BadgeColor::Good}.endpoint_json()));
}

TEST_F(BadgeFiles, FailuresAreErrorsAndLeaveNoPartialFile) {
  RepoMetrics repo;
  std::ofstream(root_ / "file") << "x";
  // A regular file where the directory should be makes directory creation fail, and that failure
  // comes first in the error chain.
  Expected<size_t> not_dir = write_badges((root_ / "file").string(), repo, {});
  ASSERT_FALSE(not_dir.ok());
  EXPECT_EQ(not_dir.error().chain().front(), "creating " + (root_ / "file").string());

  // A badge path that is a directory stops the writing at that badge.
  fs::create_directories(root_ / "out/max-cyclomatic.svg");
  // The first badge's two files are written, then the second badge's SVG fails. The missing
  // max-cyclomatic.json shows that writing stops there and that SVG precedes JSON.
  Expected<size_t> blocked = write_badges((root_ / "out").string(), repo, {});
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().chain().front(),
            "writing " + (root_ / "out/max-cyclomatic.svg").string());
  EXPECT_EQ(listing(root_ / "out"), (std::vector<std::string>{"avg-function-loc.json",
                                                               "avg-function-loc.svg",
                                                               "max-cyclomatic.svg"}));

  // The root user bypasses permission bits, so the denied-write case runs only for other users.
  if (::geteuid() != 0) {
    fs::create_directories(root_ / "locked");
    // With read and search rights but no write right, no badge can be created, and the directory
    // must stay empty.
    fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    Expected<size_t> denied = write_badges((root_ / "locked").string(), repo, {});
    ASSERT_FALSE(denied.ok());
    EXPECT_TRUE(listing(root_ / "locked").empty());
  }
}

}  // namespace
}  // namespace tw::metrics

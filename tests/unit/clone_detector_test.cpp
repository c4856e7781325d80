#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "project/clone/clone.hpp"
#include "project/clone/normalize.hpp"
#include "project/clone/set_groups.hpp"
#include "python/python.hpp"

namespace tw::clone {
namespace {

ClonePool units_of(const std::string& source) {
  auto module = py::parse_module(source);
  EXPECT_TRUE(module) << module.error().display();
  return clone_units(*module);
}

std::vector<uint64_t> values_of_first_function(const std::string& source) {
  auto module = py::parse_module(source);
  EXPECT_TRUE(module);
  std::vector<const py::FunctionDef*> functions;
  py::collect_functions(module->body(), functions);
  return normalize_tokens(module->tokens(), source, functions.at(0)->range);
}

void expect_one_pair(const std::vector<ClonePair>& pairs, const ClonePair& expected) {
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first, expected.first);
  EXPECT_EQ(pairs[0].second, expected.second);
  EXPECT_EQ(pairs[0].shared, expected.shared);
  EXPECT_EQ(pairs[0].combined, expected.combined);
  EXPECT_DOUBLE_EQ(pairs[0].similarity, expected.similarity);
}

uint64_t text_value(std::string_view text) {
  return fnv1a_bytes(text) | (uint64_t{1} << 63);
}

// Reference values from an independent implementation of each published function.
TEST(CloneHashes, MatchIndependentlyComputedValues) {
  EXPECT_EQ(fnv1a_bytes(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a_bytes("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(text_value("def"), 0xca9a1a18f461e4ccULL);
  // Whole values are XORed in at once: {1} differs from the byte-wise hash of "\x01".
  const uint64_t one[] = {1};
  EXPECT_EQ(fnv1a_values(one), 0xaf63bc4c8601b62cULL);
  const uint64_t four[] = {1, 2, 3, 4};
  EXPECT_EQ(fnv1a_values(four), 0xbe7a5e775165785dULL);
  EXPECT_EQ(splitmix64(0), 0xe220a8397b1dcdafULL);

  const uint64_t set[] = {1, 2, 3};
  std::vector<uint64_t> signature = minhash_signature(set);
  ASSERT_EQ(signature.size(), 64u);
  EXPECT_EQ(signature[0], 0x08b4fda8c892b50eULL);
  EXPECT_EQ(signature[63], 0x08d267459b1ecc57ULL);
  auto bands = band_hashes(signature);
  EXPECT_EQ(bands[0], 0x4b7a6713075bac54ULL);
  EXPECT_EQ(bands[15], 0x0ffdf0c979b48387ULL);
}

TEST(CloneNormalize, AbstractsNamesAndLiteralsKeepsKeywordsOperatorsAndLayout) {
  std::string source =
      "def f(a):  # comment\n"
      "\n"
      "    return (a +\n"
      "            1.5, 'x', f\"{a}!\")\n";
  std::vector<uint64_t> expected = {
      text_value("def"), kNameValue,      text_value("("), kNameValue,           text_value(")"),
      text_value(":"),   kNewlineValue,   kIndentValue,    text_value("return"), text_value("("),
      kNameValue,        text_value("+"), kNumberValue,    text_value(","),      kStringValue,
      text_value(","),   kStringValue,    text_value("{"), kNameValue,           text_value("}"),
      kStringValue,      kStringValue,    text_value(")")};
  EXPECT_EQ(values_of_first_function(source), expected);
}

TEST(CloneFingerprints, WindowsOfFourSortedWithoutDuplicates) {
  EXPECT_TRUE(fingerprints({}).empty());
  const uint64_t short_run[] = {7, 8};
  EXPECT_EQ(fingerprints(short_run), std::vector<uint64_t>{fnv1a_values(short_run)});
  // Windows 1234 2341 3412 4123 1234: the last repeats the first.
  const uint64_t run[] = {1, 2, 3, 4, 1, 2, 3, 4};
  std::vector<uint64_t> got = fingerprints(run);
  EXPECT_EQ(got.size(), 4u);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
}

// Over a long run of few distinct values, windows repeat often: the set holds each once.
TEST(CloneFingerprints, LongRunOfFewValues) {
  uint64_t state = 3;
  std::vector<uint64_t> values;
  for (int k = 0; k < 5000; ++k) values.push_back(splitmix64(state++) % 9);
  std::vector<uint64_t> windows;
  for (size_t i = 0; i + kShingleLength <= values.size(); ++i) {
    windows.push_back(fnv1a_values(std::span(values).subspan(i, kShingleLength)));
  }
  std::sort(windows.begin(), windows.end());
  windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
  EXPECT_EQ(fingerprints(values), windows);
}

// A definition that follows an indented block starts where the Dedents closing that block lie,
// and one at the end of a text without a final line feed ends on a zero-width Newline and
// Dedents. Neither belongs to the function: the copies must be identical.
TEST(CloneNormalize, SameFunctionGivesSameValuesWherever) {
  const std::string body =
      "def total(items):\n"
      "    s = 0\n"
      "    for i in items:\n"
      "        s += i\n"
      "    return s";
  const std::string decorated = "@cache\n" + body;
  std::string source = decorated + "\n" +                        // first in the file
                       body + "\n" +                             // after a plain statement
                       "if x:\n    pass\n" + body + "\n" +       // after a block
                       "if x:\n    pass\n" + decorated + "\n" +  // decorated, after a block
                       "class A:\n    def m(self):\n        if y:\n            pass\n" + body +
                       "\n" +                          // after three closing blocks
                       "class B:\n    pass\n" + body;  // at the end, no line feed
  ClonePool units = units_of(source);
  std::vector<std::vector<uint64_t>> plain, with_decorator;
  for (size_t u = 0; u < units.size(); ++u) {
    if (units.unit(u).name != "total") continue;
    bool at_decorator = source.compare(units.unit(u).range.start, 1, "@") == 0;
    (at_decorator ? with_decorator : plain).push_back(units.fingerprints(u));
  }
  ASSERT_EQ(plain.size(), 4u);
  ASSERT_EQ(with_decorator.size(), 2u);
  for (const std::vector<uint64_t>& copy : plain) EXPECT_EQ(copy, plain[0]);
  EXPECT_EQ(with_decorator[1], with_decorator[0]);

  std::vector<ClonePair> pairs = find_clones(units, CloneSettings{});
  size_t full = 0;
  for (const ClonePair& pair : pairs) full += similarity_percent(pair) == 100;
  EXPECT_EQ(full, 6u + 1u);  // the plain copies pairwise, and the decorated pair
}

// A file is normalized once and each function takes its slice: every unit, nested or not,
// decorated, after a block, at the end of a text without a line feed, must have exactly the
// set its own tokens give.
TEST(CloneUnits, SetsFromTheFileEqualSetsFromEachFunction) {
  const std::string sources[] = {
      "import os\n"
      "@dec(1)\n"
      "def outer(a, b=2):\n"
      "    '''doc'''\n"
      "    def inner(x):  # note\n"
      "        if x:\n"
      "            return [x, f\"{x!r}\"]\n"
      "        return None\n"
      "    class K:\n"
      "        def method(self):\n"
      "            async def deep():\n"
      "                await z\n"
      "            return deep\n"
      "    return inner(a) + b\n"
      "def g(): return 1\n"
      "if c:\n"
      "    def h(q):\n"
      "        while q:\n"
      "            q -= 1\n"
      "else:\n"
      "    lambda: 0\n"
      "def last(a):\n"
      "    for i in a:\n"
      "        pass",
      "def a(): pass\r\ndef b():\r\n    return (1,\r\n        2)\r\n",
  };
  // The files' pools appended into one hold the same sets, whether each file numbered its
  // shingles apart (renumbered when appended) or took the run's numbers as it was built.
  ClonePool run;
  ClonePool shared(std::make_shared<ShingleNumbering>());
  std::vector<std::vector<uint64_t>> expected;
  for (const std::string& source : sources) {
    auto module = py::parse_module(source);
    ASSERT_TRUE(module) << module.error().display();
    std::vector<const py::FunctionDef*> functions;
    py::collect_functions(module->body(), functions);
    ClonePool units = clone_units(*module);
    ASSERT_EQ(units.size(), functions.size());
    const size_t first = expected.size();
    for (size_t u = 0; u < units.size(); ++u) {
      std::vector<uint64_t> values =
          normalize_tokens(module->tokens(), source, functions[u]->range);
      EXPECT_EQ(units.fingerprints(u), fingerprints(values)) << units.unit(u).name;
      expected.push_back(fingerprints(values));
    }
    // With a minimum, only some functions are normalized, an encloser left out around a
    // nested function that is not, and each of those still gets its own set.
    for (uint64_t min : {2u, 3u, 4u}) {
      ClonePool some = clone_units(*module, min, /*keep_small=*/true);
      ASSERT_EQ(some.size(), functions.size());
      for (size_t u = 0; u < some.size(); ++u) {
        if (some.unit(u).statements < min) continue;
        EXPECT_EQ(some.fingerprints(u), expected[first + u]) << some.unit(u).name << min;
      }
    }
    run.append(std::move(units));
    shared.append(clone_units(*module, 0, false, shared.numbering()));
  }
  ASSERT_EQ(run.size(), expected.size());
  ASSERT_EQ(shared.size(), expected.size());
  for (size_t u = 0; u < run.size(); ++u) {
    EXPECT_EQ(run.fingerprints(u), expected[u]);
    EXPECT_EQ(shared.fingerprints(u), expected[u]);
    EXPECT_EQ(shared.unit(u).name, run.unit(u).name);
  }
}

// Sets are stored as gaps in 7-bit groups: gaps of one, two, three and five groups, the
// largest number, and a set that is empty.
TEST(CloneSets, StoredGapsReadBackExactly) {
  const std::vector<std::vector<uint32_t>> sets = {
      {0, 1, 127, 128, 129, 256, 16511, 16512, 16513 + 16384, (1u << 21) + 5, 0xffffffffu},
      {5},
      {},
  };
  for (const std::vector<uint32_t>& set : sets) {
    std::vector<uint8_t> bytes;
    encode_set(set, bytes);
    SetCursor cursor(bytes);
    std::vector<uint32_t> got;
    for (size_t k = 0; k < set.size(); ++k) got.push_back(cursor.next());
    EXPECT_EQ(got, set);
  }

  // In a pool, units whose shingles were numbered far apart keep them and are compared
  // exactly: "far" takes every 150th of the first unit's shingles and its last, "near" the
  // same less that last one and with one of its own, so they share 134 of 136.
  ClonePool pool;
  std::vector<uint64_t> many(20000);
  for (size_t k = 0; k < many.size(); ++k) many[k] = splitmix64(k);
  pool.add(CloneUnit{"many", {}, 5}, many);
  std::vector<uint64_t> far, near;
  for (size_t k = 0; k < many.size(); k += 150) far.push_back(many[k]);
  near = far;
  far.push_back(many.back());
  near.push_back(7);
  pool.add(CloneUnit{"far", {}, 5}, far);
  pool.add(CloneUnit{"near", {}, 5}, near);
  std::sort(far.begin(), far.end());
  EXPECT_EQ(pool.fingerprints(1), far);
  EXPECT_EQ(pool.unit(1).name, "far");
  expect_one_pair(find_clones(pool, CloneSettings{1, 0.9}), {1, 2, 134.0 / 136.0, 134, 136});
}

TEST(CloneUnits, StatementCountCoversEveryBlockAndNestedDefinitions) {
  std::string source =
      "def outer(x):\n"  // body: 9
      "    if x:\n"      // 1
      "        a = 1\n"  // 1
      "    elif y:\n"
      "        b = 2\n"  // 1
      "    else:\n"
      "        try:\n"       // 1
      "            c = 3\n"  // 1
      "        except E:\n"
      "            pass\n"  // 1
      "        finally:\n"
      "            d = 4\n"  // 1
      "    def inner():\n"   // 1
      "        return 1\n"   // 1
      "def one(): return 1\n";
  ClonePool units = units_of(source);
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units.unit(0).name, "outer");
  EXPECT_EQ(units.unit(0).statements, 9u);
  EXPECT_EQ(units.unit(1).name, "inner");
  EXPECT_EQ(units.unit(1).statements, 1u);
  EXPECT_EQ(units.unit(2).statements, 1u);

  // With a minimum, the functions below it are left out of the pool, or kept without
  // fingerprints when every function must be counted.
  auto module = py::parse_module(source);
  ASSERT_TRUE(module);
  ClonePool kept = clone_units(*module, 2);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept.unit(0).name, "outer");
  EXPECT_EQ(kept.fingerprints(0), units.fingerprints(0));
  ClonePool counted = clone_units(*module, 2, /*keep_small=*/true);
  ASSERT_EQ(counted.size(), 3u);
  EXPECT_EQ(counted.fingerprints(0), units.fingerprints(0));
  EXPECT_EQ(counted.set_size(1), 0u);
  EXPECT_EQ(counted.unit(2).statements, 1u);
  EXPECT_EQ(counted.set_size(2), 0u);
}

// Worked by hand. With D def, N name, ( ) : and =, E newline, I indent, T return, + and 2 a
// number, f is D N ( N ) : E I N = N E N = N E T N: 15 windows, 14 distinct (N = N E repeats).
// g ends T N + 2 instead of T N, adding the windows E T N + and T N + 2: 16 distinct, all of f's
// among them. Jaccard 14/16 = 0.875, shown as 88% (87.5 rounded away from zero).
TEST(CloneFind, PinnedSimilarityOfAHandWorkedPair) {
  std::string source =
      "def f(a):\n    x = a\n    y = x\n    return y\n"
      "def g(b):\n    u = b\n    v = u\n    return v + 2\n";
  ClonePool units = units_of(source);
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units.set_size(0), 14u);
  EXPECT_EQ(units.set_size(1), 16u);

  std::vector<ClonePair> pairs = find_clones(units, CloneSettings{3, 0.875});
  expect_one_pair(pairs, {0, 1, 0.875, 14, 16});
  EXPECT_EQ(similarity_percent(pairs.at(0)), 88u);

  EXPECT_TRUE(find_clones(units, CloneSettings{3, 0.876}).empty());  // at least, not above
  EXPECT_TRUE(find_clones(units, CloneSettings{4, 0.5}).empty());    // three statements each
}

TEST(CloneFind, EveryPairOfIdenticalUnitsOnceInOrder) {
  const std::string body = "(a):\n    b = a\n    c = b\n    return c\n";
  std::string source =
      "def p" + body + "def q" + body + "def tiny(a):\n    return a\n" + "def r" + body;
  ClonePool units = units_of(source);
  std::vector<ClonePair> pairs = find_clones(units, CloneSettings{});
  std::vector<std::pair<uint32_t, uint32_t>> got;
  for (const ClonePair& pair : pairs) got.emplace_back(pair.first, pair.second);
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {0, 3}, {1, 3}}));
}

// A function holds the code of the functions nested in it, so the two are never a pair: the
// decorator whose body is its wrapper, at any depth (through a class or another function).
TEST(CloneUnits, EachUnitKnowsTheNearestUnitItIsNestedIn) {
  std::string source =
      "def deco(f):\n"              // 0
      "    def wrapped(*a):\n"      // 1, in 0
      "        def deeper():\n"     // 2, in 1
      "            return f\n"
      "        return deeper\n"
      "    class K:\n"
      "        def method(self):\n"  // 3, in 0 through the class
      "            return 1\n"
      "    return wrapped\n"
      "def after():\n"              // 4, in none
      "    return 2\n";
  ClonePool units = units_of(source);
  std::vector<uint32_t> enclosing;
  for (size_t u = 0; u < units.size(); ++u) enclosing.push_back(units.unit(u).enclosing);
  EXPECT_EQ(enclosing, (std::vector<uint32_t>{0, 1, 1, 3, 0}));
  // Left-out units are skipped: with a minimum of 2 only `deco` (8) and `wrapped` (3) stay.
  auto module = py::parse_module(source);
  ASSERT_TRUE(module);
  ClonePool kept = clone_units(*module, 2);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept.unit(1).name, "wrapped");
  EXPECT_EQ(kept.unit(1).enclosing, 1u);
}

TEST(CloneFind, NoPairOfAFunctionAndOneNestedInIt) {
  // Equal sets make every pair a candidate; only the nesting keeps some of them apart.
  const uint64_t set[] = {11, 12, 13, 14, 15};
  ClonePool pool;
  pool.add(CloneUnit{"outer", {0, 100}, 5, 0}, set);
  pool.add(CloneUnit{"middle", {10, 90}, 5, 1}, set);  // in outer
  pool.add(CloneUnit{"inner", {20, 80}, 5, 1}, set);   // in middle, so in outer too
  pool.add(CloneUnit{"sibling", {92, 99}, 5, 3}, set);  // in outer, after middle
  pool.add(CloneUnit{"other", {0, 100}, 5, 0}, set);   // another file's, or after outer
  std::vector<std::pair<uint32_t, uint32_t>> got;
  for (const ClonePair& pair : find_clones(pool, CloneSettings{})) {
    got.emplace_back(pair.first, pair.second);
  }
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{
                     {0, 4}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}));

  // From source: two decorators whose bodies are alike wrappers. Each outer function pairs with
  // the other decorator's wrapper, never with its own.
  const std::string wrapper =
      "    def wrapped(self, *args, **kwargs):\n"
      "        if self._closed:\n"
      "            raise RuntimeError('closed')\n"
      "        return f(self, *args, **kwargs)\n";
  ClonePool units = units_of("def check_closed(f):\n" + wrapper + "    return wrapped\n" +
                             "def check_open(f):\n" + wrapper + "    return wrapped\n");
  ASSERT_EQ(units.size(), 4u);
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (const ClonePair& pair : find_clones(units, CloneSettings{3, 0.5})) {
    pairs.emplace_back(pair.first, pair.second);
  }
  EXPECT_EQ(pairs, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {0, 3}, {1, 2}, {1, 3}}));
}

// Candidates come only from shared bands: two unlike functions are never compared, so even a
// similarity threshold of 0 finds nothing.
TEST(CloneFind, UnitsThatShareNoBandAreNotCompared) {
  std::string source =
      "def f(a):\n    x = a\n    y = x\n    return y\n"
      "class K:\n"
      "    async def g(self, *args, **kw):\n"
      "        with open(p) as h:\n"
      "            while not h.closed:\n"
      "                await h.read()[1:2]\n";
  ClonePool units = units_of(source);
  ASSERT_EQ(units.size(), 2u);
  EXPECT_TRUE(find_clones(units, CloneSettings{1, 0.0}).empty());
}

// A shingle that wins the first band's four MinHash rows for most sets holding it: every
// such set lands in one bucket of band 0, as a frequent shingle does in real trees.
uint64_t common_shingle() {
  for (uint64_t candidate = 0;; ++candidate) {
    bool low = true;
    for (uint64_t h = 0; h < kRowsPerBand && low; ++h) {
      low = splitmix64(splitmix64(h) ^ candidate) < (uint64_t{1} << 59);
    }
    if (low) return candidate;
  }
}

// The table's signatures must be the definition's to the bit: sets of every size, from one
// shingle to thousands, where many shingles tie on the least top byte of a hash function.
TEST(CloneSignatures, TableGivesTheDefinedSignature) {
  ClonePool pool;
  std::vector<std::vector<uint64_t>> sets;
  uint64_t state = 11;
  for (size_t size : {1, 2, 3, 17, 64, 255, 256, 1000, 5000}) {
    std::vector<uint64_t> set;
    for (size_t k = 0; k < size; ++k) set.push_back(splitmix64(state++ % 7000));
    pool.add(CloneUnit{"f", {}, 3}, set);
    sets.push_back(pool.fingerprints(pool.size() - 1));
  }
  std::vector<uint32_t> ids;
  for (auto [first, count] : {std::pair<size_t, size_t>{0, 64}, {32, 32}, {16, 48}, {48, 16}}) {
    for (unsigned threads : {1u, 3u}) {
      const SignatureTable table(pool, first, count, threads);
      for (size_t u = 0; u < pool.size(); ++u) {
        std::vector<uint64_t> got(kSignatureLength);
        table.signature(pool.read_set(u, ids), got.data());
        std::vector<uint64_t> expected = minhash_signature(sets[u]);
        EXPECT_TRUE(std::equal(got.begin() + first, got.begin() + first + count,
                               expected.begin() + first))
            << sets[u].size() << " shingles, values from " << first << ", " << threads
            << " threads";
      }
    }
  }
}

// The pruning that keeps a run fast (set sizes, per-range counts, the least shared count,
// early exits) must find exactly the pairs of the definition: every pair of eligible units
// sharing a band, kept when its exact Jaccard similarity reaches the threshold.
// Sets drawn from a small universe share many shingles, so bands collide often and similarities
// spread over the whole range; some sets are larger than 255 to take the path without counts;
// in the second population one shingle common to all fills a bucket with hundreds of sets.
TEST(CloneFind, SameAsComparingEveryPairThatSharesABand) {
  struct Population {
    int count;
    size_t small_universe, universe, most;
    bool common;
  };
  const uint64_t common = common_shingle();
  for (const Population& population :
       {Population{300, 40, 400, 30, false}, Population{700, 30, 60, 9, true},
        Population{4000, 40, 3000, 30, false}}) {
    uint64_t state = 7;
    auto next = [&state] { return splitmix64(state++); };
    std::vector<std::vector<uint64_t>> sets;
    std::vector<std::array<uint64_t, kBands>> bands;
    std::vector<uint32_t> statements;
    ClonePool units;
    for (int i = 0; i < population.count; ++i) {
      size_t universe = i % 3 == 0 ? population.small_universe : population.universe;
      size_t size = i % 50 == 0 ? 300 : 1 + next() % population.most;
      std::vector<uint64_t> set;
      for (size_t k = 0; k < size; ++k) set.push_back(splitmix64(next() % universe));
      if (population.common) set.push_back(common);
      if (i % 7 == 0 && !sets.empty()) set = sets.back();  // exact copies
      if (i % 11 == 0 && set.size() > 1) set.pop_back();   // near copies
      std::sort(set.begin(), set.end());
      set.erase(std::unique(set.begin(), set.end()), set.end());
      sets.push_back(set);
      bands.push_back(band_hashes(minhash_signature(set)));
      statements.push_back(static_cast<uint32_t>(i % 5));
      units.add(CloneUnit{"f", {}, statements.back()}, set);
    }
    for (size_t u = 0; u < sets.size(); ++u) ASSERT_EQ(units.fingerprints(u), sets[u]);
    // Every pair of eligible units that shares a band, with its similarity, in pair order.
    std::vector<std::tuple<uint32_t, uint32_t, double>> sharing;
    for (uint32_t i = 0; i < sets.size(); ++i) {
      for (uint32_t j = i + 1; j < sets.size(); ++j) {
        const std::vector<uint64_t>& a = sets[i];
        const std::vector<uint64_t>& b = sets[j];
        if (statements[i] < 2 || statements[j] < 2) continue;
        bool share = false;
        for (size_t band = 0; band < kBands; ++band) share |= bands[i][band] == bands[j][band];
        if (!share) continue;
        std::vector<uint64_t> both;
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
        double similarity = static_cast<double>(both.size()) /
                            static_cast<double>(a.size() + b.size() - both.size());
        sharing.emplace_back(i, j, similarity);
      }
    }
    for (double threshold : {0.0, 0.2, 0.5, 0.85, 0.9, 1.0}) {
      CloneSettings settings{2, threshold};
      std::vector<std::tuple<uint32_t, uint32_t, double>> expected;
      for (const auto& pair : sharing) {
        if (std::get<2>(pair) >= threshold) expected.push_back(pair);
      }
      EXPECT_GT(expected.size(), 0u) << population.count << " units, threshold " << threshold;
      // The search shared out to threads, by slices of the groups and by bands, finds the same.
      for (unsigned threads : {1u, 3u}) {
        std::vector<std::tuple<uint32_t, uint32_t, double>> got;
        for (const ClonePair& pair : find_clones(units, settings, threads)) {
          got.emplace_back(pair.first, pair.second, pair.similarity);
        }
        EXPECT_EQ(got, expected) << population.count << " units, threshold " << threshold
                                 << ", " << threads << " threads";
      }
    }
  }
}

// Units with equal sets are judged as one group; sets that only share their hash (and size)
// are not equal and must stay apart. A hash that is the same for every set makes every set of
// a size collide.
TEST(CloneGroups, EqualSetsTogetherHashCollisionsApart) {
  ClonePool units;
  const std::vector<std::vector<uint64_t>> sets = {{10, 70}, {11, 71}, {1, 2, 3},
                                                   {10, 70}, {11, 71}, {10, 70}};
  for (const std::vector<uint64_t>& set : sets) units.add(CloneUnit{"f", {}, 5}, set);
  const uint32_t eligible[] = {0, 1, 2, 3, 4, 5};
  for (auto hash : {&set_hash, +[](std::span<const uint8_t>) { return uint64_t{42}; }}) {
    SetGroups groups = group_equal_sets(units, eligible, hash);
    std::vector<std::vector<uint32_t>> got;
    for (size_t g = 0; g < groups.size(); ++g) {
      got.emplace_back(groups.of(g).begin(), groups.of(g).end());
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::vector<uint32_t>>{{0, 3, 5}, {1, 4}, {2}}));
    for (size_t g = 1; g < groups.size(); ++g) {  // smallest sets first
      EXPECT_LE(units.set_size(groups.of(g - 1)[0]), units.set_size(groups.of(g)[0]));
    }
  }

  // Every pair within a group, none across the unlike ones (they share nothing).
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (const ClonePair& pair : find_clones(units, CloneSettings{1, 0.5})) {
    pairs.emplace_back(pair.first, pair.second);
  }
  EXPECT_EQ(pairs, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3}, {0, 5}, {1, 4}, {3, 5}}));
}

TEST(CloneFind, PercentFromTheExactFraction) {
  struct Case {
    uint32_t shared, combined, percent;
  };
  const Case cases[] = {{23, 40, 58}, {1, 8, 13}, {1, 3, 33}, {2, 3, 67}, {7, 7, 100}, {0, 0, 100}};
  for (const Case& c : cases) {
    ClonePair pair{0, 1, 0.0, c.shared, c.combined};
    EXPECT_EQ(similarity_percent(pair), c.percent) << c.shared << "/" << c.combined;
  }
}

}  // namespace
}  // namespace tw::clone

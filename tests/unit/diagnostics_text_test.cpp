#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/file_report.hpp"
#include "diagnostics/position.hpp"
#include "diagnostics/render.hpp"

namespace tw {
namespace {

TEST(LineCol, Cases) {
  struct Case {
    std::string text;
    uint32_t offset;
    LineCol expected;
  } cases[] = {
      {"x = 1\n", 0, {1, 1}},
      {"", 0, {1, 1}},
      {"", 7, {1, 1}},
      {"ab\ncd", 3, {2, 1}},             // right after a line feed
      {"ab\ncd", 2, {1, 3}},             // on the line feed itself
      {"\xC3\xA9 = 1", 3, {1, 3}},       // é takes two bytes but one column
      {"\xC3\xA9 = 1", 1, {1, 2}},       // inside é: the character counts
      {"\xF0\x9F\x98\x80x", 4, {1, 2}},  // a four-byte character
      {"a\r\nb", 2, {1, 3}},             // the carriage return is a column
      {"a\r\nb", 3, {2, 1}},
      {"a\tb", 2, {1, 3}},
      {"ab\ncd\n", 100, {3, 1}},  // past the end: after the last character
      {"ab\ncd", 100, {2, 3}},
      {"\n\n\n", 3, {4, 1}},
      // Long ASCII runs are counted in blocks: a block must not swallow a line feed or the
      // bytes of a multi-byte character.
      {"0123456789abcdef\xC3\xA9x", 19, {1, 19}},
      {"0123\n56789abcdefgh", 14, {2, 10}},
      {"0123456\n89abcdefgh", 16, {2, 9}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_col(c.text, c.offset), c.expected) << c.text << " @" << c.offset;
    PositionMap map(c.text);
    EXPECT_EQ(map.line_col(c.offset), c.expected) << c.text << " @" << c.offset;
  }
}

// The map keeps a cursor between calls; whatever order the offsets come in, every answer must be
// the one the plain walk gives.
TEST(LineCol, MapAgreesWithWalkInAnyOrder) {
  std::mt19937 rng(1234);
  const std::vector<std::string> pieces = {"a",    "abcdefghij", "\n",           "\r\n",
                                           "\t",   "\xC3\xA9",   "\xE2\x80\x94", "\xF0\x9F\x98\x80",
                                           "\xFF", "\xE2\x82"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    size_t n = rng() % 40;
    for (size_t i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
    PositionMap map(text);
    for (int q = 0; q < 60; ++q) {
      // Mostly increasing runs, with jumps back, as the writers produce them.
      uint32_t offset = static_cast<uint32_t>(rng() % (text.size() + 3));
      ASSERT_EQ(map.line_col(offset), line_col(text, offset)) << "offset " << offset;
    }
    for (uint32_t offset = 0; offset <= text.size() + 1; ++offset) {
      ASSERT_EQ(map.line_col(offset), line_col(text, offset)) << "offset " << offset;
    }
    // Placing reuses the hash of the line it placed last: it must still be each range's own.
    PositionMap placer(text);
    PositionMap lean(text);
    for (int q = 0; q < 30; ++q) {
      auto a = static_cast<uint32_t>(rng() % (text.size() + 2));
      auto b = static_cast<uint32_t>(rng() % (text.size() + 2));
      TextRange range = q % 10 == 0 ? TextRange{0, 0} : TextRange{a, b};
      Placement placed = placer.place(range);
      ASSERT_EQ(placed.start, line_col(text, range.start));
      ASSERT_EQ(placed.end, line_col(text, std::max(range.start, range.end)));
      ASSERT_EQ(placed.line_hash, line_hash(text, range)) << range.start << ".." << range.end;
      // A run whose writers read only the start gets only the start.
      Placement start_only = lean.place(range, PlacementNeeds{.end = false, .line_hash = false});
      ASSERT_EQ(start_only, (Placement{.start = placed.start, .end = {}, .line_hash = 0}));
    }
  }
}

Diagnostic finding(std::string code, uint32_t start, std::string message,
                   Severity severity = Severity::Warning) {
  Diagnostic d;
  d.code = std::move(code);
  d.message = std::move(message);
  d.range = {start, start};
  d.severity = severity;
  return d;
}

TEST(RenderDiagnostics, EmptyList) {
  EXPECT_EQ(render_diagnostics("x = 1\n", {}), "No diagnostics.\n");
}

TEST(RenderDiagnostics, OrdersByStartThenCodeStably) {
  std::string text = "\xC3\xA9 = 1\nprint(x)\n";
  std::vector<Diagnostic> ds = {
      finding("TWK060", 7, "second line"),
      finding("TWK060", 3, "equals sign"),
      finding("TWK010", 3, "same offset, smaller code"),
      finding("TWK004", 0, "deferred", Severity::Error),
      finding("TWK060", 3, "equal start and code keeps list order"),
  };
  EXPECT_EQ(render_diagnostics(text, ds),
            "1:1 error [TWK004] deferred\n"
            "1:3 warning [TWK010] same offset, smaller code\n"
            "1:3 warning [TWK060] equals sign\n"
            "1:3 warning [TWK060] equal start and code keeps list order\n"
            "2:1 warning [TWK060] second line\n");
}

// However a run keeps its placements (whole, or starts only when nothing reads ends or line
// hashes), each finding reads as the placement its run asked for, also after others are
// dropped and from a later finding on.
TEST(PlaceFindings, EachFindingKeepsThePlacementItsRunAskedFor) {
  const std::string text = "a = 1\nbb = 2  # x\n\xC3\xA9 = 3\n";
  for (PlacementNeeds needs : {PlacementNeeds{}, PlacementNeeds{.end = false, .line_hash = false},
                               PlacementNeeds{.end = true, .line_hash = false}}) {
    FileReport report{"a.py", text, {}};
    report.diagnostics.push_back(finding("TWK001", 0, "one"));
    report.diagnostics.push_back(finding("TWK002", 6, "two"));
    report.diagnostics.push_back(finding("TWK003", 21, "three"));
    report.diagnostics[2].range.end = 23;
    place_findings(report, needs);
    retain_findings(report, [](size_t i) { return i != 1; });
    std::vector<Placement> scratch;
    PlacementView placements = placements_of(report, scratch);
    ASSERT_EQ(placements.size(), 2u);
    PositionMap map(text);
    EXPECT_EQ(placements[0], map.place({0, 0}, needs));
    EXPECT_EQ(placements[1], map.place({21, 23}, needs));
    EXPECT_EQ(placements.subspan(1)[0], placements[1]);
  }
}

}  // namespace
}  // namespace tw

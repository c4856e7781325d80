/*
 * Checks the value types a diagnostic is made of. `Message` refers to fixed program text in place
 * but keeps its own copy of any other text. `RuleCode` compares and orders as its text, cut to the
 * room it has. `FixSlot` copies its fix deeply.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/diagnostic.hpp"

namespace tw {
namespace {

// A `Message` built from this string_view keeps a pointer to it, which the tests check by
// comparing data addresses.
constexpr std::string_view kFixed = "a fixed message of the program's own";

TEST(Message, FixedTextIsReferredToAndOtherTextIsOwned) {
  Message fixed = kFixed;
  Message literal = "literal text";
  EXPECT_TRUE(fixed.is_static());
  EXPECT_EQ(fixed.view().data(), kFixed.data());
  EXPECT_EQ(literal, "literal text");
  Message shared = fixed;  // a copy of fixed text refers to the same text
  EXPECT_EQ(shared.view().data(), kFixed.data());

  Message owned;
  {
    std::string text = "identifier `x` is verbose (5 words)";
    owned = text;
    text.assign(text.size(), '#');  // the message keeps its own copy
  }
  EXPECT_FALSE(owned.is_static());
  EXPECT_EQ(owned, "identifier `x` is verbose (5 words)");
  Message copy = owned;
  // Copying an owned message gives it separate storage with the same text.
  EXPECT_NE(copy.view().data(), owned.view().data());
  EXPECT_EQ(copy, owned.view());
  Message moved = std::move(owned);
  EXPECT_EQ(moved, "identifier `x` is verbose (5 words)");
  copy = moved;  // assignment over an owned message lets the old copy go
  copy = fixed;
  EXPECT_EQ(copy.view().data(), kFixed.data());
  EXPECT_TRUE(Message(std::string()).empty());
}

// Odd values of i carry fixed text and even values carry owned text. Growing the vector and
// stable-sorting move every message, and the start of 100 - i lets each sorted finding recover its
// i and check its text.
TEST(Message, SurvivesTheFindingListGrowingAndSorting) {
  std::vector<Diagnostic> list;
  for (int i = 0; i < 100; ++i) {
    Message message = i % 2 ? Message(kFixed) : Message("finding " + std::to_string(i));
    list.push_back(Diagnostic{.code = "TWK010",
                              .severity = Severity::Warning,
                              .message = std::move(message),
                              .fix = std::nullopt,
                              .range = {static_cast<uint32_t>(100 - i), 0}});
  }
  std::vector<Diagnostic> copies = list;
  std::stable_sort(copies.begin(), copies.end(), [](const Diagnostic& a, const Diagnostic& b) {
    return a.range.start < b.range.start;
  });
  for (const Diagnostic& d : copies) {
    int i = 100 - static_cast<int>(d.range.start);
    EXPECT_EQ(d.message, i % 2 ? kFixed : "finding " + std::to_string(i));
  }
}

TEST(RuleCode, ComparesAndOrdersAsItsText) {
  RuleCode code = std::string("TWK010");
  EXPECT_EQ(code, "TWK010");
  EXPECT_NE(code, "TWK01");
  EXPECT_EQ(code.view(), "TWK010");
  EXPECT_LT(RuleCode("TWK010"), RuleCode("TWK060"));
  EXPECT_LT(RuleCode("TWK"), RuleCode("TWK0"));
  EXPECT_EQ(code + " x", "TWK010 x");
  // Only six characters fit, so "TWK12345678" reads back as "TWK123".
  EXPECT_EQ(RuleCode("TWK12345678").view(), "TWK123");  // cut to the room there is
}

TEST(FixSlot, CopiesAreIndependentAndResetLetsTheFixGo) {
  FixSlot slot = Fix{{Edit{"new", {1, 2}}}, /*unsafe=*/true};
  FixSlot copy = slot;
  copy->edits[0].content = "other";
  EXPECT_EQ(slot->edits[0].content, "new");
  EXPECT_TRUE(slot->unsafe);
  copy.reset();
  EXPECT_FALSE(copy.has_value());
  EXPECT_TRUE(slot.has_value());
  EXPECT_FALSE(FixSlot(std::optional<Fix>()).has_value());
  EXPECT_TRUE(FixSlot(std::optional<Fix>(Fix{})).has_value());
}

}  // namespace
}  // namespace tw

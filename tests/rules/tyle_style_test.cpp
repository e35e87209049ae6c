/*
 * Checks how a list of roles, indexed by symbol, turns into role indices and pay lookups, and that
 * the fixed bet and payline data is consistent. DeriveSymbolRoles reads the roles alone, while
 * MakeSymbolTable also takes one pay row per symbol. The tests share no state, so their order does
 * not matter.
 */
#include "rules/tyle_style.h"

#include <gtest/gtest.h>

#include <vector>

#include "rules/pay_data.h"

namespace slots {
namespace {

using enum TyleStyle;

TEST(SymbolRoles, LastEntryOfARoleWins) {
  const std::vector<TyleStyle> roles = {Normal, Normal, Wild, Scatter, Normal, Other, Normal, Bonus, Scatter};
  const SymbolRoles r = DeriveSymbolRoles(roles);
  EXPECT_EQ(r.scatterIndex, 8);
  EXPECT_EQ(r.wildIndex, 2);
  EXPECT_EQ(r.bonusIndex, 7);
  EXPECT_EQ(r.otherIndex, 5);
  EXPECT_EQ(r.totalSymbols, 9);
  // Scatter stands at 3 and 8: this lookup returns the first, the derived index above the last, so
  // the two are not interchangeable.
  EXPECT_EQ(FirstSymbolOfRole(roles, Scatter), 3);
}

TEST(SymbolRoles, MissingRoleStaysMinusOne) {
  const std::vector<TyleStyle> roles = {Normal, Normal, Normal, Normal, Wild};
  const SymbolRoles r = DeriveSymbolRoles(roles);
  EXPECT_EQ(r.bonusIndex, -1);
  EXPECT_EQ(r.scatterIndex, -1);
  EXPECT_EQ(r.otherIndex, -1);
  EXPECT_EQ(r.wildIndex, 4);
  EXPECT_EQ(FirstSymbolOfRole(roles, Bonus), -1);
  EXPECT_EQ(DeriveSymbolRoles({}).totalSymbols, 0);
}

TEST(SymbolRoles, NamesRoundTripAndRejectOthers) {
  for (TyleStyle s : {Normal, Scatter, Wild, Bonus, Other}) {
    EXPECT_EQ(TyleStyleFromName(TyleStyleName(s)), s);
  }
  EXPECT_EQ(static_cast<int32_t>(Other), 4);
  // An unknown name gives an empty optional, not a default role.
  EXPECT_FALSE(TyleStyleFromName("wild").has_value());
  EXPECT_FALSE(TyleStyleFromName("Booster").has_value());
  EXPECT_FALSE(TyleStyleFromName("").has_value());
}

TEST(SymbolTable, ListsNormalsInTableOrderAndKeepsRoleIndices) {
  const std::vector<TyleStyle> roles = {Scatter, Normal, Wild, Normal, Normal, Bonus, Normal};
  std::vector<PayRow> pays(roles.size(), PayRow{0, 0, 1, 2, 3});
  // Entry k of a row pays k + 1 symbols, so this row gives 7 for two and 10 for five. A count of 0
  // or a symbol outside the table pays 0.
  pays[3] = {0, 7, 8, 9, 10};
  const SymbolTable t = MakeSymbolTable(roles, pays);
  EXPECT_EQ(t.totalSymbols, 7);
  // Stops the test here on a mismatch, because the next check reads four entries of normals.
  ASSERT_EQ(t.normalCount, 4);
  EXPECT_EQ((std::vector<int32_t>(t.normals.begin(), t.normals.begin() + 4)), (std::vector<int32_t>{1, 3, 4, 6}));
  EXPECT_EQ(t.scatterIndex, 0);
  EXPECT_EQ(t.wildIndex, 2);
  EXPECT_EQ(t.bonusIndex, 5);
  EXPECT_EQ(t.otherIndex, -1);
  EXPECT_EQ(t.Pay(3, 2), 7);
  EXPECT_EQ(t.Pay(3, 5), 10);
  EXPECT_EQ(t.Pay(3, 0), 0);
  EXPECT_EQ(t.Pay(7, 5), 0);
  EXPECT_EQ(t.Pay(-1, 5), 0);
}

TEST(PayData, LargestStakeFitsTheLadder) {
  // 900,000,000 also fits a signed 32-bit integer, whose maximum is 2,147,483,647.
  EXPECT_EQ(PayData::betline[kBetRungs - 1] * kPaylineCount, 900000000u);
  // Every payline crosses one visible row per column, and no two paylines are the same.
  for (int32_t i = 0; i < kPaylineCount; ++i) {
    for (int32_t c = 0; c < kReelCount; ++c) {
      EXPECT_GE(PayData::line[i][c], 0);
      EXPECT_LT(PayData::line[i][c], kRowCount);
    }
    // Starting below i compares each pair once and no line with itself.
    for (int32_t j = 0; j < i; ++j) {
      EXPECT_FALSE(std::equal(std::begin(PayData::line[i]), std::end(PayData::line[i]), std::begin(PayData::line[j])))
          << "paylines " << i << " and " << j;
    }
  }
}

}  // namespace
}  // namespace slots

/*
 * Checks the rules that shape a slot spin: drawing what a spin may show, reworking each column as
 * it lands, and planning the expanding symbol before evaluation. The early tests script every
 * random result, so expected cells can be worked out by hand and a leftover draw fails the test.
 * One ShapingState travels through the landings of a spin, which must go from column 0 to the
 * right, because later columns read the cells and counters the earlier ones left. The seeded tests
 * then check limits over many spins and compare ChangeResult with a plain reference and with
 * ChangeResultInFull, down to the number of draws used.
 */
#include "rules/shaping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rules/scoring.h"

namespace slots {
namespace {

// Symbols of the test machine: six Normals first, so a RandomType draw scripted as k gives
// symbol k; then one of each special role, with the Bonus last as on the real machines.
constexpr int32_t A = 0, Bs = 1, C = 2, D = 3, E = 4, F = 5, S = 6, W = 7, O = 8, B = 9;
// Serves as the exclusive upper bound of Range when any symbol may be drawn. Because B is the last
// symbol, kSymbols - 1 draws from all of them except the Bonus.
constexpr int32_t kSymbols = 10;

SymbolTable TestTable() {
  using enum TyleStyle;
  // Roles and pay rows are matched by position, so both lists must keep the order of the symbol
  // constants above.
  const std::vector<TyleStyle> roles = {Normal, Normal, Normal, Normal, Normal, Normal, Scatter, Wild, Other, Bonus};
  // Entry i of a row pays for i + 1 symbols: A pays 2 for two and 5 for three, while Bs pays
  // nothing below three. No row pays for a single symbol, which the no-win check further down
  // relies on.
  const std::vector<PayRow> pays = {{0, 2, 5, 10, 30},  {0, 0, 5, 10, 50}, {0, 0, 6, 12, 40}, {0, 0, 8, 20, 45},
                                    {0, 0, 10, 25, 50}, {0, 0, 0, 0, 0},   {0, 0, 0, 0, 0},   {0, 0, 25, 100, 500},
                                    {0, 0, 0, 0, 0},    {0, 0, 2, 5, 10}};
  return MakeSymbolTable(roles, pays);
}

// Turns a permission set into text so that a failed comparison prints the flags by name. The order
// is fixed, so equal sets give equal strings, and the empty set reads as "none".
std::string Flags(const SpinPermissions& p) {
  std::string s;
  if (p.allowWild) s += "Wild ";
  if (p.allowScatter) s += "Scatter ";
  if (p.allowBonus) s += "Bonus ";
  if (p.allowOther) s += "Other ";
  if (p.allow2Scatter) s += "2Scatter ";
  if (p.allowWin) s += "Win ";
  return s.empty() ? "none" : s;
}

// --- permission draw ---------------------------------------------------------------------

struct PermissionCase {
  const char* name;
  // Selects the profile: in the cases below -1 gives A, 0 to 100 and -7 give B, and 101 or more
  // gives C.
  int32_t totalSpin;
  // Any value above zero withholds Other; the cases try 3.5 in profile B and 0.01 in profile C.
  float timeCounter;
  // At 5 or more the single-scatter permission is withheld, at 4 it is kept.
  int32_t totalFreeSpins;
  // The one random number the permission draw may consume.
  double v;
  SpinPermissions expected;
};

TEST(RandomStateResult, ProfilesThresholdsAndAdjustments) {
  // The adjustments interact. At 0.5 in profile B the scatter permission clears the two-scatter
  // one; with 6 free spins the scatter permission is itself withheld, so the two-scatter
  // permission survives.
  const PermissionCase cases[] = {
      {"A scatter", -1, 0, 0, 0.05, {.allowScatter = true}},
      {"A scatter at 0.10", -1, 0, 0, 0.10, {.allowScatter = true}},
      {"A wild", -1, 0, 0, 0.20, {.allowWild = true}},
      {"A bonus", -1, 0, 0, 0.40, {.allowBonus = true}},
      {"A two scatters", -1, 0, 0, 0.55, {.allow2Scatter = true}},
      {"A other and win at 0.70", -1, 0, 0, 0.70, {.allowOther = true, .allowWin = true}},
      {"A win only", -1, 0, 0, 0.80, {.allowWin = true}},
      {"B at 0.5, scatter clears two-scatter",
       0,
       0,
       0,
       0.5,
       {.allowScatter = true, .allowBonus = true, .allowOther = true}},
      {"B at 0.5 with 6 free spins", 100, 0, 6, 0.5, {.allowBonus = true, .allowOther = true, .allow2Scatter = true}},
      {"B at 0.5 with a booster", 50, 3.5f, 0, 0.5, {.allowScatter = true, .allowBonus = true}},
      {"B at 0.6", 1, 0, 0, 0.6, {.allowScatter = true, .allowBonus = true, .allowOther = true, .allowWin = true}},
      {"B at 0.9", 99, 0, 0, 0.9, {.allowWild = true, .allowOther = true, .allow2Scatter = true, .allowWin = true}},
      {"B at 0.96", 42, 0, 0, 0.96, {.allowWild = true, .allow2Scatter = true, .allowWin = true}},
      {"B for a negative count other than -1",
       -7,
       0,
       0,
       0.2,
       {.allowScatter = true, .allowBonus = true, .allowOther = true}},
      {"C scatter", 101, 0, 0, 0.03, {.allowScatter = true}},
      {"C wild only at 0.05", 101, 0, 0, 0.05, {.allowWild = true}},
      {"C bonus", 5000, 0, 0, 0.13, {.allowBonus = true}},
      {"C two scatters", 5000, 0, 0, 0.15, {.allow2Scatter = true}},
      {"C other", 5000, 0, 0, 0.23, {.allowOther = true}},
      {"C other withheld by a booster", 5000, 0.01f, 0, 0.2, {}},
      {"C nothing", 5000, 0, 0, 0.5, {}},
      {"C win", 5000, 0, 0, 0.9, {.allowWin = true}},
      {"C scatter withheld during free spins", 5000, 0, 5, 0.01, {}},
      {"C scatter kept with 4 free spins", 5000, 0, 4, 0.01, {.allowScatter = true}},
  };
  for (const PermissionCase& c : cases) {
    Random random = Random::Scripted({c.v});
    const SpinPermissions got = RandomStateResult(c.totalSpin, c.timeCounter, c.totalFreeSpins, random);
    EXPECT_EQ(Flags(got), Flags(c.expected)) << c.name;
    // An empty script shows that the draw is consumed in every case, including those that end with
    // no permission at all.
    EXPECT_EQ(random.ScriptLeft(), 0u) << c.name;
  }
}

TEST(RandomStateResult, StartsTheSpinCounters) {
  ShapingState state;
  // Nonzero counters stand for the leftovers of a previous spin. The overload that takes the state
  // must clear them as well as store the drawn permissions, otherwise the new spin would start
  // with its scatter and Other limits partly used up.
  state.sScatter = 3;
  state.sOther = 2;
  Random random = Random::Scripted({0.05});
  const SpinPermissions p = RandomStateResult(state, 500, 0, 0, random);
  EXPECT_TRUE(p.allowWild);
  EXPECT_TRUE(state.permissions.allowWild);
  EXPECT_EQ(state.sScatter, 0);
  EXPECT_EQ(state.sOther, 0);
}

// --- RandomType and GetColumn ---------------------------------------------------------------

TEST(RandomType, PicksAmongNormalsInTableOrder) {
  using enum TyleStyle;
  // The Normals sit at 1, 3, 4 and 6. A draw is an index into that list and not a symbol number,
  // so 0, 1 and 3 give the symbols 1, 3 and 6.
  const std::vector<TyleStyle> roles = {Scatter, Normal, Wild, Normal, Normal, Bonus, Normal};
  const SymbolTable t = MakeSymbolTable(roles, std::vector<PayRow>(roles.size()));
  Random scripted = Random::Scripted({0, 1, 3});
  EXPECT_EQ(RandomType(t, scripted), 1);
  EXPECT_EQ(RandomType(t, scripted), 3);
  EXPECT_EQ(RandomType(t, scripted), 6);

  Random seeded(1234);
  std::array<int, 7> hits{};
  constexpr int kDraws = 40000;
  for (int i = 0; i < kDraws; ++i) ++hits[static_cast<size_t>(RandomType(t, seeded))];
  for (int s : {0, 2, 5}) EXPECT_EQ(hits[static_cast<size_t>(s)], 0) << s;
  // Four Normals share 40000 draws, so each should come up about 10000 times, give or take 1000.
  // The seed is fixed, so the outcome is the same on every run.
  for (int s : {1, 3, 4, 6}) EXPECT_NEAR(hits[static_cast<size_t>(s)], kDraws / 4, kDraws / 40) << s;
}

// The answer is the position of the first positive pay entry, counted from one. When no entry is
// positive, or the index is outside the table, it falls back to 3.
TEST(GetColumn, FewestSymbolsThatPay) {
  using enum TyleStyle;
  const std::vector<TyleStyle> roles(5, Normal);
  const std::vector<PayRow> pays = {
      {0, 0, 5, 10, 50}, {0, 2, 5, 10, 50}, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, -3, 4}};
  const SymbolTable t = MakeSymbolTable(roles, pays);
  EXPECT_EQ(GetColumn(t, 0), 3);
  EXPECT_EQ(GetColumn(t, 1), 2);
  EXPECT_EQ(GetColumn(t, 2), 3);  // nothing pays
  EXPECT_EQ(GetColumn(t, 3), 1);
  EXPECT_EQ(GetColumn(t, 4), 5);  // a negative entry does not pay
  EXPECT_EQ(GetColumn(t, 5), 3);  // not a symbol
  EXPECT_EQ(GetColumn(t, -1), 3);
}

// --- ChangeResult ------------------------------------------------------------------------

using Column = std::array<int32_t, kRowCount>;

// Keeps one state across the Land calls of a test, so they must be made in column order, just as
// in a spin. Each test gets a fresh fixture; a test that needs a second spin assigns an empty
// state, which also drops the permissions and has to be followed by setting them again.
class ChangeResultTest : public ::testing::Test {
 protected:
  // Lands `column` with `tiles`, scripting `draws` as the only random results it may use.
  Column Land(int32_t column, Column tiles, std::initializer_list<double> draws, int32_t indexRandom = -1) {
    Random random = Random::Scripted(draws);
    // ChangeResult edits the tiles in place, and the 3 is the number of scatter clips. Since
    // `tiles` is Land's own copy, returning it lets a test compare the reworked column directly.
    report = ChangeResult(state, table, column, tiles, indexRandom, 3, random);
    EXPECT_EQ(random.ScriptLeft(), 0u) << "column " << column << " used fewer draws than scripted";
    return tiles;
  }
  // Lands columns 0.. with the given tiles and no draws.
  void LandPlain(std::initializer_list<Column> columns) {
    // Numbering starts at 0, so a call always begins a new result. Every column must pass without
    // needing a random symbol; afterwards `report` describes the last one only.
    int32_t c = 0;
    for (const Column& col : columns) Land(c++, col, {});
  }
  // Only the first scatterClipCount entries of the fixed array are meaningful, so the rest are cut
  // off before comparing.
  std::vector<int32_t> Clips() const {
    return {report.scatterClips.begin(), report.scatterClips.begin() + report.scatterClipCount};
  }

  SymbolTable table = TestTable();
  ShapingState state;
  LandingReport report;
};

TEST_F(ChangeResultTest, ColumnKeepsItsFirstScatterOnly) {
  state.permissions = {.allowScatter = true, .allowWin = true};
  // The scatter in row 0 stays and the one in row 2 becomes the scripted D. Only the kept scatter
  // is counted and announced, with clip 0.
  EXPECT_EQ(Land(0, {S, A, S}, {D}), (Column{S, A, D}));
  EXPECT_EQ(Clips(), (std::vector<int32_t>{0}));
  EXPECT_EQ(state.sScatter, 1);
}

TEST_F(ChangeResultTest, OtherNeedsPermissionAndAtMostOnePerSpin) {
  state.permissions = {.allowWin = true};
  EXPECT_EQ(Land(0, {O, A, Bs}, {C}), (Column{C, A, Bs}));
  // The counter goes up for each Other met, even one that is replaced straight away.
  EXPECT_EQ(state.sOther, 1);

  state = {};
  state.permissions = {.allowOther = true, .allowWin = true};
  EXPECT_EQ(Land(0, {O, A, O}, {E}), (Column{O, A, E}));
  EXPECT_EQ(Land(1, {A, O, Bs}, {F}), (Column{A, F, Bs}));
  // Three were met and one was kept: row 2 of column 0 was the second, and the one in column 1 the
  // third.
  EXPECT_EQ(state.sOther, 3);
}

TEST_F(ChangeResultTest, NoWildInTheFirstThreeColumnsWithoutWinPermission) {
  state.permissions = {.allowWild = true};
  // Column 0 ends up as A, D, C, which leaves the line blocker Bs, E and F. In the next landing
  // the first three draws replace the wilds by E, and the three draws of 0 then rebuild the column
  // as Bs, Bs, Bs.
  EXPECT_EQ(Land(0, {A, W, C}, {D}), (Column{A, D, C}));
  // Column 1 is then rebuilt by the line blocker; column 2 loses its wild, column 3 keeps it.
  Land(1, {W, W, W}, {E, E, E, 0, 0, 0});
  EXPECT_EQ(Land(2, {W, A, A}, {Bs}), (Column{Bs, A, A}));
  // The wild stays because the restriction covers columns 0 to 2 only, and it is already in the
  // middle row.
  EXPECT_EQ(Land(3, {A, W, A}, {}), (Column{A, W, A}));
}

TEST_F(ChangeResultTest, LineBlockerAvoidsEverySymbolOfColumnZero) {
  state.permissions = {};
  LandPlain({{A, Bs, C}});
  // Candidates are D, E, F (scatter, wild, other, bonus are never candidates).
  EXPECT_EQ(Land(1, {A, S, B}, {0, 2, 1}), (Column{D, F, E}));

  state = {};
  LandPlain({{A, A, S}});
  // Only A is excluded among the Normals, as the scatter was no candidate anyway. From Bs, C, D,
  // E, F the indices 0, 1 and 4 pick Bs, C and F.
  EXPECT_EQ(Land(1, {A, A, A}, {0, 1, 4}), (Column{Bs, C, F}));
}

TEST_F(ChangeResultTest, LineBlockerOffWithWinPermissionOrDuringASeries) {
  state.permissions = {.allowWin = true};
  LandPlain({{A, Bs, C}});
  EXPECT_EQ(Land(1, {A, Bs, C}, {}), (Column{A, Bs, C}));

  state = {};
  state.permissions = {};
  LandPlain({{A, Bs, C}});
  // Any indexRandom other than -1 means a series is running and turns the blocker off, so the
  // column may repeat column 0 even without win permission.
  EXPECT_EQ(Land(1, {A, Bs, C}, {}, /*indexRandom=*/D), (Column{A, Bs, C}));
}

// Uses column 3 because, without win permission, columns 0 to 2 lose their wilds before the move.
// The C in the middle is overwritten without a draw; only the row the wild leaves needs a new
// symbol.
TEST_F(ChangeResultTest, WildMovesToTheMiddleRow) {
  state.permissions = {};
  LandPlain({{A, Bs, C}});
  Land(1, {D, D, D}, {0, 0, 0});
  Land(2, {A, A, A}, {});
  EXPECT_EQ(Land(3, {A, C, W}, {E}), (Column{A, W, E}));
}

TEST_F(ChangeResultTest, StepsDrawInTheirOrder) {
  // Other replaced in the pre-pass (first draw), then row 0's wild (second) and row 2's wild
  // (third) make way for the middle wild.
  state.permissions = {.allowWin = true};
  LandPlain({{A, A, A}, {A, A, A}, {A, A, A}});
  // The C drawn for the Other is then covered by the wild moved to the middle, but its draw is
  // still spent. The two outer wilds cost one draw each and merge into a single wild.
  EXPECT_EQ(Land(3, {W, O, W}, {C, D, E}), (Column{D, W, E}));

  // Column 1 without win permission: the second scatter goes first, then the wild, then the
  // three line blocker picks.
  state = {};
  LandPlain({{A, Bs, C}});
  // The replacements for the scatter and the wild are drawn although the blocker overwrites all
  // three rows. Among D, E and F the picks 2, 1 and 0 give F, E and D.
  EXPECT_EQ(Land(1, {S, S, W}, {A, A, 2, 1, 0}), (Column{F, E, D}));
}

TEST_F(ChangeResultTest, WildCapKeepsTwoWithoutPermission) {
  state.permissions = {.allowWin = true};
  LandPlain({{A, W, A}, {C, W, C}});
  // The count runs over all columns landed so far: this is the third wild, so it becomes F. Column
  // 3 brings a third one again and is treated the same way.
  EXPECT_EQ(Land(2, {D, W, D}, {F}), (Column{D, F, D}));
  EXPECT_EQ(Land(3, {A, W, A}, {E}), (Column{A, E, A}));

  state = {};
  state.permissions = {.allowWild = true, .allowWin = true};
  LandPlain({{A, W, A}, {C, W, C}, {D, W, D}, {E, W, E}, {F, W, F}});
  EXPECT_EQ(state.result[WindowCell(4, 1)], W);
}

TEST_F(ChangeResultTest, ScatterCapWithoutPermissionKeepsOne) {
  state.permissions = {.allowWin = true};
  Land(0, {S, A, A}, {});
  EXPECT_EQ(Clips(), (std::vector<int32_t>{0}));
  EXPECT_EQ(Land(1, {A, S, A}, {C}), (Column{A, C, A}));
  // A replaced scatter makes no announcement and leaves the scatter counter at 1.
  EXPECT_TRUE(Clips().empty());
  EXPECT_EQ(state.sScatter, 1);
}

TEST_F(ChangeResultTest, TwoScatterPermissionStopsTheThirdAndItsClip) {
  state.permissions = {.allow2Scatter = true, .allowWin = true};
  Land(0, {S, A, A}, {});
  Land(1, {A, A, S}, {});
  EXPECT_EQ(Clips(), (std::vector<int32_t>{1}));
  Land(2, {A, A, A}, {});
  Land(3, {A, A, A}, {});
  // The scatter in the last column is the third of the spin, so it is replaced even though its own
  // column holds just one.
  EXPECT_EQ(Land(4, {A, S, A}, {Bs}), (Column{A, Bs, A}));
  EXPECT_TRUE(Clips().empty());
  EXPECT_EQ(state.sScatter, 2);
}

TEST_F(ChangeResultTest, ScatterPermissionKeepsOnePerColumnAndRepeatsTheLastClip) {
  state.permissions = {.allowScatter = true, .allowWin = true};
  std::vector<int32_t> clips;
  for (int32_t c = 0; c < kReelCount; ++c) {
    Land(c, {A, S, A}, {});
    clips.insert(clips.end(), report.scatterClips.begin(), report.scatterClips.begin() + report.scatterClipCount);
  }
  // A clip's index is the number of scatters kept before it, limited to the last of the 3 clips,
  // hence 2 for the third, fourth and fifth scatter.
  EXPECT_EQ(clips, (std::vector<int32_t>{0, 1, 2, 2, 2}));
  EXPECT_EQ(state.sScatter, 5);
}

TEST_F(ChangeResultTest, AnticipationFromTheSecondScatterOnEveryLaterLanding) {
  state.permissions = {.allowScatter = true, .allowWin = true};
  Land(0, {S, A, A}, {});
  EXPECT_FALSE(report.anticipationSound);
  EXPECT_EQ(state.wassc, (std::array<bool, 5>{}));

  Land(1, {A, S, A}, {});
  // Landing the second scatter ends the effect on this column, starts it on every column still to
  // come, and marks all of them in wassc so that they are not announced twice.
  EXPECT_EQ(report.hideEffect, (std::array<bool, 5>{false, true, false, false, false}));
  EXPECT_EQ(report.showEffect, (std::array<bool, 5>{false, false, true, true, true}));
  EXPECT_TRUE(report.anticipationSound);
  EXPECT_EQ(state.wassc, (std::array<bool, 5>{false, true, true, true, true}));

  // The roll tasks of columns 2 to 4 extend and clear their flags.
  state.wassc[2] = state.wassc[3] = state.wassc[4] = false;
  // This column brings no scatter of its own; the two already counted are enough to announce again
  // once its flag has been cleared.
  Land(2, {A, A, A}, {});
  EXPECT_EQ(report.hideEffect, (std::array<bool, 5>{false, false, true, false, false}));
  EXPECT_EQ(report.showEffect, (std::array<bool, 5>{false, false, false, true, true}));
  EXPECT_TRUE(report.anticipationSound);
  EXPECT_FALSE(report.lastColumn);

  // Flags not consumed (the column was already landing): nothing new to announce.
  Land(3, {A, A, A}, {});
  EXPECT_EQ(report.hideEffect, (std::array<bool, 5>{}));
  EXPECT_EQ(report.showEffect, (std::array<bool, 5>{}));
  EXPECT_FALSE(report.anticipationSound);

  state.wassc[4] = false;
  Land(4, {A, A, A}, {});
  EXPECT_TRUE(report.hideEffect[4]);
  EXPECT_FALSE(report.anticipationSound);  // no column left to hold back
  EXPECT_TRUE(report.lastColumn);
}

TEST_F(ChangeResultTest, BonusCapKeepsTwoWithoutPermission) {
  state.permissions = {.allowWin = true};
  LandPlain({{A, A, A}, {B, A, A}, {A, B, A}});
  // The first two bonuses are in columns 1 and 2, so both in this column are over the limit and
  // are replaced from top to bottom, first by C and then by D.
  EXPECT_EQ(Land(3, {B, A, B}, {C, D}), (Column{C, A, D}));

  state = {};
  state.permissions = {.allowBonus = true, .allowWin = true};
  LandPlain({{A, A, A}, {B, A, A}, {A, B, A}, {B, A, B}});
  EXPECT_EQ(state.result[WindowCell(3, 2)], B);
}

TEST_F(ChangeResultTest, ResultRestartsAtColumnZero) {
  state.permissions = {.allowWin = true};
  LandPlain({{A, A, A}, {A, A, A}, {A, A, A}, {A, A, A}, {A, A, A}});
  // Five columns of three rows fill 15 cells. Landing column 0 again sets the count back, so only
  // the first resultCount cells belong to the current spin.
  EXPECT_EQ(state.resultCount, 15);
  Land(0, {Bs, Bs, Bs}, {});
  EXPECT_EQ(state.resultCount, 3);
  EXPECT_EQ(state.result[0], Bs);
}

// Spins shaped from seeded reels, as the reels roll them (the last symbol never on the first
// or last reel), must stay within the limits of their permissions.
TEST(ChangeResultSpins, StayWithinTheirPermissions) {
  const SymbolTable table = TestTable();
  Random random(20240601);
  int checkedWithoutWin = 0;
  for (int spin = 0; spin < 30000; ++spin) {
    // The four inputs vary with periods 3, 5, 7 and 11, which share no factor, so every mix of
    // them comes up once in 1155 spins. The three totals reach the three permission profiles.
    const int32_t totalSpin = spin % 3 == 0 ? -1 : (spin % 3 == 1 ? 50 : 1000);
    const int32_t indexRandom = spin % 7 == 0 ? C : -1;
    ShapingState state;
    RandomStateResult(state, totalSpin, spin % 5 == 0 ? 10.0f : 0.0f, spin % 11, random);
    int32_t clips = 0;
    for (int32_t c = 0; c < kReelCount; ++c) {
      // The outer reels draw below 9, which leaves out symbol 9, the Bonus.
      const int32_t m = (c == 0 || c == kReelCount - 1) ? kSymbols - 1 : kSymbols;
      Column tiles{random.Range(0, m), random.Range(0, m), random.Range(0, m)};
      const LandingReport r = ChangeResult(state, table, c, tiles, indexRandom, 3, random);
      clips += r.scatterClipCount;
      // The reworked symbols must be written both to the caller's tiles and to the state, or the
      // reels would show something other than what is scored.
      for (int32_t row = 0; row < kRowCount; ++row) ASSERT_EQ(tiles[row], state.result[WindowCell(c, row)]);
      ASSERT_EQ(r.lastColumn, c == kReelCount - 1);
    }
    const SpinPermissions& p = state.permissions;
    const Window& w = state.result;
    const std::string context = "spin " + std::to_string(spin) + " permissions " + Flags(p);
    auto count = [&](int32_t s) { return static_cast<int>(std::count(w.begin(), w.end(), s)); };
    for (int32_t c = 0; c < kReelCount; ++c) {
      // Cells are stored column by column from top to bottom, so three consecutive cells make one
      // column.
      const auto col = w.begin() + WindowCell(c, 0);
      ASSERT_LE(std::count(col, col + 3, S), 1) << context;
      ASSERT_NE(w[WindowCell(c, 0)], W) << context;
      ASSERT_NE(w[WindowCell(c, 2)], W) << context;
      if (!p.allowWin && c <= 2) {
        ASSERT_EQ(std::count(col, col + 3, W), 0) << context;
      }
    }
    // This limit holds even when allowScatter is set as well, as the two-scatter rule takes
    // precedence.
    if (p.allow2Scatter) {
      ASSERT_LE(count(S), 2) << context;
    }
    if (!p.allow2Scatter && !p.allowScatter) {
      ASSERT_LE(count(S), 1) << context;
    }
    ASSERT_EQ(clips, count(S)) << context;  // every kept scatter was announced once
    ASSERT_EQ(state.sScatter, count(S)) << context;
    if (!p.allowWild) {
      ASSERT_LE(count(W), 2) << context;
    }
    if (!p.allowBonus) {
      ASSERT_LE(count(B), 2) << context;
    }
    ASSERT_LE(count(O), p.allowOther ? 1 : 0) << context;
    if (!p.allowWin && indexRandom == -1) {
      for (int32_t r = 0; r < kRowCount; ++r) {
        const auto col0 = w.begin();
        // No symbol of column 1 may occur anywhere in column 0.
        ASSERT_EQ(std::count(col0, col0 + 3, w[WindowCell(1, r)]), 0) << context;
      }
      // With columns 0 and 1 sharing no symbol and no wild in columns 0 to 2, a line read from the
      // left stops after one symbol, and the test table pays nothing for that.
      ASSERT_EQ(ScorePaylines(w, kPaylineCount, false, -1, table).winCount, 0) << context;
      ++checkedWithoutWin;
    }
  }
  // Makes sure that the no-win branch above really ran often enough to mean something.
  EXPECT_GT(checkedWithoutWin, 10000);
}

// The landing rework written out step by step, cell by cell, as the rules read. ChangeResult
// takes shortcuts (it skips the earlier columns when nothing can happen there); from any state,
// capped or not, it must end in the same place and consume the same draws.
struct ReferenceReport {
  // Grows without limit, unlike the fixed array of LandingReport, so the comparison has to allow
  // for announcements that do not fit there.
  std::vector<int32_t> scatterClips;
  std::array<bool, kReelCount> hideEffect{}, showEffect{};
  bool anticipationSound = false;
  bool lastColumn = false;
};

// Goes through four stages: replacing surplus scatters and Others, removing wilds and blocking
// lines, moving wilds to the middle, and a walk over all cells that applies the limits. Their
// order fixes which draw serves which cell. For columns after the first, st.resultCount must equal
// 3 * column on entry, and clipCount must be at least 1 for the clamp to have a valid range.
ReferenceReport ReferenceChangeResult(ShapingState& st, const SymbolTable& table, int32_t column, Column& tiles,
                                      int32_t indexRandom, int32_t clipCount, Random& random) {
  const SpinPermissions& p = st.permissions;
  ReferenceReport report;
  int32_t seen = 0;
  for (int32_t& t : tiles) {
    if (t == table.scatterIndex) {
      ++seen;
      // RandomType returns a Normal, so a scatter replaced here cannot count as an Other in the
      // next test.
      if (seen >= 2) t = RandomType(table, random);
    }
    if (t == table.otherIndex) {
      ++st.sOther;
      if (!p.allowOther) {
        t = RandomType(table, random);
      } else if (st.sOther >= 2) {
        t = RandomType(table, random);
      }
    }
  }
  if (column == 0) st.resultCount = 0;
  // Has to come before the blocker: in column 1 the wilds use up their draws even though the
  // blocker then overwrites the results.
  if (column <= 2 && !p.allowWin) {
    for (int32_t& t : tiles) {
      if (t == table.wildIndex) t = RandomType(table, random);
    }
  }
  if (column == 1 && !p.allowWin && indexRandom == -1) {
    // The excluded symbols are those column 0 ended up with after its own rework. The test table
    // has six Normals and at most three are excluded, so at least three candidates remain.
    std::vector<int32_t> candidates;
    for (int32_t j = 0; j < table.totalSymbols; ++j) {
      if (table.roles[j] == TyleStyle::Normal && j != st.result[0] && j != st.result[1] && j != st.result[2]) {
        candidates.push_back(j);
      }
    }
    for (int32_t& t : tiles)
      t = candidates[static_cast<size_t>(random.Range(0, static_cast<int32_t>(candidates.size())))];
  }
  const bool top = tiles[0] == table.wildIndex, bottom = tiles[2] == table.wildIndex;
  if (top) {
    tiles[0] = RandomType(table, random);
    tiles[1] = table.wildIndex;
  }
  if (bottom) {
    tiles[2] = RandomType(table, random);
    tiles[1] = table.wildIndex;
  }
  // The column is stored and counted before the walk, so the walk sees it together with all
  // earlier columns.
  const int32_t base = st.resultCount;
  for (int32_t r = 0; r < kRowCount; ++r) st.result[base + r] = tiles[r];
  st.resultCount += kRowCount;
  // Searches the landing column only, because columns that have already landed must not change. It
  // gives -1 when the column has no such symbol left to replace.
  auto firstInColumn = [&](int32_t t) {
    for (int32_t r = 0; r < kRowCount; ++r) {
      if (st.result[base + r] == t) return base + r;
    }
    return -1;
  };
  int32_t w = 0, sc = 0, b = 0;
  // The local counts start from zero on each landing and cover the spin from its first cell, while
  // st.sScatter carries over. A limit exceeded by an earlier column can therefore replace a cell
  // of the landing column before the walk reaches it.
  for (int32_t i = 0; i < st.resultCount; ++i) {
    const int32_t t = st.result[i];
    if (t == table.wildIndex) {
      ++w;
      // The count does not go back down after a replacement, so each further wild met in the walk
      // also asks for one.
      if (w >= 3 && !p.allowWild && firstInColumn(t) >= 0) st.result[firstInColumn(t)] = RandomType(table, random);
    }
    if (t == table.scatterIndex) {
      // k is the count if this scatter stays. When a cell is replaced instead, sc goes back to k -
      // 1, so it counts kept scatters only.
      const int32_t k = sc + 1;
      if (p.allow2Scatter) {
        if (k >= 3 && firstInColumn(table.scatterIndex) >= 0) {
          st.result[firstInColumn(table.scatterIndex)] = RandomType(table, random);
          sc = k - 1;
        } else {
          sc = k;
        }
      } else if (k >= 2 && !p.allowScatter && firstInColumn(t) >= 0) {
        st.result[firstInColumn(t)] = RandomType(table, random);
        sc = k - 1;
      } else {
        sc = k;
      }
      // Announces only scatters beyond those known from earlier landings. With st.sScatter at 1
      // the first scatter of the walk passes silently; the second raises sc to 2, plays clip 1 and
      // sets the counter to 2.
      if (sc > st.sScatter) {
        report.scatterClips.push_back(std::clamp(st.sScatter, 0, clipCount - 1));
        ++st.sScatter;
      }
    }
    // Runs for every cell, not just for scatters, so a column without any can still announce when
    // two were counted before. Setting its flag at once limits this to one announcement per
    // landing.
    if (st.sScatter >= 2 && !st.wassc[column]) {
      st.wassc[column] = true;
      report.hideEffect[column] = true;
      for (int32_t k = column + 1; k < kReelCount; ++k) {
        st.wassc[k] = true;
        report.showEffect[k] = true;
      }
      if (column != kReelCount - 1) report.anticipationSound = true;
    }
    if (t == table.bonusIndex) {
      ++b;
      if (b >= 3 && !p.allowBonus && firstInColumn(t) >= 0) st.result[firstInColumn(t)] = RandomType(table, random);
    }
  }
  // The walk replaces symbols in the state only, so the caller's tiles have to be refreshed from
  // it.
  for (int32_t r = 0; r < kRowCount; ++r) tiles[r] = st.result[base + r];
  report.lastColumn = column == kReelCount - 1;
  return report;
}

TEST(ChangeResultSpins, MatchesTheStepByStepRulesFromAnyState) {
  const SymbolTable table = TestTable();
  Random setup(99);
  int earlierEvents = 0;
  for (int trial = 0; trial < 40000; ++trial) {
    ShapingState start;
    auto flag = [&] { return setup.Range(0, 2) == 1; };
    start.permissions = {flag(), flag(), flag(), flag(), flag(), flag()};
    // Drawn independently of the cells below, so the counter may disagree with the scatters
    // actually shown, which properly shaped spins would not produce.
    start.sScatter = setup.Range(0, 4);
    start.sOther = setup.Range(0, 3);
    for (bool& f : start.wassc) f = flag();
    const int32_t column = setup.Range(0, kReelCount);
    // Must match the column, since a landing after column 0 writes its cells at this position.
    start.resultCount = kRowCount * column;
    // Earlier columns drawn freely, with plenty of special symbols: not necessarily capped.
    for (int32_t i = 0; i < start.resultCount; ++i)
      start.result[i] = flag() ? setup.Range(S, kSymbols) : setup.Range(0, kSymbols);
    Column tiles{setup.Range(0, kSymbols), setup.Range(0, kSymbols), setup.Range(0, kSymbols)};
    const int32_t indexRandom = flag() ? -1 : setup.Range(0, 6);
    const int32_t clipCount = setup.Range(1, 5);
    const uint64_t seed = setup.NextU32();

    ShapingState expected = start, got = start;
    Column expectedTiles = tiles, gotTiles = tiles;
    // Equal seeds give both ways the same sequence, so they can differ only through what they do
    // with it.
    Random expectedDraws(seed), gotDraws(seed);
    const ReferenceReport want =
        ReferenceChangeResult(expected, table, column, expectedTiles, indexRandom, clipCount, expectedDraws);
    const LandingReport have = ChangeResult(got, table, column, gotTiles, indexRandom, clipCount, gotDraws);

    const std::string context = "trial " + std::to_string(trial) + " column " + std::to_string(column);
    ASSERT_EQ(gotTiles, expectedTiles) << context;
    ASSERT_EQ(got.result, expected.result) << context;
    ASSERT_EQ(got.resultCount, expected.resultCount) << context;
    ASSERT_EQ(got.sScatter, expected.sScatter) << context;
    ASSERT_EQ(got.sOther, expected.sOther) << context;
    ASSERT_EQ(got.wassc, expected.wassc) << context;
    // The report has room for one announcement per column; states that were never capped can
    // announce more at once, and only the first ones are reported.
    const size_t reported = std::min(want.scatterClips.size(), have.scatterClips.size());
    ASSERT_EQ(have.scatterClipCount, static_cast<int32_t>(reported)) << context;
    for (size_t i = 0; i < reported; ++i) ASSERT_EQ(have.scatterClips[i], want.scatterClips[i]) << context;
    ASSERT_EQ(have.hideEffect, want.hideEffect) << context;
    ASSERT_EQ(have.showEffect, want.showEffect) << context;
    ASSERT_EQ(have.anticipationSound, want.anticipationSound) << context;
    ASSERT_EQ(have.lastColumn, want.lastColumn) << context;
    // The next number matches only if both generators have advanced equally far, which catches an
    // extra or missing draw that left the cells unchanged.
    ASSERT_EQ(gotDraws.NextU32(), expectedDraws.NextU32()) << context << ": a different number of draws";
    // Counts trials whose earlier columns hold more scatters than the counter knows of, so the
    // walk has something to announce before it reaches the new column.
    earlierEvents += std::count(expected.result.begin(), expected.result.begin() + 3 * column, S) > start.sScatter;
  }
  EXPECT_GT(earlierEvents, 1000);  // the states did reach the full walk
}

// The quick way (programs read off the full rework) and the full rework itself must agree on
// every landing of real spins, under every permission set, with and without an expanding
// symbol, column after column: same cells, counters, flags, report and draws.
TEST(ChangeResultSpins, QuickAndFullReworkAgreeOnRealSpins) {
  const SymbolTable table = TestTable();
  Random setup(4242);
  // Six flags make 64 combinations, and cycling through them by number gives each one 200 spins.
  // As 3 and 64 share no factor, each set meets both values of indexRandom below.
  for (int spin = 0; spin < 64 * 200; ++spin) {
    ShapingState quick;
    quick.permissions = PermissionsOf(static_cast<uint32_t>(spin) % permission_bits::kSets);
    const int32_t indexRandom = spin % 3 == 0 ? C : -1;
    ShapingState full = quick;
    // The copy starts at the same point as the original. The reels are drawn from `setup`, so the
    // number of draws a rework uses does not affect the next column's tiles.
    Random quickDraws(setup.NextU32()), fullDraws = quickDraws;
    for (int32_t c = 0; c < kReelCount; ++c) {
      const int32_t m = (c == 0 || c == kReelCount - 1) ? kSymbols - 1 : kSymbols;
      Column tiles{setup.Range(0, m), setup.Range(0, m), setup.Range(0, m)};
      Column fullTiles = tiles;
      const LandingReport q = ChangeResult(quick, table, c, tiles, indexRandom, 3, quickDraws);
      const LandingReport f = ChangeResultInFull(full, table, c, fullTiles, indexRandom, 3, fullDraws);
      const std::string context =
          "spin " + std::to_string(spin) + " column " + std::to_string(c) + " permissions " + Flags(quick.permissions);
      ASSERT_EQ(tiles, fullTiles) << context;
      ASSERT_EQ(quick.result, full.result) << context;
      ASSERT_EQ(quick.resultCount, full.resultCount) << context;
      ASSERT_EQ(quick.sScatter, full.sScatter) << context;
      ASSERT_EQ(quick.sOther, full.sOther) << context;
      ASSERT_EQ(quick.wassc, full.wassc) << context;
      ASSERT_EQ(q.scatterClipCount, f.scatterClipCount) << context;
      // Comparing the first clip is enough: in these spins a column keeps at most one scatter, so
      // a landing announces at most one. With a count of zero the entry means nothing.
      if (q.scatterClipCount > 0) {
        ASSERT_EQ(q.scatterClips[0], f.scatterClips[0]) << context;
      }
      ASSERT_EQ(q.hideEffect, f.hideEffect) << context;
      ASSERT_EQ(q.showEffect, f.showEffect) << context;
      ASSERT_EQ(q.anticipationSound, f.anticipationSound) << context;
      ASSERT_EQ(q.lastColumn, f.lastColumn) << context;
      // Draws from copies, because the originals must go on to the next column from where they
      // stand.
      Random a = quickDraws, b = fullDraws;
      ASSERT_EQ(a.NextU32(), b.NextU32()) << context << ": a different number of draws";
      // The scene's roll consumes the flag of a column it extends.
      for (int32_t k = c + 1; k < kReelCount; ++k) {
        quick.wassc[k] = full.wassc[k] = false;
      }
    }
  }
}

// With three Normal symbols, column 0 can show all of them and leave the line blocker nothing
// to pick: the quick way must then do what the full rework does.
TEST(ChangeResultSpins, LineBlockerWithoutCandidatesAsTheFullRework) {
  using enum TyleStyle;
  const std::vector<TyleStyle> roles = {Normal, Normal, Normal, Scatter, Wild, Other, Bonus};
  const std::vector<PayRow> pays(roles.size(), PayRow{0, 0, 1, 2, 3});
  const SymbolTable table = MakeSymbolTable(roles, pays);
  // The three columns reach the blocker by different paths: one with a wild and an Other to
  // replace first, one with nothing to replace, and one with a second scatter and a wild.
  for (const Column& second : {Column{4, 5, 0}, Column{0, 1, 2}, Column{3, 3, 4}}) {
    ShapingState quick;
    quick.permissions.allowWin = false;
    // Sets the state by hand as if column 0 had landed, so that column 1 can be tried directly.
    quick.resultCount = kRowCount;
    quick.result = {0, 1, 2};  // every Normal symbol
    Column quickTiles = second;
    Random quickDraws(5);
#ifdef NDEBUG
    // With asserts compiled out both ways run to the end without a candidate, so their cells and
    // draws can be compared.
    ShapingState full = quick;
    Column fullTiles = second;
    Random fullDraws(5);
    ChangeResult(quick, table, 1, quickTiles, -1, 1, quickDraws);
    ChangeResultInFull(full, table, 1, fullTiles, -1, 1, fullDraws);
    EXPECT_EQ(quickTiles, fullTiles);
    EXPECT_EQ(quick.result, full.result);
    EXPECT_EQ(quickDraws.NextU32(), fullDraws.NextU32());
#else
    // Both ways assert on a table that leaves the blocker nothing; the quick way must get there.
    EXPECT_DEATH(ChangeResult(quick, table, 1, quickTiles, -1, 1, quickDraws), "no Normal symbol left");
#endif
  }
}

// --- evaluation lead-in ------------------------------------------------------------------

Window Columns(std::initializer_list<Column> columns) {
  // Starting from zeros means that columns left out of the list would show symbol 0, which is A.
  Window w{};
  int32_t c = 0;
  for (const Column& col : columns) {
    for (int32_t r = 0; r < kRowCount; ++r) w[static_cast<size_t>(WindowCell(c, r))] = col[static_cast<size_t>(r)];
    ++c;
  }
  return w;
}

TEST(PlanChangeColumn, ExpandsOverEveryColumnShowingTheSymbol) {
  const SymbolTable table = TestTable();  // Bs pays 0, 0, 5, 10, 50: needs three columns
  Window w = Columns({{Bs, A, C}, {A, C, D}, {Bs, Bs, A}, {D, E, A}, {C, D, Bs}});
  const LeadInPlan plan = PlanChangeColumn(w, Bs, table);
  EXPECT_TRUE(plan.expand);
  EXPECT_FALSE(plan.awardFreeSpins);
  const std::vector<int32_t> changed(plan.changedCells.begin(), plan.changedCells.begin() + plan.changedCount);
  // Bs appears in columns 0, 2 and 4, just the three it needs. Only cells not yet showing it are
  // listed: 1 and 2 in column 0, 8 in column 2, 12 and 13 in column 4.
  EXPECT_EQ(changed, (std::vector<int32_t>{1, 2, 8, 12, 13}));
  ApplyChangeColumn(w, plan, Bs);
  EXPECT_EQ(w, Columns({{Bs, Bs, Bs}, {A, C, D}, {Bs, Bs, Bs}, {D, E, A}, {Bs, Bs, Bs}}));
}

TEST(PlanChangeColumn, TooFewColumnsOrNoSeriesChangeNothing) {
  const SymbolTable table = TestTable();
  const Window w = Columns({{Bs, A, C}, {A, C, D}, {Bs, Bs, A}, {D, E, A}, {C, D, A}});
  // Bs is in columns 0 and 2 only. Its two cells in column 2 count as one column, so it stays one
  // short of three.
  EXPECT_FALSE(PlanChangeColumn(w, Bs, table).expand);
  EXPECT_EQ(PlanChangeColumn(w, Bs, table).changedCount, 0);
  EXPECT_FALSE(PlanChangeColumn(w, -1, table).expand);
  // A pays for two: two columns are enough.
  const LeadInPlan twoColumns =
      PlanChangeColumn(Columns({{A, C, C}, {D, D, D}, {C, A, C}, {D, D, D}, {C, C, C}}), A, table);
  EXPECT_TRUE(twoColumns.expand);
  // Columns 0 and 2 each show A once, which leaves two cells to change in each.
  EXPECT_EQ(twoColumns.changedCount, 4);
}

TEST(PlanChangeColumn, ThreeScattersAwardFreeSpinsOnlyWhenItExpands) {
  const SymbolTable table = TestTable();
  const Window expands = Columns({{S, Bs, A}, {A, S, D}, {Bs, C, A}, {D, E, S}, {C, D, Bs}});
  const LeadInPlan plan = PlanChangeColumn(expands, Bs, table);
  EXPECT_TRUE(plan.expand);
  // The award is decided on the window as it landed. Applying the plan would cover the scatter in
  // column 0 and leave only two to count.
  EXPECT_TRUE(plan.awardFreeSpins);
  // The same three scatters, but without Bs in column 4 the symbol does not expand, so no free
  // spins are awarded.
  const Window stays = Columns({{S, Bs, A}, {A, S, D}, {Bs, C, A}, {D, E, S}, {C, D, A}});
  EXPECT_FALSE(PlanChangeColumn(stays, Bs, table).awardFreeSpins);
}

}  // namespace
}  // namespace slots

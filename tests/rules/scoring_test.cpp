/*
 * Checks how a window of symbols is scored: line wins and the jackpot through ScorePaylines,
 * counts of special symbols through CountWindow, and both together through ScoreWindow. The first
 * tests work through small windows whose results can be followed by hand from the pay rows in
 * TestTable. A slower ReferenceScore then spells out the same rules cell by cell, and a long
 * seeded run demands that both scorers agree. A change to the scoring rules therefore has to be
 * made in ReferenceScore as well as in the scorer.
 */
#include "rules/scoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "base/random.h"

namespace slots {
namespace {

// Symbol indices, equal to the positions in TestTable's role list: A, Bs, C and D are Normal, S is
// Scatter, W Wild, O Other and B Bonus. Change the two together.
constexpr int32_t A = 0, Bs = 1, C = 2, D = 3, S = 4, W = 5, O = 6, B = 7;

// Pay entries chosen so that every (symbol, count) pays a different figure.
SymbolTable TestTable(PayRow scatterPays = {0, 21, 22, 23, 24}) {
  using enum TyleStyle;
  const std::vector<TyleStyle> roles = {Normal, Normal, Normal, Normal, Scatter, Wild, Other, Bonus};
  // A row is indexed by count minus one, so three A pay entry 2, which is 12. D and O pay nothing
  // at any count, which makes D a neutral filler. The first two entries of Bs are 0, so a pair of
  // them is a match without a win.
  const std::vector<PayRow> pays = {{0, 11, 12, 13, 14}, {0, 0, 5, 10, 50},   {0, 1, 2, 3, 4}, {0, 0, 0, 0, 0},
                                    scatterPays,         {0, 31, 32, 33, 34}, {0, 0, 0, 0, 0}, {0, 0, 2, 5, 10}};
  return MakeSymbolTable(roles, pays);
}

using Reels = std::array<int32_t, kReelCount>;

// A window whose middle row (payline 0) is `line`; the other rows hold D, which pays nothing.
Window MiddleRow(const Reels& line) {
  // Fills with D first, so lines that cross the other rows add no pay of their own.
  Window w;
  w.fill(D);
  for (int32_t c = 0; c < kReelCount; ++c) w[static_cast<size_t>(WindowCell(c, 1))] = line[static_cast<size_t>(c)];
  return w;
}

// Writes the wins as "payline:symbolxcount " in stored order, so one string comparison covers the
// number of wins, their order and their contents. Five A on payline 8 read "8:0x5 ", with the
// trailing space.
std::string Wins(const LineScore& s) {
  std::string out;
  for (int32_t i = 0; i < s.winCount; ++i) {
    const LineWin& w = s.wins[static_cast<size_t>(i)];
    out += std::to_string(w.payline) + ":" + std::to_string(w.symbol) + "x" + std::to_string(w.count) + " ";
  }
  return out;
}

struct LineCase {
  const char* cells;
  Reels line;
  int32_t symbol;  // -1: the line pays nothing
  // Compared only when a win is expected; for symbol -1 it just tells the reader how long the run
  // was.
  int32_t count;
  double pay;
  bool jackpot;
};

TEST(ScorePaylines, WorkedLinesInNormalMode) {
  const SymbolTable table = TestTable();
  // The first symbol that is not wild sets what the line pays, and wilds extend its run: W W A A B
  // is four A, entry 3, so 13. A scatter can set the symbol but also ends the run when met after
  // the first cell: W W W W S is four S for 23, while W S A A A stops at one. The jackpot needs
  // five wilds.
  const LineCase cases[] = {
      {"W W W W W", {W, W, W, W, W}, W, 5, 34, true},
      {"W W A A B", {W, W, A, A, Bs}, A, 4, 13, false},
      {"A W W B A", {A, W, W, Bs, A}, A, 3, 12, false},
      {"A B A A A", {A, Bs, A, A, A}, -1, 1, 0, false},
      {"W S A A A", {W, S, A, A, A}, -1, 1, 0, false},
      {"S W W A A", {S, W, W, A, A}, S, 3, 22, false},
      {"W W W W S", {W, W, W, W, S}, S, 4, 23, false},
      {"W W W W A", {W, W, W, W, A}, A, 5, 14, false},
      {"A A, pays for two", {A, A, Bs, A, A}, A, 2, 11, false},
      {"B B, entry 1 is 0", {Bs, Bs, A, Bs, Bs}, -1, 2, 0, false},
  };
  for (const LineCase& c : cases) {
    // One lane means payline 0 alone, the middle row that MiddleRow fills. The -1 says that no
    // expanding symbol was drawn.
    const LineScore s = ScorePaylines(MiddleRow(c.line), 1, false, -1, table);
    EXPECT_EQ(s.jackpot, c.jackpot) << c.cells;
    EXPECT_DOUBLE_EQ(s.lineTotal, c.pay) << c.cells;
    if (c.symbol < 0) {
      EXPECT_EQ(s.winCount, 0) << c.cells;
    } else {
      // Fatal, so wins[0] is not read when there is no win.
      ASSERT_EQ(s.winCount, 1) << c.cells;
      EXPECT_EQ(s.wins[0].payline, 0) << c.cells;
      EXPECT_EQ(s.wins[0].symbol, c.symbol) << c.cells;
      EXPECT_EQ(s.wins[0].count, c.count) << c.cells;
    }
  }
}

TEST(ScorePaylines, ScatterLineWithoutPaysLeavesNoEntry) {
  // The same line pays 22 with the default scatter row. With zero pays the match of three remains
  // but must not be recorded.
  const LineScore s = ScorePaylines(MiddleRow({S, W, W, A, A}), 1, false, -1, TestTable({0, 0, 0, 0, 0}));
  EXPECT_EQ(s.winCount, 0);
  EXPECT_DOUBLE_EQ(s.lineTotal, 0);
}

TEST(ScorePaylines, ExpandingSymbolCountsAnywhereOnTheLine) {
  const SymbolTable table = TestTable();
  // In this mode cells count wherever they stand, with no need to start at the left or to touch: A
  // B A B A is three A and pays 12. Wilds count as the expanding symbol, so five wilds with A
  // drawn pay as five A, 14, and give no jackpot.
  const LineCase cases[] = {
      {"A B A B A", {A, Bs, A, Bs, A}, A, 3, 12, false},   {"B A B B A", {Bs, A, Bs, Bs, A}, A, 2, 11, false},
      {"B W B A B", {Bs, W, Bs, A, Bs}, A, 2, 11, false},  {"W W W W W, expanding A", {W, W, W, W, W}, A, 5, 14, false},
      {"B B B B A", {Bs, Bs, Bs, Bs, A}, -1, 1, 0, false},
  };
  for (const LineCase& c : cases) {
    const LineScore s = ScorePaylines(MiddleRow(c.line), 1, true, A, table);
    EXPECT_EQ(s.jackpot, c.jackpot) << c.cells;
    EXPECT_DOUBLE_EQ(s.lineTotal, c.pay) << c.cells;
    if (c.symbol < 0) {
      EXPECT_EQ(s.winCount, 0) << c.cells;
    } else {
      ASSERT_EQ(s.winCount, 1) << c.cells;
      EXPECT_EQ(s.wins[0].symbol, c.symbol) << c.cells;
      EXPECT_EQ(s.wins[0].count, c.count) << c.cells;
    }
  }
  // The wild as the expanding symbol: five wilds are the jackpot here too.
  const LineScore wild = ScorePaylines(MiddleRow({W, W, W, W, W}), 1, true, W, table);
  EXPECT_TRUE(wild.jackpot);
  EXPECT_DOUBLE_EQ(wild.lineTotal, 34);
}

TEST(ScorePaylines, ExpandingModeWithoutSymbolPaysNothing) {
  // Five A on every payline, so the zero result below can come only from the missing expanding
  // symbol.
  Window all;
  all.fill(A);
  const LineScore s = ScorePaylines(all, 9, true, -1, TestTable());
  EXPECT_EQ(s.winCount, 0);
  EXPECT_DOUBLE_EQ(s.lineTotal, 0);
  // The same window in normal mode pays every line.
  EXPECT_EQ(ScorePaylines(all, 9, false, -1, TestTable()).winCount, 9);
}

TEST(ScorePaylines, OnlyTheFirstLanesPaylinesScoreInPaylineOrder) {
  const SymbolTable table = TestTable();
  // Payline 8 (rows 1, 2, 2, 2, 1) holds five A; every other payline breaks early.
  Window w;
  w.fill(D);
  // Follows payline 8 from column to column, putting A on its row in each.
  for (int32_t c = 0; c < kReelCount; ++c) w[static_cast<size_t>(WindowCell(c, PayData::line[8][c]))] = A;
  // Eight lanes cover paylines 0 to 7, so the line built here is just out of reach; the ninth lane
  // brings it in.
  EXPECT_EQ(ScorePaylines(w, 8, false, -1, table).winCount, 0);
  const LineScore nine = ScorePaylines(w, 9, false, -1, table);
  EXPECT_EQ(Wins(nine), "8:0x5 ");
  EXPECT_EQ(Wins(ScorePaylines(w, 40, false, -1, table)), "8:0x5 ");  // clamped to 9 lines
  // A negative number of lanes is treated as none.
  EXPECT_EQ(ScorePaylines(w, -2, false, -1, table).winCount, 0);

  // Top row of A: payline 1 (row 0) pays five A and payline 5 (rows 0, 0, 1, 2, 2) two; the
  // other lines start on D, which pays nothing.
  Window top;
  top.fill(D);
  for (int32_t c = 0; c < kReelCount; ++c) top[static_cast<size_t>(WindowCell(c, 0))] = A;
  const LineScore s = ScorePaylines(top, 9, false, -1, table);
  EXPECT_EQ(Wins(s), "1:0x5 5:0x2 ");
  // Five A pay 14 and two A pay 11, so the total is 25.
  EXPECT_DOUBLE_EQ(s.lineTotal, 14 + 11);
  // Payline 0 is the middle row, which holds D, so with one lane the top row does not score.
  EXPECT_EQ(Wins(ScorePaylines(top, 1, false, -1, table)), "");
}

TEST(ScorePaylines, JackpotOnAnyActivePaylineOnly) {
  const SymbolTable table = TestTable();
  Window w;
  w.fill(D);
  for (int32_t c = 0; c < kReelCount; ++c) w[static_cast<size_t>(WindowCell(c, 2))] = W;  // payline 2
  // Two lanes stop at payline 1. The five wilds on payline 2 must not give a jackpot until a third
  // lane is played.
  EXPECT_FALSE(ScorePaylines(w, 2, false, -1, table).jackpot);
  const LineScore s = ScorePaylines(w, 3, false, -1, table);
  EXPECT_TRUE(s.jackpot);
  EXPECT_EQ(Wins(s), "2:5x5 ");
}

TEST(ScorePaylines, MissingWildRoleSubstitutesNothing) {
  using enum TyleStyle;
  const std::vector<TyleStyle> roles = {Normal, Normal, Normal, Normal};
  const SymbolTable table = MakeSymbolTable(roles, std::vector<PayRow>(4, PayRow{0, 1, 2, 3, 4}));
  Window w;
  w.fill(3);
  // The middle row becomes 0 0 0 1 1: three of symbol 0, and no cell may stand in to lengthen the
  // run.
  for (int32_t c = 0; c < kReelCount; ++c) w[static_cast<size_t>(WindowCell(c, 1))] = c < 3 ? 0 : 1;
  const LineScore s = ScorePaylines(w, 1, false, -1, table);
  EXPECT_EQ(Wins(s), "0:0x3 ");
  EXPECT_FALSE(s.jackpot);
}

// The scoring read cell by cell, as the rules are worded, to hold the fast scorer against.
LineScore ReferenceScore(const Window& w, int32_t lanes, bool keepCheck, int32_t indexRandom, const SymbolTable& t) {
  LineScore out;
  // Mirrors the rule that expanding mode without a drawn symbol pays nothing.
  if (keepCheck && indexRandom < 0) return out;
  lanes = std::clamp(lanes, 0, kPaylineCount);
  for (int32_t i = 0; i < lanes; ++i) {
    Reels cells;
    for (int32_t c = 0; c < kReelCount; ++c)
      cells[static_cast<size_t>(c)] = w[static_cast<size_t>(WindowCell(c, PayData::line[i][c]))];
    const bool fiveWilds = std::all_of(cells.begin(), cells.end(), [&](int32_t s) { return s == t.wildIndex; });
    // Stays the wild if the search below finds nothing else, so a line of five wilds pays by the
    // wild's own row.
    int32_t symbol = t.wildIndex;
    int32_t count = 0;
    if (!keepCheck) {
      for (const int32_t s : cells) {
        if (s != t.wildIndex) {
          symbol = s;
          break;
        }
      }
      // The first cell belongs to the run by definition, so the comparison starts at the second.
      count = 1;
      while (count < kReelCount) {
        const int32_t s = cells[static_cast<size_t>(count)];
        // The scatter test comes first and holds even when the scatter is the line's symbol: S S W
        // W W is a run of one, while S W W A A is a run of three.
        if (s == t.scatterIndex || (s != t.wildIndex && s != symbol)) break;
        ++count;
      }
      out.jackpot = out.jackpot || fiveWilds;
    } else {
      symbol = indexRandom;
      // The two conditions are joined before adding, so a wild counts once even when the wild
      // itself is the expanding symbol.
      for (const int32_t s : cells) count += s == t.wildIndex || s == indexRandom;
      out.jackpot = out.jackpot || (fiveWilds && indexRandom == t.wildIndex);
    }
    // Cells may hold numbers outside the table, and an expanding symbol may match no cell. Both
    // are ruled out here before the pay lookup, where a count of 0 would index entry -1.
    const bool known = symbol >= 0 && symbol < t.totalSymbols && count >= 1;
    const int32_t pay = known ? t.tylePay[static_cast<size_t>(symbol)][static_cast<size_t>(count - 1)] : 0;
    // The count is tested apart from the pay because a table may have a positive first entry,
    // which must not pay for a lone symbol. Zero and negative pays leave no win.
    if (count >= 2 && pay >= 1) {
      out.wins[static_cast<size_t>(out.winCount++)] = {i, symbol, count};
      out.lineTotal += pay;
    }
  }
  return out;
}

// A table with the shipped machine's roles (six paying symbols, then scatter, wild, booster
// and bonus symbols) and seeded pays, zero and negative entries among them.
SymbolTable ShippedRolesTable(Random& random) {
  using enum TyleStyle;
  const std::vector<TyleStyle> roles = {Normal, Normal, Normal, Normal, Normal, Normal, Scatter, Wild, Other, Bonus};
  std::vector<PayRow> pays(roles.size());
  for (PayRow& row : pays) {
    // About a third of the entries fall between -1 and 1, close to the limit of 1 that decides
    // whether a match is a win; the others spread up to 499.
    for (int32_t& entry : row) entry = random.Range(0, 3) == 0 ? random.Range(-1, 2) : random.Range(0, 500);
  }
  return MakeSymbolTable(roles, pays);
}

// Seeded random windows of every kind: many wilds and scatters, symbols outside the table
// (negative, past the end, and the wild plus 64, which shares the wild's bit in the fast
// check), lanes out of range, both modes, any expanding symbol.
TEST(ScorePaylines, AgreesWithACellByCellReadingOnRandomWindows) {
  // The fixed seed makes a failure repeatable. The generator also fills the shipped-roles table,
  // so an extra draw before the loop changes every window after it.
  Random random(20240611);
  const SymbolTable test = TestTable();
  const SymbolTable shipped = ShippedRolesTable(random);
  using enum TyleStyle;
  const std::vector<TyleStyle> plainRoles = {Normal, Normal, Normal};  // no wild, no scatter
  // Starts with a pay of 1 for a single symbol, which catches a scorer that forgets that a win
  // needs two.
  const SymbolTable plain = MakeSymbolTable(plainRoles, std::vector<PayRow>(3, PayRow{1, 2, 3, 4, 5}));
  const SymbolTable* tables[] = {&test, &shipped, &plain};

  for (int32_t n = 0; n < 200000; ++n) {
    const SymbolTable& t = *tables[n % 3];
    const int32_t wildShare = random.Range(0, 60);                // percent of cells drawn as the wild
    const int32_t palette = random.Range(1, t.totalSymbols + 1);  // few symbols: lines run long
    // Values that are no symbol of the table, including both ends of the 32-bit range, where
    // careless arithmetic or indexing would show.
    const int32_t odd[] = {-1, -2, t.totalSymbols, kMaxSymbols, t.wildIndex + 64, INT_MIN, INT_MAX};
    Window w;
    for (int32_t& cell : w) {
      const int32_t roll = random.Range(0, 100);
      // One roll from 0 to 99 is cut into bands. With a wildShare of 40, rolls 0 to 39 give the
      // wild, 40 to 47 the scatter, 48 to 50 an odd value, and the rest a symbol from the palette.
      if (roll < wildShare) {
        cell = t.wildIndex;
      } else if (roll < wildShare + 8) {
        cell = t.scatterIndex;
      } else if (roll < wildShare + 11) {
        cell = odd[random.Range(0, 7)];
      } else {
        cell = random.Range(0, palette);
      }
    }
    // Runs from two below zero to two above the number of paylines, so clamping is exercised at
    // both ends.
    const int32_t lanes = random.Range(-2, kPaylineCount + 3);
    const bool keepCheck = random.Range(0, 2) == 1;
    // The wild is drawn as the expanding symbol on purpose about a quarter of the time, since that
    // is the one choice that allows a jackpot in expanding mode. The other draws also reach
    // negative numbers and the first index past the table.
    const int32_t indexRandom = random.Range(0, 4) == 0 ? t.wildIndex : random.Range(-2, t.totalSymbols + 1);

    const LineScore want = ReferenceScore(w, lanes, keepCheck, indexRandom, t);
    const LineScore got = ScorePaylines(w, lanes, keepCheck, indexRandom, t);
    // A lambda, because the streamed message is evaluated only when an assertion fails; the text
    // is not built for the 200000 rounds that pass.
    const auto context = [&] {
      std::string out = "window";
      for (const int32_t cell : w) out.append(" ").append(std::to_string(cell));
      out.append(", lanes ").append(std::to_string(lanes)).append(keepCheck ? ", expanding " : ", normal ");
      return out.append(std::to_string(indexRandom)).append(", table ").append(std::to_string(n % 3));
    };
    ASSERT_EQ(Wins(got), Wins(want)) << context();
    // Exact comparison is fine for these doubles: both are sums of small whole numbers, which a
    // double holds without rounding.
    ASSERT_EQ(got.lineTotal, want.lineTotal) << context();
    ASSERT_EQ(got.jackpot, want.jackpot) << context();
    // Entries past winCount must still be zero, so a scorer that writes a candidate and then drops
    // it without clearing the slot fails here.
    for (size_t k = static_cast<size_t>(got.winCount); k < got.wins.size(); ++k) {
      ASSERT_TRUE(got.wins[k].payline == 0 && got.wins[k].symbol == 0 && got.wins[k].count == 0) << context();
    }
  }
}

TEST(CountWindow, CountsSpecialsOverAllFifteenCells) {
  const SymbolTable table = TestTable();
  Window w;
  w.fill(A);
  // The specials are spread from the first cell to the last, so a count that skips an end of the
  // window comes out short.
  w[0] = S;
  w[7] = S;
  w[14] = S;
  w[4] = B;
  w[10] = B;
  w[5] = O;
  const WindowCensus c = CountWindow(w, table);
  EXPECT_EQ(c.scatters, 3);
  EXPECT_EQ(c.totalBonus, 2);
  EXPECT_EQ(c.others, 1);

  const WindowScore both = ScoreWindow(w, 9, false, -1, table);
  EXPECT_EQ(both.census.scatters, 3);
  // The combined call must find the same number of wins as the separate line scorer.
  EXPECT_EQ(both.lines.winCount, ScorePaylines(w, 9, false, -1, table).winCount);

  // Without a Bonus role nothing counts as bonus.
  using enum TyleStyle;
  // The table lacks the Other role too, so both counts below have to be zero even though all cells
  // hold a valid symbol.
  const std::vector<TyleStyle> roles = {Normal, Normal, Normal, Normal, Scatter};
  const SymbolTable noBonus = MakeSymbolTable(roles, std::vector<PayRow>(5));
  Window plain;
  plain.fill(0);
  EXPECT_EQ(CountWindow(plain, noBonus).totalBonus, 0);
  EXPECT_EQ(CountWindow(plain, noBonus).others, 0);
}

}  // namespace
}  // namespace slots

#include "rules/scoring.h"

namespace slots {

namespace detail {

const LineScore kNoScore{};

namespace {

// kLineCell[i][c]: the window entry payline i crosses on column c.
constexpr auto kLineCell = [] {
  std::array<std::array<uint8_t, kReelCount>, kPaylineCount> cells{};
  for (int32_t i = 0; i < kPaylineCount; ++i) {
    for (int32_t c = 0; c < kReelCount; ++c) {
      cells[static_cast<size_t>(i)][static_cast<size_t>(c)] = static_cast<uint8_t>(WindowCell(c, PayData::line[i][c]));
    }
  }
  return cells;
}();

// bits must have a zero somewhere; here they never reach bit 5.
int32_t CountTrailingOnes(uint32_t bits) { return __builtin_ctz(~bits); }

// The paying lines gathered without a branch on whether a line pays: every line is written at
// winCount and kept only when it pays; Finish clears the last one not kept.
struct Wins {
  LineScore& score;
  int32_t count = 0;
  int64_t total = 0;  // pays are whole numbers, so this sum is exactly what a double sum gives
  bool jackpot = false;

  // pay: the table entry, already 0 for a symbol outside the table.
  void Add(int32_t payline, int32_t symbol, int32_t symbols, int32_t pay) {
    const bool pays = (symbols >= 2) & (pay >= 1);
    score.wins[static_cast<size_t>(count)] = {payline, symbol, symbols};
    count += pays;
    total += pay & -static_cast<int32_t>(pays);
  }
  void Finish() {
    if (count < kPaylineCount) score.wins[static_cast<size_t>(count)] = {};
    score.winCount = count;
    score.lineTotal = static_cast<double>(total);
    score.jackpot = jackpot;
  }
};

// SymbolTable::Pay for a count of 1..5, with the symbol check as a select instead of a branch.
int32_t PayEntry(const SymbolTable& table, int32_t symbol, int32_t count) {
  const bool known = static_cast<uint32_t>(symbol) < static_cast<uint32_t>(table.totalSymbols);
  const int32_t entry = table.tylePay[static_cast<size_t>(known ? symbol : 0)][static_cast<size_t>(count - 1)];
  return known ? entry : 0;
}

}  // namespace

// The score is written while the window and the table are read; __restrict tells the compiler
// they never overlap, so it keeps the cells in registers instead of reloading them.
void ScoreNormalLines(const Window& window, int32_t lanes, const SymbolTable& table, LineScore& __restrict score) {
  const int32_t wild = table.wildIndex;
  const int32_t scatter = table.scatterIndex;
  const uint32_t wildCarries = wild != scatter ? ~0u : 0u;
  const auto cell = [&](int32_t line, int32_t column) {
    return window[kLineCell[static_cast<size_t>(line)][static_cast<size_t>(column)]];
  };

  // Only lines whose first two cells meet can pay or be five wilds, and of those only lines
  // whose third cell meets them too, or whose first two hold a symbol that pays for two (a run
  // of two has its symbol among them). Symbols outside the table may pass as well; they score
  // nothing.
  uint32_t candidates = 0;
  const uint32_t paysForTwo = table.paysForTwo;
  for (int32_t i = 0; i < kPaylineCount; ++i) {
    const int32_t a = cell(i, 0), b = cell(i, 1), c = cell(i, 2);
    const bool two = (a == b) | (a == wild) | (b == wild);
    const int32_t first = a == wild ? b : a;  // the first of them that is not wild, if any
    const bool three = (c == first) | (c == wild) | (first == wild);
    const bool paysTwo =
        (((paysForTwo >> (static_cast<uint32_t>(a) & 31u)) | (paysForTwo >> (static_cast<uint32_t>(b) & 31u))) & 1u) !=
        0;
    candidates |= static_cast<uint32_t>(two & (three | paysTwo)) << i;
  }
  candidates &= (1u << lanes) - 1u;

  Wins wins{score};
  for (; candidates != 0; candidates &= candidates - 1u) {
    const int32_t i = __builtin_ctz(candidates);
    std::array<int32_t, kReelCount> v;
    for (int32_t c = 0; c < kReelCount; ++c) v[static_cast<size_t>(c)] = cell(i, c);

    // The line symbol is the first cell that is not wild, the wild itself when all five are.
    uint32_t wilds = 0;  // bit c: cell c is wild
    int32_t symbol = wild;
    for (int32_t c = kReelCount - 1; c >= 0; --c) {
      const int32_t s = v[static_cast<size_t>(c)];
      wilds |= static_cast<uint32_t>(s == wild) << c;
      symbol = s == wild ? symbol : s;
    }
    uint32_t same = 0;  // bit c: cell c is the line symbol
    for (int32_t c = 1; c < kReelCount; ++c) same |= static_cast<uint32_t>(v[static_cast<size_t>(c)] == symbol) << c;
    // A cell carries the run on when it is the wild or the symbol and not the scatter; a cell
    // equal to one of those is the scatter exactly when that one is, so the scatter test is
    // made once per line. Cell 0 always counts; the count is the unbroken run.
    const uint32_t run = 1u | (wildCarries & wilds) | (symbol != scatter ? same : 0u);
    const int32_t count = CountTrailingOnes(run);
    wins.jackpot |= wilds == (1u << kReelCount) - 1u;
    wins.Add(i, symbol, count, PayEntry(table, symbol, count));
  }
  wins.Finish();
}

void ScoreExpandingLines(const Window& window, int32_t lanes, int32_t indexRandom, const SymbolTable& table,
                         LineScore& __restrict score) {
  const int32_t wild = table.wildIndex;
  // The pay of each count; fewer than two never pays.
  std::array<int32_t, kReelCount + 1> pays{};
  for (int32_t count = 2; count <= kReelCount; ++count)
    pays[static_cast<size_t>(count)] = PayEntry(table, indexRandom, count);
  // With the wild as the expanding symbol the hits are the wilds, so five hits are five wilds.
  const bool wildExpands = indexRandom == wild;

  Wins wins{score};
  // Unrolled over the nine lines so that every line reads fixed cells.
#pragma GCC unroll 9
  for (int32_t i = 0; i < kPaylineCount; ++i) {
    if (i == lanes) break;
    int32_t count = 0;
    for (int32_t c = 0; c < kReelCount; ++c) {
      const int32_t s = window[kLineCell[static_cast<size_t>(i)][static_cast<size_t>(c)]];
      count += (s == wild) | (s == indexRandom);
    }
    wins.jackpot |= wildExpands & (count == kReelCount);
    wins.Add(i, indexRandom, count, pays[static_cast<size_t>(count)]);
  }
  wins.Finish();
}

}  // namespace detail
}  // namespace slots

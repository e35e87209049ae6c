// The machine's payouts and their timeline on windows set by hand, and the jackpot exchange
// against a test server on loopback.
#include <gtest/gtest.h>

#include "base/format.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/settings.h"
#include "scenes/machine_fixture.h"
#include "server/game_server.h"
#include "support/poll.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

using test::MachineTest;

// Game's symbols: 0 cherry (pays 2 for two), 1-5 other Normals, 6 Scatter, 7 Wild, 8 Other,
// 9 Bonus. The base window pays nothing: column 1 shares no symbol with column 0.
constexpr int kScatter = 6, kOther = 8, kBonus = 9;
using Grid = std::array<std::array<int, 3>, 5>;  // [column][row]
constexpr Grid kNoWin = {{{1, 2, 3}, {4, 5, 4}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}};

class Payouts : public MachineTest {
 protected:
  void Show(const Grid& grid) {
    for (int c = 0; c < 5; ++c) {
      for (int r = 0; r < 3; ++r) Cell(c, r)->SetTileType(grid[static_cast<size_t>(c)][static_cast<size_t>(r)]);
    }
  }
  // Seconds from the evaluation to the next spin's start in auto mode.
  float NextSpinAfter(const Grid& grid) {
    machine->isAuto = true;
    Show(grid);
    const int spins = machine->totalSpin;
    const float start = Time::time();
    machine->FindMatch(0, 2);
    EXPECT_TRUE(StepUntil([&] { return machine->totalSpin != spins; }, 40.0f));
    return Time::time() - start;
  }
};

TEST_F(Payouts, TheContinuationWaitsForWhatTheEvaluationShows) {
  struct Case {
    const char* name;
    Grid grid;
    float delay;  // continuation delay; AutoSpin adds 1 s
  };
  Grid twoScatters = kNoWin;
  twoScatters[2][0] = twoScatters[3][0] = kScatter;
  Grid threeScatters = twoScatters;
  threeScatters[4][0] = kScatter;
  Grid lineWin = kNoWin;
  lineWin[0][1] = lineWin[1][1] = 0;  // two cherries on payline 0
  Grid threeScattersAndLine = lineWin;
  threeScattersAndLine[2][0] = threeScattersAndLine[3][0] = threeScattersAndLine[4][0] = kScatter;
  Grid boosterAndLine = lineWin;
  boosterAndLine[4][1] = kOther;
  const Case cases[] = {
      {"nothing", kNoWin, 0.0f},
      {"two scatters", twoScatters, 1.0f},
      {"line win", lineWin, 6.0f},
      {"three scatters", threeScatters, 6.0f},
      {"three scatters and a line", threeScattersAndLine, 6.0f},
      {"booster and a line", boosterAndLine, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build("Game", 3, [](Settings& s) { s.SetString("mm", "1000000000"); });
    EXPECT_NEAR(NextSpinAfter(c.grid), c.delay + 1.0f, 2 * Engine::kDefaultStep);
  }
}

TEST_F(Payouts, TwoScattersPayTwiceTheTotalBetWithTheLineWin) {
  Build("Game", 3, [](Settings& s) { s.SetString("mm", "10000000"); });
  Grid grid = kNoWin;
  grid[0][1] = grid[1][1] = 0;
  grid[3][2] = grid[4][0] = kScatter;
  Show(grid);
  machine->FindMatch(0, 2);
  const double lineWin = machine->payTable->settingPays[0].tylePay[1] * 50000.0;  // two cherries
  EXPECT_EQ(machine->lastWin, 2 * 450000.0 + lineWin);
  EXPECT_EQ(machine->winLabel->text, FormatNumber(2 * 450000.0 + lineWin));
  EXPECT_EQ(machine->money, 10000000 - 450000 + lineWin + 2 * 450000.0);
  EXPECT_EQ(machine->stats.credits["scatter"], 900000);
  EXPECT_EQ(machine->stats.credits["line"], lineWin);
  EXPECT_EQ(machine->bingoList, (std::vector<int32_t>{0}));
  EXPECT_EQ(machine->countList, (std::vector<int32_t>{2}));
}

TEST_F(Payouts, ThreeScattersAwardTenFreeSpinsAndDrawTheExpandingSymbol) {
  Build("Game", 3);
  Grid grid = kNoWin;
  grid[0][0] = grid[2][2] = grid[4][1] = kScatter;
  Show(grid);
  machine->FindMatch(0, 2);
  EXPECT_EQ(machine->totalFreeSpins, 10);
  EXPECT_EQ(machine->freeSpinsLabel->text, "10");
  EXPECT_EQ(machine->stats.features.freeSpinAwards, 1);
  Advance(1.1f);
  EXPECT_TRUE(Cell(2, 2)->choideRenderer->activeSelf());  // scatter cells lit after 1 s
  Advance(5.5f);                                          // the 13th draw is done 6 s after the award
  EXPECT_NE(machine->indexRandom, -1);
  EXPECT_EQ(machine->payTable->settingPays[static_cast<size_t>(machine->indexRandom)].tyleStyle, TyleStyle::Normal);
  Advance(3.0f);
  EXPECT_TRUE(machine->freeSpinsObject->GetComponent<Animator>()->isShown());
}

TEST_F(Payouts, ThreeBonusSymbolsOpenTheWheelInsteadOfTheNextSpin) {
  Build("Game", 3);
  machine->isAuto = true;
  Grid grid = kNoWin;
  grid[1][0] = grid[2][1] = grid[3][2] = kBonus;
  Show(grid);
  const int spins = machine->totalSpin;
  machine->FindMatch(0, 2);
  Advance(1.1f);
  EXPECT_TRUE(machine->inBonus);
  Advance(2.0f);
  EXPECT_FALSE(machine->inBonus);
  ASSERT_TRUE(WheelController::Instance);
  EXPECT_TRUE(WheelController::Instance->animator->isShown());
  EXPECT_FALSE(machine->mainGame->GetComponent<Animator>()->isShown());
  Advance(10.0f);
  EXPECT_EQ(machine->totalSpin, spins) << "no spin while the wheel waits";
  WheelController::Instance->Wheel();
  ASSERT_TRUE(StepUntil([&] { return machine->totalSpin != spins; }, 20.0f));
  EXPECT_GT(machine->stats.credits["wheel"], 0);
  EXPECT_TRUE(machine->mainGame->GetComponent<Animator>()->isShown());
}

TEST_F(Payouts, ABigWinCountsUpAndTheNextSpinFollowsOneSecondAfter) {
  Build("Game", 3, [](Settings& s) { s.SetString("mm", "100000000000"); });
  machine->betIndex = 10;
  machine->lanes = 1;
  machine->SetLine();
  Grid grid = kNoWin;
  grid[0][1] = grid[1][1] = 0;  // two cherries × 100,000,000 on the only line
  // 1 s to the count-up, 1 s delay + 4 s counting, 1 s continuation, 1 s AutoSpin.
  EXPECT_NEAR(NextSpinAfter(grid), 8.0f, 2 * Engine::kDefaultStep);
  EXPECT_EQ(machine->stats.features.bigWins, 1);
  EXPECT_EQ(machine->bigWinLabel->text, FormatNumber(machine->payTable->settingPays[0].tylePay[1] * 100000000.0));
}

TEST_F(Payouts, LineShowsPlayLongClipsOnTheFirstLineOnlyAndTheWildOncePerSpin) {
  Build("Game", 3);
  constexpr int kCherry = 0, kWild = 7;
  const auto& pays = machine->payTable->settingPays;
  ASSERT_LE(pays[kCherry].soundCash.length(), 2.0f);
  ASSERT_GT(pays[kWild].soundCash.length(), 2.0f) << "the wild's clip must be a long one here";
  RecordingAudioBackend* audio = AudioRecorder();
  ASSERT_TRUE(audio);
  using Kind = RecordingAudioBackend::Kind;
  for (int c = 0; c < 5; ++c) {
    for (int r = 0; r < 3; ++r) Cell(c, r)->SetTileType(kWild);
  }
  const auto paying = [&] {
    machine->bingoList = {0, 1, 2};
    machine->typeList = {kCherry, kCherry, kWild};
    machine->countList = {3, 2, 5};
    machine->isHighlight = true;
  };

  // All lines at once: one copy per line, the wild's clip once for the spin.
  paying();
  audio->Clear();
  for (int k = 0; k < 3; ++k) machine->DisplayHighlight(0, 2, false);
  EXPECT_EQ(machine->hightlines.size(), 3u);
  EXPECT_EQ(audio->Count(Kind::OneShot, pays[kWild].soundCash.name()), 1);
  EXPECT_TRUE(Cell(4, 2)->choideRenderer->activeSelf()) << "payline 2 counted 5";
  EXPECT_FALSE(Cell(3, 1)->choideRenderer->activeSelf()) << "payline 0 counted 3";
  machine->ClearHighlight();
  EXPECT_TRUE(machine->hightlines.empty());

  // One line at a time over two rounds: the wild's long clip only when it is line 0 (never
  // here), the short ones on every line; no copies.
  paying();
  audio->Clear();
  for (int k = 0; k < 6; ++k) machine->DisplayHighlight(0, 2, true);
  EXPECT_EQ(audio->Count(Kind::OneShot, pays[kCherry].soundCash.name()), 4);
  EXPECT_EQ(audio->Count(Kind::OneShot, pays[kWild].soundCash.name()), 0);
  machine->typeList = {kWild, kCherry, kCherry};
  machine->highlightCounter = 0;
  audio->Clear();
  for (int k = 0; k < 6; ++k) machine->DisplayHighlight(0, 2, true);
  EXPECT_EQ(audio->Count(Kind::OneShot, pays[kWild].soundCash.name()), 2);
  EXPECT_TRUE(machine->hightlines.empty());
}

// --- jackpot exchange ------------------------------------------------------------------------------

class Jackpot : public MachineTest {
 protected:
  void BuildWith(const std::string& reply) {
    server_.Reply(200, reply);
    Build("Game", 3, [this](Settings& s) { s.SetString(SlotMachine::kServerUrlKey, server_.Url("/")); });
  }
  // Steps the game (0.1 s a step) until `done`, giving the transfer real time in between.
  bool WaitFor(const std::function<bool()>& done) {
    return test::PollUntil([&] {
      Step(0.1f);
      return done();
    });
  }
  std::string Label() const { return machine->labelJackpot->text; }
  std::vector<test::RecordedRequest> JackpotRequests() const { return server_.requestsTo("/SLOTs/PHP/jackpot.php"); }
  test::LoopbackServer server_;
};

constexpr const char* kZeroLabel = "<color=yellow>JACKPOT:</color> 0";

TEST_F(Jackpot, StartUpReadsTheFigureAndShowsIt) {
  BuildWith("1250000");
  ASSERT_TRUE(WaitFor([&] { return Label() == "<color=yellow>JACKPOT:</color> 1,250,000"; }));
  const test::RecordedRequest request = JackpotRequests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/SLOTs/PHP/jackpot.php");
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.body, "name=game&add=0&isJackpot=False&device=" + DeviceId());
  EXPECT_EQ(machine->jackpot, 1250000);
}

TEST_F(Jackpot, ASpinSendsATenthOfTheTotalBet) {
  BuildWith("0");
  machine->Spin();
  ASSERT_TRUE(WaitFor([&] { return JackpotRequests().size() >= 2; }));
  EXPECT_EQ(JackpotRequests().at(1).body, "name=game&add=45000&isJackpot=False&device=" + DeviceId());
}

TEST_F(Jackpot, AClaimIsShownWithTheWinAndCredited) {
  BuildWith("0");
  ASSERT_TRUE(WaitFor([&] { return Label() == kZeroLabel; }));
  machine->SetWin(200000);
  const double before = machine->money;
  server_.Reply(200, "5000000");
  machine->StartTask(machine->SendJackpot(0, true));
  ASSERT_TRUE(WaitFor([&] { return machine->money != before; }));
  EXPECT_EQ(JackpotRequests().at(1).body, "name=game&add=0&isJackpot=True&device=" + DeviceId());
  EXPECT_EQ(machine->winLabel->text, "5,200,000");
  EXPECT_EQ(machine->money, before + 5000000);
  EXPECT_EQ(machine->stats.credits["jackpot"], 5000000);
  EXPECT_EQ(Label(), kZeroLabel);
}

TEST_F(Jackpot, ABadReplyCountsZero) {
  for (const char* reply : {"lots", "-5000000", "nan"}) {
    SCOPED_TRACE(reply);
    BuildWith("1000");
    ASSERT_TRUE(WaitFor([&] { return Label() != kZeroLabel; }));
    const double before = machine->money;
    server_.Reply(200, reply);
    machine->StartTask(machine->SendJackpot(0, true));
    ASSERT_TRUE(WaitFor([&] { return Label() == kZeroLabel; }));
    EXPECT_EQ(machine->money, before);
    EXPECT_EQ(machine->jackpot, 0);
  }
}

// Against the real server: the first reply hands out the device's secret, the game keeps it
// and sends it with its next contribution, after which the device is known only with it.
TEST_F(MachineTest, TheJackpotExchangeKeepsTheDevicesSecretAndSendsItBack) {
  test::TempDir dir;
  GameServerDef def;
  def.database = dir / "game.db";
  GameServer server(def);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  Build("Game", 3, [&](Settings& s) { s.SetString(SlotMachine::kServerUrlKey, base); });
  auto waitFor = [&](const std::function<bool()>& done) {
    return test::PollUntil([&] {
      Step(0.1f);
      return done();
    });
  };
  ASSERT_TRUE(waitFor([&] { return Settings::Store().GetString("deviceSecret").size() == 64; }));
  machine->Spin();
  ASSERT_TRUE(waitFor([&] { return machine->labelJackpot->text == "<color=yellow>JACKPOT:</color> 5,045,000"; }));
  const auto stranger = WebRequest::PostForm(
      base + "SLOTs/PHP/jackpot.php", {{"name", "game"}, {"add", "0"}, {"isJackpot", "False"}, {"device", DeviceId()}});
  ASSERT_TRUE(test::PollUntil([&] { return stranger->isDone(); }));
  EXPECT_EQ(stranger->responseCode(), 403);
}

TEST_F(MachineTest, AFailedExchangeIsQuiet) {
  Build("Game", 3);  // the fixture's server address refuses connections
  ASSERT_TRUE(test::PollUntil([&] {
    Step(0.1f);
    return machine->labelJackpot->text == kZeroLabel;
  }));
  EXPECT_EQ(machine->jackpot, 0);
}

}  // namespace
}  // namespace slots

namespace slots {
namespace {

// During free spins the series total is what the series credited: a scatter prize or a
// jackpot shown on top of a line win adds only itself, not the line win a second time.
TEST_F(Payouts, AnAddedPrizeCountsOnceInTheSeriesTotal) {
  Build("Game");
  SlotMachine& m = *machine;
  m.totalFreeSpins = 3;
  m.totalFeeWin = 0;
  m.SetWin(400000);
  m.AddToWin(900000);
  EXPECT_DOUBLE_EQ(m.lastWin, 1300000);
  EXPECT_DOUBLE_EQ(m.totalFeeWin, 1300000);
  m.totalFreeSpins = 0;  // outside a series nothing adds up
  m.AddToWin(5);
  EXPECT_DOUBLE_EQ(m.totalFeeWin, 1300000);
  EXPECT_DOUBLE_EQ(m.lastWin, 1300005);
}

}  // namespace
}  // namespace slots

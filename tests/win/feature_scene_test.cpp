// Payouts, features and their display through the real machine scene "Game": the window is
// set cell by cell and FindMatch called directly, so every outcome is chosen by the test.
// The timeline of one evaluation, the two-scatter prize, a free-spin series with a fresh and
// an added award, the booster countdown, the big-win condition, the jackpot claim against a
// loopback server, the wheel through the scene, and the level bar.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/random.h"
#include "bonus/wheel_controller.h"
#include "core/line.h"
#include "core/panel_children.h"
#include "core/slot_machine.h"
#include "core/tile.h"
#include "paytable/pay_table.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/settings.h"
#include "progression/experience.h"
#include "rules/level_rules.h"
#include "rules/scoring.h"
#include "scenes/machine_scene.h"
#include "support/loopback_server.h"
#include "support/poll.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

class FeatureScene : public ::testing::Test {
 protected:
  ~FeatureScene() override { Random::Game().Seed(0x5eed); }

  // Builds "Game" on a fresh store; `prepare` may fill the store first.
  void Build(const std::function<void(Settings&)>& prepare = {}) {
    Settings& store = Settings::Store();
    SlotMachine::ForgetInterruptedPlay(store);  // every case starts with nothing left to take up
    store.SetString(SlotMachine::kServerUrlKey,
                    server ? server->Url("/") : "http://127.0.0.1:" + std::to_string(refusing.port()) + "/");
    if (prepare) prepare(store);
    store.Save();
    Random::Game().Seed(99);
    const MachineData data = LoadMachineSceneData("Game");
    engine.BuildScene("Game", [&] { BuildMachineScene(data); });
    m = SlotMachine::Instance;
    ASSERT_TRUE(m);
    engine.Step(kFrame);
    const SymbolTable& t = m->symbolTable();
    ASSERT_GE(t.normalCount, 6) << "the windows below need six Normal symbols";
    for (int i = 0; i < 6; ++i) n[i] = t.normals[static_cast<size_t>(i)];
  }

  // Column c shows {row 0, row 1, row 2}.
  Window Columns(std::initializer_list<std::array<int32_t, 3>> columns) const {
    Window w{};
    int c = 0;
    for (const auto& col : columns) {
      for (int r = 0; r < 3; ++r) w[static_cast<size_t>(WindowCell(c, r))] = col[static_cast<size_t>(r)];
      ++c;
    }
    return w;
  }
  // Column 1 shares nothing with column 0 and nothing is wild: no payline pays.
  Window NoWin() const {
    return Columns(
        {{n[0], n[1], n[2]}, {n[3], n[4], n[5]}, {n[0], n[1], n[2]}, {n[3], n[4], n[5]}, {n[0], n[1], n[2]}});
  }
  void Set(Window& w, int c, int r, int32_t symbol) const { w[static_cast<size_t>(WindowCell(c, r))] = symbol; }

  WindowScore Score(const Window& w) const { return ScoreWindow(w, m->lanes, false, -1, m->symbolTable()); }

  // Shows the window on the reels and evaluates it.
  void Evaluate(const Window& w) {
    for (int c = 0; c < kReelCount; ++c) {
      for (int r = 0; r < kRowCount; ++r) {
        m->lineList[static_cast<size_t>(c)]->items[static_cast<size_t>(r + 2)]->SetTileType(
            w[static_cast<size_t>(WindowCell(c, r))]);
      }
    }
    evaluatedAt = Time::timeAsDouble();
    m->FindMatch(0, 2);
  }
  // Steps until `seconds` of game time have passed since the evaluation.
  void AdvanceTo(double seconds) {
    while (Time::timeAsDouble() < evaluatedAt + seconds - 1e-6) engine.Step(kFrame);
  }
  Ref<Animator> AnimatorOf(const ObjectRef& o) const { return o ? o->GetComponent<Animator>() : Ref<Animator>(); }
  ObjectRef Feature(TyleStyle role) const {
    for (const SettingBonus& b : m->payTable->settingBonus) {
      if (b.tyleStyle == role && b.bonusObj) return b.bonusObj;
    }
    return {};
  }

  test::ScopedDataDir data;
  test::RefusingPort refusing;
  std::unique_ptr<test::LoopbackServer> server;  // set before Build to use one
  Engine engine;
  Ref<SlotMachine> m;
  int32_t n[6] = {};
  double evaluatedAt = 0;
};

// --- the timeline of one evaluation --------------------------------------------------------------

TEST_F(FeatureScene, ContinuationDelayFollowsTheOutcome) {
  struct Case {
    const char* name;
    int scatters;
    bool lineWin;
    bool other;
    float delay;
  };
  const Case cases[] = {
      {"exactly two scatters, no line win", 2, false, false, 1.0f},
      {"three scatters, no line win", 3, false, false, 6.0f},
      {"three scatters and a line win (not 11)", 3, true, false, 6.0f},
      {"one booster symbol and a line win", 0, true, true, 10.0f},
      {"nothing at all", 0, false, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    Window w = NoWin();
    if (c.lineWin) {
      Set(w, 0, 1, n[5]);
      Set(w, 1, 1, n[5]);
      Set(w, 2, 1, n[5]);
    }
    for (int k = 0; k < c.scatters; ++k) Set(w, 4 - k, 2, m->scatterIndex);
    if (c.other) Set(w, 4, 0, m->otherIndex);
    const WindowScore s = Score(w);
    ASSERT_EQ(s.lines.lineTotal > 0, c.lineWin);
    ASSERT_EQ(s.census.scatters, c.scatters);
    ASSERT_EQ(s.census.others, c.other ? 1 : 0);

    Evaluate(w);
    EXPECT_TRUE(m->autoSpinCorotine.Running());
    if (c.delay > 0) {
      AdvanceTo(c.delay - 0.05);
      EXPECT_TRUE(m->autoSpinCorotine.Running()) << "the continuation is due at " << c.delay << " s";
      EXPECT_TRUE(m->isInput) << "input comes back after 1 s";
    }
    AdvanceTo(c.delay + 0.05);
    EXPECT_FALSE(m->autoSpinCorotine.Running());
  }
}

TEST_F(FeatureScene, TwoScattersPayTwiceTheTotalBet) {
  Build();
  Window w = NoWin();
  Set(w, 2, 0, m->scatterIndex);
  Set(w, 4, 2, m->scatterIndex);
  const double before = m->money;
  const double totalBet = m->totalBet;
  Evaluate(w);
  EXPECT_EQ(m->money, before - totalBet + 2 * totalBet);
  EXPECT_EQ(m->lastWin, 2 * totalBet);
  EXPECT_EQ(m->winLabel->text, FormatNumber(2 * totalBet));
  EXPECT_EQ(m->stats.credits["scatter"], 2 * totalBet);
  EXPECT_EQ(m->totalFreeSpins, 0);
}

// --- free spins ----------------------------------------------------------------------------------

TEST_F(FeatureScene, FreeSpinSeriesFromFreshAwardThroughAnAddedAwardToItsTotal) {
  Build();
  m->inRisk = true;  // holds the automatic spins: every spin of the series is evaluated by hand
  const Ref<Animator> display = AnimatorOf(m->freeSpinsObject);
  const ObjectRef awardCard = m->cardRandom->GetChild(card_child::kAward);
  Window award = NoWin();
  for (int c = 2; c < 5; ++c) Set(award, c, 0, m->scatterIndex);
  Window win = NoWin();  // one paying line, no scatter
  Set(win, 0, 1, n[5]);
  Set(win, 1, 1, n[5]);
  Set(win, 2, 1, n[5]);
  const double lineWin = Score(win).lines.lineTotal * m->bet;
  ASSERT_GT(lineWin, 0);
  ASSERT_LT(lineWin, 10000000) << "a free-spin win must not be a big win for this test";

  // Fresh award: ten spins, the fresh card face, a Normal expanding symbol after the draw.
  Evaluate(award);
  EXPECT_EQ(m->totalFreeSpins, 10);
  EXPECT_EQ(m->freeSpinsLabel->text, "10");
  EXPECT_EQ(m->stats.features.freeSpinAwards, 1);
  EXPECT_EQ(awardCard->GetComponent<Image>()->sprite, m->spritesRandom[0]);
  AdvanceTo(6.1);
  const int32_t expanding = m->indexRandom;
  ASSERT_TRUE(m->symbolTable().Contains(expanding));
  EXPECT_EQ(m->symbolTable().roles[static_cast<size_t>(expanding)], TyleStyle::Normal);
  AdvanceTo(9.4);
  EXPECT_TRUE(display->isShown());
  EXPECT_EQ(m->indexRandom, expanding) << "the 13th draw stays";

  const double stakes = m->stats.stakes;
  auto freeSpin = [&](const Window& w) {
    Evaluate(w);
    AdvanceTo(1.5);
  };
  for (int i = 0; i < 7; ++i) freeSpin(win);
  EXPECT_EQ(m->totalFreeSpins, 3);

  // Added award with 3 left: 2 + 10, the added-spins face, the expanding symbol kept.
  Evaluate(award);
  EXPECT_EQ(m->totalFreeSpins, 12);
  EXPECT_EQ(m->stats.features.addedAwards, 1);
  EXPECT_EQ(awardCard->GetComponent<Image>()->sprite, m->spritesRandom[1]);
  AdvanceTo(4.2);
  EXPECT_EQ(m->indexRandom, expanding);
  EXPECT_TRUE(display->isShown());

  for (int i = 0; i < 11; ++i) freeSpin(win);
  EXPECT_EQ(m->totalFreeSpins, 1);
  const int openBefore = m->bigWinAnim->TriggerCount("Open");
  Evaluate(win);  // the last free spin
  EXPECT_EQ(m->totalFreeSpins, 0);
  EXPECT_FALSE(display->isShown());
  EXPECT_EQ(m->indexRandom, -1);
  EXPECT_TRUE(m->showTotalWin);
  EXPECT_EQ(m->stats.stakes, stakes) << "free spins charge no stake";
  EXPECT_EQ(m->stats.freeSpinsPlayed, 20) << "7, the added award's own spin, 11 and the last";

  // The total: 7 + 11 wins added during the series, plus the last spin's own win.
  AdvanceTo(1.05);
  EXPECT_EQ(m->bigWinAnim->TriggerCount("Open"), openBefore + 1);
  AdvanceTo(6.1);  // 1 s start delay + 4 s count
  EXPECT_EQ(m->bigWinLabel->text, FormatNumber(19 * lineWin));
  EXPECT_EQ(m->stats.features.bigWins, 0) << "a series total is not a big win";
  AdvanceTo(7.2);
  EXPECT_FALSE(m->showTotalWin);
  EXPECT_EQ(m->totalFeeWin, 0);
}

// --- booster -------------------------------------------------------------------------------------

TEST_F(FeatureScene, BoosterCountsDownFromOneFiftyEightToZero) {
  Build();
  const ObjectRef g = Feature(TyleStyle::Other);
  ASSERT_TRUE(g);
  Window w = NoWin();
  Set(w, 1, 0, m->otherIndex);
  Evaluate(w);
  EXPECT_EQ(m->stats.features.boosters, 1);
  EXPECT_NEAR(
      glm::distance(g->GetChild(0)->transform().position(), g->GetChild(3)->GetChild(7)->transform().position()), 0.0f,
      1e-3f);
  EXPECT_TRUE(AnimatorOf(g->GetChild(0))->isShown());

  const Ref<Text> label = g->GetChild(1)->GetComponentInChildren<Text>(true);
  ASSERT_TRUE(label);
  std::vector<std::string> shown;
  double firstAt = -1;
  while (Time::timeAsDouble() < evaluatedAt + 125) {
    engine.Step(kFrame);
    if (!label->text.empty() && (shown.empty() || shown.back() != label->text)) {
      if (shown.empty()) firstAt = Time::timeAsDouble() - evaluatedAt;
      shown.push_back(label->text);
    }
    if (m->timeCounter > 0) {
      EXPECT_LE(m->timeCounter, 120.0f);
    }
  }
  ASSERT_EQ(shown.size(), 119u);
  EXPECT_NEAR(firstAt, 3.0, 0.05);
  const std::string prefix = "BOOSTER TIME REMAINING: ";
  for (size_t i = 0; i < shown.size(); ++i) {
    const int s = 118 - static_cast<int>(i);
    EXPECT_EQ(shown[i], prefix + std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60));
  }
  EXPECT_EQ(shown.front(), prefix + "1:58");
  EXPECT_EQ(shown.back(), prefix + "0:00");
  EXPECT_FALSE(AnimatorOf(g->GetChild(1))->isShown()) << "the panel closes a second after 0:00";
  EXPECT_LE(m->timeCounter, 0.0f);
}

// --- big win -------------------------------------------------------------------------------------

TEST_F(FeatureScene, BigWinNeedsTenMillionAboveTheStakeOutsideFreeSpins) {
  struct Case {
    const char* name;
    int rung;
    int lanes;
    int symbol;  // index into n[]
    int count;
    int freeSpins;
    bool shown;
  };
  // Pays of "Game": n[0] (cherry) 5 for two; n[1] (lemon) 90 for four. The cases check those
  // pays first, so a retuned table fails here loudly rather than testing something else.
  const Case cases[] = {
      {"exactly 10,000,000", 5, 1, 0, 2, 0, true},
      {"9,000,000", 1, 1, 1, 4, 0, false},
      {"500,000,000 below a 900,000,000 stake", 10, 9, 0, 2, 0, false},
      {"10,000,000 during free spins", 5, 1, 0, 2, 5, false},
  };
  const double expectedWin[] = {10000000, 9000000, 500000000, 10000000};
  int caseIndex = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build([](Settings& s) { s.SetString("mm", "10000000000"); });
    m->inRisk = true;
    m->betIndex = c.rung;
    m->lanes = c.lanes;
    m->SetLine();
    m->totalFreeSpins = c.freeSpins;
    // Payline 0 (row 1) carries the run; nothing else pays.
    Window w =
        Columns({{n[1], n[0], n[2]}, {n[3], n[0], n[4]}, {n[5], n[5], n[5]}, {n[5], n[5], n[5]}, {n[1], n[2], n[1]}});
    for (int col = 0; col < 5; ++col) Set(w, col, 1, col < c.count ? n[c.symbol] : (c.symbol == 5 ? n[4] : n[5]));
    const WindowScore s = Score(w);
    ASSERT_EQ(s.lines.winCount, 1);
    ASSERT_EQ(s.lines.wins[0].count, c.count);
    ASSERT_EQ(s.lines.lineTotal * m->bet, expectedWin[caseIndex++]);

    const int openBefore = m->bigWinAnim->TriggerCount("Open");
    Evaluate(w);
    AdvanceTo(1.05);
    EXPECT_EQ(m->bigWinAnim->TriggerCount("Open") - openBefore, c.shown ? 1 : 0) << "win " << m->lastWin;
    EXPECT_EQ(m->stats.features.bigWins, c.shown ? 1 : 0);
    if (c.shown) {
      EXPECT_FALSE(m->autoSpinCorotine.Running()) << "the count-up schedules the continuation";
      AdvanceTo(6.05);
      EXPECT_EQ(m->bigWinLabel->text, FormatNumber(m->lastWin));
      AdvanceTo(6.2);
      EXPECT_TRUE(m->autoSpinCorotine.Running()) << "continuation 1 s after the count-up";
    }
  }
}

// --- jackpot -------------------------------------------------------------------------------------

TEST_F(FeatureScene, FiveWildsClaimTheJackpotFromTheServer) {
  server = std::make_unique<test::LoopbackServer>();
  server->Reply(200, "1250000");
  Build();
  const std::string prefix = "<color=yellow>JACKPOT:</color> ";
  ASSERT_TRUE(test::PollUntil([&] {
    engine.Step(kFrame);
    return m->labelJackpot->text == prefix + "1,250,000";
  })) << m->labelJackpot->text;

  server->Reply(200, "5000000");
  m->inRisk = true;
  Window w = NoWin();
  for (int c = 0; c < 5; ++c) Set(w, c, 1, m->wildIndex);
  ASSERT_TRUE(Score(w).lines.jackpot);
  Evaluate(w);
  // The claim goes out at once and may already be answered when the evaluation returns.
  const auto claimed = [&] {
    const auto it = m->stats.credits.find("jackpot");
    return it == m->stats.credits.end() ? 0.0 : it->second;
  };
  const double lineWin = m->lastWin - claimed();
  const double afterLine = m->money - claimed();
  EXPECT_EQ(m->stats.features.fiveWildLines, 1);
  EXPECT_EQ(m->stats.features.bigWins, 0) << "a jackpot line is never a big win";
  ASSERT_TRUE(test::PollUntil([&] {
    engine.Step(kFrame);
    return m->stats.credits.count("jackpot") > 0;
  }));
  EXPECT_EQ(m->stats.credits["jackpot"], 5000000);
  EXPECT_EQ(m->money, afterLine + 5000000);
  EXPECT_EQ(m->winLabel->text, FormatNumber(lineWin + 5000000));
  EXPECT_EQ(m->labelJackpot->text, prefix + "0");
  EXPECT_EQ(Settings::Store().GetString("mm"), FormatShortest(m->money));

  const std::vector<test::RecordedRequest> requests = server->requestsTo("/SLOTs/PHP/jackpot.php");
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests.front().body, "name=game&add=0&isJackpot=False&device=" + DeviceId()) << "start-up read";
  const test::RecordedRequest& claim = requests.back();
  EXPECT_EQ(claim.method, "POST");
  EXPECT_EQ(claim.target, "/SLOTs/PHP/jackpot.php");
  EXPECT_EQ(claim.header("Content-Type"), "application/x-www-form-urlencoded");
  // The claim carries the identifier it was stored with at the press, and is forgotten once
  // answered.
  EXPECT_EQ(claim.body, "name=game&add=0&isJackpot=True&device=" + DeviceId() + "&claim=" + DeviceId() + "-1");
  EXPECT_FALSE(m->claimPending());
  EXPECT_FALSE(Settings::Store().HasKey("jackpotClaims"));
}

TEST_F(FeatureScene, ASpinContributesATenthOfTheStakeAndEarnsItAsExperience) {
  server = std::make_unique<test::LoopbackServer>();
  server->Reply(200, "0");
  Build();
  ASSERT_EQ(m->totalBet, 450000);
  m->Spin();
  ASSERT_TRUE(test::PollUntil([&] {
    engine.Step(kFrame);
    return server->requestsTo("/SLOTs/PHP/jackpot.php").size() >= 2;
  }));
  EXPECT_EQ(server->requestsTo("/SLOTs/PHP/jackpot.php")[1].body,
            "name=game&add=45000&isJackpot=False&device=" + DeviceId());
  EXPECT_EQ(Settings::Store().GetString("playerEXP"), "45000");
}

// --- wheel ---------------------------------------------------------------------------------------

TEST_F(FeatureScene, ThreeBonusSymbolsOpenTheWheelWhichPaysAndHandsBack) {
  Build();
  m->isAuto = true;  // only the wheel's CloseBonus may resume play
  Ref<WheelController> wheel = WheelController::Instance;
  ASSERT_TRUE(wheel);
  ASSERT_EQ(wheel->wheelRewards.size(), 12u);
  const ObjectRef panel = Feature(TyleStyle::Bonus);
  ASSERT_EQ(panel, wheel->object());
  const Ref<Animator> mainGame = AnimatorOf(m->mainGame);
  Window w = NoWin();
  Set(w, 2, 0, m->bonusIndex);
  Set(w, 3, 2, m->bonusIndex);
  Set(w, 4, 0, m->bonusIndex);
  ASSERT_EQ(Score(w).lines.lineTotal, 0);
  const int32_t spinsBefore = m->totalSpin;

  // The wheel is decided with the evaluation: segment 9 ("5M") with the rare branch; jitter 3,
  // six turns, 4 s. Its reward is in the balance from then on, and shown when the wheel stops.
  Random::Game() = Random::Scripted({9, 0.01, 3.0, 6, 4.0});
  const double before = m->money;
  Evaluate(w);
  EXPECT_EQ(Random::Game().ScriptLeft(), 0u);
  Random::Game().Seed(5);
  EXPECT_EQ(m->money, before - m->totalBet + 5000000);
  EXPECT_EQ(m->stats.credits["wheel"], 5000000);
  const double shownBefore = m->shownMoney;
  AdvanceTo(1.05);
  EXPECT_TRUE(m->inBonus);
  AdvanceTo(2.95);
  EXPECT_FALSE(wheel->animator->isShown());
  AdvanceTo(3.05);
  EXPECT_TRUE(wheel->animator->isShown());
  EXPECT_FALSE(mainGame->isShown());
  EXPECT_FALSE(m->inBonus);
  EXPECT_EQ(m->stats.features.wheels, 1);
  EXPECT_TRUE(wheel->audioSource->isPlaying());
  AdvanceTo(8.0);
  EXPECT_EQ(m->totalSpin, spinsBefore) << "no automatic spin while the wheel is open";

  ASSERT_TRUE(wheel->spinBut->Click());
  const double pressedAt = Time::timeAsDouble();
  const float target = 3.0f - 9 * 30 + 6 * 360;
  while (Time::timeAsDouble() < pressedAt + 4.0 - 1e-6) engine.Step(kFrame);
  EXPECT_EQ(m->money, before - m->totalBet + 5000000) << "shown, not credited again";
  EXPECT_EQ(m->shownMoney, shownBefore + 5000000);
  EXPECT_EQ(m->stats.credits["wheel"], 5000000);
  EXPECT_EQ(m->winLabel->text, "5,000,000");
  EXPECT_EQ(wheel->prizeLabel->text, "YOU WIN 5,000,000") << "the prize is told before the wheel closes";
  const float angle = wheel->wheelObj->transform().localEulerAngles().z;
  EXPECT_NEAR(std::remainder(angle - target, 360.0f), 0.0f, 0.01f);
  EXPECT_LE(std::fabs(std::remainder(angle + 9 * 30, 360.0f)), 10.0f);

  // 2 s later: hand-back; the next automatic spin 1 s after that.
  while (Time::timeAsDouble() < pressedAt + 5.95) engine.Step(kFrame);
  EXPECT_TRUE(wheel->animator->isShown());
  EXPECT_FALSE(wheel->spinBut->interactable);
  while (Time::timeAsDouble() < pressedAt + 6.05) engine.Step(kFrame);
  EXPECT_FALSE(wheel->animator->isShown());
  EXPECT_TRUE(mainGame->isShown());
  EXPECT_TRUE(wheel->spinBut->interactable);
  while (Time::timeAsDouble() < pressedAt + 7.1) engine.Step(kFrame);
  EXPECT_EQ(m->totalSpin, spinsBefore + 1);
}

// --- level bar -----------------------------------------------------------------------------------

TEST_F(FeatureScene, LevelBarShowsTheStoredLevelAndTheCarryOver) {
  Build([](Settings& s) {
    s.SetInt("playerLevel", 10);
    s.SetString("playerCurEXP", "12");
  });
  Experience& x = *Experience::Instance;
  // The scene scales the curve so that a level takes a few dozen of the smallest spins.
  EXPECT_EQ(x.vExpBase, 1000000);
  const int32_t need10 = LevelRequirement(10, x.vExpMod, x.vExpBase);
  const int32_t need11 = LevelRequirement(11, x.vExpMod, x.vExpBase);
  EXPECT_EQ(need10, 4045557);
  EXPECT_EQ(m->LevelName->text, "10");
  EXPECT_EQ(m->LevelProcess->text, "12/" + FormatInt(need10));
  EXPECT_FLOAT_EQ(m->processLevel->fillAmount, 12.0f / static_cast<float>(need10));

  x.vCurrExp = need10 - 10;
  m->LevelUpdate(40);
  EXPECT_EQ(m->LevelName->text, "11");
  EXPECT_EQ(m->LevelProcess->text, "30/" + FormatInt(need11));
  EXPECT_FLOAT_EQ(m->processLevel->fillAmount, 30.0f / static_cast<float>(need11));
}

}  // namespace
}  // namespace slots

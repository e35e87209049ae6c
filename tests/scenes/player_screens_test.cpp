// What a player meets around the reels: the free top-up when the balance runs out, keys that
// act only on the screen on top, the question before quitting, and the history of the last
// spins.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/format.h"
#include "platform/engine.h"
#include "rules/top_up.h"
#include "scenes/lobby_scene.h"
#include "scenes/machine_fixture.h"
#include "scenes/machine_screens.h"
#include "scenes/play_hooks.h"
#include "scenes/screenshot_panels.h"
#include "scenes/settings_panel.h"

namespace slots {
namespace {

using test::MachineTest;

TEST(TopUpRules, FourHoursOfWallClockBetweenTwo) {
  constexpr int64_t kHour = 3600;
  struct Case {
    const char* name;
    double balance;
    int64_t last;  // 0: never
    int64_t now;
    bool can;
    int64_t wait;
  };
  const Case cases[] = {
      {"never topped up, broke", 0, 0, 1000, true, 0},
      {"a stake is still affordable", 50000, 0, 1000, false, 0},
      {"just below the smallest stake", 49999, 0, 1000, true, 0},
      {"three hours after the last", 0, 10 * kHour, 13 * kHour, false, kHour},
      {"four hours after the last", 0, 10 * kHour, 14 * kHour, true, 0},
      {"the clock set back behind the last", 0, 10 * kHour, 9 * kHour, false, 4 * kHour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CanTopUp(c.balance, c.last, c.now), c.can);
    EXPECT_EQ(TopUpWaitSeconds(c.last, c.now), c.wait);
  }
}

class PlayerScreens : public MachineTest {
 protected:
  int64_t clock = 1'800'000'000;
};

TEST_F(PlayerScreens, ABrokePlayerTakesAFreeTopUpOnceEveryFourHours) {
  Build("Game", 3, [](Settings& s) {
    s.SetString("mm", "20000");
    s.DeleteKey("topUpTime");
  });
  SlotMachine& m = *machine;
  m.wallClock = [this] { return clock; };
  m.Spin();  // nothing to stake: the offer opens with the way on
  EXPECT_FALSE(m.isInput == false) << "no spin started";
  ASSERT_TRUE(m.specialOffer->isShown());
  ASSERT_TRUE(m.offerButton->activeSelf());
  EXPECT_EQ(MainButtonObject(), m.offerButton) << "Space takes the offer";

  ASSERT_TRUE(m.offerButton->GetComponent<Button>()->Click());
  EXPECT_EQ(m.money, 20000 + kTopUpCredits);
  EXPECT_EQ(Settings::Store().GetString("mm", ""), FormatShortest(m.money));
  EXPECT_EQ(Settings::Store().GetString("topUpTime", ""), std::to_string(clock));
  EXPECT_EQ(m.stats.credits["topUp"], kTopUpCredits);
  EXPECT_FALSE(Settings::Store().HasKey("soffer"));
  EXPECT_FALSE(m.TakeTopUp()) << "not broke any more";
  // Running out had lowered the lines to none; the credits come with lines to play them on.
  EXPECT_EQ(m.lanes, 9);
  EXPECT_EQ(m.lineLabel->text, "9");
  EXPECT_EQ(m.totalBet, 9 * 50000);
  const int spins = m.totalSpin;
  m.Spin();
  EXPECT_EQ(m.totalSpin, spins + 1) << "the next press spins";
  ASSERT_TRUE(StepUntil([&] { return m.isInput; }, 30.0f));

  // Broke again an hour later: the offer counts down, and the clock set back gives nothing.
  m.SetMoney(0);
  clock += 3600;
  EXPECT_FALSE(m.TakeTopUp());
  EXPECT_EQ(m.TopUpWait(), 3 * 3600);
  m.SpecialOffer();
  EXPECT_FALSE(m.offerButton->activeSelf());
  EXPECT_NE(m.offerText->text.find("3:00:00"), std::string::npos) << m.offerText->text;
  clock -= 2 * 24 * 3600;
  EXPECT_FALSE(m.TakeTopUp());
  EXPECT_EQ(m.TopUpWait(), 4 * 3600) << "the wait starts again from the clock's new time";
  clock += 4 * 3600;
  EXPECT_TRUE(m.TakeTopUp());
  EXPECT_EQ(m.money, kTopUpCredits);
}

TEST_F(PlayerScreens, KeysActOnlyOnTheScreenOnTop) {
  Build("Game", 3);
  engine().RegisterScene("Lobby", [] { BuildLobbyScene(); });
  SlotMachine& m = *machine;
  MachineScreens& screens = *MachineScreens::Instance;
  EXPECT_EQ(MainButtonObject(), m.butSpin) << "no panel: Space spins";

  // The leaderboard covers the reels: Space does nothing, Escape closes it.
  m.GetRank();
  Step();
  EXPECT_FALSE(MainButtonObject());
  EXPECT_FALSE(MachineIdle());
  Press(Key::Escape);
  EXPECT_FALSE(m.ranking->GetComponent<Animator>()->isShown());
  EXPECT_EQ(engine().scene().name(), "Game");

  // The power button asks; Escape answers "stay".
  screens.AskQuit();
  Step();
  EXPECT_FALSE(MainButtonObject());
  Press(Key::Escape);
  EXPECT_FALSE(screens.quitPanel->isShown());
  EXPECT_EQ(engine().scene().name(), "Game");

  // The wheel waits for its own SPIN: Space presses that, Escape leaves it open.
  Ref<WheelController> wheel = WheelController::Instance;
  wheel->OpenWheel();
  Step();
  EXPECT_EQ(MainButtonObject(), wheel->spinBut->object());
  Press(Key::Escape);
  EXPECT_TRUE(wheel->animator->isShown());
  wheel->animator->SetTrigger("Hide");
  Step();

  // The risk game and the treasure pick end through their own buttons: keys leave them be.
  for (bool* open : {&m.inRisk, &m.inTreasure}) {
    *open = true;
    EXPECT_FALSE(MainButtonObject());
    EXPECT_TRUE(screens.Covered());
    Press(Key::Escape);
    EXPECT_EQ(engine().scene().name(), "Game");
    *open = false;
  }

  // With nothing open Escape goes back to the lobby.
  Press(Key::Escape);
  Step();
  EXPECT_EQ(engine().scene().name(), "Lobby");
}

// Automatic play waits under every screen the player opens over the reels (each with its own
// button) and goes on once Escape has closed it.
TEST_F(PlayerScreens, AutomaticPlayWaitsUnderEachScreenAndGoesOnWhenItCloses) {
  Build("Game", 3);
  SlotMachine& m = *machine;
  MachineScreens& screens = *MachineScreens::Instance;
  const std::vector<std::pair<std::string, std::function<void()>>> openers = {
      {"history", [&] { screens.OpenHistory(); }},
      {"settings", [] { SoundSettings::Instance->Open(); }},
      {"leaderboard", [&] { m.GetRank(); }},
      {"quit question", [&] { screens.AskQuit(); }},
  };
  m.ToggleAuto();
  for (const auto& [name, open] : openers) {
    SCOPED_TRACE(name);
    const int64_t before = m.stats.evaluations;
    ASSERT_TRUE(StepUntil([&] { return m.stats.evaluations > before; }, 30.0f)) << "auto play runs";
    open();
    // The spin on show finishes; no new one starts under the screen.
    Advance(2.0f);
    const int64_t decided = m.stats.evaluations;
    Advance(15.0f);
    EXPECT_EQ(m.stats.evaluations, decided) << "no spin under the screen";
    EXPECT_TRUE(m.isAuto);
    Press(Key::Escape);
    EXPECT_TRUE(StepUntil([&] { return m.stats.evaluations > decided; }, 30.0f)) << "auto play goes on";
  }
  m.ToggleAuto();
}

TEST_F(PlayerScreens, TheHistoryShowsTheLastSpinsNewestFirst) {
  Build("Game", 5, [](Settings& s) {
    s.SetString("mm", "100000000");
    s.DeleteKey("spinHistory");
  });
  SlotMachine& m = *machine;
  MachineScreens& screens = *MachineScreens::Instance;
  screens.OpenHistory();
  Step();
  ASSERT_EQ(screens.historyRows->childCount(), 1u) << "only the word that there is nothing yet";
  screens.CloseHistory();

  for (int spin = 0; spin < 12; ++spin) {
    m.Spin();
    ASSERT_TRUE(StepUntil([&] { return m.isInput && !m.autoSpinCorotine.Running() && m.totalFreeSpins == 0; }, 200.0f));
    Advance(2.0f);
  }
  const nlohmann::json records = nlohmann::json::parse(Settings::Store().GetString("spinHistory", "[]"));
  ASSERT_EQ(records.size(), 10u) << "ten recall records are kept";
  screens.OpenHistory();
  Step();  // the rows of the first opening go at the end of the frame
  EXPECT_TRUE(screens.historyPanel->isShown());
  ASSERT_EQ(screens.historyRows->childCount(), 10u);
  // Newest first: the first row tells the last record.
  const ObjectRef first = screens.historyRows->GetChild(0);
  const Ref<Text> text = first->GetComponentInChildren<Text>(true);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, MachineScreens::HistoryLine(records.back().dump()));
  EXPECT_NE(text->text.find(records.back().value("freeSpin", false) ? "FREE SPIN" : "STAKE 450,000"),
            std::string::npos);
  Press(Key::Escape);
  EXPECT_FALSE(screens.historyPanel->isShown());
}

// A spin's record joins the records the store holds now, whoever wrote them last.
TEST_F(PlayerScreens, ASpinAddsItsRecordToWhatTheStoreHoldsNow) {
  Build("Game", 5, [](Settings& s) {
    s.SetString("mm", "100000000");
    s.DeleteKey("spinHistory");
  });
  SlotMachine& m = *machine;
  auto spin = [&] {
    m.Spin();
    ASSERT_TRUE(StepUntil([&] { return m.isInput && !m.autoSpinCorotine.Running() && m.totalFreeSpins == 0; }, 200.0f));
  };
  auto records = [] { return nlohmann::json::parse(Settings::Store().GetString("spinHistory", "[]"), nullptr, false); };
  spin();
  spin();
  ASSERT_EQ(records().size(), 2u);
  const std::pair<const char*, size_t> stored[] = {
      {"[ {\"machine\": \"other\", \"totalSpin\": 7} ]", 2},  // written by hand: kept, then this spin's
      {"not json", 1},
      {"", 1},
  };
  for (const auto& [text, count] : stored) {
    SCOPED_TRACE(text);
    Settings::Store().SetString("spinHistory", text);
    spin();
    const nlohmann::json now = records();
    ASSERT_TRUE(now.is_array());
    ASSERT_EQ(now.size(), count);
    EXPECT_EQ(now.back().value("machine", ""), m.gameID);
    if (count == 2) {
      EXPECT_EQ(now.front(), nlohmann::json::parse(text).front());
    }
  }
  Settings::Store().DeleteKey("spinHistory");
  spin();
  EXPECT_EQ(records().size(), 1u);
}

}  // namespace
}  // namespace slots

namespace slots {
namespace {

// The settings panel switches and levels sound and music, keeps them, and a new scene starts
// with them; music follows its own level.
TEST_F(PlayerScreens, SoundAndMusicSettingsAreKeptAndApplied) {
  Build("Game", 3, [](Settings& s) {
    for (const char* key : {"soundOn", "musicOn", "soundVolume", "musicVolume"}) s.DeleteKey(key);
  });
  ASSERT_TRUE(SoundSettings::Instance);
  SoundSettings& settings = *SoundSettings::Instance;
  settings.Open();
  Step();
  EXPECT_FALSE(MainButtonObject()) << "Space does nothing over the settings";
  settings.StepMusic(-30);
  settings.ToggleSound();
  EXPECT_EQ(settings.musicLabel->text, "70%");
  EXPECT_EQ(settings.soundLabel->text, "OFF");
  EXPECT_FLOAT_EQ(CurrentAudioMix().Level(true), 0.7f);
  EXPECT_FLOAT_EQ(CurrentAudioMix().Level(false), 0.0f);
  EXPECT_EQ(Settings::Store().GetInt("musicVolume", -1), 70);
  EXPECT_EQ(Settings::Store().GetInt("soundOn", -1), 0);
  Press(Key::Escape);
  EXPECT_FALSE(settings.isOpen());
  EXPECT_EQ(engine().scene().name(), "Game");

  // A sound played now is silent, the music plays at 70 % of its own volume.
  RecordingAudioBackend* audio = AudioRecorder();
  ASSERT_TRUE(audio);
  audio->Clear();
  machine->cashSound->Play();
  ASSERT_FALSE(audio->entries().empty());
  EXPECT_FLOAT_EQ(audio->entries().back().volume, 0.0f);

  // The next scene starts with the stored mix.
  SetAudioMix(AudioMix{});
  Build("Game", 3);
  EXPECT_FLOAT_EQ(CurrentAudioMix().Level(true), 0.7f);
  EXPECT_FALSE(CurrentAudioMix().soundOn);
  SetAudioMix(AudioMix{});
}

}  // namespace
}  // namespace slots

namespace slots {
namespace {

// The screenshot mode's panels open for a picture without gambling or crediting anything, even
// on a real data folder; an unknown name is refused with the names it knows.
TEST_F(PlayerScreens, PanelsOpenForAPictureAndMoveNoMoney) {
  for (const std::string_view name : kPicturePanels) {
    SCOPED_TRACE(std::string(name));
    Build("Game", 3, [](Settings& s) { s.SetString("mm", "5000000"); });
    const int64_t writes = Settings::Store().writes();
    const std::string stored = Settings::Store().GetString("mm", "");
    EXPECT_EQ(OpenPanelForPicture(name, engine()), "");
    EXPECT_EQ(machine->money, 5000000);
    EXPECT_EQ(Settings::Store().GetString("mm", ""), stored);
    EXPECT_EQ(Settings::Store().writes(), writes) << "nothing is saved for a picture";
  }
  EXPECT_NE(OpenPanelForPicture("Jukebox", engine()).find("unknown panel"), std::string::npos);
}

}  // namespace
}  // namespace slots

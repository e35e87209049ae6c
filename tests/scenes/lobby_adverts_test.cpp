// The lobby's adverts with our house adverts installed: an advert comes up by itself, keeps the
// lobby's keys while it shows (Escape closes it, not the game), the banner sits at the bottom,
// and the settings' ADVERTS switch takes everything away.
#include <gtest/gtest.h>

#include "ads/ads_manager.h"
#include "lobby/lobby_manager.h"
#include "lobby/snap_scroll.h"
#include "platform/ads_sdk.h"
#include "platform/engine.h"
#include "platform/settings.h"
#include "scenes/adverts.h"
#include "scenes/lobby_scene.h"
#include "scenes/settings_panel.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

class LobbyAdverts : public ::testing::Test {
 protected:
  LobbyAdverts() {
    AdsManager::isAdAvailable = false;
    AdsManager::log = [this](std::string_view line) { logged.emplace_back(line); };
    HouseAdsOptions options;
    options.failPercent = 0;
    options.seed = 5;
    ads = InstallHouseAdverts(options);
    Settings::Store().SetInt("totalSpin", 1);  // a player who has played
    RegisterLobbyScene(engine);
    engine.RegisterScene("Game", [] { GameObject::Create("machine"); });
  }
  ~LobbyAdverts() override {
    ads_sdk::InstallVideo(nullptr);
    ads_sdk::InstallBanner(nullptr);
    AdsManager::isAdAvailable = false;
  }
  void Press(Key key) {
    Input::PressKey(key);
    engine.Step();
    Input::ReleaseKey(key);
    engine.Step();
  }
  test::ScopedDataDir data;
  Engine engine;
  std::shared_ptr<HouseAds> ads;
  std::vector<std::string> logged;
};

TEST_F(LobbyAdverts, AnAdvertComesUpKeepsTheKeysAndClosesOnEscape) {
  engine.LoadScene("Lobby");
  ASSERT_TRUE(engine.scene().FindObject("AdsManager"));
  engine.Advance(3);
  ASSERT_TRUE(ads->showing()) << "the show manager put one up";
  ASSERT_TRUE(ads->banner());
  // The video came first and was shown: the network says it is gone for now.
  EXPECT_EQ(logged, (std::vector<std::string>{"RewardedVideoAvailabilityChangedEvent... True",
                                              "RewardedVideoAvailabilityChangedEvent... False",
                                              "InterstitialAdReadyEvent... "}));
  Press(Key::Escape);
  EXPECT_FALSE(Application::quitRequested()) << "Escape is the advert's, and its close is not out yet";
  Press(Key::Right);
  engine.Advance(3);
  Press(Key::Escape);
  EXPECT_FALSE(ads->showing());
  EXPECT_FALSE(Application::quitRequested()) << "the key that closed it did nothing else";
  // A machine loads: the banner was the lobby's.
  engine.LoadScene("Game");
  EXPECT_FALSE(ads->banner());
  EXPECT_TRUE(AdsManager::Instance) << "the manager stays for the run";
}

// The settings panel over the lobby keeps the cards' keys: the arrows and Enter wait until
// Escape has closed it.
TEST_F(LobbyAdverts, TheSettingsPanelKeepsTheCardsKeys) {
  engine.LoadScene("Lobby");
  engine.Advance(3);
  engine.Advance(3);
  Press(Key::Escape);  // the advert first
  ASSERT_FALSE(ads->showing());
  Ref<LobbyManager> lobby = engine.scene().FindObject("Canvas")->GetComponent<LobbyManager>();
  ASSERT_TRUE(lobby && lobby->cards && SoundSettings::Instance);
  const int selected = lobby->cards->Selected;
  SoundSettings::Instance->Open();
  Press(Key::Right);
  engine.Advance(1);
  Press(Key::Enter);
  EXPECT_EQ(lobby->cards->Selected, selected);
  EXPECT_EQ(engine.scene().name(), "Lobby");
  Press(Key::Escape);
  EXPECT_FALSE(SoundSettings::Instance->isOpen());
  EXPECT_FALSE(Application::quitRequested());
  Press(Key::Right);
  engine.Advance(1);
  EXPECT_EQ(lobby->cards->Selected, selected + 1) << "the keys are the lobby's again";
}

// Visits to the lobby and back leave one manager and one provider object, however many.
TEST_F(LobbyAdverts, RepeatedVisitsKeepOneManagerAndOneAdvertLayer) {
  size_t roots = 0;
  for (int visit = 0; visit < 6; ++visit) {
    engine.LoadScene("Lobby");
    engine.Advance(3.6f);
    ads->Close();
    engine.Advance(0.2f);
    engine.LoadScene("Game");
    engine.Step();
    if (visit == 1) roots = engine.scene().roots().size();
    if (visit > 1) {
      EXPECT_EQ(engine.scene().roots().size(), roots) << "visit " << visit;
    }
  }
  int managers = 0;
  int layers = 0;
  for (const ObjectRef& root : engine.scene().roots()) {
    managers += root->GetComponent<AdsManager>() ? 1 : 0;
    layers += root->name() == "HouseAds" ? 1 : 0;
  }
  EXPECT_EQ(managers, 1);
  EXPECT_EQ(layers, 1);
}

TEST_F(LobbyAdverts, TheSettingsSwitchTakesTheAdvertsAway) {
  engine.LoadScene("Lobby");
  engine.Advance(3);
  ASSERT_TRUE(ads->banner());
  engine.Advance(3.5f);
  ASSERT_TRUE(ads->Close());
  SoundSettings::Instance->Open();
  SoundSettings::Instance->ToggleAdverts();
  engine.Step();
  EXPECT_TRUE(AdvertsOff());
  EXPECT_EQ(Settings::Store().GetInt("advertsOff", 0), 1);
  EXPECT_EQ(SoundSettings::Instance->advertsLabel->text, "OFF");
  EXPECT_FALSE(ads->banner());
  engine.LoadScene("Game");
  engine.LoadScene("Lobby");
  engine.Advance(5);
  EXPECT_FALSE(ads->showing());
  EXPECT_FALSE(ads->banner());
  SoundSettings::Instance->ToggleAdverts();
  EXPECT_EQ(SoundSettings::Instance->advertsLabel->text, "ON");
}

// No advert before the player's first game, and then none again within the gap.
TEST_F(LobbyAdverts, NoAdvertBeforeTheFirstGameAndNoneAgainSoon) {
  Settings::Store().SetInt("totalSpin", 0);
  engine.LoadScene("Lobby");
  engine.Advance(6);
  EXPECT_FALSE(ads->showing()) << "a first launch";
  engine.LoadScene("Game");
  Settings::Store().SetInt("totalSpin", 1);
  engine.Step();
  engine.LoadScene("Lobby");
  engine.Advance(3);
  ASSERT_TRUE(ads->showing()) << "after the first game";
  engine.Advance(1);
  ASSERT_TRUE(ads->Close());
  engine.LoadScene("Game");
  engine.Step();
  engine.LoadScene("Lobby");
  engine.Advance(6);
  EXPECT_FALSE(ads->showing()) << "within the gap";
}

}  // namespace
}  // namespace slots

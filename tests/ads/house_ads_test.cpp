// Our house adverts behind both networks: loads that take a moment and fail when the setting
// says so, every event of the first network coming up in play (on a frame, not inside the
// call), one full-screen advert at a time with its close button after a few seconds, the video
// that plays and pays nothing, the banner that ends with its scene, and adverts that stay up
// across a scene load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/house_ads.h"
#include "platform/engine.h"
#include "platform/settings.h"
#include "platform/widgets.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

std::vector<HousePromo> Promos() {
  return {{"FIRST", "one", "Game", "", "", {"a.png", "a2.png"}}, {"SECOND", "two", "Game2", "", "", {"b.png"}}};
}

HouseAdsOptions NoGap() {
  HouseAdsOptions o;
  o.gapMinutes = 0;
  return o;
}

class HouseAdverts : public ::testing::Test {
 protected:
  // With no gap between adverts unless the options given say otherwise.
  void Make(int failPercent, HouseAdsOptions options = NoGap()) {
    options.failPercent = failPercent;
    options.seed = 3;
    ads = std::make_shared<HouseAds>(Promos(), options);
    auto note = [this](const char* name) { return [this, name] { events.push_back(name); }; };
    ads->interstitialReady.AddListener(note("ready"));
    ads->interstitialLoadFailed.AddListener([this](const std::string& e) { events.push_back("load failed: " + e); });
    ads->interstitialShown.AddListener(note("shown"));
    ads->interstitialShowFailed.AddListener([this](const std::string&) { events.push_back("show failed"); });
    ads->interstitialClicked.AddListener(note("clicked"));
    ads->interstitialOpened.AddListener(note("opened"));
    ads->interstitialClosed.AddListener(note("closed"));
    ads->rewardedVideoAvailabilityChanged.AddListener(
        [this](bool a) { events.push_back(a ? "video yes" : "video no"); });
    ads->rewardedVideoOpened.AddListener(note("video opened"));
    ads->rewardedVideoClosed.AddListener(note("video closed"));
    ads->rewardedVideoStarted.AddListener(note("video started"));
    ads->rewardedVideoEnded.AddListener(note("video ended"));
    ads->rewardedVideoRewarded.AddListener([this](const std::string& p) { events.push_back("rewarded " + p); });
    ads->rewardedVideoShowFailed.AddListener([this](const std::string&) { events.push_back("video show failed"); });
  }
  std::vector<std::string> Take() { return std::exchange(events, {}); }

  test::ScopedDataDir data;
  Engine engine;
  std::shared_ptr<HouseAds> ads;
  std::vector<std::string> events;
};

TEST_F(HouseAdverts, AnInterstitialLoadsAfterADelayShowsClosesAndFiresEachEventOnAFrame) {
  Make(0);
  ads->Init("0123abcd");
  ads->LoadInterstitial();
  // Not ready at 1.0 s but ready at 1.6 s: the delay lies between the two, and the other tests
  // advance 1.6 s to be past it.
  engine.Advance(1.0f);
  EXPECT_FALSE(ads->IsInterstitialReady()) << "a load takes a moment";
  engine.Advance(0.6f);
  EXPECT_TRUE(ads->IsInterstitialReady());
  // Init alone sets the video loading, and its event comes ahead of that of the interstitial,
  // which was asked for second.
  EXPECT_EQ(Take(), (std::vector<std::string>{"video yes", "ready"}));

  ads->ShowInterstitial();
  EXPECT_TRUE(events.empty()) << "events come on the next frame, not inside the call";
  EXPECT_TRUE(HouseAds::Covering());
  engine.Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"opened", "shown"}));
  EXPECT_FALSE(ads->IsInterstitialReady()) << "one interstitial, one show";

  // One advert at a time.
  ads->ShowRewardedVideo();
  // A video was reported available above, so this refusal comes from the interstitial still being
  // up and not from a lack of anything to show.
  engine.Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"video show failed"}));

  // The close button comes after a few seconds; Escape closes then, not before.
  const ObjectRef close = ads->overlay()->Find("Close");
  EXPECT_FALSE(close->activeSelf());
  Input::PressKey(Key::Escape);
  engine.Step();
  // Released so that the press after the wait counts as a new one.
  Input::ReleaseKey(Key::Escape);
  EXPECT_TRUE(ads->showing());
  engine.Advance(3.0f);
  EXPECT_TRUE(close->activeSelf());
  Input::PressKey(Key::Escape);
  engine.Step();
  Input::ReleaseKey(Key::Escape);
  EXPECT_FALSE(ads->showing());
  EXPECT_TRUE(HouseAds::Covering()) << "the frame that closed it keeps its keys";
  engine.Step();
  EXPECT_FALSE(HouseAds::Covering());
  EXPECT_EQ(Take(), (std::vector<std::string>{"closed"}));

  ads->ShowInterstitial();
  // Showing used up the loaded interstitial and nothing asked for another, so this show has to
  // fail.
  engine.Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"show failed"}));
}

TEST_F(HouseAdverts, TheVideoPlaysToItsEndPaysNothingAndComesBackAfterTheClose) {
  Make(0);
  ads->Init("0123abcd");
  engine.Advance(1.6f);
  ASSERT_TRUE(ads->IsRewardedVideoAvailable());
  // Drops the "video yes" of the load, so the next list starts with the show.
  Take();
  ads->ShowRewardedVideo();
  engine.Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"video no", "video opened", "video started"}));
  const ObjectRef fill = ads->overlay()->Find("Progress/Fill");
  engine.Advance(4.0f);
  // Four seconds fill half the bar, so the video lasts about 8 s; the 4.1 s that follow carry it
  // past the end.
  EXPECT_NEAR(fill->GetComponent<Image>()->fillAmount, 0.5f, 0.02f);
  EXPECT_FALSE(ads->overlay()->Find("PlayNow")->activeSelf());
  engine.Advance(4.1f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"video ended", "rewarded DefaultRewardedVideo"}));
  EXPECT_TRUE(ads->overlay()->Find("PlayNow")->activeSelf());
  ASSERT_TRUE(ads->overlay()->Find("Close")->GetComponent<Button>()->Click());
  engine.Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"video closed"}));
  // The close starts the next video load without a call from the test, and 1.6 s covers its delay.
  engine.Advance(1.6f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"video yes"}));
}

TEST_F(HouseAdverts, LoadsFailWhenTheSettingSaysSoAndTheVideoTriesAgain) {
  Make(100);
  ads->Init("0123abcd");
  ads->LoadInterstitial();
  engine.Advance(1.6f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"video no", "load failed: house advert: no fill"}));
  // The list after this wait holds one "video no" and no second interstitial failure: the video
  // retries by itself, while an interstitial is loaded again on request.
  engine.Advance(8.1f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"video no"})) << "the video tries again";
  ads->ShowInterstitial();
  engine.Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"show failed"}));
}

TEST_F(HouseAdverts, SomeLoadsFailAtAPartialSetting) {
  Make(50);
  int failed = 0;
  ads->interstitialLoadFailed.AddListener([&](const std::string&) { ++failed; });
  ads->Init("0123abcd");
  for (int i = 0; i < 40; ++i) {
    ads->LoadInterstitial();
    engine.Advance(1.6f);
    if (ads->IsInterstitialReady()) {
      ads->ShowInterstitial();
      // An advert can be closed after a few seconds on show. One left up would make the next
      // round's show fail, hence the wait and the assertion on Close.
      engine.Advance(3.1f);
      ASSERT_TRUE(ads->Close());
    }
  }
  // About 20 of the 40 loads should fail at 50 percent. The wide bounds show that both outcomes
  // occur without tying the test to one random sequence.
  EXPECT_GT(failed, 5);
  EXPECT_LT(failed, 35);
}

TEST_F(HouseAdverts, AnAdvertStaysUpAcrossASceneLoadAndTheBannerEndsWithItsScene) {
  engine.RegisterScene("A", [] { GameObject::Create("a"); });
  engine.RegisterScene("B", [] { GameObject::Create("b"); });
  engine.LoadScene("A");
  Make(0);
  // The second network works through the same adverts object, so what it shows can be seen through
  // ads->showing() and ads->overlay().
  const std::shared_ptr<BannerAdsSdk> second = ads->SecondNetwork();
  second->Initialize();
  second->AddBanner(BannerAdsSdk::kBanner3d, BannerAdsSdk::kBottom);
  second->ShowInterstitial();
  EXPECT_FALSE(ads->showing()) << "nothing loaded yet: nothing shows";
  engine.Advance(1.6f);
  ASSERT_TRUE(ads->banner());
  EXPECT_LT(ads->banner()->Find("Face")->transform().localPosition().y, 0) << "position 0 is the bottom";
  second->ShowInterstitial();
  // Asking for the next load while an advert is up must leave that advert alone, as the following
  // line checks.
  second->LoadNextInterstitial();
  ASSERT_TRUE(ads->showing());
  const ObjectRef overlay = ads->overlay();
  engine.LoadScene("B");
  EXPECT_TRUE(overlay) << "the advert on show stays";
  EXPECT_FALSE(ads->banner()) << "the banner was the old scene's";
  engine.Advance(3.1f);
  ASSERT_TRUE(ads->Close());
  // The listeners are on the first network. Init was never called on it, so no video event is due
  // either, and the show and close made through the second leave the list empty.
  EXPECT_TRUE(Take().empty()) << "the second network reports nothing";
}

TEST_F(HouseAdverts, PlayNowClosesTheAdvertAndOpensThePromotedMachine) {
  engine.RegisterScene("Game", [] { GameObject::Create("first machine"); });
  engine.RegisterScene("Game2", [] { GameObject::Create("second machine"); });
  Make(0);
  ads->Init("0123abcd");
  ads->LoadInterstitial();
  engine.Advance(1.6f);
  ads->ShowInterstitial();
  engine.Step();
  Take();
  ASSERT_EQ(ads->overlay()->Find("Title")->GetComponent<Text>()->text, "FIRST");
  ASSERT_TRUE(ads->overlay()->Find("PlayNow")->GetComponent<Button>()->Click()) << "no need to wait for the close";
  // One step is enough for the close, the change of scene and both events, with "clicked" ahead of
  // "closed".
  engine.Step();
  EXPECT_FALSE(ads->showing());
  EXPECT_EQ(engine.scene().name(), "Game");
  EXPECT_EQ(Take(), (std::vector<std::string>{"clicked", "closed"}));
}

// Every button of an advert leads somewhere visible, clicked as the front end clicks (between
// frames, where a scene load happens at once): the advert is gone from the screen, and PLAY NOW
// opens its machine. Each advert shows the machine it promotes, the next machine each time.
TEST_F(HouseAdverts, EveryAdvertButtonLeadsSomewhereVisible) {
  engine.RegisterScene("Lobby", [] { GameObject::Create("lobby"); });
  engine.RegisterScene("Game", [] { GameObject::Create("first machine"); });
  engine.RegisterScene("Game2", [] { GameObject::Create("second machine"); });
  struct Case {
    const char* kind;
    const char* button;
    const char* title;  // the machine promoted (they take turns)
    const char* scene;  // where the player is after the click
  };
  const Case cases[] = {
      {"video", "PlayNow", "FIRST", "Game"},       {"interstitial", "PlayNow", "SECOND", "Game2"},
      {"second", "PlayNow", "FIRST", "Game"},      {"video", "Close", "SECOND", "Lobby"},
      {"interstitial", "Close", "FIRST", "Lobby"}, {"second", "Close", "SECOND", "Lobby"},
  };
  Make(0);
  ads->Init("0123abcd");
  ads->InitializeSecond();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.button);
    engine.LoadScene("Lobby");
    ads->LoadInterstitial();
    ads->LoadNextInterstitial();
    engine.Advance(1.6f);
    if (std::string(c.kind) == "video") ads->ShowRewardedVideo();
    if (std::string(c.kind) == "interstitial") ads->ShowInterstitial();
    if (std::string(c.kind) == "second") ads->ShowSecondInterstitial();
    ASSERT_TRUE(ads->showing());
    const ObjectRef overlay = ads->overlay();
    EXPECT_EQ(overlay->Find("Title")->GetComponent<Text>()->text, c.title);
    if (const ObjectRef stage = overlay->Find("Stage")) {
      EXPECT_EQ(stage->childCount(), std::string(c.title) == "FIRST" ? 2u : 1u) << "its own symbols only";
    }
    engine.Advance(8.1f);  // the video to its end, the close button out
    const ObjectRef button = overlay->Find(c.button);
    ASSERT_TRUE(button && button->activeInHierarchy());
    ASSERT_TRUE(button->GetComponent<Button>()->Click());
    EXPECT_FALSE(overlay && overlay->activeInHierarchy()) << "off the screen at once";
    engine.Step();
    EXPECT_FALSE(overlay) << "and gone";
    EXPECT_FALSE(ads->showing());
    EXPECT_EQ(engine.scene().name(), c.scene);
    engine.Step();
    EXPECT_FALSE(HouseAds::Covering()) << "the keys are the game's again";
  }
}

// When an advert may come: after the first game, a gap (a setting, by the wall clock) after the
// last one, and a quiet moment after any press on the screen on show.
TEST_F(HouseAdverts, AdvertsWaitForTheFirstGameTheGapAndAQuietMoment) {
  engine.RegisterScene("Lobby", [] { GameObject::Create("lobby"); });
  engine.LoadScene("Lobby");
  bool played = false;
  int64_t wall = 1'800'000'000;
  HouseAdsOptions options;
  options.played = [&] { return played; };
  options.wallClock = [&] { return wall; };
  Settings::Store().SetInt(HouseAds::kGapSetting, 5);
  Make(0, options);
  ads->Init("0123abcd");
  ads->InitializeSecond();
  ads->LoadInterstitial();
  engine.Advance(1.6f);
  EXPECT_FALSE(ads->IsRewardedVideoAvailable()) << "no advert before the first game";
  EXPECT_FALSE(ads->IsInterstitialReady());
  ads->ShowSecondInterstitial();
  EXPECT_FALSE(ads->showing());
  played = true;
  ASSERT_TRUE(ads->IsRewardedVideoAvailable());
  ads->ShowRewardedVideo();
  engine.Advance(8.1f);
  ASSERT_TRUE(ads->Close());
  engine.Advance(2.0f);
  EXPECT_FALSE(ads->IsInterstitialReady()) << "within the gap";
  wall += 4 * 60;
  EXPECT_FALSE(ads->IsRewardedVideoAvailable()) << "still within the five minutes";
  ads->ShowSecondInterstitial();
  EXPECT_FALSE(ads->showing());
  wall += 61;
  EXPECT_TRUE(ads->IsRewardedVideoAvailable());
  EXPECT_TRUE(ads->IsInterstitialReady());
  // A press on this screen holds adverts back for a moment.
  Input::SetMouseButton(0, true);
  engine.Step();
  Input::SetMouseButton(0, false);
  engine.Advance(1.5f);
  EXPECT_FALSE(ads->IsInterstitialReady());
  engine.Advance(0.6f);
  EXPECT_TRUE(ads->IsInterstitialReady());
  // The press that left the screen before does not count on the next.
  Input::PressKey(Key::Escape);
  engine.LoadScene("Lobby");
  Input::ReleaseKey(Key::Escape);
  engine.Step();
  EXPECT_TRUE(ads->IsInterstitialReady());
  // The shown time is kept in the store for the next run; a clock set back waits out the gap.
  ads->ShowInterstitial();
  EXPECT_EQ(Settings::Store().GetString(HouseAds::kShownAtSetting), std::to_string(wall));
  engine.Advance(3.1f);
  ASSERT_TRUE(ads->Close());
  wall -= 3600;
  EXPECT_FALSE(ads->IsRewardedVideoAvailable());
}

}  // namespace
}  // namespace slots

// When adverts load and show: the manager's one start and one load, its log lines, the show
// manager's wait and its preference for the rewarded video, the one manager of a run, the key
// and the switch that keep adverts off, the banner and the second network's interstitial, and
// the app's pause reaching the network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/ads_manager.h"
#include "platform/ads_sdk.h"
#include "platform/engine.h"
#include "platform/settings.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

// A network that notes every call (with the game time) and reports what the test says.
struct FakeVideo : VideoAdsSdk {
  std::vector<std::string> calls;
  // What the network answers when asked. Setting these fires no event, so a test raises the
  // matching events itself.
  bool interstitial = false;
  bool video = false;
  // The stamp follows an "@", so a test can match the call by its prefix and still read the time
  // back.
  void Note(const std::string& what) { calls.push_back(what + "@" + std::to_string(Time::timeAsDouble())); }
  void ValidateIntegration() override { calls.push_back("validate"); }
  void Init(const std::string& key) override { calls.push_back("init " + key); }
  void LoadInterstitial() override { Note("load"); }
  bool IsInterstitialReady() override { return interstitial; }
  void ShowInterstitial() override { Note("show interstitial"); }
  bool IsRewardedVideoAvailable() override { return video; }
  void ShowRewardedVideo() override { Note("show video"); }
  void OnApplicationPause(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
  // Counts the calls that start with the prefix: "show" takes in both kinds of advert, "show
  // video" just the one.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

// Its calls carry no time, so a test can compare the whole list, order included.
struct FakeBanner : BannerAdsSdk {
  std::vector<std::string> calls;
  void Initialize() override { calls.push_back("initialize"); }
  void AddBanner(int type, int position) override {
    calls.push_back("banner " + std::to_string(type) + " " + std::to_string(position));
  }
  void ShowInterstitial() override { calls.push_back("show"); }
  void LoadNextInterstitial() override { calls.push_back("load next"); }
};

class Adverts : public ::testing::Test {
 protected:
  // The lobby's three starters, a video ready to show, two seconds played.
  void StartEveryAdvertWithOneReady() {
    ObjectRef o = GameObject::Create("Starters");
    o->AddComponent<AdsShowManager>();
    o->AddComponent<BannerAdStarter>();
    o->AddComponent<InterstitialAdStarter>();
    // The flag and the ready video remove every other reason to stay silent, so an empty call list
    // afterwards can be put down to the key or the switch.
    AdsManager::isAdAvailable = true;
    video->video = true;
    // Two seconds outlast both the 0.4 s wait before a load and the 0.8 s between the show
    // manager's looks.
    engine.Advance(2);
  }
  Adverts() {
    ads_sdk::InstallVideo(video);
    ads_sdk::InstallBanner(banner);
    // The flag is static and outlives a test, so it is reset here and again in the destructor;
    // otherwise one test's advert would count as available in the next.
    AdsManager::isAdAvailable = false;
    AdsManager::log = [this](std::string_view line) { logged.emplace_back(line); };
    // Each load of this scene makes another manager, which is how the tests get a second one;
    // "Other" has none.
    engine.RegisterScene("Lobby", [] {
      GameObject::Create("AdsManager")->AddComponent<AdsManager>();
      GameObject::Create("Lobby");
    });
    engine.RegisterScene("Other", [] { GameObject::Create("Other"); });
  }
  ~Adverts() override {
    ads_sdk::InstallVideo(nullptr);
    ads_sdk::InstallBanner(nullptr);
    AdsManager::isAdAvailable = false;
  }

  // Members are destroyed in reverse order, so the engine, declared last, goes before the data
  // directory, the fakes and the log it may still use.
  test::ScopedDataDir data;
  // The test keeps its own handle to the installed fake, to steer it and read its calls.
  std::shared_ptr<FakeVideo> video = std::make_shared<FakeVideo>();
  std::shared_ptr<FakeBanner> banner = std::make_shared<FakeBanner>();
  std::vector<std::string> logged;
  Engine engine;
};

TEST_F(Adverts, TheManagerStartsTheNetworkOnceAndAsksForOneInterstitial) {
  engine.LoadScene("Lobby");
  engine.Step();
  EXPECT_EQ(video->calls, (std::vector<std::string>{"validate", "init " + std::string(AdsManager::kDefaultAppKey)}));
  EXPECT_EQ(AdsManager::APP_KEY, AdsManager::kDefaultAppKey);
  // 0.35 s is just short of the wait and the next 0.1 s brings the total to 0.45 s, so the two
  // checks bracket the 0.4 s.
  engine.Advance(0.35f);
  EXPECT_EQ(video->Count("load"), 0) << "the load waits 0.4 seconds";
  engine.Advance(0.1f);
  EXPECT_EQ(video->Count("load"), 1);
  // A failed load is not asked again, nor a new one after a show, nor at a later scene.
  video->interstitialLoadFailed.Invoke("no fill");
  engine.LoadScene("Other");
  engine.LoadScene("Lobby");
  // Long enough for a second manager's load to have shown up, had it asked for one.
  engine.Advance(5);
  EXPECT_EQ(video->Count("load"), 1);
  EXPECT_EQ(video->Count("init"), 1);
}

TEST_F(Adverts, TheManagerLogsThreeEventsLetterForLetterAndIgnoresTheRest) {
  engine.LoadScene("Lobby");
  engine.Step();
  // Nothing but a loaded interstitial or an available video sets the flag; a reward pays nothing.
  video->interstitialShown.Invoke();
  video->interstitialShowFailed.Invoke("x");
  video->interstitialClicked.Invoke();
  video->interstitialOpened.Invoke();
  video->interstitialClosed.Invoke();
  video->rewardedVideoOpened.Invoke();
  video->rewardedVideoClosed.Invoke();
  video->rewardedVideoStarted.Invoke();
  video->rewardedVideoEnded.Invoke();
  video->rewardedVideoRewarded.Invoke("DefaultRewardedVideo");
  video->rewardedVideoShowFailed.Invoke("x");
  EXPECT_FALSE(AdsManager::isAdAvailable);
  EXPECT_TRUE(logged.empty());

  video->interstitialLoadFailed.Invoke("Load failed: no fill");
  // An availability change to false is logged but must leave the flag down; the change to true
  // that follows raises it.
  video->rewardedVideoAvailabilityChanged.Invoke(false);
  EXPECT_FALSE(AdsManager::isAdAvailable);
  video->rewardedVideoAvailabilityChanged.Invoke(true);
  EXPECT_TRUE(AdsManager::isAdAvailable);
  // Lowered by hand, so that the next check proves the loaded interstitial raises the flag by
  // itself.
  AdsManager::isAdAvailable = false;
  video->interstitialReady.Invoke();
  EXPECT_TRUE(AdsManager::isAdAvailable);
  video->rewardedVideoAvailabilityChanged.Invoke(false);
  EXPECT_TRUE(AdsManager::isAdAvailable) << "never cleared";
  // The whole text counts: the capital in "True" and "False", and the space after the dots where
  // no message follows.
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "InterstitialAdLoadFailedEvent... Load failed: no fill",
                        "RewardedVideoAvailabilityChangedEvent... False",
                        "RewardedVideoAvailabilityChangedEvent... True",
                        "InterstitialAdReadyEvent... ",
                        "RewardedVideoAvailabilityChangedEvent... False",
                    }));
}

// A manager met in a later scene removes its own object; the first keeps its object, its
// listeners (each event logged once) and its state.
TEST_F(Adverts, ASecondManagerDestroysItselfAndTheFirstCarriesOn) {
  engine.LoadScene("Lobby");
  engine.Step();
  const Ref<AdsManager> first = AdsManager::Instance;
  ASSERT_TRUE(first);
  engine.LoadScene("Other");
  EXPECT_TRUE(first) << "kept across a load";
  engine.LoadScene("Lobby");
  // Two frames give the second manager time to start and its object time to go before the roots
  // are counted.
  engine.Step();
  engine.Step();
  EXPECT_EQ(AdsManager::Instance.get(), first.get());
  int managers = 0;
  // Counts root objects that carry a manager, so a leftover duplicate would make it 2.
  for (const ObjectRef& root : engine.scene().roots()) managers += root->GetComponent<AdsManager>() ? 1 : 0;
  EXPECT_EQ(managers, 1) << "the second one's object is gone";
  // Just the duplicate's own object goes; the rest of the newly loaded scene stays.
  EXPECT_TRUE(engine.scene().FindObject("Lobby"));
  // One event must give one line; a second set of listeners would log it twice.
  video->interstitialReady.Invoke();
  EXPECT_EQ(logged, (std::vector<std::string>{"InterstitialAdReadyEvent... "}));
  EXPECT_EQ(video->Count("init"), 1);
  EXPECT_EQ(video->Count("validate"), 1);
}

TEST_F(Adverts, TheShowManagerWaitsInStepsAndShowsNothingUntilAnAdvertIsAvailable) {
  ObjectRef o = GameObject::Create("Shows");
  o->AddComponent<AdsShowManager>();
  engine.Advance(20);
  EXPECT_EQ(video->Count("show"), 0) << "no limit on the wait, and nothing shown";
  // Available at 20.1 s: seen at the next look, a multiple of 0.8 s after the start.
  video->video = true;
  // The network has a video during this 0.1 s but the flag is still down, so a look that falls
  // here must show nothing.
  engine.Advance(0.1f);
  AdsManager::isAdAvailable = true;
  engine.Advance(2);
  ASSERT_EQ(video->Count("show video"), 1);
  // Reads the game time of the show back from behind the "@" of the last call.
  const double at = std::stod(video->calls.back().substr(video->calls.back().find('@') + 1));
  EXPECT_GT(at, 20.1);
  EXPECT_LE(at, 20.1 + 0.8 + 0.02);
  // Looks are counted from the first frame, at 1/60 s. The first one after 20.1 s is number 26, at
  // about 1/60 + 26 * 0.8 = 20.82 s, so steps should come out near 26.
  const double steps = (at - 1.0 / 60.0) / 0.8;
  // 0.03 of a step is 0.024 s, a little more than one frame of 1/60 s, which allows for a wait
  // ending on a frame.
  EXPECT_NEAR(steps, std::round(steps), 0.03) << "looks come every 0.8 s from the first frame";
  // Time for a dozen more looks with the video still ready, so a show manager that kept going
  // would be caught.
  engine.Advance(10);
  EXPECT_EQ(video->Count("show"), 1) << "at most one advert per start";
}

TEST_F(Adverts, TheRewardedVideoComesBeforeAReadyInterstitialAndALaterStartAsksAtOnce) {
  // All four combinations of what the network has ready; an empty name means that no show call is
  // expected.
  struct Case {
    bool video, interstitial;
    const char* shown;
  } cases[] = {
      {true, true, "show video"}, {false, true, "show interstitial"}, {true, false, "show video"}, {false, false, ""}};
  AdsManager::isAdAvailable = true;  // set once: every later start asks the network at once
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // The fake is shared by the cases, so the calls of the previous one are dropped first.
    video->calls.clear();
    video->video = c.video;
    video->interstitial = c.interstitial;
    ObjectRef o = GameObject::Create("Shows");
    o->AddComponent<AdsShowManager>();
    // A single frame is enough because the flag is already up: the 0.8 s wait is skipped.
    engine.Step();  // Start
    if (*c.shown) {
      // No AdsManager exists in this test, so the show is the only call that can appear.
      ASSERT_EQ(video->calls.size(), 1u);
      EXPECT_EQ(video->calls[0].substr(0, video->calls[0].find('@')), c.shown);
    } else {
      EXPECT_TRUE(video->calls.empty()) << "the one interstitial was shown already: nothing";
    }
    // Removes this case's show manager and runs a frame, so that it cannot act during the next
    // case.
    Destroy(o);
    engine.Step();
  }
}

TEST_F(Adverts, AKeyOfAnyOtherFormIsRefusedAtStartAndAdvertsStayOff) {
  // Each refused key breaks the form in its own way, such as capitals, seven or nine characters, a
  // "g" or a leading space.
  struct Case {
    const char* key;
    bool valid;
  } cases[] = {{"0123abcd", true},   {"ffffffff", true},  {"0123ABCD", false}, {"0123abc", false},
               {"0123abcde", false}, {"0123abcg", false}, {"", false},         {" 123abcd", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(AdsManager::ValidAppKey(c.key), c.valid);
  }
  // Stored before the scene loads, since the manager takes its key when it starts. The length is
  // right and only the capitals make it invalid.
  Settings::Store().SetString(AdsManager::kAppKeySetting, "0123ABCD");
  engine.LoadScene("Lobby");
  StartEveryAdvertWithOneReady();
  EXPECT_FALSE(AdsManager::AdvertsAllowed());
  EXPECT_TRUE(video->calls.empty());
  EXPECT_TRUE(banner->calls.empty());
  // Exactly one line: the three starters stay quiet about the refusal as well as showing nothing.
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "Adverts: APP_KEY \"0123ABCD\" is not 8 lowercase hexadecimal characters; adverts stay off"}));
}

TEST_F(Adverts, TheSwitchTurnsEveryAdvertOff) {
  // The key is left at its default here, so the switch alone has to keep the adverts off.
  Settings::Store().SetInt(AdsManager::kAdvertsOffSetting, 1);
  engine.LoadScene("Lobby");
  StartEveryAdvertWithOneReady();
  EXPECT_TRUE(video->calls.empty());
  EXPECT_TRUE(banner->calls.empty());
  // Unlike a refused key, the switch is a normal choice and leaves no log line.
  EXPECT_TRUE(logged.empty());
}

TEST_F(Adverts, TheSecondNetworksStartersPlaceTheBannerAndShowThenLoadTheInterstitial) {
  GameObject::Create("Banner")->AddComponent<BannerAdStarter>();
  engine.Step();
  EXPECT_EQ(banner->calls, (std::vector<std::string>{"initialize", "banner 2 0"}));
  // Cleared so that the second starter's own "initialize" is visible: each starter initializes the
  // network itself and does not rely on the other.
  banner->calls.clear();
  GameObject::Create("Interstitial")->AddComponent<InterstitialAdStarter>();
  engine.Step();
  // The order matters: the show comes first, and the load after it is for the next interstitial.
  EXPECT_EQ(banner->calls, (std::vector<std::string>{"initialize", "show", "load next"}));
}

TEST_F(Adverts, TheAppsPauseAndResumeReachTheNetwork) {
  engine.LoadScene("Lobby");
  engine.Step();
  // Drops the calls made at start, leaving just the pause and the resume to compare.
  video->calls.clear();
  // No frame runs between the two calls or before the check, so each change has to reach the
  // network within SetPaused itself.
  engine.SetPaused(true);
  engine.SetPaused(false);
  EXPECT_EQ(video->calls, (std::vector<std::string>{"pause", "resume"}));
}

}  // namespace
}  // namespace slots

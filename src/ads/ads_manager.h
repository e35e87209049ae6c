// When adverts are loaded and shown. Four small components, each working when its object
// starts in a scene; which scenes carry them is the scene builders' choice (the lobby carries
// all four: adverts never come up over a spin). No spin count, timer or game event shows an
// advert, and no advert pays the player: the rewarded video shows like any other and its
// reward does nothing.
//
//   AdsManager             starts the first network once per run, asks it for one
//                          interstitial, and notes when an advert has become available
//   AdsShowManager         shows one advert of the first network as soon as one is available,
//                          the rewarded video before an interstitial
//   BannerAdStarter        starts the second network and places its banner
//   InterstitialAdStarter  starts the second network, shows its interstitial, loads the next
//
// Settings: "advertsOff" (1: no advert at all) and "APP_KEY", the first network's key, 8
// lowercase hexadecimal characters; a key of any other form is refused at start with a log
// line, and adverts stay off for the run.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/component.h"

namespace slots {

class AdsManager : public ComponentOf<AdsManager> {
 public:
  static constexpr const char* kAppKeySetting = "APP_KEY";
  static constexpr const char* kAdvertsOffSetting = "advertsOff";
  static constexpr const char* kDefaultAppKey = "7b3e91c4";
  static constexpr float kLoadDelay = 0.4f;

  static Ref<AdsManager> Instance;  // the one live manager
  static std::string APP_KEY;       // read from the settings at creation
  static bool isAdAvailable;        // an interstitial loaded or a rewarded video came: never cleared

  // Where the advert events are written; stderr unless replaced (tests read it).
  static std::function<void(std::string_view)> log;

  // True when `key` is 8 lowercase hexadecimal characters.
  static bool ValidAppKey(std::string_view key);
  // Adverts may show this run: not switched off in the settings, and the stored key is valid.
  static bool AdvertsAllowed();

  void Awake() override;      // the one manager, kept across scene loads
  void OnEnable() override;   // subscribes to the first network's events
  void OnDisable() override;  // and unsubscribes
  void Start() override;      // validates, starts the network, then loadInterstitial
  void OnApplicationPause(bool paused) override;

  Task loadInterstitial();

 private:
  void Subscribe();
  void Unsubscribe();
  bool IsTheManager() const { return Instance.get() == this; }
  void* subscribedTo_ = nullptr;  // the network the listeners below were added to
  int readyId_ = 0, failedId_ = 0, availabilityId_ = 0;
};

class AdsShowManager : public ComponentOf<AdsShowManager> {
 public:
  static constexpr float kPollSeconds = 0.8f;

  void Start() override;  // starts showAds
  // Waits in steps of kPollSeconds, without end, until an advert is available, then shows the
  // rewarded video when there is one, else the interstitial when one is ready, else nothing.
  Task showAds();
};

class BannerAdStarter : public ComponentOf<BannerAdStarter> {
 public:
  void Start() override;  // starts the second network, then a 3-D banner at the bottom
};

class InterstitialAdStarter : public ComponentOf<InterstitialAdStarter> {
 public:
  void Start() override;  // starts the second network, shows its interstitial, loads the next
};

}  // namespace slots

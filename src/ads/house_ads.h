// HouseAds: our own advert provider behind both networks' interfaces (platform/ads_sdk.h). It
// promotes the game's own machines: full-screen interstitials, a short animated "video" of the
// machines' symbols and a banner, all drawn from the machines' own pictures. Nothing is
// fetched: an advert "loads" after a short delay and, when the setting says so, fails now
// and then, so every event of the networks comes up in real play. Everything runs on the main
// thread, from the engine's frames: events fire from its Update, never from inside a call.
//
// On show: one full-screen advert at a time over everything (a request while one shows fails
// with the network's show-failed event); its close button (and Escape) appears after
// kCloseDelay seconds; PLAY NOW closes it and opens the promoted machine. The video plays for
// kVideoSeconds, then waits on its last picture for the close. The banner belongs to the scene
// that placed it and ends with it.
//
// Settings: "houseAdvertFailPercent" (0 to 100, default 20): the chance that one load fails.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/random.h"
#include "platform/ads_sdk.h"
#include "platform/component.h"

namespace slots {

// One machine an advert promotes.
struct HousePromo {
  std::string title;                 // "SUNNY ORCHARD"
  std::string tagline;               // one line under the title
  std::string scene;                 // the scene PLAY NOW loads
  std::string background;            // full-screen picture
  std::string card;                  // the machine's lobby card
  std::vector<std::string> symbols;  // pictures the video parades
};

struct HouseAdsOptions {
  float loadDelay = 1.5f;     // seconds from a load request to ready (or failed)
  float retryDelay = 8.0f;    // the rewarded video tries again after a failed load
  float closeDelay = 3.0f;    // seconds before the close button shows
  float videoSeconds = 8.0f;  // length of the video
  int failPercent = -1;       // -1: the setting "houseAdvertFailPercent"
  uint64_t seed = 0;          // 0: from the clock
};

class HouseAds : public VideoAdsSdk, public std::enable_shared_from_this<HouseAds> {
 public:
  static constexpr const char* kFailPercentSetting = "houseAdvertFailPercent";
  static constexpr int kDefaultFailPercent = 20;
  static constexpr const char* kPlacement = "DefaultRewardedVideo";

  HouseAds(std::vector<HousePromo> promos, HouseAdsOptions options = {});
  ~HouseAds() override;

  // The first network.
  void ValidateIntegration() override;
  void Init(const std::string& appKey) override;
  void LoadInterstitial() override;
  bool IsInterstitialReady() override { return interstitialReady_; }
  void ShowInterstitial() override;
  bool IsRewardedVideoAvailable() override { return videoAvailable_; }
  void ShowRewardedVideo() override;
  void OnApplicationPause(bool paused) override { paused_ = paused; }

  // The second network, served by this same provider; valid while it lives.
  std::shared_ptr<BannerAdsSdk> SecondNetwork();
  void InitializeSecond();
  void AddBanner(int bannerType, int position);
  void ShowSecondInterstitial();
  void LoadNextInterstitial();

  // An advert covers the screen now (or closed in this frame, so a key that closed it does
  // nothing else); the screens below leave the keys alone meanwhile.
  static bool Covering();
  bool showing() const { return shown_ != Shown::None; }
  bool paused() const { return paused_; }
  bool closeVisible() const;
  // The full-screen advert's object on show; empty when none.
  ObjectRef overlay() const { return overlay_; }
  ObjectRef banner() const { return banner_; }

  // Closes the advert on show when its close button shows; true when it did.
  bool Close();
  // PLAY NOW: the advert closes and the promoted machine opens.
  void PlayPromoted();
  // Runs due events and animates what shows (called every frame by the provider's own object).
  void Tick();

  // For a picture of an advert: a second network's interstitial ready at once, shown now.
  void ShowInterstitialNow();

 private:
  enum class Shown { None, Interstitial, SecondInterstitial, Video };
  struct Pending {
    double due;
    std::function<void()> run;
  };
  void After(float seconds, std::function<void()> run);
  bool LoadFails();
  void EnsureDriver();
  void LoadVideo(float delay);
  void Open(Shown kind);
  void Dismiss();
  void BuildBanner(int bannerType, int position);

  class Second;
  std::shared_ptr<Second> second_;
  std::vector<HousePromo> promos_;
  HouseAdsOptions options_;
  Random random_;
  std::vector<Pending> pending_;
  ObjectRef driver_;  // survives scene loads; carries the overlay canvas
  ObjectRef overlay_;
  ObjectRef banner_;
  Shown shown_ = Shown::None;
  double shownAt_ = 0;
  size_t promo_ = 0;       // the machine the next interstitial promotes
  size_t shownPromo_ = 0;  // the machine on show: PLAY NOW opens it
  bool initialised_ = false;
  bool secondInitialised_ = false;
  bool interstitialReady_ = false;
  bool interstitialLoading_ = false;
  bool secondReady_ = false;
  bool secondLoading_ = false;
  bool videoAvailable_ = false;
  bool videoLoading_ = false;
  bool videoEnded_ = false;
  bool paused_ = false;
  int bannerType_ = 0;
  double bannerSwitchedAt_ = 0;
  size_t bannerPromo_ = 0;
  long closedFrame_ = -1;
};

}  // namespace slots

// The two advert networks the game talks to, as the operations and events it uses, and where
// the running app's providers are installed. Nothing here fetches or draws an advert: a
// provider does (the desktop has our own house adverts, ads/house_ads.h; tests install
// scripted fakes). With no provider installed every advert component does nothing.
//
// Both interfaces are called on the main thread, and a provider raises its events on the main
// thread too (between frames, from the engine's own passes), never from a worker.
#pragma once

#include <memory>
#include <string>

#include "platform/widgets.h"

namespace slots {

// The first network: interstitials and rewarded videos, started with an application key.
class VideoAdsSdk {
 public:
  virtual ~VideoAdsSdk() = default;

  virtual void ValidateIntegration() = 0;  // a diagnostic; nothing depends on it
  virtual void Init(const std::string& appKey) = 0;
  virtual void LoadInterstitial() = 0;
  virtual bool IsInterstitialReady() = 0;
  virtual void ShowInterstitial() = 0;
  virtual bool IsRewardedVideoAvailable() = 0;
  virtual void ShowRewardedVideo() = 0;
  virtual void OnApplicationPause(bool paused) = 0;

  Event<> interstitialReady;
  Event<const std::string&> interstitialLoadFailed;  // the network's error text
  Event<> interstitialShown;
  Event<const std::string&> interstitialShowFailed;
  Event<> interstitialClicked;
  Event<> interstitialOpened;
  Event<> interstitialClosed;
  Event<bool> rewardedVideoAvailabilityChanged;  // available now
  Event<> rewardedVideoOpened;
  Event<> rewardedVideoClosed;
  Event<> rewardedVideoStarted;
  Event<> rewardedVideoEnded;
  Event<const std::string&> rewardedVideoRewarded;  // the placement's name
  Event<const std::string&> rewardedVideoShowFailed;
};

// The second network: banners and interstitials; it reads its own configuration.
class BannerAdsSdk {
 public:
  // Banner types and positions as the network numbers them.
  static constexpr int kBannerAutomatic = 0;
  static constexpr int kBannerStandard = 1;
  static constexpr int kBanner3d = 2;
  static constexpr int kBottom = 0;
  static constexpr int kTop = 1;

  virtual ~BannerAdsSdk() = default;

  virtual void Initialize() = 0;
  virtual void AddBanner(int bannerType, int position) = 0;
  virtual void ShowInterstitial() = 0;
  virtual void LoadNextInterstitial() = 0;
};

// The providers of the running app; empty until installed. Installing replaces the old one.
namespace ads_sdk {
void InstallVideo(std::shared_ptr<VideoAdsSdk> sdk);
void InstallBanner(std::shared_ptr<BannerAdsSdk> sdk);
VideoAdsSdk* Video();
BannerAdsSdk* Banner();
}  // namespace ads_sdk

}  // namespace slots

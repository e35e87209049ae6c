/*
 * Keeps the installed providers in two function-local statics, created on first use and shared by
 * all callers; the getters lend plain pointers, null until a provider is installed.
 */
#include "platform/ads_sdk.h"

namespace slots::ads_sdk {

namespace {
std::shared_ptr<VideoAdsSdk>& VideoSlot() {
  static std::shared_ptr<VideoAdsSdk> sdk;
  return sdk;
}
std::shared_ptr<BannerAdsSdk>& BannerSlot() {
  static std::shared_ptr<BannerAdsSdk> sdk;
  return sdk;
}
}  // namespace

void InstallVideo(std::shared_ptr<VideoAdsSdk> sdk) { VideoSlot() = std::move(sdk); }
void InstallBanner(std::shared_ptr<BannerAdsSdk> sdk) { BannerSlot() = std::move(sdk); }
VideoAdsSdk* Video() { return VideoSlot().get(); }
BannerAdsSdk* Banner() { return BannerSlot().get(); }

}  // namespace slots::ads_sdk

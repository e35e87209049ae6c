/*
 * Runs the adverts of the game's scenes over two SDKs, either of which may be absent. The first
 * AdsManager to wake becomes Instance, outlives scene changes, listens to the video SDK,
 * initialises it and requests an interstitial after a delay. Its listeners raise the static flag
 * isAdAvailable, which AdsShowManager polls before showing one advert. The two starters at the end
 * use the banner SDK and share only the AdvertsAllowed check with the rest.
 */
#include "ads/ads_manager.h"

#include <cstdio>

#include "platform/ads_sdk.h"
#include "platform/settings.h"

namespace slots {

Ref<AdsManager> AdsManager::Instance;
std::string AdsManager::APP_KEY;
bool AdsManager::isAdAvailable = false;
std::function<void(std::string_view)> AdsManager::log = [](std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
};

namespace {

void Log(std::string_view line) {
  if (AdsManager::log) AdsManager::log(line);
}

// A key is refused once, however many scenes ask.
std::string g_refusedKey;
// Needed beside g_refusedKey, which starts out empty: without it a refused empty key would look
// already reported.
bool g_refused = false;

}  // namespace

// For example "12ab34cd" passes, "12AB34CD" fails at its first capital, and seven characters fail
// before the loop.
bool AdsManager::ValidAppKey(std::string_view key) {
  if (key.size() != 8) return false;
  for (char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Reads the settings on each call instead of APP_KEY, so the answer doesn't depend on a manager
// having woken.
bool AdsManager::AdvertsAllowed() {
  const Settings& store = Settings::Store();
  if (store.GetInt(kAdvertsOffSetting, 0) != 0) return false;
  return ValidAppKey(store.GetString(kAppKeySetting, kDefaultAppKey));
}

// --- AdsManager ---------------------------------------------------------------------------------

void AdsManager::Awake() {
  if (!Instance) {
    Instance = Ref<AdsManager>(std::static_pointer_cast<AdsManager>(shared_from_this()));
    // Read once here; Start validates and uses this copy.
    APP_KEY = Settings::Store().GetString(kAppKeySetting, kDefaultAppKey);
  } else if (!IsTheManager()) {
    Destroy(object());
  }
  DontDestroyOnLoad(object());
}

void AdsManager::OnEnable() {
  if (IsTheManager()) Subscribe();
}

void AdsManager::OnDisable() { Unsubscribe(); }

void AdsManager::Subscribe() {
  VideoAdsSdk* sdk = ads_sdk::Video();
  // OnEnable and Start both come here, so a repeat for the same SDK must add no second set of
  // listeners.
  if (!sdk || subscribedTo_ == sdk) return;
  Unsubscribe();
  subscribedTo_ = sdk;
  readyId_ = sdk->interstitialReady.AddListener([] {
    Log("InterstitialAdReadyEvent... ");
    isAdAvailable = true;
  });
  failedId_ = sdk->interstitialLoadFailed.AddListener(
      [](const std::string& error) { Log("InterstitialAdLoadFailedEvent... " + error); });
  availabilityId_ = sdk->rewardedVideoAvailabilityChanged.AddListener([](bool available) {
    // Only a rise is recorded, because the interstitial shares this flag; showAds asks the SDK
    // which kind is really ready.
    if (available) isAdAvailable = true;
    Log(std::string("RewardedVideoAvailabilityChangedEvent... ") + (available ? "True" : "False"));
  });
  // Shown, show failed, clicked, opened, closed and the rewarded video's other events need
  // nothing here; in particular a reward pays nothing.
}

void AdsManager::Unsubscribe() {
  VideoAdsSdk* sdk = ads_sdk::Video();
  // The ids belong to the SDK that issued them. If another has been installed since, the old
  // pointer is only compared, never followed.
  if (sdk && subscribedTo_ == sdk) {
    sdk->interstitialReady.RemoveListener(readyId_);
    sdk->interstitialLoadFailed.RemoveListener(failedId_);
    sdk->rewardedVideoAvailabilityChanged.RemoveListener(availabilityId_);
  }
  subscribedTo_ = nullptr;
}

void AdsManager::Start() {
  if (!IsTheManager()) return;  // a later scene's manager, on its way out
  const Settings& store = Settings::Store();
  if (store.GetInt(kAdvertsOffSetting, 0) != 0) return;
  if (!ValidAppKey(APP_KEY)) {
    if (!g_refused || g_refusedKey != APP_KEY) {
      Log("Adverts: APP_KEY \"" + APP_KEY + "\" is not 8 lowercase hexadecimal characters; adverts stay off");
      g_refused = true;
      g_refusedKey = APP_KEY;
    }
    return;
  }
  VideoAdsSdk* sdk = ads_sdk::Video();
  if (!sdk) return;
  Subscribe();  // a network installed after this manager was enabled
  sdk->ValidateIntegration();
  sdk->Init(APP_KEY);
  StartTask(loadInterstitial());
}

Task AdsManager::loadInterstitial() {
  co_await WaitSeconds(kLoadDelay);
  // Fetched after the wait, since the SDK may have changed or gone meanwhile.
  if (VideoAdsSdk* sdk = ads_sdk::Video()) sdk->LoadInterstitial();
}

void AdsManager::OnApplicationPause(bool paused) {
  if (!IsTheManager()) return;
  if (VideoAdsSdk* sdk = ads_sdk::Video()) sdk->OnApplicationPause(paused);
}

// --- AdsShowManager -----------------------------------------------------------------------------

void AdsShowManager::Start() {
  if (ads_sdk::Video() && AdsManager::AdvertsAllowed()) StartTask(showAds());
}

// Shows at most one advert, a rewarded video before an interstitial. If neither is ready once the
// flag is up, the task ends without trying again.
Task AdsShowManager::showAds() {
  while (!AdsManager::isAdAvailable) co_await WaitSeconds(kPollSeconds);
  VideoAdsSdk* sdk = ads_sdk::Video();
  if (!sdk) co_return;
  if (sdk->IsRewardedVideoAvailable()) {
    sdk->ShowRewardedVideo();
  } else if (sdk->IsInterstitialReady()) {
    sdk->ShowInterstitial();
  }
}

// --- the second network's starters --------------------------------------------------------------

void BannerAdStarter::Start() {
  BannerAdsSdk* sdk = ads_sdk::Banner();
  if (!sdk || !AdsManager::AdvertsAllowed()) return;
  sdk->Initialize();
  sdk->AddBanner(BannerAdsSdk::kBanner3d, BannerAdsSdk::kBottom);
}

// Initialize may already have been called by BannerAdStarter; neither starter keeps track of that.
void InterstitialAdStarter::Start() {
  BannerAdsSdk* sdk = ads_sdk::Banner();
  if (!sdk || !AdsManager::AdvertsAllowed()) return;
  sdk->Initialize();
  sdk->ShowInterstitial();
  sdk->LoadNextInterstitial();
}

}  // namespace slots

#include "scenes/adverts.h"

#include "ads/ads_manager.h"
#include "platform/ads_sdk.h"
#include "platform/engine.h"
#include "platform/resources.h"
#include "platform/settings.h"
#include "rules/machine_data.h"
#include "scenes/machine_scene.h"
#include "session/store_keys.h"

namespace slots {

namespace {

// Returned by reference so that InstallHouseAdverts can assign to it; the pointer is empty until
// then.
std::shared_ptr<HouseAds>& Installed() {
  static std::shared_ptr<HouseAds> ads;
  return ads;
}

constexpr size_t kPromoSymbols = 9;

// Our own lines for each machine, by its data file's gameID.
std::string TaglineOf(const std::string& gameID) {
  if (gameID == "game") return "Sun-ripe fruit on five reels, free spins with an expanding symbol and a fortune wheel.";
  if (gameID == "game2") return "Dive for pearls: tridents stand in for all, anchors turn the fortune wheel.";
  if (gameID == "game3") return "Cross the galaxy: black holes bring free spins, satellites spin the wheel.";
  return "Free spins, a fortune wheel and a progressive jackpot.";
}

}  // namespace

std::vector<HousePromo> HousePromos() {
  std::vector<HousePromo> promos;
  for (std::string_view scene : kMachineScenes) {
    try {
      const MachineData data = LoadMachineData(resources::AssetRoot() / "machines" / (std::string(scene) + ".json"));
      HousePromo p;
      p.title = data.title;
      for (char& c : p.title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      p.tagline = TaglineOf(data.gameID);
      p.scene = std::string(scene);
      p.background = data.backgrounds.empty() ? std::string() : data.backgrounds.front();
      p.card = "machines/" + data.gameID + "/lobby_card.png";
      // The machine's own symbols: its special ones first (the banner shows the first), then
      // its ordinary ones, enough to fill the video's parade.
      for (const bool special : {true, false}) {
        for (const SymbolData& s : data.symbols) {
          if ((s.tyleStyle != TyleStyle::Normal) == special && p.symbols.size() < kPromoSymbols)
            p.symbols.push_back(s.sprite);
        }
      }
      promos.push_back(std::move(p));
    } catch (const std::exception&) {
      // A machine whose file does not load is not promoted (the game refuses it at start anyway).
    }
  }
  return promos;
}

std::shared_ptr<HouseAds> InstallHouseAdverts(HouseAdsOptions options) {
  // The first game is the first spin the machines have counted.
  if (!options.played) options.played = [] { return Settings::Store().GetInt(keys::kTotalSpin, 0) != 0; };
  auto ads = std::make_shared<HouseAds>(HousePromos(), options);
  Installed() = ads;
  ads_sdk::InstallVideo(ads);
  ads_sdk::InstallBanner(ads->SecondNetwork());
  return ads;
}

std::shared_ptr<HouseAds> InstalledHouseAdverts() { return Installed(); }

void AddLobbyAdverts() {
  GameObject::Create("AdsManager")->AddComponent<AdsManager>();
  ObjectRef starters = GameObject::Create("Adverts");
  starters->AddComponent<AdsShowManager>();
  starters->AddComponent<BannerAdStarter>();
  starters->AddComponent<InterstitialAdStarter>();
}

// A store without the setting reads as 0, so adverts are on by default.
bool AdvertsOff() { return Settings::Store().GetInt(AdsManager::kAdvertsOffSetting, 0) != 0; }

void SetAdvertsOff(bool off) {
  Settings& store = Settings::Store();
  store.SetInt(AdsManager::kAdvertsOffSetting, off ? 1 : 0);
  store.SaveInBackground();  // no money in it: it needs no waiting for
  if (off && Installed()) Destroy(Installed()->banner());
}

std::string OpenAdvertForPicture(Engine& engine) {
  HouseAdsOptions options;
  options.failPercent = 0;
  options.seed = 1;
  const std::shared_ptr<HouseAds> ads = InstallHouseAdverts(options);
  ads->ShowInterstitialNow();
  if (!ads->showing()) return "--panel: no machine to promote";
  // Runs half a second past closeDelay, so a delay of 5 would advance 5.5.
  engine.Advance(options.closeDelay + 0.5f);
  return {};
}

}  // namespace slots

// Where the game's adverts come from and where they show. The desktop game installs our own
// house adverts (ads/house_ads.h) behind both networks; tools and tests install nothing, so
// no advert ever shows there. Only the lobby carries the advert components: an advert never
// comes up over a spin.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ads/house_ads.h"

namespace slots {

class Engine;

// One promotion per machine, from the machines' data files (titles and symbol pictures).
std::vector<HousePromo> HousePromos();

// Makes the house adverts the provider of both networks for the rest of the run. Unless the
// options say otherwise, the player's first game is the first spin counted ("totalSpin").
std::shared_ptr<HouseAds> InstallHouseAdverts(HouseAdsOptions options = {});
// The installed house adverts; empty when none.
std::shared_ptr<HouseAds> InstalledHouseAdverts();

// The lobby's advert components, into the scene being built: the manager (kept for the run),
// the show manager, the banner and the second network's interstitial.
void AddLobbyAdverts();

// The settings panel's switch: stores "advertsOff" and takes the banner away at once.
void SetAdvertsOff(bool off);
bool AdvertsOff();

// The screenshot mode's --panel Advert in the lobby: a house interstitial on show, its close
// button out. Returns "" or why not.
std::string OpenAdvertForPicture(Engine& engine);

}  // namespace slots

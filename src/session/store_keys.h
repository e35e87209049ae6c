// Every key play keeps in the settings store, in one place. The formats are those of the
// readers and writers named beside each key.
#pragma once

#include <string_view>

namespace slots::keys {

// The balance: the shortest decimal text of the figure ("6000000"); an integer of an older
// store reads as its value (session/balance.h has the one reader).
inline constexpr std::string_view kBalance = "mm";
inline constexpr std::string_view kTotalSpin = "totalSpin";      // lifetime spins, integer
inline constexpr std::string_view kLastMachine = "lastMachine";  // the machine the lobby opens on
inline constexpr std::string_view kOfferSeen = "soffer";         // read only: the low-balance offer opens while it is 0

// The spin's one save (session/session.cpp).
inline constexpr std::string_view kSeries = "freeSeries";      // {"machine", "left", "symbol", "bet", "lanes"}
inline constexpr std::string_view kBooster = "boosterTime";    // booster seconds left at the last press
inline constexpr std::string_view kClaims = "jackpotClaims";   // [{"id", "machine"}] not answered yet
inline constexpr std::string_view kClaimCount = "claimCount";  // claims ever made (a claim's id counts it)
inline constexpr std::string_view kHistory = "spinHistory";    // the recall records, newest last
inline constexpr std::string_view kShown = "spinShown";        // 1 once the newest spin was shown in full

// The bonus games (session/session.cpp).
inline constexpr std::string_view kRisk = "riskGame";      // {"machine", "pending"}
inline constexpr std::string_view kPick = "treasurePick";  // {"machine", "chests", "opened", "queued"}

// The free top-up and the daily reward (session/session.cpp).
inline constexpr std::string_view kTopUpTime = "topUpTime";  // wall-clock seconds of the last one
inline constexpr std::string_view kDailyDay = "dailyDay";    // the streak's day last collected, 1 to 7
inline constexpr std::string_view kDailyDate = "dailyDate";  // the calendar day it was collected on

// The coin wheel's own balance (session/coin_purse.h).
inline constexpr std::string_view kCoins = "COINS_COUNT";    // integer
inline constexpr std::string_view kCoinSpin = "COINS_SPIN";  // the prize due of a spin in play

// Experience (session/experience.h).
inline constexpr std::string_view kLevel = "playerLevel";        // integer
inline constexpr std::string_view kTotalExp = "playerEXP";       // decimal text
inline constexpr std::string_view kCurrentExp = "playerCurEXP";  // decimal text

// The sound switches and levels (scenes/settings_panel.cpp): integers, 0 or 1 and 0 to 100.
inline constexpr std::string_view kSoundOn = "soundOn";
inline constexpr std::string_view kMusicOn = "musicOn";
inline constexpr std::string_view kSoundVolume = "soundVolume";
inline constexpr std::string_view kMusicVolume = "musicVolume";

}  // namespace slots::keys

// Builders of the bonus-game panels that the machine scene builder places under its canvas:
// the risk card game (the Wild feature panel) and its backdrop, and the treasure pick. Each returns the root it made
// (under `parent`, a UI object under a Canvas); everything it made belongs to that root.
// Layout: 800 × 480 layout pixels.
//
// Asset paths used (tools/artgen): Cards/ (52 faces and FaceDown), ui/panel.png,
// ui/risk_background.png, ui/btn_red.png, ui/btn_black.png, ui/btn_diamonds.png,
// ui/btn_hearts.png, ui/btn_spade.png, ui/btn_clubs.png, ui/btn_collect.png, ui/chest_closed.png,
// Chest/Have, Chest/Empty, sounds/cash.wav, sounds/reel_stop.wav.
#pragma once

#include <string>

#include <glm/vec2.hpp>

#include "effects/coin_drop.h"
#include "platform/object.h"
#include "rules/machine_data.h"

namespace slots {

// The risk card game, to be the `bonusObj` of the machine's Wild feature entry. The root is
// named after that entry's panel ("RiskPanel" when the data has none), carries the Animator
// (initially hidden) and the PokerController (at the centre, where a dealt card turns over):
//   child "Deck"      startPos, where a card appears (left)
//   child "History"   endPos, with five slots "Slot0".."Slot4" in a row across the top
//   child "Card"      itemPoker, the card template (inactive; Image + ItemPoker)
//   child "Bets"      the bet buttons "red", "black", "diamonds", "hearts", "spade", "clubs"
//   child "Collect"   the collect button (PokerController::Close)
//   child "Stake"     the text of the amount being gambled
ObjectRef BuildRiskPanel(ObjectRef parent, const MachineData& machine);

// The treasure pick's screen (the machine's treasurePanel): root "TreasurePanel" with the
// Animator (initially hidden) and the BonusController; child "Chests" holds five chests
// "Chest0".."Chest4" laid out in a row (Button; child 0 "Closed" picture ui/chest_closed.png;
// child 1 "Opened" with Image and GifImage, its child 0 "Value" Text and child 1 "Empty"
// Text). Sounds: sounds/cash.wav (credits), sounds/reel_stop.wav (empty).
ObjectRef BuildTreasurePanel(ObjectRef parent);

// The backdrop shown behind the risk game while it is open (the machine's riskBackground):
// an inactive full-layout picture.
ObjectRef BuildRiskBackground(ObjectRef parent);

// The daily panel: root "DailyPanel" with the Animator (initially hidden) and the
// StartUpController over seven day entries "Day1".."Day7" under child "Days" (each: child 0
// "Back", 1 "Reward" Text, 2 "Mark" shown while its Toggle is on, 3 "Caption" Text), the large
// day picture "Today" and its count "TodayCount", and the "Close" button (hides the panel).
// Pictures: ui/daily_panel.png, ui/day_entry.png, ui/days/, ui/light_on.png, ui/btn_close.png.
ObjectRef BuildDailyPanel(ObjectRef parent);

// The celebrations over the reels: "CoinFly" (CoinFly; coins fly from the centre to
// `coinTarget`, layout pixels of `parent`), "CoinDrop" (CoinDrop with its "Title"), "Fairies"
// (FairyController: two characters with their paths, off the screen at rest). Pictures:
// ui/coin.png, ui/coin_drop.png, fx/text_bigwin/, fx/fairy_wild.png, fx/fairy_bonus.png.
struct Celebrations {
  ObjectRef coinFly;
  Ref<CoinDrop> coinDrop;
  ObjectRef fairy;
};
Celebrations BuildCelebrations(ObjectRef parent, glm::vec2 coinTarget);

}  // namespace slots

// SlotMachine: the free-spin counter and display, the card draw of the expanding symbol, the
// booster countdown and the special offer.
#include <cstdio>

#include "base/format.h"
#include "core/panel_children.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "effects/floating.h"
#include "effects/gif_image.h"
#include "paytable/pay_table.h"
#include "platform/settings.h"
#include "platform/tween.h"
#include "rules/payout_rules.h"
#include "rules/top_up.h"

namespace slots {

namespace {

void SetFloating(const ObjectRef& object, bool on) {
  if (!object) return;
  if (auto floating = object->GetComponent<Floating>()) {
    // It bobs about where it is now, its place at rest: its first start may have seen it in the
    // middle of the screen, where the card is drawn.
    if (on) floating->originalY = object->transform().position().y;
    floating->SetEnabled(on);
  }
}
}  // namespace

void SlotMachine::SetFreeSpins(int32_t count) { detail::SetText(freeSpinsLabel, FormatInt(count)); }

void SlotMachine::DisplayFreeSpins(bool on) {
  if (!freeSpinsObject) return;
  if (on) {
    detail::Fire(freeSpinsObject, "Open");
  } else {
    indexRandom = -1;
    if (cardRandom) detail::Fire(cardRandom->GetChild(card_child::kSymbol), "Close");
    detail::Fire(freeSpinsObject, "Close");
  }
}

void SlotMachine::ShowSeriesCard() {
  if (!cardRandom || !payTable || indexRandom < 0 || static_cast<size_t>(indexRandom) >= payTable->settingPays.size())
    return;
  const ObjectRef symbol = cardRandom->GetChild(card_child::kSymbol);
  const ObjectRef rest = cardRandom->GetChild(card_child::kRest);
  if (!symbol || !rest) return;
  detail::SetPicture(symbol, payTable->settingPays[static_cast<size_t>(indexRandom)].sprite);
  symbol->transform().SetPosition(rest->transform().position());
  detail::Fire(symbol, "Open");
  SetFloating(symbol, true);
}

Task SlotMachine::FXRandom() {
  const ObjectRef award = cardRandom ? cardRandom->GetChild(card_child::kAward) : ObjectRef();
  const ObjectRef symbol = cardRandom ? cardRandom->GetChild(card_child::kSymbol) : ObjectRef();
  const ObjectRef rest = cardRandom ? cardRandom->GetChild(card_child::kRest) : ObjectRef();

  PlayAtCamera(SoundBonus(TyleStyle::Scatter));
  if (spritesRandom.size() >= 3) {
    detail::SetPicture(award, spritesRandom[1]);
    if (IsFreshAward(totalFreeSpins)) detail::SetPicture(award, spritesRandom[0]);
  }
  if (award) award->SetActive(true);
  detail::Fire(award, "Open");
  co_await WaitSeconds(1.0f);

  co_await WaitSeconds(2.0f);
  if (!IsFreshAward(totalFreeSpins)) {
    // Spins added to a running series: its expanding symbol stays.
    detail::Fire(award, "Close");
    co_await WaitSeconds(1.0f);
    if (award) award->SetActive(false);
    DisplayFreeSpins(true);
    co_return;
  }

  // The symbol was decided at the press; the card shows faces drawn for show until it lands on it.
  const int32_t decided = outcome_.eval.expandingSymbol;
  detail::Fire(award, "Close");
  SetFloating(symbol, false);
  if (symbol) symbol->transform().SetLocalPosition(glm::vec3(0.0f));
  detail::Fire(symbol, "Open");
  float t = kCardDrawSeconds;
  do {
    const bool last = t - kCardDrawStepSeconds < 0.0f;
    indexRandom = last && decided >= 0 ? decided : RandomType();
    if (!soundRandom.empty()) PlayAtCamera(soundRandom[0]);
    if (payTable && indexRandom >= 0) {
      detail::SetPicture(symbol, payTable->settingPays[static_cast<size_t>(indexRandom)].sprite);
    }
    t -= kCardDrawStepSeconds;
    co_await WaitSeconds(kCardDrawStepSeconds);
  } while (t >= 0.0f);

  if (symbol && rest) tween::Move(symbol, rest->transform().position(), 2.0f).SetEase(Ease::InSine);
  co_await WaitSeconds(1.0f);
  if (award) award->SetActive(false);
  co_await WaitSeconds(2.0f);
  SetFloating(symbol, true);
  DisplayFreeSpins(true);
}

Task SlotMachine::FXBooster(ObjectRef booster, float seconds) {
  const ObjectRef opening = booster ? booster->GetChild(booster_child::kOpening) : ObjectRef();
  const ObjectRef countdown = booster ? booster->GetChild(booster_child::kCountdown) : ObjectRef();

  timeCounter = seconds;
  if (seconds >= kBoosterSeconds) {
    detail::Fire(opening, "Open");
    if (opening) {
      if (auto gif = opening->GetComponent<GifImage>()) gif->Gif();
    }
    PlayAtCamera(SoundBonus(TyleStyle::Other));
    co_await WaitSeconds(kBoosterOpenSeconds);
    detail::Fire(opening, "Close");
    timeCounter -= 2.0f;
  }
  detail::Fire(countdown, "Open");
  const Ref<Text> label = countdown ? countdown->GetComponentInChildren<Text>(true) : Ref<Text>();
  for (;;) {
    if (timeCounter < 0.0f) {
      detail::Fire(countdown, "Close");
      co_return;
    }
    const int s = static_cast<int>(timeCounter);
    detail::SetText(label, "BOOSTER TIME REMAINING: " + FormatMinSec(s / 60, s % 60));
    timeCounter -= 1.0f;
    co_await WaitSeconds(1.0f);
  }
}

void SlotMachine::SpecialOffer() {
  RefreshOffer();
  if (specialOffer) specialOffer->SetTrigger("Open");
}

int64_t SlotMachine::TopUpWait() const { return session_.TopUpWait(); }

bool SlotMachine::TakeTopUp() {
  if (serverPlay_) {
    StartTask(ServerCredit("topUp"));
    if (specialOffer) specialOffer->SetTrigger("Close");
    return true;
  }
  const TopUpRecord record = session().TakeTopUp();
  Sync();
  if (!record.taken) {
    // A clock set back behind the last top-up restarted the wait: no money in that save, so
    // only a failure of it halts.
    if (record.ticket != 0) ShowWhenSaved(record.ticket, {});
    RefreshOffer();
    return false;
  }
  // The credits and the time they were taken at, in one save; shown once it is written.
  ShowWhenSaved(record.ticket, [this] { ShowMoney(shownMoney + kTopUpCredits); });
  // Running out lowered the lines to none: the credits come with the fresh start's lines, as
  // many as they cover, or the next press would only open the offer again.
  if (lanes == 0) {
    lanes = kPaylineCount;
    SetLine();
    if (money < totalBet) AutoBet();
    if (money < totalBet) AutoLine();
  }
  RefreshOffer();
  if (specialOffer) specialOffer->SetTrigger("Close");
  return true;
}

bool SlotMachine::CollectDaily() {
  if (serverPlay_) {
    StartTask(ServerCredit("daily"));
    return true;
  }
  const DailyRecord record = session().CollectDaily();
  Sync();
  if (!record.paid) return false;
  ShowWhenSaved(record.ticket, [this, amount = record.amount] { ShowMoney(shownMoney + amount); });
  return true;
}

void SlotMachine::RefreshOffer() {
  const bool broke = IsBroke(money);
  const int64_t wait = TopUpWait();
  if (offerButton) offerButton->SetActive(broke && wait == 0);
  if (!offerText) return;
  if (!broke) {
    offerText->text = "Your balance is running low.\nLower the bet or the lines to keep playing.";
  } else if (wait == 0) {
    offerText->text = "Out of credits?\nTake " + FormatNumber(kTopUpCredits) + " free credits.";
  } else {
    // The two ways back in credits: the top-up's countdown, and the daily reward (coins are no
    // credits, so the coin wheel is none).
    char clock[32];
    std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", static_cast<long long>(wait / 3600),
                  static_cast<long long>(wait / 60 % 60), static_cast<long long>(wait % 60));
    offerText->text = std::string("Out of credits.\nFree credits again in ") + clock +
                      ",\nand a daily reward each day you come back.";
  }
}

}  // namespace slots

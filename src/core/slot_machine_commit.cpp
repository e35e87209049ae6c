// SlotMachine: the session's spin save as the machine sees it (its ticket, a failed save's
// halt and retry, the held shows), and what a machine scene takes up at start when an earlier
// run was cut off (Session::Resume, presented).
#include <algorithm>
#include <cstdio>

#include "base/format.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "paytable/pay_table.h"
#include "platform/settings.h"
#include "platform/widgets.h"
#include "progression/experience.h"

namespace slots {

void SlotMachine::ForgetInterruptedPlay(Settings& store) {
  SettingsKeys keys(store);
  Session::ForgetInterruptedPlay(keys);
}

Session& SlotMachine::session() {
  store_.Use(Settings::Store());
  session_.machine = gameID;
  session_.keepsExperience = static_cast<bool>(Experience::Instance);
  if (Experience::Instance) session_.levelCurve = {Experience::Instance->vExpMod, Experience::Instance->vExpBase};
  return session_;
}

void SlotMachine::Sync() {
  money = session_.state().balance;
  totalSpin = session_.state().totalSpin;
}

SpinState SlotMachine::CurrentState() const { return session_.SpinStateFor(betIndex, lanes, timeCounter); }

bool SlotMachine::Commit(const SpinOutcome& o) {
  const SpinRecord record = session().CommitOutcome(o);
  if (!record.committed) return false;
  Sync();
  if (record.experienceKept && Experience::Instance) {
    Experience::Instance->Show(record.experience, record.levelRose);
    ShowLevel();
  }
  riskUsed_ = false;  // a new win to gamble, once it is shown
  // Off the main thread when the store writes in the background: the reels wait for it before
  // they land (RepeatAction), and a failure reaches AfterSave from SpinSavePending. A newer
  // spin's save settles an older one still pending, since it holds all of it.
  spinSave_ = record.ticket;
  SpinSavePending();
  return true;
}

void SlotMachine::AfterSave(bool saved) {
  if (saved) return;
  const std::string& unreadable = Settings::Store().unreadable();
  Halt(unreadable.empty() ? "YOUR GAME COULD NOT BE SAVED. PLAY STOPS UNTIL IT CAN BE."
                          : "YOUR SAVED GAME COULD NOT BE READ. CLOSE THE GAME AND START IT AGAIN.");
}

bool SlotMachine::SpinSavePending() { return SavePending(spinSave_); }

bool SlotMachine::SavePending(int64_t& ticket) {
  if (ticket == 0) return false;
  const Settings::SaveState state = Settings::Store().StateOf(ticket);
  if (state == Settings::SaveState::Pending) return true;
  ticket = 0;
  AfterSave(state == Settings::SaveState::Written);
  return false;
}

void SlotMachine::ShowStakeTaken(const SpinOutcome& o) {
  // The balance drops at the press, as soon as the stake is in the file; the wins show later.
  if (o.eval.freeSpin || o.stake <= 0) return;
  ShowWhenSaved(spinSave_, [this, stake = o.stake] { ShowMoney(shownMoney - stake); });
}

// The shows are the machine's own and run only from its own calls, so they may hold `this`.
void SlotMachine::ShowWhenSaved(int64_t ticket, std::function<void()> show) {
  // A newer ticket settles every older one, so the newest is the one to hear a failure from.
  bonusSave_ = std::max(bonusSave_, ticket);
  SavePending(bonusSave_);
  heldShows_.emplace_back(revealWaitsForSave ? ticket : 0, std::move(show));
  SettleShows();
}

bool SlotMachine::RevealHeld() {
  if (chestsAsked_ > 0 || riskAsked_ > 0) return true;  // server play: a chest or a deal not answered yet
  const bool pending = SavePending(bonusSave_);
  return revealWaitsForSave && (pending || !halted_.empty());
}

void SlotMachine::SettleShows() {
  SavePending(bonusSave_);
  size_t shown = 0;
  // A failed ticket stays Failed until a later save (the retry's) writes its state: then it
  // reads Written and its show runs.
  while (shown < heldShows_.size() &&
         (heldShows_[shown].first == 0 ||
          Settings::Store().StateOf(heldShows_[shown].first) == Settings::SaveState::Written)) {
    ++shown;
  }
  if (shown == 0) return;
  std::vector<std::pair<int64_t, std::function<void()>>> due(
      std::make_move_iterator(heldShows_.begin()),
      std::make_move_iterator(heldShows_.begin() + static_cast<std::ptrdiff_t>(shown)));
  heldShows_.erase(heldShows_.begin(), heldShows_.begin() + static_cast<std::ptrdiff_t>(shown));
  for (auto& [ticket, show] : due) {
    if (show) show();
  }
}

void SlotMachine::Halt(std::string message) {
  if (halted_.empty()) {
    std::fprintf(stderr, "machine: play stops: %s\n", message.c_str());
    halted_ = std::move(message);
  }
  if (isAuto) ToggleAuto();
  ShowNotice(halted_, 0);
  // A store that could not be read is never written; anything else may come right.
  if (Settings::Store().unreadable().empty() && !saveRetry_) saveRetry_ = StartTask(RetrySave());
}

Task SlotMachine::RetrySave() {
  for (;;) {
    co_await WaitSeconds(kSaveRetrySeconds);
    Settings& store = Settings::Store();
    if (!store.unreadable().empty()) co_return;
    if (!store.HasUnsavedChanges() || store.Save()) break;
  }
  std::fprintf(stderr, "machine: the game is saved again; play goes on\n");
  halted_.clear();
  if (noticeLabel) noticeLabel->object()->SetActive(false);
  saveRetry_ = {};
}

void SlotMachine::MarkPresented() { session_.MarkPresented(false); }

void SlotMachine::OnDestroy() {
  // The writer writes it, even when the store goes before it has.
  if (session_.state().lastPresented) session().MarkPresented(true);
}

void SlotMachine::Resume() {
  const ResumeRecord r = session().Resume();
  Sync();
  if (!r.notice.empty()) ShowNotice(r.notice);
  TakeUp(r.boosterSeconds, r.seriesResumed ? std::optional<FreeSpinSeries>(r.series) : std::nullopt);
  // Claims the server never answered are asked again.
  for (const std::string& id : r.claims) StartTask(SendJackpot(0, true, id));
}

void SlotMachine::TakeUp(double boosterSeconds, const std::optional<FreeSpinSeries>& series) {
  // The booster's time left at the last press goes on counting.
  if (boosterSeconds > 0) {
    for (const SettingBonus& entry : payTable ? payTable->settingBonus : std::vector<SettingBonus>{}) {
      if (entry.tyleStyle != TyleStyle::Other || !entry.bonusObj) continue;
      StartTask(FXBooster(entry.bonusObj, static_cast<float>(boosterSeconds)));
      break;
    }
    timeCounter = static_cast<float>(boosterSeconds);
  }

  // A series won here plays on with the stake that started it.
  if (series) {
    betIndex = series->betIndex;
    lanes = series->lanes;
    SetLine();
    totalFreeSpins = series->left;
    indexRandom = series->indexRandom;
    SetFreeSpins(totalFreeSpins);
    DisplayFreeSpins(true);
    ShowSeriesCard();
    ShowNotice("FREE SPINS GO ON: " + FormatInt(totalFreeSpins) + " LEFT");
    // The next free spin a second later, as after any free spin, unless one started already.
    StoreTask(autoSpinCorotine, DelayAction(static_cast<float>(kAutoSpinSeconds), [this] {
                if (isInput && !inRisk && this->series().left > 0) Spin();
              }));
  }
}

void SlotMachine::ShowNotice(const std::string& text, float seconds) {
  if (!noticeLabel) return;
  noticeLabel->text = text;
  noticeLabel->object()->SetActive(true);
  StopTask(noticeHide_);
  if (seconds <= 0) return;
  noticeHide_ = StartTask(DelayAction(seconds, [label = noticeLabel] {
    if (label) label->object()->SetActive(false);
  }));
}

}  // namespace slots

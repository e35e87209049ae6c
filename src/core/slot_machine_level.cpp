// SlotMachine: the level bar and the leaderboard shortcuts.
#include "base/format.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "online/ranking_controller.h"
#include "progression/experience.h"

namespace slots {

void SlotMachine::LevelUpdate(int32_t exp) {
  if (!Experience::Instance) return;
  Experience::Instance->GainExp(exp);
  ShowLevel();
}

void SlotMachine::ShowLevel() {
  if (!Experience::Instance) return;
  const Experience& experience = *Experience::Instance;
  detail::SetText(LevelName, FormatInt(experience.vLevel));
  detail::SetText(LevelProcess, FormatInt(experience.vCurrExp) + "/" + FormatInt(experience.vExpLeft));
  if (processLevel) {
    processLevel->fillAmount = experience.vExpLeft != 0
                                   ? static_cast<float>(experience.vCurrExp) / static_cast<float>(experience.vExpLeft)
                                   : 0.0f;
  }
  // The record goes to the ranking server after every change; a scene without a ranking
  // controller skips it, and its reply is not read.
  if (RankingController::Instance) RankingController::Instance->GetData("update");
}

void SlotMachine::GetRank() {
  detail::Fire(mainGame, "Hide");
  detail::Fire(ranking, "Show");
  // Without a ranking controller the panel opens as it is.
  if (RankingController::Instance) RankingController::Instance->GetData("getrank");
}

void SlotMachine::CloseRank() {
  detail::Fire(ranking, "Hide");
  detail::Fire(mainGame, "Show");
}

}  // namespace slots

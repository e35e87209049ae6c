/*
 * Gathers one machine's symbol table, wheel and feature counts into a single value. The wheel is
 * moved in before hasWheel is worked out, because that test reads the stored list.
 */
#include "rules/machine_rules.h"

#include <utility>

namespace slots {

MachineRules BuildMachineRules(std::span<const TyleStyle> roles, std::span<const PayRow> pays,
                               std::vector<WheelReward> wheel, const MachineFeatures& features) {
  MachineRules rules;
  rules.table = MakeSymbolTable(roles, pays);
  rules.wheel = std::move(wheel);
  rules.hasWheel = features.bonusPanel && !rules.wheel.empty();
  rules.boosterPanels = features.otherPanels;
  rules.soundScatterCount = features.soundScatterCount;
  rules.treasureChests = features.treasureChests;
  return rules;
}

}  // namespace slots

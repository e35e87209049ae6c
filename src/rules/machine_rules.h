// What the rules know of one machine: its symbol table, its wheel, and which features its
// scene carries. Everything that decides a spin reads this and nothing of the scene. One
// builder makes it (BuildMachineRules): the machine component calls it with its configuration
// holder's symbols and panels, the simulator with the machine's data file (rules/machine_data.h:
// MachineRulesOf).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rules/pay_data.h"
#include "rules/wheel_rules.h"

namespace slots {

struct MachineRules {
  SymbolTable table;
  std::vector<WheelReward> wheel;  // segments in wheel order
  bool hasWheel = false;           // a Bonus feature panel and a wheel: three bonus symbols open it
  int32_t boosterPanels = 0;       // Other feature panels: boosters started per Other landing
  int32_t soundScatterCount = 1;   // entries of the scatter clip list (the rework clamps to it)
  int32_t treasureChests = 0;      // chests of the treasure pick the wheel hands over to; 0: none
};

// The features a machine's scene carries, as the rules count them.
struct MachineFeatures {
  bool bonusPanel = false;        // a Bonus feature panel (the wheel opens when there is a wheel too)
  int32_t otherPanels = 0;        // Other feature panels
  int32_t soundScatterCount = 1;  // entries of the scatter clip list
  int32_t treasureChests = 0;     // chests of the treasure pick; 0: none
};

// The one builder: the symbol table of `roles` and `pays` (entry i is symbol i), the wheel's
// segments in wheel order, and the features.
MachineRules BuildMachineRules(std::span<const TyleStyle> roles, std::span<const PayRow> pays,
                               std::vector<WheelReward> wheel, const MachineFeatures& features);

}  // namespace slots

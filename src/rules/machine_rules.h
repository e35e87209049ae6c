// What the rules know of one machine: its symbol table, its wheel, and which features its
// scene carries. Everything that decides a spin reads this and nothing of the scene; the
// machine component builds it from its configuration holder, the simulator from the machine's
// data file (core/machine_data.h: MachineRulesOf).
#pragma once

#include <cstdint>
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

}  // namespace slots

// The machine data loader on any text: it accepts the machine or throws MachineDataError
// naming the file and the field; nothing else may escape, and an accepted machine gives rules.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rules/machine_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const slots::MachineData machine = slots::ParseMachineData(text, "fuzz.json");
    const slots::MachineRules rules = slots::MachineRulesOf(machine);
    (void)rules;
  } catch (const slots::MachineDataError& e) {
    if (e.file() != "fuzz.json") __builtin_trap();
  }
  return 0;
}

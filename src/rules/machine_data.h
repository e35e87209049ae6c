// A machine's scene content as data: its symbol table with pays and pictures, rule pages,
// feature entries, wheel segments, sound and picture lists. Read from
// assets/machines/<Scene>.json by LoadMachineData, which validates everything the rules and
// the machine rely on and throws MachineDataError naming the file and the field otherwise.
//
// File layout (all paths relative to the asset root, forward slashes, no ".."):
//   gameID, title, music                              strings
//   symbols[]      name, role ("Normal", "Scatter", "Wild", "Bonus", "Other"), pays (5 ints,
//                  0 to kMaxPay line bets), sprite, gifPath, optional soundCash, optional fxSquare
//   backgrounds[]  picture paths (at least one)
//   rules[]        sprite, description
//   features[]     role, description, panel (scene object name)
//   wheel[]        name, reward (int, >= 0); at least one reward <= 500,000
//   soundScatter[] (>= 1), soundRandom[] (>= 2), spritesRandom[], pathTextWin[] (>= 5)
//   cellSize, cellScale                               optional [x, y, z]
// Unknown keys are rejected, so a misspelt field cannot go unnoticed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "rules/machine_rules.h"
#include "rules/pay_data.h"
#include "rules/tyle_style.h"
#include "rules/wheel_rules.h"

namespace slots {

// The most a line may pay, in line bets (the richest machine pays 3,000 for five wilds).
inline constexpr int32_t kMaxPay = 100000;

struct SymbolData {
  std::string name;
  TyleStyle tyleStyle = TyleStyle::Normal;
  PayRow tylePay{};       // line-bet multiplier for 1..5 of the symbol
  std::string sprite;     // picture on a reel cell and in the paytable
  std::string gifPath;    // folder of the choice marker's animation frames
  std::string soundCash;  // clip for a winning line of the symbol; empty for none
  std::string fxSquare;   // effect placed in the choice marker; empty for none
};

struct RuleData {
  std::string sprite;
  std::string description;
};

struct FeatureData {
  TyleStyle tyleStyle = TyleStyle::Normal;  // Wild: risk card game, Bonus: wheel, Other: booster
  std::string description;
  std::string panel;  // name of the feature's panel object in the machine scene
};

struct MachineData {
  std::string gameID;
  std::string title;
  std::vector<SymbolData> symbols;  // index = symbol index
  std::vector<std::string> backgrounds;
  std::vector<RuleData> rules;
  std::vector<FeatureData> features;
  std::vector<WheelReward> wheel;  // segments in wheel order
  std::vector<std::string> soundScatter;
  std::vector<std::string> soundRandom;
  std::vector<std::string> spritesRandom;
  std::vector<std::string> pathTextWin;
  std::string music;
  glm::vec3 cellSize{1.6f, 1.4f, 1.0f};
  glm::vec3 cellScale{1.4f, 1.0f, 1.4f};
};

// Why a machine file was rejected. what() reads "<file>: <field>: <problem>".
class MachineDataError : public std::runtime_error {
 public:
  MachineDataError(std::string file, std::string field, const std::string& problem);
  const std::string& file() const { return file_; }
  const std::string& field() const { return field_; }  // e.g. "symbols[2].pays"; "" for the whole file

 private:
  std::string file_;
  std::string field_;
};

// Reads and validates a machine file. When `assetRoot` is given, every picture the file names
// (symbol sprites, rule sprites, backgrounds, spritesRandom) must exist as a file below it.
MachineData LoadMachineData(const std::filesystem::path& file,
                            const std::optional<std::filesystem::path>& assetRoot = std::nullopt);

// The same from text already in memory; `source` names it in errors.
MachineData ParseMachineData(std::string_view text, std::string_view source,
                             const std::optional<std::filesystem::path>& assetRoot = std::nullopt);

// The rules' view of the machine's symbols.
SymbolTable MakeSymbolTable(const MachineData& machine);

// The rules' view of the whole machine, its feature panels taken as present in the scene (the
// machine scene builder makes one for each entry).
MachineRules MachineRulesOf(const MachineData& machine);

}  // namespace slots

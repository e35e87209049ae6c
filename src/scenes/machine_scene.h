// The machine scene builder: makes a whole machine scene ("Game", "Game2", "Game3") from its
// data file assets/machines/<scene>.json, in an 800 × 480 layout (layout pixels, origin at the bottom left).
// The tests, the headless runner and the desktop front end all use it.
//
// What it makes (names in quotes are the objects' names):
//   "Main Camera"   the orthographic camera looking down on the reels
//   "Machine"       SlotMachine, PayTable and Experience; the cell template "CellTemplate"
//                   (inactive; Tile, children "Shape" and "Choice"), the anticipation
//                   template "Anticipation" (inactive), the payline drawing "HighlightLine"
//                   with four segments, the sounds ("SpinSound", "StopSound", "CashSound",
//                   "ClickSound", "AnticipationSound", "Music"); the arena (Base001..) is
//                   added by the machine when it starts
//   "Background"    a canvas behind the world with the background image "BG"
//   "Canvas"        the UI: reel frame overlay, "MainGame" (labels and buttons of the top and
//                   bottom strips), the free-spin display, the card draw, the big-win panel,
//                   the special offer, the leaderboard panel, the jackpot text effect, the
//                   coin shower, the wheel and booster panels,
//                   the treasure pick, the risk game (the Wild feature panel), the daily
//                   panel and the celebrations (coin flight, coin drop, fairies)
// Every reference of the machine is filled.
#pragma once

#include <string>
#include <string_view>

#include "rules/machine_data.h"

namespace slots {

class Engine;

// The scenes RegisterMachineScenes makes.
inline constexpr std::string_view kMachineScenes[] = {"Game", "Game2", "Game3"};

// Reads and validates assets/machines/<sceneName>.json under the asset root, and checks that
// every picture the scene needs exists there (the data's own pictures and the interface's).
// Throws MachineDataError naming the file and the field.
MachineData LoadMachineSceneData(std::string_view sceneName);

// Builds the scene's objects into the current scene from data already loaded: call it from an
// engine scene builder. It does not throw for data LoadMachineSceneData accepted.
void BuildMachineScene(const MachineData& machine);

// LoadMachineSceneData, then BuildMachineScene. Throws MachineDataError before making any
// object; inside an engine builder prefer loading first (a builder must not throw).
void BuildMachineScene(const std::string& sceneName);

// Loads and validates the three machine files now (throws MachineDataError) and registers a
// builder for each scene name.
void RegisterMachineScenes(Engine& engine);

}  // namespace slots

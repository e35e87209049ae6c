// The lobby scene builder: the scene "Lobby", from which the player picks one of the three
// machines. The game starts in it.
//
// What it makes (names in quotes are the objects' names):
//   "Main Camera"   orthographic camera with ResetAspect
//   "Canvas"        the UI, with the LobbyManager (back key quits) and LoadResources
//                   (preloads the machines' pictures):
//     "Background"  ui/lobby_bg.png over the whole layout
//     "Logo"        ui/logo.png at the top
//     "Balance"     the stored balance, "#,##0"
//     "Cards"       the snapping list: ScrollRect + SnapScroll (Horizontal) over the middle
//                   of the layout; children "Content" (the moving rectangle, holding the
//                   cards), "CenterFrame" (the snap marker at the list's centre) and
//                   "CardTemplate" (itemSpawn, inactive)
//     "Hint"        a one-line hint under the list
//   "LobbyMusic"    the looping lobby music
// The cards are copies of the template named "Card_Game", "Card_Game2", "Card_Game3", in
// that display order, each with machines/<id>/lobby_card.png and a child "Play" whose Button
// loads the card's scene through LobbyManager: "Game" by LoadGame3, "Game2" by LoadGame1,
// "Game3" by LoadGame2. The list starts centred on the middle card.
#pragma once

#include <string_view>

namespace slots {

class Engine;

inline constexpr std::string_view kLobbyScene = "Lobby";

// Builds the lobby's objects into the current scene (call it from an engine scene builder).
// Missing pictures draw nothing (the resource layer logs them); it never throws.
void BuildLobbyScene();

// Registers "Lobby" with the engine.
void RegisterLobbyScene(Engine& engine);

}  // namespace slots

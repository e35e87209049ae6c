// Scene flow out of the lobby: the lobby's controller and the small scene-loading buttons.
//
// Every operation here replaces the current scene as a whole, at the end of the frame in
// which it is called (Engine::LoadScene). The digits in LobbyManager's operation names do not
// follow the scene names: LoadGame1 loads "Game2", LoadGame2 "Game3", LoadGame3 "Game".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lobby/snap_scroll.h"
#include "platform/component.h"

namespace slots {

class LobbyManager : public ComponentOf<LobbyManager> {
 public:
  void LoadGame1();  // "Game2"
  void LoadGame2();  // "Game3"
  void LoadGame3();  // "Game"

  // Our own additions: the card list and the scene of each card, in display order (set by the
  // scene builder; may be empty).
  Ref<SnapScroll> cards;
  std::vector<std::string> cardScenes;
  // Closes the panel on top, if one is open, and says whether it did (set by the scene builder;
  // may be empty): Escape then closes it instead of quitting.
  std::function<bool()> closeTopPanel;
  // Something that is not the lobby's lies over it (an advert) and keeps every key (set by the
  // scene builder; may be empty).
  std::function<bool()> covered;
  // A panel of the lobby's own is open (set by the scene builder; may be empty): Escape closes
  // it (closeTopPanel) and the cards' keys wait.
  std::function<bool()> panelOpen;

  // Every frame: the back key (Escape) going down quits the application at once (or closes the
  // panel on top, see closeTopPanel); Left and
  // Right bring the neighbouring card to the middle, Enter plays the middle one.
  void Update() override;
  // "LoadGame1", "LoadGame2", "LoadGame3" by name.
  bool Call(std::string_view operation, const Arg& arg) override;
};

class LoadButton : public ComponentOf<LoadButton> {
 public:
  void Sceneload();  // "Game"
  bool Call(std::string_view operation, const Arg& arg) override;
};

class TestButtom : public ComponentOf<TestButtom> {
 public:
  void IveBeenClicked();  // "Game"
  bool Call(std::string_view operation, const Arg& arg) override;
};

}  // namespace slots

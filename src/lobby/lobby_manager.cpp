/*
 * Turns the lobby's keys and named button operations into scene loads. Update handles the keys in
 * order of precedence: a cover takes them all, then Escape closes a panel or quits, and the card
 * keys come last.
 */
#include "lobby/lobby_manager.h"

#include "platform/engine.h"

namespace slots {

void LobbyManager::LoadGame1() { Engine::Current().LoadScene("Game2"); }
void LobbyManager::LoadGame2() { Engine::Current().LoadScene("Game3"); }
void LobbyManager::LoadGame3() { Engine::Current().LoadScene("Game"); }

void LobbyManager::Update() {
  if (covered && covered()) return;
  if (Input::GetKeyDown(Key::Escape)) {
    // Returning here keeps the press that closed a panel from also quitting the application.
    if (closeTopPanel && closeTopPanel()) return;
    Application::Quit();
  }
  // This test has to follow the Escape handling; placed before it, an open panel would block the
  // key that closes it.
  if (!cards || (panelOpen && panelOpen())) return;
  if (Input::GetKeyDown(Key::Left)) cards->Bring(cards->Selected - 1);
  if (Input::GetKeyDown(Key::Right)) cards->Bring(cards->Selected + 1);
  // The cards and cardScenes are set separately, so a selected card may have no scene; Enter then
  // does nothing. The sign is tested first because a negative index would turn into a huge size_t.
  if (Input::GetKeyDown(Key::Enter) && cards->Selected >= 0 &&
      static_cast<size_t>(cards->Selected) < cardScenes.size()) {
    Engine::Current().LoadScene(cardScenes[static_cast<size_t>(cards->Selected)]);
  }
}

bool LobbyManager::Call(std::string_view operation, const Arg&) {
  if (operation == "LoadGame1")
    LoadGame1();
  else if (operation == "LoadGame2")
    LoadGame2();
  else if (operation == "LoadGame3")
    LoadGame3();
  else
    return false;
  return true;
}

void LoadButton::Sceneload() { Engine::Current().LoadScene("Game"); }

bool LoadButton::Call(std::string_view operation, const Arg&) {
  if (operation != "Sceneload") return false;
  Sceneload();
  return true;
}

void TestButtom::IveBeenClicked() { Engine::Current().LoadScene("Game"); }

bool TestButtom::Call(std::string_view operation, const Arg&) {
  if (operation != "IveBeenClicked") return false;
  IveBeenClicked();
  return true;
}

}  // namespace slots

#include "lobby/lobby_manager.h"

#include "platform/engine.h"

namespace slots {

void LobbyManager::LoadGame1() { Engine::Current().LoadScene("Game2"); }
void LobbyManager::LoadGame2() { Engine::Current().LoadScene("Game3"); }
void LobbyManager::LoadGame3() { Engine::Current().LoadScene("Game"); }

void LobbyManager::Update() {
  if (Input::GetKeyDown(Key::Escape)) Application::Quit();
}

bool LobbyManager::Call(std::string_view operation, const Arg&) {
  if (operation == "LoadGame1") LoadGame1();
  else if (operation == "LoadGame2") LoadGame2();
  else if (operation == "LoadGame3") LoadGame3();
  else return false;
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

// A machine scene for tests: the real scene from BuildMachineScene, in a fresh data folder,
// with a seeded game generator and the jackpot exchange pointed at a port that refuses
// connections (it fails quietly and counts 0). The test steps the engine itself.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "base/random.h"
#include "bonus/wheel_controller.h"
#include "core/line.h"
#include "core/slot_machine.h"
#include "core/tile.h"
#include "paytable/pay_table.h"
#include "platform/engine.h"
#include "platform/settings.h"
#include "scenes/machine_scene.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace slots::test {

// A UI object's rectangle in world space, optionally shrunk by `inset` layout pixels.
struct Box {
  glm::vec2 lo, hi;
  bool Meets(const Box& o) const { return lo.x < o.hi.x && o.lo.x < hi.x && lo.y < o.hi.y && o.lo.y < hi.y; }
  bool Holds(const Box& o) const { return lo.x <= o.lo.x && lo.y <= o.lo.y && o.hi.x <= hi.x && o.hi.y <= hi.y; }
};
inline Box BoxOf(const ObjectRef& o, float inset = 0) {
  const glm::vec4 r = o->GetComponent<RectTransform>()->rect();
  Box b{glm::vec2(std::numeric_limits<float>::max()), glm::vec2(std::numeric_limits<float>::lowest())};
  for (const glm::vec2 corner :
       {glm::vec2(r.x + inset, r.y + inset), glm::vec2(r.x + r.z - inset, r.y + inset),
        glm::vec2(r.x + inset, r.y + r.w - inset), glm::vec2(r.x + r.z - inset, r.y + r.w - inset)}) {
    const glm::vec2 p(o->transform().TransformPoint(glm::vec3(corner, 0.0f)));
    b.lo = glm::min(b.lo, p);
    b.hi = glm::max(b.hi, p);
  }
  return b;
}

// Machine data is read once per scene name and process.
inline const MachineData& SceneData(const std::string& scene) {
  static std::map<std::string, MachineData> cache;
  auto it = cache.find(scene);
  if (it == cache.end()) it = cache.emplace(scene, LoadMachineSceneData(scene)).first;
  return it->second;
}

class MachineTest : public ::testing::Test {
 protected:
  // `before` runs on the settings store before the scene exists; `edit` on the built scene
  // before its components start (the pay table can still be changed there).
  void Build(const std::string& scene = "Game", uint64_t seed = 7, const std::function<void(Settings&)>& before = {},
             const std::function<void(SlotMachine&)>& edit = {}) {
    Settings& store = Settings::Store();
    SlotMachine::ForgetInterruptedPlay(store);  // every case starts with nothing left to take up
    store.SetString(SlotMachine::kServerUrlKey, "http://127.0.0.1:" + std::to_string(refusing_.port()) + "/");
    if (before) before(store);
    Random::Game().Seed(seed);
    const MachineData& data = SceneData(scene);
    machine.reset();
    engine_.reset();  // one engine at a time
    engine_ = std::make_unique<Engine>();
    engine_->BuildScene(scene, [&data] { BuildMachineScene(data); });
    machine = SlotMachine::Instance;
    ASSERT_TRUE(machine);
    if (edit) edit(*machine);
    engine_->Step();  // Start
  }

  void Step(float dt = Engine::kDefaultStep) { engine_->Step(dt); }
  // A key pressed for one frame and released the next.
  void Press(Key key) {
    Input::PressKey(key);
    Step();
    Input::ReleaseKey(key);
    Step();
  }
  void Advance(float seconds, float dt = Engine::kDefaultStep) { engine_->Advance(seconds, dt); }
  Engine& engine() { return *engine_; }

  // Steps until `done` holds, at most `limit` seconds of game time; false when it never did.
  bool StepUntil(const std::function<bool()>& done, float limit = 60.0f, float dt = Engine::kDefaultStep) {
    for (float t = 0; t < limit; t += dt) {
      if (done()) return true;
      engine_->Step(dt);
    }
    return done();
  }

  // Presses the wheel's spin when the wheel is open and waiting.
  void SpinOpenWheel() {
    Ref<WheelController> wheel = WheelController::Instance;
    if (wheel && wheel->animator && wheel->animator->isShown() && !wheel->spinning() && wheel->spinBut &&
        wheel->spinBut->interactable) {
      wheel->Wheel();
    }
  }

  // After a spin with three bonus symbols: spins the wheel until it hands back the treasure
  // pick's button, then opens the pick with it, automatic play off. False if either fails.
  bool OpenTreasureFromWheel() {
    if (!StepUntil(
            [&] {
              SpinOpenWheel();
              return machine->butTreasure->activeSelf();
            },
            30.0f)) {
      return false;
    }
    machine->isAuto = false;
    return machine->butTreasure->GetComponent<Button>()->Click();
  }

  Ref<Tile> Cell(int column, int row) const {
    return machine->lineList[static_cast<size_t>(column)]->items[static_cast<size_t>(row + 2)];
  }

  ScopedDataDir data_;
  RefusingPort refusing_;
  std::unique_ptr<Engine> engine_;
  Ref<SlotMachine> machine;
};

}  // namespace slots::test

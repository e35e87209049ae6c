// Cost of one headless frame. The goal: a scene of 200 objects with 50 waiting tasks and
// 50 running tweens steps in under 10 microseconds.
#include <benchmark/benchmark.h>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/tween.h"

namespace slots {
namespace {

// The least a per-frame component does: look at the clock and keep a number.
class Ticker : public ComponentOf<Ticker> {
 public:
  void Update() override { sum += Time::deltaTime(); }
  void LateUpdate() override { ++frames; }
  Task Sleep() { co_await WaitSeconds(1e9f); }
  Task EveryFrame() {
    for (;;) co_await NextFrame();
  }
  float sum = 0;
  long frames = 0;
};

struct SceneShape {
  int objects = 200;
  int waitingTasks = 50;
  int frameTasks = 0;
  int tweens = 50;
};

// Five columns of objects, like the reels: roots with children, a ticker on each.
void BuildScene(Engine& engine, const SceneShape& shape) {
  engine.BuildScene("bench", [&] {
    std::vector<ObjectRef> columns;
    for (int c = 0; c < 5; ++c) columns.push_back(GameObject::Create("Line" + std::to_string(c)));
    for (int i = 0; i < shape.objects - 5; ++i) {
      ObjectRef o = GameObject::Create("Tile" + std::to_string(i), columns[static_cast<size_t>(i % 5)]);
      o->AddComponent<Ticker>();
    }
  });
  std::vector<Ref<Ticker>> tickers;
  for (ObjectRef root : engine.scene().roots()) {
    for (auto& t : root->GetComponentsInChildren<Ticker>()) tickers.push_back(t);
  }
  for (int i = 0; i < shape.waitingTasks; ++i)
    tickers[static_cast<size_t>(i)]->StartTask(tickers[static_cast<size_t>(i)]->Sleep());
  for (int i = 0; i < shape.frameTasks; ++i) {
    auto& t = tickers[static_cast<size_t>(i)];
    t->StartTask(t->EveryFrame());
  }
  for (int i = 0; i < shape.tweens; ++i) {
    ObjectRef target = tickers[static_cast<size_t>(i)]->object();
    tween::MoveLocal(target, {0, 0, 10}, 1.0f).SetLoops(-1, tween::LoopType::Yoyo);
  }
  engine.Advance(1.0f);  // settle: Start has run, lists are built, pools are warm
}

void RunFrames(benchmark::State& state, const SceneShape& shape) {
  Engine engine;
  BuildScene(engine, shape);
  for (auto _ : state) engine.Step(Engine::kDefaultStep);
  state.counters["objects"] = shape.objects;
  state.counters["tweens"] = tween::ActiveCount();
}

void BM_Frame_200Objects_50Tasks_50Tweens(benchmark::State& state) { RunFrames(state, SceneShape{}); }
BENCHMARK(BM_Frame_200Objects_50Tasks_50Tweens);

void BM_Frame_200Objects_Only(benchmark::State& state) { RunFrames(state, SceneShape{200, 0, 0, 0}); }
BENCHMARK(BM_Frame_200Objects_Only);

void BM_Frame_200Objects_50TasksResumingEachFrame(benchmark::State& state) {
  RunFrames(state, SceneShape{200, 0, 50, 0});
}
BENCHMARK(BM_Frame_200Objects_50TasksResumingEachFrame);

}  // namespace
}  // namespace slots

BENCHMARK_MAIN();

// slots in the browser: the game on the page that shell.js sets up (index.html).
//
// Before main runs, the page has mounted the player's folder (/data, IndexedDB), read it back,
// made sure no other tab plays on it, and unpacked the lobby's pack into /assets. Here the
// game starts in the lobby; a machine's pack is fetched the first time it opens, with an empty
// scene on show meanwhile. The browser drives the frames (requestAnimationFrame): main sets
// the loop up (SlotsLoop in shell.js) and returns.
//
// The page's own server is the game's server: every exchange goes to the address the page came
// from. Saves are written to /data and stored by an IndexedDB sync that the reels' landing waits
// for (Settings::SyncStoresWith).
#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/format.h"
#include "base/random.h"
#include "core/slot_machine.h"
#include "online/server_link.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/data_dir.h"
#include "platform/engine.h"
#include "platform/sdl/front_end.h"
#include "platform/sdl/mixer_audio.h"
#include "platform/settings.h"
#include "platform/tween.h"
#include "platform/widgets.h"
#include "scenes/adverts.h"
#include "scenes/lobby_scene.h"
#include "scenes/machine_scene.h"
#include "scenes/machine_screens.h"
#include "scenes/play_hooks.h"

namespace {

// --- the store's sync (shell.js: SlotsStore.sync) ------------------------------------------------

std::map<int, std::function<void(bool)>>& PendingSyncs() {
  static std::map<int, std::function<void(bool)>> pending;
  return pending;
}

void StartSync(std::function<void(bool)> done) {
  static int next = 0;
  const int id = ++next;
  PendingSyncs().emplace(id, std::move(done));
  EM_ASM({ SlotsStore.sync($0); }, id);
}

// --- the machines' packs (shell.js: SlotsPacks) --------------------------------------------------

std::string PackOf(const std::string& scene) {
  std::string pack = scene;
  std::transform(pack.begin(), pack.end(), pack.begin(), [](unsigned char c) { return std::tolower(c); });
  return pack;  // "Game2" -> "game2"
}

// 0 loading, 1 ready, -1 failed.
int PackState(const std::string& pack) {
  return EM_ASM_INT({ return SlotsPacks.state(UTF8ToString($0)); }, pack.c_str());
}

// A JSON string of `text` (control characters dropped).
std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
}

struct WebGame {
  slots::Engine engine;
  std::unique_ptr<slots::SdlFrontEnd> front;
  std::string waitingFor;  // the machine whose pack is on its way
  double last = 0;
  bool first = true;
  bool ended = false;
  float longestStep = slots::kMaxFrameSeconds;  // the next step's largest dt
  bool shown = false;                           // the first frame is presented
  std::array<float, 1024> frameMs{};            // the last frames' times (the figures read them)
  uint64_t frames = 0;
};

WebGame* gGame = nullptr;

// A machine scene whose pictures are on the page; until they are, an empty scene stands in and
// the frame loop opens the machine once its pack has arrived.
void RegisterWebMachineScenes(WebGame& game) {
  for (std::string_view name : slots::kMachineScenes) {
    const std::string scene(name);
    game.engine.RegisterScene(scene, [&game, scene] {
      const std::string pack = PackOf(scene);
      if (PackState(pack) == 1) {
        game.waitingFor.clear();
        slots::BuildMachineScene(scene);
        return;
      }
      EM_ASM({ SlotsPacks.load(UTF8ToString($0)); }, pack.c_str());
      game.waitingFor = scene;
    });
  }
}

// What Frame returns besides a wait in milliseconds.
constexpr int kNextRefresh = 0;  // a frame at the display's next refresh
constexpr int kEnded = -1;       // no more frames
constexpr int kAmbient = -2;     // a frame soon, at the page's slower pace for motion nobody plays

// True when what moves on screen is nothing the player plays: no machine in play (the lobby,
// or a machine waiting for its spin press, its wins shown) and no button or finger held. The
// page then draws 30 frames a second once no input came for a second (shell.js), which halves
// the cost of the lobby's and the adverts' animations where the browser draws in software.
bool OnlyAmbientMotion() {
  if (SDL_GetMouseState(nullptr, nullptr) != 0) return false;
  return slots::MachineIdle();
}

// One frame; when the next is due: a wait in milliseconds, or one of the codes above.
int Frame() {
  WebGame& game = *gGame;
  if (game.ended) return kEnded;
  game.front->PumpEvents();
  // A page that lost the focus still shows, and plays on (the desktop pauses an unfocused
  // window); a hidden tab pauses.
  game.engine.SetPaused(EM_ASM_INT({ return document.hidden ? 1 : 0; }) != 0);
  if (!game.waitingFor.empty()) {
    const int state = PackState(PackOf(game.waitingFor));
    if (state == 1) {
      game.engine.LoadScene(game.waitingFor);
    } else if (state < 0) {
      game.waitingFor.clear();
      game.engine.LoadScene(std::string(slots::kLobbyScene));  // the page says why
    }
  }
  const double now = emscripten_get_now() / 1000.0;
  if (game.engine.paused()) {
    game.first = true;  // the time away is not played when the tab comes back
    return static_cast<int>(slots::kIdleStep * 1000);
  }
  const float dt = game.first ? slots::Engine::kDefaultStep : static_cast<float>(now - game.last);
  game.first = false;
  game.last = now;
  const double start = emscripten_get_now();
  const bool presented = game.front->Frame(game.engine, std::clamp(dt, 0.0f, game.longestStep));
  // A still frame: nothing moves until input (the page wakes the loop: SlotsLoop.wake) or the
  // engine's next scheduled event, so the loop waits for that, half a second at the longest,
  // as the desktop's does; the game's clock follows the wall clock all the same.
  int next = kNextRefresh;
  if (!presented && slots::tween::ActiveCount() == 0) {
    const double scale = slots::Time::timeScale();
    const double ahead =
        scale > 0 ? (game.engine.nextScheduledTime() - slots::Time::timeAsDouble()) / scale : slots::kIdleStep;
    const double wait = std::clamp(ahead, 1.0 / 60, static_cast<double>(slots::kIdleStep));
    // The wait is game time too: the next step may take all of it (a stall beyond stays cut).
    game.longestStep = static_cast<float>(wait) + slots::kMaxFrameSeconds;
    next = static_cast<int>(wait * 1000);
  } else {
    game.longestStep = slots::kMaxFrameSeconds;
    if (OnlyAmbientMotion()) next = kAmbient;
  }
  game.frameMs[game.frames++ % game.frameMs.size()] = static_cast<float>(emscripten_get_now() - start);
  if (game.front->presentedFrames() > 0 && !game.shown) {
    game.shown = true;
    EM_ASM({ SlotsPage.firstFrame(); });
  }
  if (slots::Application::quitRequested()) {
    // A tab cannot close itself: the page shows its goodbye, and a tap there starts again.
    game.ended = true;
    slots::Settings::Store().SaveInBackground();
    EM_ASM({ SlotsPage.ended(); });
    return kEnded;
  }
  return next;
}

}  // namespace

extern "C" {
// shell.js, when a sync that StartSync asked for has ended.
// What the page's tests and figures read of the game (one JSON text, valid until the next call).
EMSCRIPTEN_KEEPALIVE const char* slots_state() {
  static std::string text;
  text = "{\"scene\":\"" + (gGame ? gGame->engine.scene().name() : std::string()) + "\",\"waitingFor\":\"" +
         (gGame ? gGame->waitingFor : std::string()) + "\",\"idle\":" + (slots::MachineIdle() ? "true" : "false") +
         ",\"progress\":" + std::to_string(slots::MachineProgress()) +
         ",\"syncs\":" + std::to_string(PendingSyncs().size()) +
         ",\"frames\":" + std::to_string(gGame ? gGame->frames : 0) +
         ",\"presented\":" + std::to_string(gGame && gGame->front ? gGame->front->presentedFrames() : 0);
  if (slots::Ref<slots::SlotMachine> m = slots::SlotMachine::Instance)
    text += ",\"money\":" + slots::FormatShortest(m->money) + ",\"totalBet\":" + slots::FormatShortest(m->totalBet) +
            ",\"lastWin\":" + slots::FormatShortest(m->lastWin) + ",\"input\":" + (m->isInput ? "true" : "false") +
            ",\"freeSpins\":" + std::to_string(m->totalFreeSpins) +
            ",\"booster\":" + slots::FormatShortest(m->timeCounter) + ",\"inRisk\":" + (m->inRisk ? "true" : "false") +
            ",\"inTreasure\":" + (m->inTreasure ? "true" : "false") + ",\"halted\":" + JsonText(m->halted());
  text += ",\"machine\":\"" + slots::MachineStateText() + "\"}";
  return text.c_str();
}

// The times of the frames since the last call (at most the last 1024), in milliseconds.
EMSCRIPTEN_KEEPALIVE const char* slots_frame_times() {
  static std::string text;
  static uint64_t read = 0;
  text = "[";
  if (gGame) {
    const uint64_t from = std::max(read, gGame->frames > 1024 ? gGame->frames - 1024 : 0);
    for (uint64_t i = from; i < gGame->frames; ++i)
      text += (i > from ? "," : "") + slots::FormatShortest(gGame->frameMs[i % 1024]);
    read = gGame->frames;
  }
  text += "]";
  return text.c_str();
}

// An object of the running scene by name or path (Engine::FindObject), for the tests' taps:
// {"found", "active", "shown" (its Animator's state, or whether it is active when it has none),
// "interactable" (its Button's, or true), "text" (its label's, when it has one), "rect": [left,
// top, width, height] in layout pixels from the top left}, valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* slots_object(const char* path) {
  static std::string text;
  slots::ObjectRef o = gGame ? gGame->engine.scene().FindObject(path) : slots::ObjectRef();
  if (!o) return text = "{\"found\":false}", text.c_str();
  const slots::Ref<slots::Animator> animator = o->GetComponent<slots::Animator>();
  const slots::Ref<slots::Button> button = o->GetComponent<slots::Button>();
  const bool active = o->activeInHierarchy();
  const slots::Ref<slots::Text> label = o->GetComponent<slots::Text>();
  text = std::string("{\"found\":true,\"active\":") + (active ? "true" : "false") +
         ",\"shown\":" + ((animator ? animator->isShown() : active) ? "true" : "false") +
         ",\"interactable\":" + (!button || button->interactable ? "true" : "false");
  if (label) text += ",\"text\":" + JsonText(label->text);
  if (const std::optional<glm::vec4> r = slots::LayoutRect(*o))
    text += ",\"rect\":[" + slots::FormatShortest(r->x) + "," +
            slots::FormatShortest(slots::kLayoutHeight - r->y - r->w) + "," + slots::FormatShortest(r->z) + "," +
            slots::FormatShortest(r->w) + "]";
  text += "}";
  return text.c_str();
}

// The texts of the active labels under an object (by name or path), in hierarchy order: a
// JSON array, valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* slots_texts(const char* path) {
  static std::string text;
  text = "[";
  if (slots::ObjectRef o = gGame ? gGame->engine.scene().FindObject(path) : slots::ObjectRef()) {
    for (const slots::Ref<slots::Text>& label : o->GetComponentsInChildren<slots::Text>()) {
      text += (text.size() > 1 ? "," : "") + JsonText(label->text);
    }
  }
  text += "]";
  return text.c_str();
}

// Seeds the game's random numbers (the tests' risk deals and coin wheel turns).
EMSCRIPTEN_KEEPALIVE void slots_seed(double seed) { slots::Random::Game().Seed(static_cast<uint64_t>(seed)); }

// The tests' chosen outcomes: seeds the game's random numbers so that the machine's next spin
// press decides a spin of the kind asked for: "freeSpins" (a fresh series), "wheel", "booster",
// or "win" (a line win and nothing else). It tries seed after
// seed, deciding the spin from the machine's state as it is (which changes nothing), and leaves
// the random numbers at the first that fits. The seed, or -1 (no machine, or none of the first
// 100,000 fits).
EMSCRIPTEN_KEEPALIVE double slots_seed_next_spin(const char* kind) {
  slots::Ref<slots::SlotMachine> m = slots::SlotMachine::Instance;
  if (!m) return -1;
  const std::string want = kind;
  const slots::SpinState state = m->CurrentState();
  for (uint64_t seed = 1; seed <= 100000; ++seed) {
    slots::Random::Game().Seed(seed);
    const slots::SpinOutcome o = m->session().Decide(state.betIndex, state.lanes, state.boosterSeconds);
    const slots::SpinEvaluation& e = o.eval;
    const bool other = e.award || e.leadInAward || e.wheelOpens || e.jackpot;  // a feature but the booster
    const bool feature = other || e.boosters > 0;
    const bool fits = want == "freeSpins" ? e.freshAward && !e.wheelOpens
                      : want == "wheel"   ? e.wheelOpens && !e.award
                      : want == "booster" ? e.boosters > 0 && !other
                      : want == "win"     ? e.lineWin > 0 && e.scatterPrize == 0 && !feature
                                          : false;
    if (fits) {
      slots::Random::Game().Seed(seed);
      return static_cast<double>(seed);
    }
  }
  return -1;
}

// The page's frame loop (shell.js, SlotsLoop) calls it: one frame, and when the next is due.
EMSCRIPTEN_KEEPALIVE int slots_frame() { return gGame ? Frame() : kEnded; }

// A save stored or a reply in: the next frame comes at the display's next refresh.
void slots_wake() {
  EM_ASM({ SlotsLoop.wake(); });
}

EMSCRIPTEN_KEEPALIVE void slots_store_synced(int id, int stored) {
  auto it = PendingSyncs().find(id);
  if (it == PendingSyncs().end()) return;
  std::function<void(bool)> done = std::move(it->second);
  PendingSyncs().erase(it);
  done(stored != 0);
  slots::WakeMainLoop();
}
}

int main() {
  slots::SetDataDir("/data");
  slots::Settings::SyncStoresWith(StartSync);
  slots::Settings::ResetStore();
  // The server that served the page.
  char* origin = reinterpret_cast<char*>(EM_ASM_INT({ return allocateUTF8(location.origin + "/"); }));
  slots::SetBoxServerAddress(origin);
  std::free(origin);
  // "?seed=N" in the address gives the game's random numbers a fixed start (the tests' plays).
  const double seed = EM_ASM_DOUBLE({
    const n = Number(new URLSearchParams(location.search).get('seed') || 'x');
    return Number.isSafeInteger(n) && n >= 0 ? n : -1;
  });
  slots::Random::Game().Seed(
      seed >= 0 ? static_cast<uint64_t>(seed)
                : static_cast<uint64_t>(emscripten_get_now() * 1000) ^
                      static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));

  gGame = new WebGame();  // lives as long as the page
  WebGame& game = *gGame;
  slots::InstallHouseAdverts();
  slots::MachineScreens::dailyPanelDue = true;
  slots::RegisterLobbyScene(game.engine);
  RegisterWebMachineScenes(game);

  slots::FrontEndOptions fo;
  fo.fontFile = "/assets/fonts/DejaVuSans-Bold.ttf";
  fo.audio = false;  // the page's Web Audio instead of SDL's (below)
  fo.title = "Jolly Reels";
  std::string error;
  game.front = slots::SdlFrontEnd::Create(fo, &error);
  if (!game.front) {
    std::fprintf(stderr, "slots: %s\n", error.c_str());
    EM_ASM({ SlotsPage.failed(UTF8ToString($0)); }, error.c_str());
    return 1;
  }
  slots::SetMainLoopWaker(&slots_wake);  // a save stored or a reply in: the loop goes on at once
  slots::SetAudioBackend(slots::sdl::OpenMixerBackend());
  game.front->SetSpinShortcut(slots::MainButtonObject);
  game.engine.LoadScene(std::string(slots::kLobbyScene));
  EM_ASM({ SlotsPage.started(); });
  EM_ASM({ SlotsLoop.start(); });
  return 0;
}

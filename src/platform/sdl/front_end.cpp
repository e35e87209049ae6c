// The SDL front end: opening SDL, the window or surface, input, the frame loop.
// Drawing lives in scene_draw.cpp, sound in mixer_audio.cpp.
#include "platform/sdl/front_end.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/launch_trace.h"
#include "platform/sdl/front_end_local.h"
#include "platform/sdl/gl_probe.h"
#include "platform/sdl/mixer_audio.h"
#include "platform/sdl/sdl_addons.h"
#include "platform/tween.h"
#include "platform/widgets.h"

namespace slots {
namespace {

// Another thread's finished work ends the loop's idle wait through an event of our own; one
// at a time is enough (the loop looks at everything once it is awake).
Uint32 gWakeEvent = 0;
std::atomic<bool> gWakeQueued{false};

void PushWake() {
  if (gWakeEvent == 0 || gWakeQueued.exchange(true)) return;
  SDL_Event e{};
  e.type = gWakeEvent;
  if (SDL_PushEvent(&e) != 1) gWakeQueued = false;
}

constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// A press that moves further than this (layout pixels) inside a scroll view becomes a drag.
constexpr float kDragThreshold = 8.0f;

void Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

std::optional<Key> KeyOf(SDL_Keycode code) {
  switch (code) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return Key::Escape;
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    default: return std::nullopt;
  }
}

// True when the renderer is OpenGL done on the processor (Mesa's llvmpipe or softpipe, or
// a software rasteriser): the renderer's context is current right after it was made.
bool RasterisesOnTheCpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string_view(info.name).find("opengl") == std::string_view::npos)
    return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto glGetString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!glGetString) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = glGetString(kGlRenderer);
  if (!name) return false;
  std::string_view n(reinterpret_cast<const char*>(name));
  return n.find("llvmpipe") != n.npos || n.find("softpipe") != n.npos || n.find("Software Rasterizer") != n.npos ||
         n.find("SwiftShader") != n.npos;
}

Ref<Button> ButtonOn(const ObjectRef& o) {
  if (!o) return {};
  Ref<Button> b = o->GetComponent<Button>();
  return b && b->isActiveAndEnabled() ? b : Ref<Button>();
}

}  // namespace

void CacheComposeTableIn(const std::filesystem::path& dir) {
  if (const char* set = std::getenv("XCOMPOSECACHE"); set && *set) return;
  if (geteuid() == 0) return;  // Xlib keeps no cache for root
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // Xlib writes only into a folder of the user's that others cannot write to.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  if (std::filesystem::is_directory(dir, ec)) setenv("XCOMPOSECACHE", dir.c_str(), 0);
}

bool SkipHopelessBusLaunch() {
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (set("DBUS_SESSION_BUS_ADDRESS") || !set("DISPLAY")) return false;  // no launch is tried without a display
  std::error_code ec;
  if (set("XDG_RUNTIME_DIR") &&
      std::filesystem::exists(std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / "bus", ec))
    return false;
  // Where libdbus looks for dbus-launch: its own folder, then the PATH.
  std::vector<std::filesystem::path> places{"/usr/bin"};
  const std::string path = set("PATH") ? std::getenv("PATH") : "/bin:/usr/bin";  // execlp's own default
  for (size_t from = 0; from <= path.size();) {
    const size_t to = std::min(path.find(':', from), path.size());
    places.emplace_back(to > from ? path.substr(from, to - from) : ".");
    from = to + 1;
  }
  for (const std::filesystem::path& dir : places)
    if (access((dir / "dbus-launch").c_str(), X_OK) == 0) return false;
  return setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0) == 0;
}

std::unique_ptr<SdlFrontEnd> SdlFrontEnd::Create(const FrontEndOptions& options, std::string* error) {
  std::unique_ptr<SdlFrontEnd> fe(new SdlFrontEnd());
  Uint32 systems = SDL_INIT_EVENTS | (options.offscreen ? 0u : SDL_INIT_VIDEO);
  if (SDL_InitSubSystem(systems) != 0) {
    Fail(error, std::string("SDL did not start (no display?): ") + SDL_GetError());
    return nullptr;
  }
  LaunchMark("sdl started");
  if (gWakeEvent == 0) {
    const Uint32 first = SDL_RegisterEvents(1);
    gWakeEvent = first == static_cast<Uint32>(-1) ? 0 : first;
  }
  SetMainLoopWaker(&PushWake);
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  const int w = std::max(options.width, 1), h = std::max(options.height, 1);
  if (options.offscreen) {
    // No alpha channel in the output: blending onto it takes SDL's fast RGB paths.
    fe->surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    if (!fe->surface_) {
      Fail(error, std::string("no off-screen surface: ") + SDL_GetError());
      return nullptr;
    }
    fe->renderer_ = SDL_CreateSoftwareRenderer(fe->surface_);
    fe->software_ = true;
  } else {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    fe->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!fe->window_) {
      Fail(error, std::string("no window: ") + SDL_GetError());
      return nullptr;
    }
    SDL_SetWindowMinimumSize(fe->window_, 200, 120);
    LaunchMark("window made");
    Uint32 flags = options.vsync ? static_cast<Uint32>(SDL_RENDERER_PRESENTVSYNC) : 0u;
    // Asked before any renderer exists: making an accelerated one on an emulated GL only to
    // throw it away costs tens of milliseconds and leaves the GL libraries resident.
    const sdl::GlVerdict gl = options.softwareRenderer ? sdl::GlVerdict::Emulated : sdl::DetectGl();
    if (gl != sdl::GlVerdict::Emulated)
      fe->renderer_ = SDL_CreateRenderer(fe->window_, -1, SDL_RENDERER_ACCELERATED | flags);
    if (fe->renderer_ && gl == sdl::GlVerdict::Unknown && RasterisesOnTheCpu(fe->renderer_)) {
      // An OpenGL emulated on the processor (a machine without a graphics card, a virtual
      // display) costs far more time and memory than SDL's own software renderer.
      SDL_DestroyRenderer(fe->renderer_);
      fe->renderer_ = nullptr;
    }
    if (!fe->renderer_) {
      // The window's own pixels, not a texture of another renderer standing in for them.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      fe->renderer_ = SDL_CreateRenderer(fe->window_, -1, SDL_RENDERER_SOFTWARE);
      fe->software_ = true;
    } else {
      fe->vsync_ = options.vsync;
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(fe->window_), &mode) == 0 && mode.refresh_rate > 0)
      fe->displayRate_ = mode.refresh_rate;
  }
  if (!fe->renderer_) {
    Fail(error, std::string("no renderer: ") + SDL_GetError());
    return nullptr;
  }
  LaunchMark("renderer made");
  const char* every = std::getenv("SLOTS_DRAW_EVERY_FRAME");
  fe->drawEveryFrame_ = options.drawEveryFrame || (every && std::string_view(every) == "1");
  fe->impl_ =
      std::make_unique<Impl>(fe->renderer_, fe->software_, options.fontFile.empty() ? kDefaultFont : options.fontFile);
  LaunchMark("fonts");
  // Sound is optional: without an audio driver or device the game plays silently, and the
  // headless recorder keeps answering the game's sources.
  if (options.audio && options.audioAfterFirstFrame) {
    fe->StartAudioLater();
  } else if (options.audio && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "sdl: no audio (%s); sound is off\n", SDL_GetError());
  } else if (options.audio) {
    if (auto backend = sdl::OpenMixerBackend()) {
      SetAudioBackend(std::move(backend));
      fe->audioOpen_ = true;
    }
  }
  LaunchMark("audio opened");
  // Only on the engine's owner thread: the scene may be under construction on a worker
  // (slots' window), and the main thread takes the engine back when it is built.
  if (Engine::HasCurrent() && Engine::Current().OwnedByThisThread() &&
      (Screen::width() != static_cast<int>(kLayoutWidth) || Screen::height() != static_cast<int>(kLayoutHeight)))
    Screen::SetSize(static_cast<int>(kLayoutWidth), static_cast<int>(kLayoutHeight));
  return fe;
}

struct SdlFrontEnd::AudioStart {
  std::promise<bool> shown;  // true: the first frame is presented, the worker may start; false: give up
  std::future<bool> go = shown.get_future();
  bool released = false;
  int stepsSince = 0;  // steps since the worker was released
  std::promise<std::shared_ptr<AudioBackend>> result;
  std::future<std::shared_ptr<AudioBackend>> opened = result.get_future();
  SDL_Thread* thread = nullptr;  // an SDL thread: SDL frees what it keeps per thread as it ends
  SdlFrontEnd* owner = nullptr;  // null once the front end is gone
  uint64_t engine = 0;           // the engine whose steps hand the sound over

  static int Open(void* data) {
    auto* start = static_cast<AudioStart*>(data);
    std::shared_ptr<AudioBackend> backend;
    if (!start->go.get()) {
      // closed before its first frame
    } else if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      std::fprintf(stderr, "sdl: no audio (%s); sound is off\n", SDL_GetError());
    } else {
      backend = sdl::OpenMixerBackend();
    }
    start->result.set_value(std::move(backend));
    WakeMainLoop();  // the hand-over need not wait for the loop's next idle step
    return 0;
  }
  // The worker's result, once (it has ended after).
  std::shared_ptr<AudioBackend> Take() {
    std::shared_ptr<AudioBackend> backend = opened.get();
    SDL_WaitThread(thread, nullptr);
    thread = nullptr;
    return backend;
  }
};

void SdlFrontEnd::StartAudioLater() {
  auto audio = std::make_shared<AudioStart>();
  audio->owner = this;
  // The worker waits for the first frame: loading SDL_mixer and its codec libraries maps a
  // few dozen files, which slows every thread of the process while it goes on. SDL's audio
  // subsystem starts on the worker too; the main thread makes no SDL_Init call until it is
  // joined (at the hand-over or in the destructor).
  audio->thread = SDL_CreateThread(AudioStart::Open, "slots-audio", audio.get());
  if (!audio->thread) {
    std::fprintf(stderr, "sdl: no audio (%s); sound is off\n", SDL_GetError());
    return;
  }
  audioStart_ = audio;
}

void SdlFrontEnd::HandSoundOverIn(Engine& engine) {
  if (!audioStart_ || audioStart_->engine != 0) return;
  audioStart_->engine = engine.serial();
  std::weak_ptr<AudioStart> weak = audioStart_;
  engine.AddTickHook([weak](float) {
    std::shared_ptr<AudioStart> start = weak.lock();
    if (!start || !start->owner || !start->thread || start->owner->presented_ == 0) return;
    if (!Engine::HasCurrent() || Engine::Current().serial() != start->engine) return;
    if (!start->released) {
      start->released = true;
      start->shown.set_value(true);
    }
    if (++start->stepsSince < kAudioWaitFrames &&
        start->opened.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      return;
    if (std::shared_ptr<AudioBackend> backend = start->Take()) {
      SetAudioBackend(std::move(backend));  // what sounds already (the lobby's music) goes on there
      start->owner->audioOpen_ = true;
    }
  });
}

SdlFrontEnd::~SdlFrontEnd() {
  SetMainLoopWaker(nullptr);
  if (audioStart_) {
    audioStart_->owner = nullptr;
    if (!audioStart_->released) audioStart_->shown.set_value(false);  // closed before its first frame
    audioStart_->released = true;
    if (audioStart_->thread) audioStart_->Take();  // never handed over: the mixer closes here
  }
  if (audioOpen_) SetAudioBackend(nullptr);  // the mixer closes with its backend
  impl_.reset();                             // textures before their renderer
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
  if (window_) SDL_DestroyWindow(window_);
  if (TTF_WasInit()) TTF_Quit();
  IMG_Quit();
  SDL_Quit();
}

// --- output mapping ---------------------------------------------------------------------------------

Viewport SdlFrontEnd::viewport() const {
  Viewport v;
  int w = 0, h = 0;
  if (renderer_ && SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && w > 0 && h > 0) {
    v.outputWidth = w;
    v.outputHeight = h;
  }
  v.scale =
      std::min(static_cast<float>(v.outputWidth) / kLayoutWidth, static_cast<float>(v.outputHeight) / kLayoutHeight);
  v.x = std::floor((static_cast<float>(v.outputWidth) - kLayoutWidth * v.scale) * 0.5f);
  v.y = std::floor((static_cast<float>(v.outputHeight) - kLayoutHeight * v.scale) * 0.5f);
  return v;
}

namespace {
// Output pixels per window coordinate (high-DPI windows have more pixels than points).
float PixelRatio(SDL_Window* window, const Viewport& v) {
  if (!window) return 1.0f;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window, &ww, &wh);
  return ww > 0 ? static_cast<float>(v.outputWidth) / static_cast<float>(ww) : 1.0f;
}
}  // namespace

glm::vec2 SdlFrontEnd::WindowToLayout(glm::vec2 window) const {
  Viewport v = viewport();
  glm::vec2 out = window * PixelRatio(window_, v);
  return {(out.x - v.x) / v.scale, kLayoutHeight - (out.y - v.y) / v.scale};
}

glm::vec2 SdlFrontEnd::LayoutToWindow(glm::vec2 layout) const {
  Viewport v = viewport();
  glm::vec2 out(v.x + layout.x * v.scale, v.y + (kLayoutHeight - layout.y) * v.scale);
  return out / PixelRatio(window_, v);
}

// --- input ------------------------------------------------------------------------------------------

void SdlFrontEnd::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: closed_ = true; break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
      // A window put away or left is the game sent to the background, as on a phone: the engine
      // is told (OnApplicationPause) and the loop stops stepping until it comes back.
      if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) minimised_ = true;
      if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_MAXIMIZED) minimised_ = false;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) unfocused_ = true;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) unfocused_ = false;
      if (Engine::HasCurrent()) Engine::Current().SetPaused(minimised_ || unfocused_);
      // The window system may have lost or resized what is on show.
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_RESIZED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
          e.window.event == SDL_WINDOWEVENT_RESTORED)
        redraw_ = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT)
        PressAt(WindowToLayout({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT)
        ReleaseAt(WindowToLayout({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}));
      break;
    case SDL_MOUSEMOTION:
      MoveTo(WindowToLayout({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}));
      break;
    case SDL_KEYDOWN: KeyDown(e.key); break;
    case SDL_KEYUP: KeyUp(e.key); break;
    case SDL_TEXTINPUT:
      if (editing_) TypeText(e.text.text);
      break;
    default: break;
  }
  TakeActivation();  // a click (say RENAME) may have asked for a field's keyboard
}

void SdlFrontEnd::PumpEvents() {
  TakeActivation();
  SDL_Event e;
  gWakeQueued = false;  // a wake from now on pushes a new event
  while (SDL_PollEvent(&e)) HandleEvent(e);
}

void SdlFrontEnd::TakeActivation() {
  Ref<InputField> f = InputField::TakeActivation();
  if (!f || !f->isActiveAndEnabled() || !f->interactable) return;
  StartEditing(f->object(), true);
}

void SdlFrontEnd::StartEditing(ObjectRef field, bool selectAll) {
  if (editing_ && editing_ != field) StopEditing();
  editing_ = field;
  if (Ref<InputField> f = EditedField()) {
    f->focused = true;
    f->allSelected = selectAll && !f->text().empty();
  }
  SDL_StartTextInput();
}

void SdlFrontEnd::PressAt(glm::vec2 p) {
  if (!Engine::HasCurrent()) return;
  Input::SetMousePosition(p);
  Input::SetMouseButton(0, true);
  pointerDown_ = true;
  dragging_ = false;
  pressPoint_ = lastPoint_ = p;
  dragScroll_ = {};
  pressedButton_ = impl_->ButtonAt(p, &dragScroll_);
  if (Ref<Button> b = ButtonOn(pressedButton_)) b->Press();
}

void SdlFrontEnd::MoveTo(glm::vec2 p) {
  if (!Engine::HasCurrent()) return;
  Input::SetMousePosition(p);
  glm::vec2 delta = p - lastPoint_;
  lastPoint_ = p;
  if (!pointerDown_ || !dragScroll_) return;
  Ref<ScrollRect> sr = dragScroll_->GetComponent<ScrollRect>();
  if (!sr || !sr->content) return;
  if (!dragging_) {
    if (glm::length(p - pressPoint_) < kDragThreshold) return;
    dragging_ = true;
    delta = p - pressPoint_;
    // The press became a drag: the button goes up without a click.
    if (Ref<Button> b = ButtonOn(pressedButton_)) b->Release();
    pressedButton_ = {};
  }
  // Layout pixels to the content's parent space (the canvas is usually unscaled).
  float scale = 1.0f;
  if (ObjectRef parent = sr->content->object() ? sr->content->object()->parent() : ObjectRef()) {
    if (auto m = LayoutMatrix(*parent)) scale = glm::length(glm::vec3((*m)[0]));
  }
  if (scale <= 1e-6f) return;
  glm::vec2 pos = sr->content->anchoredPosition();
  if (sr->horizontal) pos.x += delta.x / scale;
  if (sr->vertical) pos.y += delta.y / scale;
  sr->content->SetAnchoredPosition(pos);
}

void SdlFrontEnd::ReleaseAt(glm::vec2 p) {
  if (!Engine::HasCurrent()) return;
  Input::SetMousePosition(p);
  Input::SetMouseButton(0, false);
  pointerDown_ = false;
  dragging_ = false;
  dragScroll_ = {};
  ObjectRef pressed = pressedButton_;
  pressedButton_ = {};
  const bool over = pressed && impl_->ButtonAt(p) == pressed;
  // A click anywhere but on the text field being edited ends its editing.
  if (editing_ && editing_ != pressed) StopEditing();
  if (Ref<Button> b = ButtonOn(pressed)) {
    b->Release();
    // Still over the same button: that is a click (the button refuses it when not interactable).
    if (over) {
      if (Ref<Button> again = ButtonOn(pressed)) again->Click();
    }
    return;
  }
  if (!over) return;
  if (Ref<Toggle> t = pressed->GetComponent<Toggle>(); t && t->isActiveAndEnabled()) {
    t->Click();
  } else if (Ref<InputField> f = pressed->GetComponent<InputField>();
             f && f->isActiveAndEnabled() && f->interactable && editing_ != pressed) {
    StartEditing(pressed, false);
  }
}

Ref<InputField> SdlFrontEnd::EditedField() const {
  if (!editing_) return {};
  Ref<InputField> f = editing_->GetComponent<InputField>();
  return f && f->isActiveAndEnabled() ? f : Ref<InputField>();
}

void SdlFrontEnd::StopEditing() {
  Ref<InputField> f = CancelEditing();
  if (f) f->EndEdit();
}

Ref<InputField> SdlFrontEnd::CancelEditing() {
  Ref<InputField> f = EditedField();
  editing_ = {};
  SDL_StopTextInput();
  if (f) f->focused = f->allSelected = false;
  return f;
}

void SdlFrontEnd::TypeText(const char* utf8) {
  Ref<InputField> f = EditedField();
  if (!f) {
    editing_ = {};
    return;
  }
  // Text typed over a selected whole replaces it.
  f->SetText(f->allSelected ? std::string(utf8) : f->text() + utf8);
  f->allSelected = false;
}

void SdlFrontEnd::Backspace() {
  Ref<InputField> f = EditedField();
  if (!f || f->text().empty()) return;
  if (f->allSelected) {
    f->allSelected = false;
    f->SetText("");
    return;
  }
  std::string t = f->text();
  size_t cut = t.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 character
  t.erase(cut);
  f->SetText(t);
}

void SdlFrontEnd::KeyDown(const SDL_KeyboardEvent& key) {
  if (!Engine::HasCurrent()) return;
  // While a text field is edited the keys type into it; Enter ends the editing.
  if (EditedField()) {
    if (key.keysym.sym == SDLK_BACKSPACE)
      Backspace();
    else if (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER)
      StopEditing();
    if (key.keysym.sym != SDLK_ESCAPE) return;
    // Escape drops the editing without committing it and goes on to close the panel on top: a
    // field left in editing under a closed panel would take the keys meant for the game.
    CancelEditing();
  }
  if (key.repeat) return;
  auto k = KeyOf(key.keysym.sym);
  if (!k) return;
  Input::PressKey(*k);
  if (*k == Key::Space && spinShortcut_) {
    spaceButton_ = spinShortcut_();
    if (Ref<Button> b = ButtonOn(spaceButton_))
      b->Press();
    else
      spaceButton_ = {};
  }
}

void SdlFrontEnd::KeyUp(const SDL_KeyboardEvent& key) {
  if (!Engine::HasCurrent()) return;
  auto k = KeyOf(key.keysym.sym);
  if (!k) return;
  Input::ReleaseKey(*k);
  if (*k == Key::Space && spaceButton_) {
    ObjectRef o = spaceButton_;
    spaceButton_ = {};
    if (Ref<Button> b = ButtonOn(o)) {
      b->Release();
      if (Ref<Button> again = ButtonOn(o)) again->Click();
    }
  }
}

// --- drawing and the loop ------------------------------------------------------------------------------

void SdlFrontEnd::Draw() {
  Present(false);
  hasShown_ = false;
}

void SdlFrontEnd::Present(bool partial) {
  SDL_Surface* direct = nullptr;
  if (software_) direct = surface_ ? surface_ : SDL_GetWindowSurface(window_);
  // Direct blits assume the XRGB output the software renderer draws into.
  if (direct && direct->format->format != SDL_PIXELFORMAT_RGB888) direct = nullptr;
  // The software renderer draws into pixels that stay from frame to frame: only where the
  // frame changed is drawn again, and only that part goes to the window.
  const SDL_Rect area = impl_->DrawScene(renderer_, viewport(), direct, partial && direct);
  if (partial && direct && window_) {
    SDL_RenderFlush(renderer_);
    if (area.w > 0 && area.h > 0) SDL_UpdateWindowSurfaceRects(window_, &area, 1);
  } else {
    SDL_RenderPresent(renderer_);
  }
  ++presented_;
}

size_t SdlFrontEnd::picturesHeld() const { return impl_->textures.size(); }
size_t SdlFrontEnd::textBytesHeld() const { return impl_->text.bytes(); }

bool SdlFrontEnd::DrawIfChanged() {
  if (drawEveryFrame_) {
    Draw();
    return true;
  }
  const uint64_t print = impl_->Fingerprint(renderer_, viewport());
  if (hasShown_ && print == shown_ && !redraw_) {
    impl_->opsFresh = false;  // the game may change before a frame is asked for again
    return false;
  }
  Present(!redraw_);
  redraw_ = false;
  hasShown_ = true;
  shown_ = print;
  return true;
}

bool SdlFrontEnd::Frame(Engine& engine, float dt) {
  engine.Step(dt);
  return DrawIfChanged();
}

Picture SdlFrontEnd::ReadPixels() const {
  Viewport v = viewport();
  Picture pic(v.outputWidth, v.outputHeight);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pic.pixels.data(), v.outputWidth * 4) != 0) {
    std::fprintf(stderr, "sdl: cannot read the picture back: %s\n", SDL_GetError());
    return {};
  }
  // The frame is opaque whatever the blending left in the alpha channel.
  for (size_t i = 3; i < pic.pixels.size(); i += 4) pic.pixels[i] = 255;
  return pic;
}

int SdlFrontEnd::Run(Engine& engine) {
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  bool first = true;
  while (!closed_ && !Application::quitRequested()) {
    const auto frameStart = Clock::now();
    PumpEvents();
    if (closed_) break;
    if (engine.paused()) {
      // In the background nothing moves; the time away is not played when it comes back.
      SDL_WaitEventTimeout(nullptr, 100);
      first = true;
      continue;
    }
    float dt = first ? Engine::kDefaultStep : std::chrono::duration<float>(frameStart - last).count();
    first = false;
    last = frameStart;
    engine.Step(std::clamp(dt, 0.0f, kMaxFrameSeconds));
    if (Application::quitRequested()) break;
    // The game asks for vertical sync on or off (a machine turns it off); follow it.
    if (window_ && Application::vSync() != vsync_ && SDL_RenderSetVSync(renderer_, Application::vSync() ? 1 : 0) == 0)
      vsync_ = Application::vSync();
    const bool presented = DrawIfChanged();
    // Pace to the frame rate the game asks for; with vertical sync on, presenting has
    // usually used up the frame already and this does not sleep.
    int fps = Application::targetFrameRate();
    if (fps <= 0) fps = displayRate_;
    const double frame = 1.0 / fps;
    double wait = frame;
    if (!presented && tween::ActiveCount() == 0) {
      // A still frame: nothing moves until input or the engine's next scheduled event.
      const double scale = Time::timeScale();
      const double ahead = scale > 0 ? (engine.nextScheduledTime() - Time::timeAsDouble()) / scale : kIdleStep;
      wait = std::clamp(ahead, frame, static_cast<double>(kIdleStep));
    }
    const auto next = frameStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
    if (wait <= frame) {
      std::this_thread::sleep_until(next);
    } else {
      // Input ends the sleep at once (the event stays queued for the next turn).
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      if (left > 0) SDL_WaitEventTimeout(nullptr, static_cast<int>(left));
    }
  }
  return 0;
}

}  // namespace slots

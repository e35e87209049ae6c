// Internals of the SDL front end shared by its .cpp files: the texture and text caches, the
// render-side panel looks, and the walk over a scene's UI that both drawing and hit-testing use.
//
// Index:
//   TextureCache    SDL textures by sprite path (or in-memory picture), decoded with SDL_image
//   TextCache       DejaVu fonts by pixel size and white text textures by (size, text)
//   DrawOp          one recorded draw of a frame (what it draws, where, its key)
//   PanelLooks      per-Animator fade/scale state derived from its state and trigger times
//   UiWalk          canvases and their widgets in drawing order with their layout matrices
//   SdlFrontEnd::Impl  the above, plus the drawing passes (scene_draw.cpp)
#pragma once

#include <SDL.h>

#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/resources.h"
#include "platform/sdl/front_end.h"
#include "platform/sdl/sdl_addons.h"
#include "platform/widgets.h"

namespace slots::sdl {

// --- textures -----------------------------------------------------------------------------------

// A picture ready to draw. `surface` (ARGB8888) is kept for the software renderer, which
// draws scaled pictures from copies made at the size they are shown (see Scaled).
struct Tex {
  // On the software renderer made only when a draw needs the renderer (a turned or flipped
  // picture): most pictures are only ever blitted, and a texture there is a third copy.
  mutable SDL_Texture* texture = nullptr;
  SDL_Surface* surface = nullptr;  // ARGB8888 source for scaled copies (software only)
  SDL_Surface* blit = nullptr;     // for direct blits (software only): RLE-coded, or XRGB when opaque
  bool opaque = false;             // every pixel has alpha 255: drawn without blending when not faded
  int width = 0, height = 0;
  long lastUse = 0;        // frame it was last asked for (the cache's clock)
  unsigned scene = 0;      // the scene that last asked for it (TextureCache::EnterScene)
  bool transient = false;  // not the cache's (a text piece): never scaled through the cache
  bool valid() const { return texture || surface; }
};

// The renderer's texture of a picture, made on first use from its surface; null when there
// is neither.
SDL_Texture* TextureOf(SDL_Renderer* renderer, const Tex& t);

class TextureCache {
 public:
  // `software`: keep surfaces and make scaled copies (the software renderer's scaled,
  // blended copy is several times slower than an unscaled one, and samples nearest pixels).
  TextureCache(SDL_Renderer* renderer, bool software) : renderer_(renderer), software_(software) {}
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The picture of a sprite, loaded on first use; null for an empty sprite or a file that
  // does not load (one log line per path). Valid until the end of the frame: pictures not
  // drawn for a while are dropped (EndFrame) and loaded again when needed, so the memory
  // held follows what the current scene shows.
  const Tex* Get(const Sprite& sprite);
  // The picture resampled (bilinear) to w × h pixels, cached while it is drawn; the picture
  // itself when there is no surface to scale from or the size is its own.
  SDL_Texture* Scaled(const Tex& tex, int w, int h);
  // The same as a surface for direct blits (null when there is none).
  SDL_Surface* ScaledBlit(const Tex& tex, int w, int h);
  // The picture at w × h as a plain ARGB surface for tinted or faded direct blits, which the
  // blitter colours as it copies (an RLE-coded one would be decoded on every change of tint);
  // null when there is none.
  SDL_Surface* TintBlit(const Tex& tex, int w, int h);
  bool software() const { return software_; }
  // The surface the software renderer draws into, when the front end can blit into it
  // directly (SDL's RLE blits skip transparent runs and copy opaque ones: several times
  // faster than the renderer's per-pixel blending). Null: everything goes through the renderer.
  void SetDirectTarget(SDL_Surface* target) { target_ = target; }
  SDL_Surface* directTarget() const { return target_; }
  size_t size() const { return byPath_.size() + byData_.size(); }
  // The scene whose frames are drawn from now on. A change of scene drops the pictures that
  // neither this scene nor the one just left has drawn since it was entered: a return to the
  // scene left (a machine, from the lobby) finds its pictures loaded, and memory holds at
  // most two scenes' pictures. Pointers from Get are invalid after a change.
  void EnterScene(const std::string& name);
  // Drops pictures and scaled copies not drawn for a while.
  void EndFrame();
  // True when EnterScene has changed the scene since the last call.
  bool TakeSceneChange() {
    const bool changed = sceneChanged_;
    sceneChanged_ = false;
    return changed;
  }
  // While collecting (a walk that only fingerprints the frame), a packaged picture not yet
  // loaded is noted and reported missing rather than decoded there and then; LoadCollected
  // decodes all those noted on a few threads at once (a scene's first frame needs dozens) and
  // says whether it loaded any, in which case the walk is to be made again.
  void Collect(bool on) { collecting_ = on; }
  bool LoadCollected();

 private:
  struct MemoryEntry {
    Sprite sprite;  // keeps the picture (and so its address) alive while cached
    Tex tex;
    long lastUse = 0;
  };
  struct ScaledEntry {
    SDL_Texture* texture = nullptr;
    SDL_Surface* blit = nullptr;
    SDL_Surface* argb = nullptr;  // for TintBlit
    long lastUse = 0;
  };
  ScaledEntry* FindScaled(const Tex& tex, int w, int h);
  void DropScaledOf(const Tex* tex);
  // What a worker thread makes of a file: no renderer calls, which belong to the main thread.
  struct Decoded {
    SDL_Surface* argb = nullptr;
    SDL_Surface* blit = nullptr;
    bool opaque = false;
  };
  static Decoded Decode(SDL_Surface* loaded, bool software);  // takes the surface
  Tex Finish(const Decoded& d);
  Tex Make(SDL_Surface* loaded) { return Finish(Decode(loaded, software_)); }  // takes the surface
  void Free(Tex& t);
  SDL_Renderer* renderer_;
  bool software_;
  SDL_Surface* target_ = nullptr;
  std::unordered_map<std::string, Tex> byPath_;  // texture null: failed, not retried
  bool collecting_ = false;
  bool sceneChanged_ = false;
  std::vector<std::pair<std::string, std::string>> wanted_;  // resource path, file
  std::unordered_set<std::string> wantedPaths_;
  std::unordered_map<const SpriteData*, MemoryEntry> byData_;
  std::map<std::tuple<const Tex*, int, int>, ScaledEntry> scaled_;
  long frame_ = 0;
  std::unordered_map<std::string, unsigned> sceneIds_;
  unsigned scene_ = 0, previousScene_ = 0;
};

// --- text ---------------------------------------------------------------------------------------

class TextCache {
 public:
  TextCache(SDL_Renderer* renderer, std::string fontFile);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  bool hasFont() const { return fontOk_; }
  // The font at this pixel size (clamped to 4..256); null without a font file.
  TTF_Font* Font(int pixelSize);
  struct Piece {
    SDL_Texture* texture = nullptr;  // white text, colour it with colour mod; null for ""
    SDL_Surface* surface = nullptr;  // the same as ARGB, for tinted direct blits
    int width = 0, height = 0;       // pixels
  };
  // White text at this size, cached until it goes unused for a while (see EndFrame).
  Piece Get(int pixelSize, const std::string& text);
  int Measure(int pixelSize, const std::string& text);  // width in pixels
  // Drops text textures not used during the last few hundred frames, and the longest unused
  // beyond kMaxBytes (a counter that rolls makes a new text every frame).
  void EndFrame();
  // Drops every text not drawn in the current frame (a change of scene).
  void DropUnused();
  size_t bytes() const { return bytes_; }
  static constexpr size_t kMaxBytes = size_t(4) << 20;

 private:
  struct Entry {
    Piece piece;
    long lastUse = 0;
  };
  SDL_Renderer* renderer_;
  std::string fontFile_;
  bool fontOk_ = false;
  bool warned_ = false;
  std::map<int, TTF_Font*> fonts_;
  std::map<std::pair<int, std::string>, Entry> texts_;
  struct Width {
    int width = 0;
    long lastUse = 0;
  };
  std::map<std::pair<int, std::string>, Width> widths_;  // TTF_SizeUTF8 shapes the text: not per frame
  long frame_ = 0;
  size_t bytes_ = 0;  // pixels held by texts_ (texture and surface)
  void Drop(Entry& e);
};

// --- change tracking ----------------------------------------------------------------------------

// A running 64-bit hash (FNV-1a) of the values fed to it, in order: what a frame would draw,
// so two frames with equal fingerprints show the same pixels.
class Fingerprint {
 public:
  template <class T>
  void Add(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i) hash_ = (hash_ ^ bytes[i]) * 0x100000001b3ull;
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

// --- draw records -------------------------------------------------------------------------------

// One thing a frame draws, as the scene walk decided it: the walk runs once a frame and the
// frame is then drawn from these (all of it, or only where it changed since the frame on
// show), and fingerprinted from them.
struct DrawOp {
  enum class Kind : unsigned char {
    Clear,        // the whole output to black
    Fill,         // `rect` in `color`, no blending
    Quad,         // a picture (or a flat colour) on a quad
    BeginTarget,  // what follows goes into `target`, cleared to `color`
    EndTarget,    // back to the output
  };
  Kind kind = Kind::Quad;
  bool inTarget = false;  // drawn into a camera's picture, not the output
  bool clipped = false;   // under `clip` (output pixels)
  SDL_Rect clip{0, 0, 0, 0};
  SDL_Rect rect{0, 0, 0, 0};    // Fill: the rectangle
  SDL_Rect bounds{0, 0, 0, 0};  // output pixels it may touch (within its clip)
  SDL_Color color{0, 0, 0, 0};
  // Quad: a picture of the texture cache (valid until the frame's end), or `own` (a text
  // piece, a camera's picture), or neither (a flat colour).
  const Tex* pic = nullptr;
  bool hasOwn = false;
  Tex own;
  std::shared_ptr<RenderTarget> target;  // BeginTarget, or a Quad showing a camera's picture
  bool scaledCopies = false;             // may draw scaled copies of the cache
  bool exact = false;                    // drawn under a smaller clip, the pixels inside it are the same
  SDL_Rect cover{0, 0, 0, 0};            // output pixels it paints over whatever was there (opaque)
  glm::vec2 p[4]{};
  glm::vec2 uv[4]{};
  uint64_t key = 0;  // everything that decides its pixels
};

// --- panel looks --------------------------------------------------------------------------------

// How an object with an Animator is drawn this frame: hidden, or with this opacity and a
// scale about its own origin.
struct Look {
  bool hidden = false;
  float alpha = 1.0f;
  float scale = 1.0f;
};

inline constexpr float kFadeInSeconds = 0.25f;
inline constexpr float kFadeOutSeconds = 0.18f;
inline constexpr float kPulseSeconds = 0.3f;

class PanelLooks {
 public:
  // The look of the object's Animator (none: the plain look). `now` is game time. The first
  // time an Animator is seen its current state is taken as settled, so a scene that starts
  // with hidden panels does not play their fade-outs.
  Look Of(const GameObject& object, double now);
  Look Of(const Animator* animator, double now);  // the same, with the object's Animator (null: none)
  // Forgets Animators that were not looked at since the last call.
  void EndFrame();

 private:
  struct Seen {
    std::weak_ptr<Component> animator;
    double firstSeen = 0;
    bool used = false;
  };
  std::unordered_map<const Animator*, Seen> seen_;
};

// --- the UI walk --------------------------------------------------------------------------------

// What a component is to the drawing (a mask: a type may be more than one).
enum PartKind : unsigned {
  kCanvasPart = 1u << 0,
  kAnimatorPart = 1u << 1,
  kScrollPart = 1u << 2,
  kRectPart = 1u << 3,
  kButtonPart = 1u << 4,
  kTextPart = 1u << 5,
  kClipBoxPart = 1u << 6,
  kImagePart = 1u << 7,
  kRawImagePart = 1u << 8,
  kSpritePart = 1u << 9,
  kLinePart = 1u << 10,
};
// The kinds of a component, by its type (found once for each type: a dynamic_cast for each
// kind and object was most of the walk's time).
unsigned KindsOf(const Component& c);

// The parts of an object the walk and the drawing look at, in one pass over its components:
// of each kind the first alive one, as GetComponent finds it.
struct Parts {
  const Canvas* canvas = nullptr;
  const Animator* animator = nullptr;
  const ScrollRect* scroll = nullptr;
  const RectTransform* rect = nullptr;
  const Button* button = nullptr;
  const Text* text = nullptr;
  const ClipBox* clipBox = nullptr;
  unsigned kinds = 0;  // of all its components, alive or not
};
Parts PartsOf(const GameObject& o);

struct UiNode {
  GameObject* object;
  glm::mat4 toLayout;  // local -> layout pixels, panel scale included
  float alpha;         // product of the panel fades above and on it
  bool clipped;        // inside a ScrollRect: clip is the layout box to keep
  glm::vec4 clip;      // x0, y0, x1, y1 in layout pixels
  const Parts* parts;
};

// Top-level canvases (not under another canvas) of the scene whose sortingOrder satisfies
// `wanted`, in drawing order (sortingOrder, then hierarchy order).
std::vector<GameObject*> CanvasRoots(Scene& scene, const std::function<bool(int)>& wanted);
// Visits every active object of the canvas subtree in hierarchy (drawing) order. Hidden
// panels and everything under them are skipped.
void WalkCanvas(GameObject& canvasObject, PanelLooks& looks, double now,
                const std::function<void(const UiNode&)>& visit);
// Local matrix of a transform (T × R × S).
glm::mat4 LocalMatrix(const Transform& t);
// Layout-space matrix of a canvas root: from its children's parent space to layout pixels.
glm::mat4 CanvasBase(const GameObject& canvasObject);

}  // namespace slots::sdl

namespace slots {

struct SdlFrontEnd::Impl {
  Impl(SDL_Renderer* renderer, bool software, std::string fontFile)
      : textures(renderer, software), text(renderer, std::move(fontFile)) {}
  sdl::TextureCache textures;
  sdl::TextCache text;
  sdl::PanelLooks looks;
  // Off-screen pictures of cameras that draw into a RenderTarget.
  struct Target {
    std::weak_ptr<RenderTarget> target;
    unsigned version = 0;
    SDL_Texture* texture = nullptr;
  };
  std::vector<Target> targets;
  SDL_Texture* TargetTexture(SDL_Renderer* renderer, const std::shared_ptr<RenderTarget>& target);
  ~Impl();

  // The drawing passes (scene_draw.cpp). directTarget: the software renderer's output
  // surface, when pictures may be blitted into it directly (null: renderer only). Draws the
  // frame Fingerprint recorded when it was the last thing done, else records one now.
  // `partial`: the output still holds the frame last drawn by DrawScene, so only where this
  // one differs is drawn again. Returns the output rectangle drawn (empty: nothing).
  SDL_Rect DrawScene(SDL_Renderer* renderer, const Viewport& view, SDL_Surface* directTarget, bool partial = false);
  // The fingerprint of the frame DrawScene would draw now, without drawing it (pictures it
  // needs are loaded, as drawing would). The frame recorded stays for a DrawScene right after.
  uint64_t Fingerprint(SDL_Renderer* renderer, const Viewport& view);
  // Walks the scene and records what its frame draws into `ops`.
  void Record(SDL_Renderer* renderer, const Viewport& view);
  // Draws `ops`: all of them, or only within `area` (the rest of the output is kept).
  void Replay(SDL_Renderer* renderer, SDL_Surface* directTarget, const SDL_Rect& area, bool whole);
  std::vector<sdl::DrawOp> ops;    // the frame recorded last
  std::vector<sdl::DrawOp> shown;  // the frame last drawn (pictures: keys and bounds only)
  bool opsFresh = false;           // ops were recorded for the coming DrawScene
  uint64_t opsPrint = 0;
  bool hasShown = false;
  Viewport shownView;
  SDL_Surface* shownTarget = nullptr;
  // The object whose Button (or Toggle, or InputField) the pointer at this layout point
  // reaches, or empty (see the top of front_end.h). Also the ScrollRect object under it, when
  // asked.
  ObjectRef ButtonAt(glm::vec2 layout, ObjectRef* scroll = nullptr);
};

}  // namespace slots

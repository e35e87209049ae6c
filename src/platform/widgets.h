// Drawable components and user-interface widgets.
//
// These are models: the game and the tests set and read their fields; the SDL front end
// draws them each frame. Nothing here draws or reads input by itself. The input layer (or
// a test) calls Button::Click/Press/Release, Toggle::Click and InputField::SetText/EndEdit.
//
// Placement: an object under a Canvas is screen-space UI in the 800 × 480 layout (its
// RectTransform gives its size in layout pixels; its local x/y are its anchored position
// inside its parent). Objects outside a canvas are world objects drawn through the camera
// (SpriteRenderer, LineRenderer).
//
// Colours are RGBA floats in [0, 1]. Sections: events, colours and rich text, world
// renderers, layout, UI widgets.
#pragma once

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/camera.h"
#include "platform/component.h"
#include "platform/resources.h"

namespace slots {

// --- events -------------------------------------------------------------------------------

// A list of listeners called in the order they were added. A listener may add or remove
// listeners while the event runs; the change applies from the next Invoke. Copying a
// widget copies its listeners (as a template copy keeps its handlers).
template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;
  // Returns an id for RemoveListener.
  int AddListener(Listener fn) {
    listeners_.push_back({++lastId_, std::move(fn)});
    return lastId_;
  }
  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }
  void Invoke(Args... args) const {
    std::vector<Entry> snapshot = listeners_;
    for (const Entry& e : snapshot) e.fn(args...);
  }

 private:
  struct Entry {
    int id;
    Listener fn;
  };
  std::vector<Entry> listeners_;
  int lastId_ = 0;
};

// --- colours and rich text ------------------------------------------------------------------

using Color = glm::vec4;
// From 0..255 bytes.
constexpr Color Color32(int r, int g, int b, int a = 255) {
  return Color(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}
namespace colors {
inline constexpr Color white{1, 1, 1, 1};
inline constexpr Color black{0, 0, 0, 1};
inline constexpr Color clear{0, 0, 0, 0};
inline constexpr Color yellow{1, 1, 0, 1};
}  // namespace colors

// A colour by name ("yellow", "red", "white", "black", "green", "blue", "cyan", "magenta",
// "orange", "grey"/"gray", ...) or by "#RGB", "#RRGGBB", "#RRGGBBAA". False when unknown.
bool ParseColor(std::string_view text, Color& out);

// One stretch of text in one colour.
struct TextRun {
  std::string text;
  Color color;
};
// Splits marked-up text into coloured runs. The only markup is <color=VALUE>...</color>
// (VALUE as ParseColor takes it, optionally in quotes), which may nest; text outside any
// tag has baseColor. A tag that does not parse, or a </color> with nothing open, is kept
// as plain text. An unclosed <color> lasts to the end. Empty runs are left out.
std::vector<TextRun> SplitRichText(std::string_view text, Color baseColor);
// The text without its colour markup.
std::string StripRichText(std::string_view text);

// The ellipsis a cut text ends in.
inline constexpr std::string_view kEllipsis = "\u2026";
// Runs cut to fit maxWidth on one line: line breaks read as spaces; runs as wide as maxWidth
// or narrower are kept whole, wider ones are cut between two characters (never inside one)
// where the rest, with kEllipsis in the colour of the last character kept, fits. `measure`
// gives the width of a text. Nothing when not even the ellipsis fits.
std::vector<TextRun> FitWithEllipsis(std::vector<TextRun> runs, int maxWidth,
                                     const std::function<int(const std::string&)>& measure);

// --- world renderers ------------------------------------------------------------------------

// Draws a sprite at its object's world placement (centred on the sprite's pivot).
// Enable and disable it with Component::SetEnabled.
class SpriteRenderer : public ComponentOf<SpriteRenderer> {
 public:
  Sprite sprite;
  int sortingOrder = 0;  // higher draws above lower
  Color color = colors::white;
  bool flipX = false;
  bool flipY = false;
};

// A line through its points (the game uses two-point segments), widths in world units
// (layout pixels under a canvas), from startWidth at the first point to endWidth at the
// last. Points are world positions when useWorldSpace, else local to the object.
class LineRenderer : public ComponentOf<LineRenderer> {
 public:
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  Color color = colors::white;
  bool useWorldSpace = true;
  int sortingOrder = 0;

  int positionCount() const { return static_cast<int>(points_.size()); }
  void SetPositionCount(int n);              // new points start at the origin
  void SetPosition(int index, glm::vec3 p);  // index out of range: ignored (asserts)
  glm::vec3 GetPosition(int index) const;    // index out of range: the origin (asserts)
  const std::vector<glm::vec3>& positions() const { return points_; }

 private:
  std::vector<glm::vec3> points_{glm::vec3(0.0f), glm::vec3(0.0f)};
};

// An axis-aligned box in world units (min <= max on every axis for a box that holds anything).
struct WorldBox {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  bool empty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
  bool operator==(const WorldBox&) const = default;
};
WorldBox Intersect(const WorldBox& a, const WorldBox& b);

// Keeps what the world renderers of this object and of everything under it draw inside a box
// of this object's local space, as a window keeps the rows beyond it out of sight. Boxes
// nested under each other intersect. On the picture the box is the rectangle its projection
// covers (for the top-down camera of the machines, the box's X–Z face). UI under a canvas is
// not affected.
class ClipBox : public ComponentOf<ClipBox> {
 public:
  glm::vec3 min{0.0f};  // local corners
  glm::vec3 max{0.0f};

  // The world box around the corners taken through toWorld (the object's local-to-world
  // matrix, or that with a drawing transform on top).
  WorldBox BoundsThrough(const glm::mat4& toWorld) const;
  WorldBox worldBounds() const;
};

// The world box that clips what o's renderers draw: the intersection of the enabled ClipBoxes
// of o and its parents (active or not: this asks where it would draw), or none.
std::optional<WorldBox> WorldClipOf(const GameObject& o);

// --- layout ------------------------------------------------------------------------------------

// The UI rectangle of an object under a canvas. Its anchored position is the object's
// local position x and y (layout pixels from the parent rectangle's pivot).
class RectTransform : public ComponentOf<RectTransform> {
 public:
  glm::vec2 pivot{0.5f};  // normalized, (0, 0) bottom-left

  glm::vec2 sizeDelta() const { return size_; }  // width, height in layout pixels
  // Changing the size sends the named call "OnRectTransformDimensionsChange" to the object,
  // so components there (an off-screen view sized after it) can follow.
  void SetSizeDelta(glm::vec2 size);
  float width() const { return size_.x; }
  float height() const { return size_.y; }

  glm::vec2 anchoredPosition() const;
  void SetAnchoredPosition(glm::vec2 p);  // keeps local z

  // The rectangle in its own local coordinates: x, y of its bottom-left corner, width, height.
  glm::vec4 rect() const;

 private:
  glm::vec2 size_{100.0f, 100.0f};
};

// Marks its object's subtree as screen-space UI laid out for referenceResolution; the
// front end scales that layout to the window. Canvases draw above the world, by
// sortingOrder.
class Canvas : public ComponentOf<Canvas> {
 public:
  glm::vec2 referenceResolution{800.0f, 480.0f};
  int sortingOrder = 0;
  // The canvas an object belongs to: the nearest one on it or above it; empty for world
  // objects.
  static Ref<Canvas> Of(const GameObject& object);
};

// A scrolling view: the content rectangle moves inside its own rectangle along the allowed
// axes (the input layer drags it; components such as a snapping list ease it).
class ScrollRect : public ComponentOf<ScrollRect> {
 public:
  Ref<RectTransform> content;
  bool horizontal = true;
  bool vertical = true;
};

// --- UI widgets ------------------------------------------------------------------------------

// A picture in the UI. fillAmount cuts it, from fillOrigin along fillMethod, to that
// fraction (1: whole).
class Image : public ComponentOf<Image> {
 public:
  enum class FillMethod { Horizontal, Vertical };
  enum class FillOrigin { Start, End };  // left/bottom, right/top

  Sprite sprite;
  Color color = colors::white;
  float fillAmount = 1.0f;  // clamped to [0, 1] when drawn
  FillMethod fillMethod = FillMethod::Horizontal;
  FillOrigin fillOrigin = FillOrigin::Start;
  bool preserveAspect = false;  // fit the sprite inside the rectangle without stretching
  bool raycastTarget = true;    // takes pointer input
  // With raycastTarget, takes every press while it shows, wherever it falls: a panel smaller
  // than the screen keeps presses from the buttons beside it. What is drawn above it (its own
  // buttons, a panel over it) still gets the presses over itself.
  bool modal = false;
};

enum class TextAlignment {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

// A text label. `text` may hold colour markup (see SplitRichText) when richText is set;
// the front end draws runs(), tests usually read plainText(). A text that others typed (a
// player's name from the server) is drawn with richText off, as it is.
class Text : public ComponentOf<Text> {
 public:
  std::string text;
  Color color = colors::white;
  int fontSize = 14;  // layout pixels
  TextAlignment alignment = TextAlignment::MiddleCenter;
  bool richText = true;
  // Off: lines wrap by words at the rect's width. On: one line, cut to the width with an
  // ellipsis (FitWithEllipsis), for a column of figures or names.
  bool ellipsis = false;

  std::string plainText() const;
  std::vector<TextRun> runs() const;
};

// A picture shown whole: a shared picture, or a camera's off-screen picture (target wins
// when both are set).
class RawImage : public ComponentOf<RawImage> {
 public:
  Sprite texture;
  std::shared_ptr<RenderTarget> renderTexture;
  Color color = colors::white;
};

// A pressable widget. Click (a press and release on it) runs onClick when the button is
// interactable and its component active and enabled; otherwise nothing. Press and Release
// are the raw pointer-down and pointer-up events for hold gestures: they run
// onPress/onRelease whenever the component is active and enabled, interactable or not
// (like a separate pointer-event hook on the same object). Each returns whether it ran
// the listeners.
class Button : public ComponentOf<Button> {
 public:
  bool interactable = true;
  Event<> onClick;
  Event<> onPress;
  Event<> onRelease;

  bool Click();
  bool Press();
  bool Release();
  bool pressed() const { return pressed_; }  // between Press and Release

  void OnDisable() override;  // a disabled button is no longer pressed (no release event)

 private:
  bool pressed_ = false;
};

// An on/off switch. Click flips it (when interactable and active); SetIsOn sets it; both
// run onValueChanged(new value) only when the value changes.
class Toggle : public ComponentOf<Toggle> {
 public:
  bool interactable = true;
  Event<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on) { isOn_ = on; }
  bool Click();

 private:
  bool isOn_ = false;
};

// A one-line text entry. characterLimit counts characters (UTF-8 code points), 0: none.
class InputField : public ComponentOf<InputField> {
 public:
  bool interactable = true;
  int characterLimit = 0;
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;

  const std::string& text() const { return text_; }
  // Sets the text cut to characterLimit; onValueChanged when it changed.
  void SetText(std::string_view text);
  void SetTextWithoutNotify(std::string_view text);
  // The player finished editing: onEndEdit(text) when interactable and active.
  bool EndEdit();

  // Asks for the keyboard, as a click on the field would: the input layer takes the request
  // (TakeActivation) and starts editing with the whole text selected, so typing replaces it.
  void Activate();
  static Ref<InputField> TakeActivation();

  // Kept by the input layer while the field is edited, for the field's own look (a caret,
  // the selected text marked).
  bool focused = false;
  bool allSelected = false;

 private:
  std::string text_;
};

}  // namespace slots

/*
 * Turns colour names, hex codes and colour markup into coloured text runs, works out the world
 * boxes that clip drawing, and applies the state rules of the UI widgets. One markup walker feeds
 * both the splitting and the stripping of rich text, so the two agree on what counts as a tag;
 * Text picks between them and the raw string by its richText flag. Clip boxes and canvases are
 * found by climbing from an object through its parents. The widgets store their new state before
 * they run listeners, so a listener that reads the widget sees the new value. Keyboard requests
 * from input fields go through one shared slot that is emptied when read.
 */
#include "platform/widgets.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <limits>

namespace slots {

// --- colours and rich text ------------------------------------------------------------------

namespace {

struct NamedColor {
  std::string_view name;
  uint32_t rgb;
};

// The usual web colour names that labels are likely to use.
constexpr std::array<NamedColor, 23> kNamedColors{{
    {"aqua", 0x00ffff},      {"black", 0x000000},   {"blue", 0x0000ff},    {"brown", 0xa52a2a},  {"cyan", 0x00ffff},
    {"darkblue", 0x0000a0},  {"fuchsia", 0xff00ff}, {"green", 0x008000},   {"grey", 0x808080},   {"gray", 0x808080},
    {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},    {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"navy", 0x000080},
    {"olive", 0x808000},     {"orange", 0xffa500},  {"purple", 0x800080},  {"red", 0xff0000},    {"silver", 0xc0c0c0},
    {"teal", 0x008080},      {"white", 0xffffff},   {"yellow", 0xffff00},
}};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The size test must come first: std::equal reads as many characters from b as a has. The casts
  // to unsigned char are needed because std::tolower is undefined for negative char values other
  // than EOF.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// At text[i] == '<': the length of a "<color=VALUE>" tag and its colour, or 0.
size_t OpenTag(std::string_view text, size_t i, Color& color) {
  constexpr std::string_view kOpen = "<color=";
  if (!StartsWithNoCase(text.substr(i), kOpen)) return 0;
  size_t close = text.find('>', i + kOpen.size());
  if (close == std::string_view::npos) return 0;
  std::string_view value = text.substr(i + kOpen.size(), close - i - kOpen.size());
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  // ParseColor writes its result only on success, so a rejected tag leaves color untouched.
  if (!ParseColor(value, color)) return 0;
  // Counts the tag from '<' through '>': for "<color=#f00>" at i = 0, close is 11 and the length
  // is 12.
  return close - i + 1;
}

constexpr std::string_view kClose = "</color>";

// Walks the markup, calling emit(text piece, colour) for each stretch of plain text.
template <class Emit>
void WalkRichText(std::string_view text, Color base, Emit&& emit) {
  // Open colours, innermost last; popping one returns to the enclosing colour, or to base when
  // none is left.
  std::vector<Color> stack;
  size_t runStart = 0;
  std::string pending;
  auto current = [&] { return stack.empty() ? base : stack.back(); };
  auto flush = [&](size_t upTo) {
    pending.append(text.substr(runStart, upTo - runStart));
    if (!pending.empty()) emit(pending, current());
    pending.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      Color c;
      if (size_t n = OpenTag(text, i, c)) {
        // The text before the tag must go out before the push, while current() still gives the
        // outer colour. In "a<color=red>b</color>c" this emits "a" in base, then "b" in red at the
        // closing tag, then "c" in base.
        flush(i);
        stack.push_back(c);
        i += n;
        runStart = i;
        continue;
      }
      if (!stack.empty() && StartsWithNoCase(text.substr(i), kClose)) {
        flush(i);
        stack.pop_back();
        i += kClose.size();
        runStart = i;
        continue;
      }
    }
    // A '<' that opens or closes nothing is stepped over like any other character, so it stays in
    // the current run as plain text.
    ++i;
  }
  flush(text.size());
}

}  // namespace

bool ParseColor(std::string_view text, Color& out) {
  if (!text.empty() && text.front() == '#') {
    std::string_view hex = text.substr(1);
    if (hex.size() != 3 && hex.size() != 6 && hex.size() != 8) return false;
    int v[8];
    for (size_t k = 0; k < hex.size(); ++k)
      if ((v[k] = HexDigit(hex[k])) < 0) return false;
    if (hex.size() == 3) {
      // Multiplying by 17 doubles the digit: f is 15, and 15 * 17 = 255, the same as ff.
      out = Color32(v[0] * 17, v[1] * 17, v[2] * 17);
    } else {
      int a = hex.size() == 8 ? v[6] * 16 + v[7] : 255;
      out = Color32(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5], a);
    }
    return true;
  }
  for (const NamedColor& n : kNamedColors) {
    if (EqualsNoCase(text, n.name)) {
      out = Color32(int(n.rgb >> 16), int((n.rgb >> 8) & 0xff), int(n.rgb & 0xff));
      return true;
    }
  }
  return false;
}

std::vector<TextRun> SplitRichText(std::string_view text, Color baseColor) {
  std::vector<TextRun> runs;
  WalkRichText(text, baseColor, [&](const std::string& piece, Color c) {
    // Neighbouring pieces of equal colour are joined, so
    // "<color=red>a</color><color=red>b</color>" gives a single run "ab".
    if (!runs.empty() && runs.back().color == c)
      runs.back().text += piece;
    else
      runs.push_back({piece, c});
  });
  return runs;
}

std::string StripRichText(std::string_view text) {
  std::string out;
  WalkRichText(text, colors::white, [&](const std::string& piece, Color) { out += piece; });
  return out;
}

std::vector<TextRun> FitWithEllipsis(std::vector<TextRun> runs, int maxWidth,
                                     const std::function<int(const std::string&)>& measure) {
  std::string all;
  for (TextRun& run : runs) {
    // The runs themselves are changed, not just the joined copy, so the returned runs hold no line
    // breaks either. Swapping one byte for one byte keeps their lengths in step with the offsets
    // into all.
    std::replace(run.text.begin(), run.text.end(), '\n', ' ');
    all += run.text;
  }
  if (measure(all) <= maxWidth) return runs;
  // The character boundaries of the whole text (UTF-8: a byte that does not continue one).
  std::vector<size_t> cuts;
  for (size_t i = 0; i < all.size(); ++i) {
    if ((static_cast<unsigned char>(all[i]) & 0xC0) != 0x80) cuts.push_back(i);
  }
  // The most characters that fit with the ellipsis; widths grow with the text kept.
  size_t lo = 0, hi = cuts.size();
  const auto fits = [&](size_t n) {
    return measure(all.substr(0, n < cuts.size() ? cuts[n] : all.size()) + std::string(kEllipsis)) <= maxWidth;
  };
  // Establishes what the search relies on: lo is a count known to fit.
  if (!fits(0)) return {};
  while (lo < hi) {
    // Rounded up so that the range always shrinks: with lo = 3 and hi = 4, mid is 4, while
    // rounding down would give 3 and repeat forever when 3 fits.
    const size_t mid = (lo + hi + 1) / 2;
    if (fits(mid)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  // From here on the count is in bytes, not characters. With runs "ab" and "cd" and keep = 3, the
  // loop takes "ab" whole and "c" from the second, which then gets the ellipsis.
  size_t keep = lo < cuts.size() ? cuts[lo] : all.size();
  std::vector<TextRun> out;
  for (TextRun& run : runs) {
    if (keep == 0) break;
    const size_t take = std::min(keep, run.text.size());
    if (take > 0) out.push_back({run.text.substr(0, take), run.color});
    keep -= take;
  }
  if (out.empty()) {
    out.push_back({std::string(kEllipsis), runs.front().color});
  } else {
    out.back().text += kEllipsis;
  }
  return out;
}

std::string Text::plainText() const { return richText ? StripRichText(text) : text; }

std::vector<TextRun> Text::runs() const {
  if (richText) return SplitRichText(text, color);
  if (text.empty()) return {};
  return {TextRun{text, color}};
}

// --- world renderers ------------------------------------------------------------------------

WorldBox Intersect(const WorldBox& a, const WorldBox& b) { return {glm::max(a.min, b.min), glm::min(a.max, b.max)}; }

WorldBox ClipBox::BoundsThrough(const glm::mat4& toWorld) const {
  // Starts inside out, so the first corner replaces both limits.
  WorldBox box{glm::vec3(std::numeric_limits<float>::max()), glm::vec3(std::numeric_limits<float>::lowest())};
  // All eight corners are needed, since under a rotation any of them may be the extreme one. The
  // bits of corner pick the x, y and z side: 5 is binary 101, giving max.x, min.y, max.z.
  for (int corner = 0; corner < 8; ++corner) {
    const glm::vec3 local((corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y, (corner & 4) ? max.z : min.z);
    const glm::vec3 world(toWorld * glm::vec4(local, 1.0f));
    box.min = glm::min(box.min, world);
    box.max = glm::max(box.max, world);
  }
  return box;
}

WorldBox ClipBox::worldBounds() const { return BoundsThrough(transform().localToWorld()); }

// No value means nothing clips. Boxes that do not overlap still give a value, one whose empty() is
// true: x ranges 0..2 and 3..5 intersect to min 3, max 2.
std::optional<WorldBox> WorldClipOf(const GameObject& o) {
  std::optional<WorldBox> clip;
  for (const GameObject* at = &o; at;) {
    if (Ref<ClipBox> box = at->GetComponent<ClipBox>(); box && box->enabled()) {
      clip = clip ? Intersect(*clip, box->worldBounds()) : box->worldBounds();
    }
    ObjectRef up = at->parent();
    at = up ? up.get() : nullptr;
  }
  return clip;
}

// Points that remain keep their positions; a negative count is treated as zero.
void LineRenderer::SetPositionCount(int n) { points_.resize(static_cast<size_t>(std::max(n, 0)), glm::vec3(0.0f)); }

void LineRenderer::SetPosition(int index, glm::vec3 p) {
  assert(index >= 0 && index < positionCount() && "line point index out of range");
  if (index >= 0 && index < positionCount()) points_[static_cast<size_t>(index)] = p;
}

glm::vec3 LineRenderer::GetPosition(int index) const {
  assert(index >= 0 && index < positionCount() && "line point index out of range");
  if (index >= 0 && index < positionCount()) return points_[static_cast<size_t>(index)];
  return glm::vec3(0.0f);
}

// --- layout ------------------------------------------------------------------------------------

void RectTransform::SetSizeDelta(glm::vec2 size) {
  // An unchanged size sends no message, so a handler that sets the same size again does not start
  // another round.
  if (size == size_) return;
  size_ = size;
  if (ObjectRef o = object()) o->SendMessage("OnRectTransformDimensionsChange");
}

glm::vec2 RectTransform::anchoredPosition() const {
  glm::vec3 p = transform().localPosition();
  return {p.x, p.y};
}

void RectTransform::SetAnchoredPosition(glm::vec2 p) {
  glm::vec3 local = transform().localPosition();
  transform().SetLocalPosition({p.x, p.y, local.z});
}

// The origin is the pivot: a 100 by 100 rectangle with pivot 0.5 gives (-50, -50, 100, 100).
glm::vec4 RectTransform::rect() const { return {-pivot.x * size_.x, -pivot.y * size_.y, size_.x, size_.y}; }

Ref<Canvas> Canvas::Of(const GameObject& object) {
  if (Ref<Canvas> c = object.GetComponent<Canvas>()) return c;
  for (ObjectRef p = object.parent(); p; p = p->parent())
    if (Ref<Canvas> c = p->GetComponent<Canvas>()) return c;
  return {};
}

// --- UI widgets ------------------------------------------------------------------------------

bool Button::Click() {
  if (!interactable || !isActiveAndEnabled()) return false;
  onClick.Invoke();
  return true;
}

bool Button::Press() {
  if (!isActiveAndEnabled()) return false;
  pressed_ = true;
  onPress.Invoke();
  return true;
}

bool Button::Release() {
  if (!isActiveAndEnabled()) return false;
  pressed_ = false;
  onRelease.Invoke();
  return true;
}

// Release does nothing on a disabled button, so without this reset the flag could stay set after
// the button is enabled again.
void Button::OnDisable() { pressed_ = false; }

void Toggle::SetIsOn(bool on) {
  if (on == isOn_) return;
  isOn_ = on;
  onValueChanged.Invoke(on);
}

bool Toggle::Click() {
  if (!interactable || !isActiveAndEnabled()) return false;
  SetIsOn(!isOn_);
  return true;
}

namespace {
// The text cut to at most `limit` UTF-8 code points (0: no limit).
std::string_view CutToCharacters(std::string_view text, int limit) {
  if (limit <= 0) return text;
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    // Cuts just before the first byte of the character past the limit, so no character is split.
    // With limit 2, "aéb" is cut at byte 3, keeping "a" and the two bytes of "é".
    if (startsCharacter && ++count > limit) return text.substr(0, i);
  }
  return text;
}
}  // namespace

void InputField::SetText(std::string_view text) {
  std::string_view cut = CutToCharacters(text, characterLimit);
  // Compares after cutting: with limit 3, setting "abcd" over "abc" changes nothing and notifies
  // nobody.
  if (cut == text_) return;
  text_ = std::string(cut);
  onValueChanged.Invoke(text_);
}

void InputField::SetTextWithoutNotify(std::string_view text) {
  text_ = std::string(CutToCharacters(text, characterLimit));
}

namespace {
// One slot for all fields, so a later request replaces one not yet taken.
Ref<InputField>& ActivationAsked() {
  static Ref<InputField> field;
  return field;
}
}  // namespace

void InputField::Activate() {
  // shared_from_this needs the field to be owned by a shared_ptr already, so this cannot be called
  // from a constructor.
  ActivationAsked() = Ref<InputField>(std::static_pointer_cast<InputField>(shared_from_this()));
}

Ref<InputField> InputField::TakeActivation() {
  Ref<InputField> f = ActivationAsked();
  // Cleared on reading, so each request is handed out once; with none waiting, the result is
  // empty.
  ActivationAsked() = {};
  return f;
}

bool InputField::EndEdit() {
  if (!interactable || !isActiveAndEnabled()) return false;
  std::string copy = text_;  // a listener may change the text
  onEndEdit.Invoke(copy);
  return true;
}

}  // namespace slots

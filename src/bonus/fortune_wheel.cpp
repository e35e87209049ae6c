// The coin wheel and the wheel lights.
//
// Sections: finding the scene's one configuration and wheel, the configuration and the
// segment views, the light patterns, the coin wheel (creation, money, the spin and its physics),
// the light ring on its own.
#include "bonus/fortune_wheel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/format.h"
#include "platform/engine.h"
#include "platform/settings.h"
#include "session/coin_purse.h"

namespace slots {

namespace {

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

// --- the first live one of a kind ------------------------------------------------------------

// Every live component of kind T in creation order; Instance() is the first, kept until it dies.
template <class T>
struct LiveList {
  static std::vector<Ref<T>>& All() {
    static std::vector<Ref<T>> all;
    return all;
  }
  static Ref<T>& Cached() {
    static Ref<T> cached;
    return cached;
  }
  static void Add(T& c) { All().push_back(Ref<T>(std::static_pointer_cast<T>(c.shared_from_this()))); }
  static void Remove(T& c) {
    auto& all = All();
    all.erase(std::remove_if(all.begin(), all.end(), [&](const Ref<T>& r) { return !r || r.get() == &c; }), all.end());
    if (Cached().get() == &c) Cached().reset();
  }
  static Ref<T> First() {
    if (Cached()) return Cached();
    for (const Ref<T>& r : All()) {
      if (r && r->IsAlive()) return Cached() = r;
    }
    return {};
  }
};

// An angle in degrees brought into [0, 360).
float Wrap360(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a < 0) a += 360.0f;
  return a;
}

}  // namespace

// --- configuration and segment views ----------------------------------------------------------

Ref<FortuneWheelConfig> FortuneWheelConfig::Instance() { return LiveList<FortuneWheelConfig>::First(); }

std::string FortuneWheelConfig::GetValueFormated(int64_t val) { return FormatNumber(static_cast<double>(val)); }

void FortuneWheelConfig::Awake() {
  LiveList<FortuneWheelConfig>::Add(*this);
  if (!wheelPart) return;
  const ObjectRef parent = wheelPart->parent();
  for (size_t i = 1; i < prizes.size(); ++i) {
    ObjectRef copy = Instantiate(wheelPart, parent, false);
    if (Ref<WheelPart> part = copy->GetComponent<WheelPart>()) part->UpdateData(static_cast<int32_t>(i));
    copy->SetActive(true);
  }
  if (Ref<WheelPart> part = wheelPart->GetComponent<WheelPart>(); part && !prizes.empty()) part->UpdateData(0);
  // Without prizes there is no segment to show, not even the template's.
  wheelPart->SetActive(!prizes.empty());
}

void FortuneWheelConfig::OnDestroy() { LiveList<FortuneWheelConfig>::Remove(*this); }

void WheelPart::UpdateData(int32_t i) {
  index = i;
  // A copy of the template still points at the template's label (copies keep their fields as
  // they are): it takes the label of its own.
  bool own = false;
  for (ObjectRef o = valueText ? valueText->object() : ObjectRef(); o && !own; o = o->parent())
    own = o.get() == &gameObject();
  if (!own) valueText = gameObject().GetComponentInChildren<Text>(true);
  const Ref<FortuneWheelConfig> config = FortuneWheelConfig::Instance();
  if (!valueText || !config || i < 0 || static_cast<size_t>(i) >= config->prizes.size()) return;
  valueText->text = FormatInt(config->prizes[static_cast<size_t>(i)]);
}

void DotLight::Awake() {
  if (spRend) return;
  spRend = gameObject().GetComponent<Image>();
  if (!spRend && gameObject().childCount() > 0) spRend = gameObject().GetChild(0)->GetComponent<Image>();
}

void DotLight::Show(const Sprite& sprite) {
  if (!spRend) Awake();
  if (spRend) spRend->sprite = sprite;
}

// --- light patterns ------------------------------------------------------------------------------

void LightRing::CollectLights() {
  lightObjs.clear();
  if (!lightsParent) return;
  for (const ObjectRef& child : lightsParent->children()) {
    if (!child->activeSelf()) continue;
    if (Ref<DotLight> light = child->GetComponent<DotLight>()) lightObjs.push_back(light);
  }
}

void LightRing::SetLight(size_t i, bool on) {
  if (i < lightObjs.size() && lightObjs[i]) lightObjs[i]->Show(dots[on ? 1 : 0]);
}

void LightRing::AnimateWheel(bool playAnim) {
  StopAllTasks();
  for (size_t i = 0; i < lightObjs.size(); ++i) {
    if (lightObjs[i] && lightObjs[i]->spRend) SetLight(i, false);
  }
  if (playAnim) {
    StartTask(Idle(false, true));
  } else {
    for (int32_t start : ChaseStarts()) StartTask(Chase(start));
  }
}

void LightRing::Update() {
  const bool shown = !shownBy || shownBy->isShown();
  if (shown == lit_) return;
  lit_ = shown;
  OnShown(shown);
}

void LightRing::OnShown(bool shown) {
  if (shown) {
    AnimateWheel(true);
  } else {
    StopAllTasks();
  }
}

Task LightRing::Idle(bool aOn, bool bOn) {
  co_await WaitSeconds(kIdleStep);
  ++count;
  for (size_t i = 0; i < lightObjs.size(); ++i) SetLight(i, i % 2 == 0 ? aOn : bOn);
  if (count < lightRandom.Range(10, 30)) {
    StartTask(Idle(bOn, aOn));
  } else {
    StartTask(Sweep(0));
  }
}

Task LightRing::Sweep(int32_t i) {
  if (i >= lightCount()) {
    count = 0;
    StartTask(Idle(false, true));
    co_return;
  }
  SetLight(static_cast<size_t>(i), true);
  co_await WaitSeconds(kSweepStep);
  SetLight(static_cast<size_t>(i), false);
  co_await NextFrame();
  StartTask(Sweep(i + 1));
}

Task LightRing::Chase(int32_t i) {
  co_await WaitSeconds(kChaseWait);
  if (i >= lightCount() - 1) {
    StartTask(Chase(0));
    co_return;
  }
  SetLight(static_cast<size_t>(i), true);
  SetLight(static_cast<size_t>(i) + 1, true);
  co_await WaitSeconds(kChaseOn);
  SetLight(static_cast<size_t>(i), false);
  SetLight(static_cast<size_t>(i) + 1, false);
  StartTask(Chase(i + 2));
}

// --- the coin wheel: creation and money ----------------------------------------------------------

Ref<FortuneWheel> FortuneWheel::Instance() { return LiveList<FortuneWheel>::First(); }

int32_t FortuneWheel::rewardCount() const {
  const Ref<FortuneWheelConfig> config = FortuneWheelConfig::Instance();
  return config ? static_cast<int32_t>(config->prizes.size()) : 0;
}

void FortuneWheel::Awake() {
  LiveList<FortuneWheel>::Add(*this);
  const Ref<FortuneWheelConfig> config = FortuneWheelConfig::Instance();
  if (config) dots = config->illuminatiDots;

  SettingsKeys store(Settings::Store());
  int32_t coins = StoredCoins(store, kStartCoins);
  // A spin cut off before its stop (a quit or a kill) is paid now: its prize was due at the press.
  if (store.HasKey(kSpinKey) && storeCoins) {
    const CoinRecord resumed = ResumeCoins(store, kStartCoins);
    coins = resumed.coins;
    HandedOver(resumed.ticket);
  } else if (store.HasKey(kSpinKey)) {  // a picture of the screen: paid in memory only
    coins = static_cast<int32_t>(std::min<int64_t>(int64_t{coins} + std::max(0, store.GetInt(kSpinKey, 0)), INT32_MAX));
  }
  _coins = coins;
  if (coinsText) coinsText->text = FortuneWheelConfig::GetValueFormated(_coins);

  if (spinButton) {
    Ref<FortuneWheel> self(std::static_pointer_cast<FortuneWheel>(shared_from_this()));
    spinButton->onClick.AddListener([self] {
      if (self) self->onClickSpinNow();
    });
    spinButton->interactable = _coins >= cost;
  }
  spinning = false;

  // An empty prize list leaves no segments: no angle per segment and no spin (see onClickSpinNow).
  const int32_t n = rewardCount();
  anglePerReward = n > 0 ? static_cast<float>(360 / n) : 0.0f;
  wheelParts.clear();
  if (wheelPartsParent) {
    for (const ObjectRef& child : wheelPartsParent->children()) {
      if (!child->activeSelf()) continue;
      Ref<WheelPart> part = child->GetComponent<WheelPart>();
      if (!part) continue;
      child->transform().SetLocalEulerAngles(glm::vec3(0, 0, -anglePerReward * static_cast<float>(wheelParts.size())));
      wheelParts.push_back(part);
    }
  }

  // L lights on L + 7 places: places 7 to 13 stay dark, a gap in the ring.
  CollectLights();
  const int32_t lights = lightCount();
  anglePerLight = static_cast<float>(360 / (lights + 7));
  for (int32_t j = 0, next = 0; j < lights + 7 && next < lights; ++j) {
    if (j >= 7 && j <= 13) continue;
    lightObjs[static_cast<size_t>(next++)]->transform().SetLocalEulerAngles(
        glm::vec3(0, 0, -anglePerLight * static_cast<float>(j)));
  }

  audSource.clear();
  for (size_t i = 0; i < kTickVoices; ++i) {
    Ref<AudioSource> voice = gameObject().AddComponent<AudioSource>();
    voice->loop = false;
    voice->playOnAwake = false;
    audSource.push_back(voice);
  }
  BuildPhysics();
  AnimateWheel(true);
}

void FortuneWheel::OnDestroy() { LiveList<FortuneWheel>::Remove(*this); }

void FortuneWheel::OnShown(bool shown) {
  if (spinning) {
    lit_ = true;  // a spin ends with its prize, shown or not
    return;
  }
  LightRing::OnShown(shown);
  // A count-up stopped with the lights ends on its figure.
  if (!shown && coinsText) coinsText->text = FortuneWheelConfig::GetValueFormated(_coins);
}

void FortuneWheel::OnApplicationPause(bool paused) {
  if (!paused || !storeCoins) return;
  SettingsKeys store(Settings::Store());
  HandedOver(SaveCoins(store, _coins));
}

void FortuneWheel::HandedOver(int64_t ticket) {
  save_ = ticket;
  if (onSave && ticket != 0) onSave(ticket);
}

void FortuneWheel::StoreCoins(int32_t value, const int32_t* prizeDue) {
  if (!storeCoins) return;
  SettingsKeys store(Settings::Store());
  HandedOver(CommitCoins(store, value, prizeDue ? std::optional<int32_t>(*prizeDue) : std::nullopt));
}

Task FortuneWheel::WaitForSave() {
  bool told = false;
  while (save_ != 0) {
    Settings& store = Settings::Store();
    const Settings::SaveState state = store.StateOf(save_);
    if (state == Settings::SaveState::Written) {
      save_ = 0;
    } else if (state == Settings::SaveState::Pending) {
      co_await NextFrame();
    } else {
      if (!told) std::fprintf(stderr, "coin wheel: the coins could not be saved; the wheel waits until they are\n");
      told = true;
      co_await WaitSeconds(kSaveRetrySeconds);
      HandedOver(store.SaveInBackground());
    }
  }
}

void FortuneWheel::SetCoins(int32_t value) {
  _coins = value;
  StoreCoins(value, nullptr);
  if (coinsText) coinsText->text = FortuneWheelConfig::GetValueFormated(value);
}

void FortuneWheel::SetSelectedReward(int32_t value) {
  const int32_t n = rewardCount();
  _selectReward = n > 0 ? std::clamp(value, 0, n - 1) : 0;
  if (!selectedText) return;
  const Ref<FortuneWheelConfig> config = FortuneWheelConfig::Instance();
  if (spinning && n > 0 && config) {
    selectedText->text = FortuneWheelConfig::GetValueFormated(config->prizes[static_cast<size_t>(_selectReward)]);
  } else {
    selectedText->text.clear();
  }
}

// --- the coin spin -------------------------------------------------------------------------------

int32_t FortuneWheel::SegmentAt(float angle) const {
  const int32_t n = static_cast<int32_t>(wheelParts.size());
  if (n == 0 || anglePerReward <= 0) return -1;
  // Part i faces the pointer when the wheel stands at anglePerReward × i.
  int32_t best = 0;
  float bestGap = 360.0f;
  for (int32_t i = 0; i < n; ++i) {
    float gap = std::fabs(Wrap360(angle - anglePerReward * static_cast<float>(i)));
    gap = std::min(gap, 360.0f - gap);
    if (gap < bestGap) {
      bestGap = gap;
      best = i;
    }
  }
  return wheelParts[static_cast<size_t>(best)]->index;
}

float FortuneWheel::wheelAngle() const {
  return wheelToRotate ? wheelToRotate->transform().localEulerAngles().z : 0.0f;
}

void FortuneWheel::onClickSpinNow() {
  const Ref<FortuneWheelConfig> config = FortuneWheelConfig::Instance();
  if (!config || config->prizes.empty() || spinning) return;
  if (_coins - cost < 0) return;
  // The stop is decided now, so its prize is known: the debit and the prize due in one save.
  const int32_t target = targetToStopOn();
  const int32_t due = SegmentAt(EndAngle(target));
  const int32_t prizeDue = due >= 0 ? config->prizes[static_cast<size_t>(due)] : 0;
  if (storeCoins) {
    SettingsKeys store(Settings::Store());
    const std::optional<CoinRecord> pressed = PressCoinSpin(store, _coins, cost, prizeDue);
    if (!pressed) return;
    _coins = pressed->coins;
    HandedOver(pressed->ticket);
  } else {
    _coins -= cost;
  }
  if (coinsText) coinsText->text = FortuneWheelConfig::GetValueFormated(_coins);
  if (spinButton) spinButton->interactable = false;
  pendingTarget_ = target;
  StartSpin();
}

float FortuneWheel::EndAngle(int32_t target) const {
  const Ref<FortuneWheelConfig> config = FortuneWheelConfig::Instance();
  const float turns = config ? static_cast<float>(config->speedMultiplier) : 0.0f;
  return anglePerReward * static_cast<float>(target) + turns * 360.0f;
}

void FortuneWheel::StartSpin() {
  const Ref<FortuneWheelConfig> config = FortuneWheelConfig::Instance();
  if (spinning || !config || config->prizes.empty()) return;
  const int32_t target = pendingTarget_ >= 0 ? pendingTarget_ : targetToStopOn();
  pendingTarget_ = -1;
  lastTarget_ = target;
  AnimateWheel(false);
  StartTask(Rotate(static_cast<float>(config->duration), EndAngle(target)));
}

Task FortuneWheel::Rotate(float time, float endAngle) {
  spinning = true;
  SetSelectedReward(_selectReward);
  float elapsed = 0;
  const float start = Wrap360(wheelAngle());
  const float delta = endAngle - start;
  // The physics wheel keeps its own whole turns; it follows the drawn one's moves from here.
  drawnDegrees_ = setDegrees_ = start;
  const Ref<FortuneWheelConfig> config = FortuneWheelConfig::Instance();
  while (elapsed < time) {
    const float fraction = config ? config->animationCurve.Evaluate(elapsed / time) : elapsed / time;
    SetWheelAngle(start + delta * fraction);
    FollowWheel(Time::deltaTime());
    elapsed += Time::deltaTime();
    co_await NextFrame();
  }
  // The stop shows the prize: only once the press's debit and prize due are in the file.
  if (save_ != 0) co_await WaitForSave();
  SetWheelAngle(start + delta);
  FollowWheel(Time::deltaTime(), true);
  const int32_t before = _coins;
  const int32_t n = rewardCount();
  const int32_t prize = config && n > 0 ? config->prizes[static_cast<size_t>(std::clamp(_selectReward, 0, n - 1))] : 0;
  GivePrize();
  StartTask(CountUp(coinsText, before, before + prize));
}

void FortuneWheel::GivePrize() {
  AnimateWheel(true);
  spinning = false;
  // The rule goes by the balance before the prize: a spin that left too little keeps the
  // button off even when its prize would pay for the next one.
  if (spinButton) spinButton->interactable = _coins >= cost;
  const Ref<FortuneWheelConfig> config = FortuneWheelConfig::Instance();
  const int32_t n = rewardCount();
  const int32_t prize = config && n > 0 ? config->prizes[static_cast<size_t>(std::clamp(_selectReward, 0, n - 1))] : 0;
  if (storeCoins) {
    SettingsKeys store(Settings::Store());
    const CoinRecord stopped = StopCoinSpin(store, _coins, prize);
    _coins = stopped.coins;
    HandedOver(stopped.ticket);
  } else {
    _coins = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(_coins) + prize, INT32_MIN, INT32_MAX));
  }
  if (coinsText) coinsText->text = FortuneWheelConfig::GetValueFormated(_coins);
  SetSelectedReward(0);
}

Task FortuneWheel::CountUp(Ref<Text> label, int32_t from, int32_t to) {
  if (!label) co_return;
  label->text = FormatInt(from);
  float elapsed = 0;
  while (true) {
    co_await NextFrame();
    elapsed += Time::deltaTime();
    if (!label) co_return;
    if (elapsed >= kCountUpSeconds) break;
    const double shown =
        std::trunc(from + (static_cast<double>(to) - from) * std::min(elapsed / kCountUpSeconds, 1.0f));
    label->text = FortuneWheelConfig::GetValueFormated(static_cast<int64_t>(shown));
  }
  label->text = FortuneWheelConfig::GetValueFormated(to);
}

void FortuneWheel::PlayHitClip() {
  const Ref<FortuneWheelConfig> config = FortuneWheelConfig::Instance();
  for (const Ref<AudioSource>& voice : audSource) {
    if (!voice || voice->isPlaying()) continue;
    voice->clip = config ? config->tingSound : AudioClip();
    voice->Play();
    ++ticksPlayed_;
    return;
  }
  ++ticksDropped_;
}

// --- the spin's physics --------------------------------------------------------------------------

void FortuneWheel::BuildPhysics() {
  physics_ = std::make_shared<Physics2D>();
  const float metres = 1.0f / kPixelsPerMetre;
  physicsDegrees_ = drawnDegrees_ = Wrap360(wheelAngle());
  wheelBody_ = physics_->CreateBody(BodyKind::Kinematic, {0, 0}, physicsDegrees_ * kDegrees);
  // Each segment's area: a band of the rim around its place, in pieces of at most 45 degrees
  // (Box2D polygons are convex and hold at most eight points).
  const float outer = wheelRadius * metres;
  const float inner = std::max(0.0f, pointerReach - 3.0f * pointerRadius) * metres;
  for (size_t p = 0; p < wheelParts.size(); ++p) {
    const float centre = 90.0f - anglePerReward * static_cast<float>(p);
    const int32_t pieces = std::max(1, static_cast<int32_t>(std::ceil(anglePerReward / 45.0f)));
    const float width = anglePerReward / static_cast<float>(pieces);
    for (int32_t k = 0; k < pieces; ++k) {
      const float a0 = (centre - anglePerReward * 0.5f + width * static_cast<float>(k)) * kDegrees;
      const float a1 = a0 + width * kDegrees;
      const float am = (a0 + a1) * 0.5f;
      auto at = [](float r, float a) { return glm::vec2(r * std::cos(a), r * std::sin(a)); };
      const glm::vec2 points[] = {at(outer, a0), at(outer, am), at(outer, a1), at(inner, a1), at(inner, a0)};
      physics_->AddPolygon(wheelBody_, points, kPartTag | static_cast<uint32_t>(p), true);
    }
  }
  if (wheelToRotate) {
    // Pegs are the wheel's own children, placed in layout pixels from its centre.
    uint32_t peg = 0;
    for (const ObjectRef& child : wheelToRotate->children()) {
      const Ref<DotForSound> dot = child->GetComponent<DotForSound>();
      if (!dot || !child->activeSelf()) continue;
      const glm::vec3 at = child->transform().localPosition();
      physics_->AddCircle(wheelBody_, glm::vec2(at.x, at.y) * metres, dot->radius * metres, kPegTag | peg++, false);
    }
  }
  pointerBody_ = physics_->CreateBody(BodyKind::Dynamic, {0, pointerReach * metres}, 0);
  physics_->AddCircle(pointerBody_, {0, 0}, pointerRadius * metres, kPointerTag, false);
  physics_->Hold(pointerBody_);
  // One still step: the segment under the pointer at rest is entered.
  physics_->Step(1.0f / 60.0f, 1);
  for (const ContactBegin& c : physics_->TakeBegun()) {
    const uint32_t other = c.tagA == kPointerTag ? c.tagB : c.tagA;
    if ((other & ~kTagMask) == kPartTag && (other & kTagMask) < wheelParts.size()) {
      _selectReward = wheelParts[other & kTagMask]->index;
    }
  }
}

void FortuneWheel::SetWheelAngle(float degrees) {
  setDegrees_ = degrees;
  if (!wheelToRotate) return;
  const glm::vec3 e = wheelToRotate->transform().localEulerAngles();
  wheelToRotate->transform().SetLocalEulerAngles(glm::vec3(e.x, e.y, degrees));
}

void FortuneWheel::FollowWheel(float seconds, bool flush) {
  if (!physics_) return;
  // Fixed steps of game time; a frame shorter than one leaves its move to the next frame, and
  // the spin's last frame steps what is left so the stop is seen.
  accumulator_ += std::max(0.0f, seconds);
  int32_t steps = static_cast<int32_t>(accumulator_ / kPhysicsStep);
  if (flush && steps == 0) steps = 1;
  if (steps == 0) return;
  accumulator_ = std::max(0.0f, accumulator_ - static_cast<float>(steps) * kPhysicsStep);
  // The angle as the rotation set it, not as read back (which may come wrapped).
  const float move = setDegrees_ - drawnDegrees_;
  drawnDegrees_ = setDegrees_;
  // A wheel turned faster than kMaxDegreesPerStep a step is cut finer, so no peg slips past.
  const int32_t substeps = std::max(steps, static_cast<int32_t>(std::ceil(std::fabs(move) / kMaxDegreesPerStep)));
  physicsDegrees_ += move;
  physics_->TurnTo(wheelBody_, physicsDegrees_ * kDegrees);
  physics_->Step(static_cast<float>(steps) * kPhysicsStep, substeps);
  for (const ContactBegin& c : physics_->TakeBegun()) {
    if (c.tagA != kPointerTag && c.tagB != kPointerTag) continue;
    const uint32_t other = c.tagA == kPointerTag ? c.tagB : c.tagA;
    if ((other & ~kTagMask) == kPartTag && c.sensor) {
      const size_t part = other & kTagMask;
      if (part < wheelParts.size() && wheelParts[part]) SetSelectedReward(wheelParts[part]->index);
    } else if ((other & ~kTagMask) == kPegTag) {
      PlayHitClip();
    }
  }
}

// --- the light ring on its own -------------------------------------------------------------------

void LightFlash::Awake() { CollectLights(); }

void LightFlash::OnEnable() {
  lit_ = true;
  RandomAnimate();
}

void LightFlash::OnShown(bool shown) {
  if (shown) {
    RandomAnimate();
  } else {
    StopAllTasks();
    CancelInvoke("RandomAnimate");
  }
}

void LightFlash::RandomAnimate() {
  StopAllTasks();
  CancelInvoke("RandomAnimate");
  AnimateWheel(lightRandom.Value() <= 0.5f);
  Invoke("RandomAnimate", lightRandom.Range(5.0f, 10.0f));
}

bool LightFlash::Call(std::string_view operation, const Arg& /*arg*/) {
  if (operation != "RandomAnimate") return false;
  RandomAnimate();
  return true;
}

}  // namespace slots

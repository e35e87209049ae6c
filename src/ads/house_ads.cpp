// HouseAds. Sections: the second network's face, timing and loads, the first network, the
// second network, the pictures on show (overlay, video, banner), the driver object.
#include "ads/house_ads.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "platform/engine.h"
#include "platform/settings.h"
#include "platform/widgets.h"

namespace slots {

namespace {

HouseAds* g_live = nullptr;  // the provider Covering() answers for

constexpr Color kGold = Color32(255, 214, 90);
// Positions in this file count from the centre of this layout, so x runs from -400 to 400 and y
// from -240 to 240.
constexpr glm::vec2 kLayout{800.0f, 480.0f};
constexpr double kBannerSeconds = 6.0;  // a banner turns to the next machine this often

ObjectRef Ui(const std::string& name, const ObjectRef& parent, glm::vec2 pos, glm::vec2 size) {
  ObjectRef o = GameObject::Create(name, parent);
  o->transform().SetLocalPosition({pos, 0.0f});
  o->AddComponent<RectTransform>()->SetSizeDelta(size);
  return o;
}

// An empty path leaves the image without a sprite, as a plain coloured area. Raycasts are off by
// default so that decoration does not take presses; each picture that gets a button passes true.
Ref<Image> Picture(const ObjectRef& o, const std::string& path, bool raycast = false) {
  Ref<Image> image = o->AddComponent<Image>();
  if (!path.empty()) image->sprite = resources::LoadSprite(path);
  image->raycastTarget = raycast;
  return image;
}

Ref<Text> Label(const ObjectRef& o, std::string text, int size, Color color = colors::white) {
  Ref<Text> t = o->AddComponent<Text>();
  t->text = std::move(text);
  t->fontSize = size;
  t->color = color;
  return t;
}

Ref<Button> ButtonOn(const ObjectRef& o, std::function<void()> onClick) {
  Ref<Button> b = o->AddComponent<Button>();
  b->onClick.AddListener(std::move(onClick));
  return b;
}

ObjectRef MakeCanvas(const std::string& name, int order) {
  ObjectRef o = GameObject::Create(name);
  o->AddComponent<Canvas>()->sortingOrder = order;
  o->AddComponent<RectTransform>()->SetSizeDelta(kLayout);  // children from the layout's centre
  return o;
}

std::string BannerLine(const HousePromo& p) {
  return p.title + ": free spins and a fortune wheel. Tap to play!";  // one line on the strip
}

}  // namespace

// Runs the provider's frame while the provider lives.
class HouseAdsDriver : public ComponentOf<HouseAdsDriver> {
 public:
  // Weak, because the provider holds the driver object: a strong reference back would form a
  // cycle, and the destructor that destroys the driver would never run.
  std::weak_ptr<HouseAds> owner;
  // What Tick does by the clock is due then: a frame loop asleep while nothing moves must
  // step again at that time.
  void WakeIn(double seconds) { StartTask(WaitOnly(static_cast<float>(seconds))); }
  static Task WaitOnly(float seconds) { co_await WaitSeconds(seconds); }
  void Update() override {
    // The lock is held for the whole frame, so a listener that drops the last other reference
    // cannot destroy the provider in the middle of Tick.
    const std::shared_ptr<HouseAds> ads = owner.lock();
    if (!ads) return;
    // Close comes before Tick, so the closed event it queues with no delay is delivered in this
    // same Update.
    if (Input::GetKeyDown(Key::Escape)) ads->Close();
    ads->Tick();
  }
};

// --- the second network's face ------------------------------------------------------------------

class HouseAds::Second : public BannerAdsSdk {
 public:
  explicit Second(HouseAds& ads) : ads_(ads) {}
  void Initialize() override { ads_.InitializeSecond(); }
  void AddBanner(int bannerType, int position) override { ads_.AddBanner(bannerType, position); }
  // HouseAds already uses the name ShowInterstitial for the first network. The separate name leads
  // to the second network's own ready flag, so neither network spends the other's advert.
  void ShowInterstitial() override { ads_.ShowSecondInterstitial(); }
  void LoadNextInterstitial() override { ads_.LoadNextInterstitial(); }

 private:
  // A plain reference is enough: the provider owns this object, and SecondNetwork hands it out
  // only with a share in the provider.
  HouseAds& ads_;
};

// Creates no scene objects: weak_from_this is still empty inside a constructor, so a driver made
// here would have no owner to call. EnsureDriver makes it on first need.
HouseAds::HouseAds(std::vector<HousePromo> promos, HouseAdsOptions options)
    : second_(std::make_shared<Second>(*this)),
      promos_(std::move(promos)),
      options_(options),
      random_(options.seed != 0 ? options.seed
                                : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
              0xad5) {
  g_live = this;
}

HouseAds::~HouseAds() {
  // A provider created later has taken the pointer over, and the end of an older one must not
  // clear it.
  if (g_live == this) g_live = nullptr;
  if (Engine::HasCurrent()) {
    Destroy(overlay_);
    Destroy(banner_);
    Destroy(driver_);
  }
}

std::shared_ptr<BannerAdsSdk> HouseAds::SecondNetwork() {
  // Shares this provider's lifetime: the face is only reached through it.
  return std::shared_ptr<BannerAdsSdk>(shared_from_this(), second_.get());
}

bool HouseAds::Covering() {
  if (!g_live || !Engine::HasCurrent()) return false;
  // Dismiss resets shown_ at once, so without the frame test a screen updated later in the same
  // frame would act on the Escape that closed the advert.
  return g_live->showing() || g_live->closedFrame_ == Time::frameCount();
}

// --- timing and loads ---------------------------------------------------------------------------

void HouseAds::After(float seconds, std::function<void()> run) {
  EnsureDriver();
  const double now = Engine::HasCurrent() ? Time::timeAsDouble() : 0.0;
  // The callbacks may capture a bare this because the queue belongs to the provider and goes with
  // it. The button handlers further down live in scene objects instead, so they hold a weak
  // pointer.
  pending_.push_back({now + static_cast<double>(seconds), std::move(run)});
  WakeIn(seconds);
}

void HouseAds::WakeIn(double seconds) {
  EnsureDriver();
  // Without an engine there is no driver and so no frame loop to wake; the event just stays in the
  // queue.
  if (!driver_) return;
  if (auto d = driver_->GetComponent<HouseAdsDriver>()) d->WakeIn(seconds);
}

bool HouseAds::LoadFails() {
  // A percentage of 0 or more in the options wins over the setting.
  const int percent = options_.failPercent >= 0 ? options_.failPercent
                                                : Settings::Store().GetInt(kFailPercentSetting, kDefaultFailPercent);
  // The clamp makes a setting of -5 count as 0 and 250 as 100; at 0 no load fails, since no roll
  // is below 0. A number is drawn whatever the percentage, so each load advances the random
  // sequence by one roll.
  return random_.Range(0, 100) < std::clamp(percent, 0, 100);
}

void HouseAds::Tick() {
  const double now = Time::timeAsDouble();
  // Due events in the order they were asked for; those they ask for wait for a later frame.
  std::vector<Pending> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    // The small tolerance lets an event run in a frame whose time falls a rounding error short of
    // it.
    if (it->due <= now + 1e-9) {
      // Due events leave the queue before any of them runs, because a callback may call After, as
      // a failed video load does for its retry, and growing pending_ would invalidate the
      // iterator.
      due.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (Pending& p : due) p.run();

  // Tested after the callbacks, since their listeners may have opened or closed an advert.
  if (showing() && overlay_) {
    const double t = now - shownAt_;
    // The same test as closeVisible, so the button appears at the moment Close starts to accept a
    // press or Escape. With a delay of 3, the ceiling below gives "3" at t = 0, "2" at t = 1 and
    // "1" at t = 2.5.
    const bool closable = t >= options_.closeDelay;
    if (ObjectRef close = overlay_->Find("Close")) close->SetActive(closable);
    if (ObjectRef count = overlay_->Find("Countdown")) {
      count->SetActive(!closable);
      if (Ref<Text> text = count->GetComponent<Text>())
        text->text = std::to_string(static_cast<int>(std::ceil(options_.closeDelay - t)));
    }
    if (shown_ == Shown::Video) {
      // The lower limit keeps the division below defined for a video length of 0.
      const float length = std::max(0.1f, options_.videoSeconds);
      const float f = static_cast<float>(std::min(1.0, t / length));
      if (ObjectRef fill = overlay_->Find("Progress/Fill")) fill->GetComponent<Image>()->fillAmount = f;
      // The machine's symbols drift across in a wave. At the end the picture holds still (nothing to redraw while it
      // waits for the close).
      const double clock = std::min(t, static_cast<double>(length));
      if (ObjectRef stage = overlay_->Find("Stage")) {
        const size_t n = stage->childCount();
        for (size_t i = 0; i < n; ++i) {
          // Spreads the symbols evenly over the 1000 units of the path: four symbols get phases 0,
          // 0.25, 0.5 and 0.75.
          const float phase = static_cast<float>(i) / static_cast<float>(std::max<size_t>(n, 1));
          // Runs from -500 to 500 at 90 units a second and is negated when placed, so symbols move
          // right to left. The 96-wide pictures leave the 800-wide layout at about 448, so the
          // jump from one end to the other happens out of sight.
          float x = std::fmod(static_cast<float>(clock) * 90.0f + phase * 1000.0f, 1000.0f) - 500.0f;
          const float y = 20.0f + 60.0f * std::sin(static_cast<float>(clock) * 2.2f + phase * 6.283f);
          const float pulse = 1.0f + 0.12f * std::sin(static_cast<float>(clock) * 5.0f + phase * 12.0f);
          stage->GetChild(i)->transform().SetLocalPosition({-x, y, 0.0f});
          stage->GetChild(i)->transform().SetLocalScale({pulse, pulse, 1.0f});
        }
      }
      // videoEnded_ makes this happen once per showing, although t stays past the length in each
      // later frame until the advert is closed.
      if (!videoEnded_ && t >= length) {
        videoEnded_ = true;
        if (ObjectRef play = overlay_->Find("PlayNow")) play->SetActive(true);
        rewardedVideoEnded.Invoke();
        rewardedVideoRewarded.Invoke(kPlacement);  // our adverts pay nothing
      }
    }
  }

  // A three-dimensional banner turns over to the next machine now and then.
  if (banner_ && !promos_.empty()) {
    const double t = now - bannerSwitchedAt_;
    ObjectRef face = banner_->Find("Face");
    // For half a second after a change the height follows |cos|: full at 0, the 0.05 minimum at
    // 0.25 where the cosine crosses zero, full again at 0.5. Other banner types change machine
    // without this turn.
    if (face && bannerType_ == BannerAdsSdk::kBanner3d && t < 0.5) {
      face->transform().SetLocalScale(
          {1.0f, std::max(0.05f, static_cast<float>(std::fabs(std::cos(t * 6.283)))), 1.0f});
    } else if (face) {
      face->transform().SetLocalScale({1.0f, 1.0f, 1.0f});
    }
    if (t >= kBannerSeconds) {
      // Counts from now rather than from the missed due time, so after a long stall the banner
      // moves on by one machine instead of racing through several.
      bannerSwitchedAt_ = now;
      WakeIn(kBannerSeconds);
      bannerPromo_ = (bannerPromo_ + 1) % promos_.size();
      const HousePromo& p = promos_[bannerPromo_];
      if (ObjectRef pic = banner_->Find("Face/Symbol"))
        pic->GetComponent<Image>()->sprite = resources::LoadSprite(p.symbols.empty() ? p.card : p.symbols.front());
      if (ObjectRef text = banner_->Find("Face/Text")) text->GetComponent<Text>()->text = BannerLine(p);
    }
  }
}

void HouseAds::EnsureDriver() {
  // Does nothing while a driver exists, so callers may ask freely and the unload hook is added
  // once per driver.
  if (driver_ || !Engine::HasCurrent()) return;
  driver_ = MakeCanvas("HouseAds", 1000);
  // weak_from_this needs the provider to be owned by a shared_ptr; otherwise the driver finds no
  // owner and Tick is not called from its Update.
  driver_->AddComponent<HouseAdsDriver>()->owner = weak_from_this();
  DontDestroyOnLoad(driver_);
  // A press on the screen left behind is no sign of a press coming on the next one.
  screenSince_ = Time::timeAsDouble();
  Engine::Current().AddUnloadHook([self = weak_from_this()] {
    if (auto ads = self.lock()) ads->screenSince_ = Time::timeAsDouble();
  });
}

int64_t HouseAds::WallNow() const {
  // The time of the last advert is kept in the settings across runs, so it needs a clock that
  // carries on between them, which the engine's time does not.
  if (options_.wallClock) return options_.wallClock();
  return static_cast<int64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Asked only by ShowSecondInterstitial. Open stamps the time for every full-screen advert, though,
// so one from the first network also delays the second network's next one.
bool HouseAds::MayShow() const {
  if (options_.played && !options_.played()) return false;
  if (Engine::HasCurrent()) {
    const double press = Input::lastPressTime();
    // Only a press made on the present screen counts. If the screen began at 9.0, a press at 10.0
    // holds adverts back for kQuietSeconds, while one at 8.0 is ignored.
    if (press > screenSince_ && Time::timeAsDouble() - press < kQuietSeconds) return false;
  }
  Settings& store = Settings::Store();
  const float minutes = options_.gapMinutes >= 0 ? options_.gapMinutes
                                                 : static_cast<float>(store.GetInt(kGapSetting, kDefaultGapMinutes));
  const int64_t last = std::strtoll(store.GetString(kShownAtSetting, "0").c_str(), nullptr, 10);  // bad text: 0
  const int64_t now = WallNow();
  // A clock set back before the last advert waits out the gap from now on (Open stores it anew).
  if (last > now) return minutes <= 0;
  // With a gap of 5 minutes and the last advert at 1000, 1299 is refused and 1300 allowed. A
  // negative setting counts as no gap.
  return static_cast<double>(now - last) >= std::max(0.0f, minutes) * 60.0;
}

// --- the first network ---------------------------------------------------------------------------

void HouseAds::ValidateIntegration() {}

void HouseAds::Init(const std::string& /*appKey*/) {
  // Repeated calls change nothing. The video starts loading by itself from here, while an
  // interstitial waits for LoadInterstitial.
  if (initialised_) return;
  initialised_ = true;
  LoadVideo(options_.loadDelay);
}

void HouseAds::LoadVideo(float delay) {
  if (videoAvailable_ || videoLoading_) return;
  videoLoading_ = true;
  After(delay, [this] {
    // Cleared before the retry below, which would otherwise return at once on this flag. With the
    // default delays, failing loads end 1.5, 9.5 and 17.5 seconds after the start.
    videoLoading_ = false;
    if (LoadFails()) {
      rewardedVideoAvailabilityChanged.Invoke(false);
      LoadVideo(options_.retryDelay);
    } else {
      // Set before the event, so a listener that shows the video straight away finds it available.
      videoAvailable_ = true;
      rewardedVideoAvailabilityChanged.Invoke(true);
    }
  });
}

void HouseAds::LoadInterstitial() {
  if (!initialised_) {
    // Even this immediate refusal goes through the queue, so the caller has returned from its
    // request before it hears of the failure.
    After(0, [this] { interstitialLoadFailed.Invoke("house advert: not started"); });
    return;
  }
  // A request during a load is answered by that load's event; when an interstitial is already
  // waiting, no new event follows.
  if (interstitialReady_ || interstitialLoading_) return;
  interstitialLoading_ = true;
  After(options_.loadDelay, [this] {
    interstitialLoading_ = false;
    if (LoadFails()) {
      // Unlike the video, a failed interstitial is not tried again until someone calls
      // LoadInterstitial.
      interstitialLoadFailed.Invoke("house advert: no fill");
    } else {
      interstitialReady_ = true;
      interstitialReady.Invoke();
    }
  });
}

void HouseAds::ShowInterstitial() {
  // A refusal leaves interstitialReady_ as it was, so an interstitial turned down because a video
  // is on show can still be shown later.
  if (!interstitialReady_ || showing() || promos_.empty()) {
    After(0, [this] {
      interstitialShowFailed.Invoke(showing() ? "house advert: another advert is on show"
                                              : "house advert: none loaded");
    });
    return;
  }
  interstitialReady_ = false;
  Open(Shown::Interstitial);
  // Queued after Open on purpose: Open ends with a Tick, which would run a zero-delay event
  // already in the queue before this method returned.
  After(0, [this] {
    interstitialOpened.Invoke();
    interstitialShown.Invoke();
  });
}

void HouseAds::ShowRewardedVideo() {
  if (!videoAvailable_ || showing() || promos_.empty()) {
    After(0, [this] {
      rewardedVideoShowFailed.Invoke(showing() ? "house advert: another advert is on show" : "house advert: no video");
    });
    return;
  }
  // Must be false before the next LoadVideo, which returns at once while a video is available.
  // That load is requested when this advert closes, not now.
  videoAvailable_ = false;
  Open(Shown::Video);
  After(0, [this] {
    rewardedVideoAvailabilityChanged.Invoke(false);
    rewardedVideoOpened.Invoke();
    rewardedVideoStarted.Invoke();
  });
}

// --- the second network ----------------------------------------------------------------------------

void HouseAds::InitializeSecond() {
  if (secondInitialised_) return;
  secondInitialised_ = true;
  LoadNextInterstitial();
}

void HouseAds::ShowSecondInterstitial() {
  // secondReady_ survives a refusal, so an advert held back by MayShow is still there for the next
  // call.
  if (!secondReady_ || showing() || promos_.empty() || !MayShow()) return;  // this network reports nothing back
  secondReady_ = false;
  Open(Shown::SecondInterstitial);
}

void HouseAds::LoadNextInterstitial() {
  if (!secondInitialised_ || secondReady_ || secondLoading_) return;
  secondLoading_ = true;
  After(options_.loadDelay, [this] {
    secondLoading_ = false;
    // A failed load is not repeated here; the next attempt needs another LoadNextInterstitial.
    secondReady_ = !LoadFails();
  });
}

void HouseAds::ShowInterstitialNow() {
  // Passes over secondReady_ and MayShow and leaves the loaded advert unspent.
  if (showing() || promos_.empty()) return;
  Open(Shown::SecondInterstitial);
}

void HouseAds::AddBanner(int bannerType, int position) {
  if (!secondInitialised_) return;
  // The banner comes once loaded; a failed load leaves the place empty.
  After(options_.loadDelay, [this, bannerType, position] {
    if (!LoadFails()) BuildBanner(bannerType, position);
  });
}

// --- the pictures on show ----------------------------------------------------------------------------

bool HouseAds::closeVisible() const {
  return showing() && Engine::HasCurrent() && Time::timeAsDouble() - shownAt_ >= options_.closeDelay;
}

bool HouseAds::Close() {
  if (!closeVisible()) return false;
  // Read before Dismiss, which resets shown_ to None; the events below depend on it. The second
  // network's interstitial matches neither case and closes without an event.
  const Shown kind = shown_;
  Dismiss();
  if (kind == Shown::Interstitial) After(0, [this] { interstitialClosed.Invoke(); });
  if (kind == Shown::Video) {
    After(0, [this] { rewardedVideoClosed.Invoke(); });
    LoadVideo(options_.loadDelay);
  }
  return true;
}

void HouseAds::Dismiss() {
  if (overlay_) overlay_->SetActive(false);  // gone from this frame on, whatever comes in it
  Destroy(overlay_);
  overlay_ = {};
  shown_ = Shown::None;
  closedFrame_ = Engine::HasCurrent() ? Time::frameCount() : -1;
}

// Does not ask closeVisible, so on an interstitial PLAY NOW works while the countdown still runs.
// On a video its button stays hidden until the end.
void HouseAds::PlayPromoted() {
  if (!showing() || promos_.empty()) return;
  const Shown kind = shown_;
  const std::string scene = promos_[shownPromo_ % promos_.size()].scene;
  if (kind == Shown::Interstitial) interstitialClicked.Invoke();
  Dismiss();
  if (kind == Shown::Interstitial) After(0, [this] { interstitialClosed.Invoke(); });
  if (kind == Shown::Video) {
    After(0, [this] { rewardedVideoClosed.Invoke(); });
    LoadVideo(options_.loadDelay);
  }
  // Comes last, once the overlay is gone. The driver survives the scene load, so the closed event
  // queued above still arrives. If the engine has no such scene, the advert only closes.
  if (Engine::HasCurrent() && Engine::Current().HasScene(scene)) Engine::Current().LoadScene(scene);
}

void HouseAds::Open(Shown kind) {
  EnsureDriver();
  if (!driver_ || promos_.empty()) return;
  // Each advert promotes the next machine, with its own pictures.
  shownPromo_ = promo_++ % promos_.size();
  // With three machines, successive full-screen adverts of either network promote 0, 1, 2 and then
  // 0 again, as they share one counter.
  const HousePromo& p = promos_[shownPromo_];
  shown_ = kind;
  shownAt_ = Time::timeAsDouble();
  Settings& store = Settings::Store();
  store.SetString(kShownAtSetting, std::to_string(WallNow()));
  store.SaveInBackground();  // no money in it: it needs no waiting for
  // Each second of the countdown, then the close button.
  for (double at = std::fmod(static_cast<double>(options_.closeDelay), 1.0); at < options_.closeDelay; at += 1.0)
    if (at > 0) WakeIn(at);
  // A delay of 2.5 gives wakes at 0.5 and 1.5, just when the shown number drops to 2 and 1, and
  // this one at 2.5 for the button.
  WakeIn(options_.closeDelay);
  videoEnded_ = false;
  const std::weak_ptr<HouseAds> self = weak_from_this();

  // A child of the driver's canvas, so it survives scene loads and, with sorting order 1000, lies
  // over the banner's 900.
  overlay_ = Ui(kind == Shown::Video ? "Video" : "Interstitial", driver_, {0, 0}, kLayout);
  Picture(overlay_, p.background, true);  // takes the pointer: nothing below is pressed
  Picture(Ui("Veil", overlay_, {0, 0}, kLayout), {})->color = Color32(8, 4, 24, kind == Shown::Video ? 150 : 110);
  Label(Ui("AdTag", overlay_, {-340, 220}, {110, 22}), "ADVERT", 12, Color32(255, 255, 255, 200));

  if (kind == Shown::Video) {
    ObjectRef stage = Ui("Stage", overlay_, {0, 0}, kLayout);
    for (const std::string& symbol : p.symbols)
      Picture(Ui("Symbol", stage, {0, 0}, {96, 96}), symbol)->preserveAspect = true;
    Label(Ui("Title", overlay_, {0, 160}, {600, 56}), p.title, 40, kGold);
    Label(Ui("Tagline", overlay_, {0, -100}, {740, 30}), p.tagline, 16);
    ObjectRef progress = Ui("Progress", overlay_, {0, -200}, {400, 18});
    Picture(progress, "ui/bar_bg.png");
    Ref<Image> fill = Picture(Ui("Fill", progress, {0, 0}, {400, 18}), "ui/bar_fill.png");
    fill->fillAmount = 0;
    ObjectRef play = Ui("PlayNow", overlay_, {0, -160}, {200, 56});
    Picture(play, "ui/btn_play_now.png", true);
    ButtonOn(play, [self] {
      if (auto ads = self.lock()) ads->PlayPromoted();
    });
    play->SetActive(false);
  } else {
    Picture(Ui("Card", overlay_, {-210, 0}, {240, 300}), p.card)->preserveAspect = true;
    Label(Ui("Title", overlay_, {140, 110}, {460, 60}), p.title, 40, kGold);
    Label(Ui("Tagline", overlay_, {140, 30}, {420, 80}), p.tagline, 18);
    ObjectRef play = Ui("PlayNow", overlay_, {140, -70}, {200, 56});
    Picture(play, "ui/btn_play_now.png", true);
    ButtonOn(play, [self] {
      if (auto ads = self.lock()) ads->PlayPromoted();
    });
  }
  ObjectRef close = Ui("Close", overlay_, {360, 200}, {48, 48});
  Picture(close, "ui/btn_close.png", true);
  ButtonOn(close, [self] {
    if (auto ads = self.lock()) ads->Close();
  });
  close->SetActive(false);
  // Shares the close button's place; Tick keeps exactly one of the two active.
  Label(Ui("Countdown", overlay_, {360, 200}, {48, 48}), "", 20, Color32(255, 255, 255, 210));
  // Without this the first frame would show the symbols piled up at the centre and an empty
  // countdown. It also runs queued events that are due.
  Tick();  // placed for its first frame
}

void HouseAds::BuildBanner(int bannerType, int position) {
  if (!Engine::HasCurrent() || promos_.empty()) return;
  Destroy(banner_);
  bannerType_ = bannerType;
  // Starts with the machine the next full-screen advert will promote, without advancing that
  // counter; from then on the banner goes round by itself.
  bannerPromo_ = promo_ % promos_.size();
  bannerSwitchedAt_ = Time::timeAsDouble();
  WakeIn(kBannerSeconds);
  const HousePromo& p = promos_[bannerPromo_];
  // The banner is the placing scene's: an ordinary root, so it ends with that scene.
  banner_ = MakeCanvas("HouseBanner", 900);
  // A slim strip along the edge, clear of the lobby's PLAY buttons.
  const float y = position == BannerAdsSdk::kTop ? 240.0f - 15.0f : -240.0f + 15.0f;
  // The layout's edges lie at 240 and -240, so a strip 30 high centred at 225 covers 210 to 240.
  // Any position other than kTop means the bottom.
  ObjectRef face = Ui("Face", banner_, {0, y}, {560, 30});
  Picture(face, {}, true)->color = Color32(40, 16, 70, 235);
  Picture(Ui("Symbol", face, {-262, 0}, {28, 28}), p.symbols.empty() ? p.card : p.symbols.front())->preserveAspect =
      true;
  Ref<Text> text = Label(Ui("Text", face, {8, 0}, {500, 28}), BannerLine(p), 12);
  Label(Ui("AdTag", face, {266, 8}, {24, 12}), "AD", 9, Color32(255, 255, 255, 180));
  const std::weak_ptr<HouseAds> self = weak_from_this();
  ButtonOn(face, [self] {
    const auto ads = self.lock();
    if (!ads || ads->promos_.empty() || !Engine::HasCurrent()) return;
    // Looked up at the press, not when the banner was built, so it opens the machine the banner
    // has turned to by then.
    const std::string scene = ads->promos_[ads->bannerPromo_].scene;
    if (Engine::Current().HasScene(scene)) Engine::Current().LoadScene(scene);
  });
  (void)text;
}

}  // namespace slots

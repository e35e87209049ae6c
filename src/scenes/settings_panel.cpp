/*
 * Shows the sound, music and advert settings and carries each change through. A sound or music
 * button copies the current mix, changes one value and passes it to Store, which applies it,
 * writes it to the settings store and refreshes the panel. The adverts switch goes its own way, as
 * its state is not part of the mix. Show looks the switches up by object name, so the names used
 * in building and in refreshing have to agree.
 */
#include "scenes/settings_panel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/format.h"
#include "platform/settings.h"
#include "scenes/adverts.h"
#include "scenes/ui_builder.h"
#include "session/store_keys.h"

namespace slots {

Ref<SoundSettings> SoundSettings::Instance;

namespace {

// Rounds to the nearest whole per cent, so 0.7 gives 70; cutting off the fraction could lose a
// point whenever the float product falls just below the whole number.
int Percent(float level) { return static_cast<int>(std::lround(level * 100.0f)); }

Ref<Button> MakeButton(const std::string& name, ObjectRef parent, glm::vec2 pos, glm::vec2 size,
                       std::string_view picture, std::function<void()> onClick) {
  ObjectRef o = ui::MakeUi(name, std::move(parent), pos, size);
  ui::AddImage(o, picture, true);
  Ref<Button> b = o->AddComponent<Button>();
  b->onClick.AddListener(std::move(onClick));
  return b;
}

// A switch big enough for a thumb that shows its state: lit and "ON", or dark and "OFF".
void MakeSwitch(const std::string& name, const ObjectRef& parent, float y, std::function<void()> onClick) {
  // The button has no picture, so ShowSwitch's colour is what shows its state. The child has to be
  // called "State", the name ShowSwitch looks for.
  const ObjectRef button = MakeButton(name, parent, {142, y}, {76, 42}, {}, std::move(onClick))->object();
  ui::AddText(ui::MakeUi("State", button, {0, 0}, {76, 42}), "ON", 18);
}

// Missing parts are skipped silently, so a refresh may run before the switches have been built,
// but a misspelt name goes unnoticed too.
void ShowSwitch(const ObjectRef& panel, const std::string& name, bool on) {
  const ObjectRef button = panel ? panel->Find(name) : ObjectRef();
  if (!button) return;
  if (Ref<Image> image = button->GetComponent<Image>()) image->color = on ? Color32(40, 170, 80) : Color32(70, 60, 90);
  if (ObjectRef state = button->Find("State")) {
    if (Ref<Text> text = state->GetComponent<Text>()) {
      text->text = on ? "ON" : "OFF";
      text->color = on ? colors::white : Color32(170, 170, 190);
    }
  }
}

}  // namespace

AudioMix SoundSettings::StoredMix() {
  const Settings& store = Settings::Store();
  AudioMix mix;
  mix.soundOn = store.GetInt(keys::kSoundOn, 1) != 0;
  mix.musicOn = store.GetInt(keys::kMusicOn, 1) != 0;
  // Clamped before the division, so a stored 250 counts as 100 and gives 1.0, and a negative value
  // gives 0.
  mix.sound = static_cast<float>(std::clamp(store.GetInt(keys::kSoundVolume, 100), 0, 100)) / 100.0f;
  mix.music = static_cast<float>(std::clamp(store.GetInt(keys::kMusicVolume, 100), 0, 100)) / 100.0f;
  return mix;
}

void SoundSettings::Awake() {
  BindInstance(Instance);
  // Applied directly and not through Store, so that starting a scene does not write the settings
  // back.
  SetAudioMix(StoredMix());
  Show();
}

void SoundSettings::Open() {
  // Refreshed before the panel appears, so it opens with the present values.
  Show();
  if (panel) panel->SetTrigger("Show");
}

void SoundSettings::Close() {
  if (panel) panel->SetTrigger("Hide");
}

void SoundSettings::Store(const AudioMix& mix) {
  // The mix has to be set first, because Show at the end reads it back through CurrentAudioMix.
  SetAudioMix(mix);
  Settings& store = Settings::Store();
  store.SetInt(keys::kSoundOn, mix.soundOn ? 1 : 0);
  store.SetInt(keys::kMusicOn, mix.musicOn ? 1 : 0);
  store.SetInt(keys::kSoundVolume, Percent(mix.sound));
  store.SetInt(keys::kMusicVolume, Percent(mix.music));
  store.SaveInBackground();  // no money in it: it needs no waiting for
  Show();
}

// The level is left alone, so switching the sound on again brings back the volume it had.
void SoundSettings::ToggleSound() {
  AudioMix mix = CurrentAudioMix();
  mix.soundOn = !mix.soundOn;
  Store(mix);
}

void SoundSettings::ToggleMusic() {
  AudioMix mix = CurrentAudioMix();
  mix.musicOn = !mix.musicOn;
  Store(mix);
}

// Works in whole per cents and clamps: 95 plus 10 gives 100, and 5 minus 10 gives 0. The on and
// off state does not change, so a step taken while the sound is off alters the stored level while
// the label still reads "OFF".
void SoundSettings::StepSound(int percent) {
  AudioMix mix = CurrentAudioMix();
  mix.sound = static_cast<float>(std::clamp(Percent(mix.sound) + percent, 0, 100)) / 100.0f;
  Store(mix);
}

void SoundSettings::StepMusic(int percent) {
  AudioMix mix = CurrentAudioMix();
  mix.music = static_cast<float>(std::clamp(Percent(mix.music) + percent, 0, 100)) / 100.0f;
  Store(mix);
}

void SoundSettings::ToggleAdverts() {
  // The stored sense is "off" while the panel shows "on", which is why Show turns the value round
  // for the switch.
  SetAdvertsOff(!AdvertsOff());
  Show();
}

void SoundSettings::Show() {
  const AudioMix& mix = CurrentAudioMix();
  if (soundLabel) soundLabel->text = mix.soundOn ? FormatInt(Percent(mix.sound)) + "%" : "OFF";
  if (musicLabel) musicLabel->text = mix.musicOn ? FormatInt(Percent(mix.music)) + "%" : "OFF";
  if (advertsLabel) advertsLabel->text = AdvertsOff() ? "OFF" : "ON";
  // These names are the row names from BuildSettingsPanel with "Switch" added; rename them in both
  // places.
  ShowSwitch(object(), "SOUNDSwitch", mix.soundOn);
  ShowSwitch(object(), "MUSICSwitch", mix.musicOn);
  ShowSwitch(object(), "ADVERTSSwitch", !AdvertsOff());
}

ObjectRef BuildSettingsPanel(ObjectRef parent, glm::vec2 center) {
  ObjectRef o = ui::MakeUi("Settings", std::move(parent), center, {420, 300});
  ui::AddImage(o, "ui/settings_panel.png", true)->modal = true;  // nothing behind or beside it is pressed
  Ref<Animator> animator = ui::AddAnimator(o, true);
  Ref<SoundSettings> settings = o->AddComponent<SoundSettings>();
  settings->panel = animator;
  // Builds one row from a name that serves as caption and as prefix of the object names, so
  // "SOUND" gives "SOUNDMinus" and "SOUNDSwitch". The row lambda may capture by reference because
  // it is used within this function; the button handlers outlive it and so copy the handle and the
  // member pointers.
  const auto row = [&](const char* name, float y, Ref<Text>& label, void (SoundSettings::*step)(int),
                       void (SoundSettings::*toggle)()) {
    ui::AddText(ui::MakeUi(std::string(name) + "Caption", o, {-135, y}, {120, 30}), name, 18);
    MakeButton(std::string(name) + "Minus", o, {-52, y}, {40, 40}, "ui/btn_minus.png", [settings, step] {
      if (settings) (settings.get()->*step)(-10);
    });
    ObjectRef value = ui::MakeUi(std::string(name) + "Level", o, {8, y}, {72, 30});
    // The text is a placeholder until Show writes the real level.
    label = ui::AddText(value, "100%", 18);
    MakeButton(std::string(name) + "Plus", o, {68, y}, {40, 40}, "ui/btn_plus.png", [settings, step] {
      if (settings) (settings.get()->*step)(10);
    });
    MakeSwitch(std::string(name) + "Switch", o, y, [settings, toggle] {
      if (settings) (settings.get()->*toggle)();
    });
  };
  row("SOUND", 30, settings->soundLabel, &SoundSettings::StepSound, &SoundSettings::ToggleSound);
  row("MUSIC", -35, settings->musicLabel, &SoundSettings::StepMusic, &SoundSettings::ToggleMusic);
  // Adverts have no level, so this row is made by hand without minus and plus, its state standing
  // in the column of the levels.
  ui::AddText(ui::MakeUi("ADVERTSCaption", o, {-135, -100}, {120, 30}), "ADVERTS", 18);
  settings->advertsLabel = ui::AddText(ui::MakeUi("ADVERTSState", o, {8, -100}, {72, 30}), "ON", 18);
  MakeSwitch("ADVERTSSwitch", o, -100, [settings] {
    if (settings) settings->ToggleAdverts();
  });
  MakeButton("Close", o, {186, 126}, {40, 40}, "ui/btn_close.png", [settings] {
    if (settings) settings->Close();
  });
  return o;
}

}  // namespace slots

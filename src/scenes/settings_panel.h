// The settings panel, reached from the lobby and every machine: sound and music, each on or
// off and with a level in steps of ten per cent, and the adverts on or off. Kept in the settings store ("soundOn",
// "musicOn": 1 or 0; "soundVolume", "musicVolume": 0 to 100) and applied to the audio mix when
// a scene starts and on every change. Nothing here touches the balance or the spin count.
#pragma once

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/component.h"
#include "platform/object.h"
#include "platform/widgets.h"

namespace slots {

class SoundSettings : public ComponentOf<SoundSettings> {
 public:
  static Ref<SoundSettings> Instance;  // the running scene's panel; set when created

  Ref<Animator> panel;
  Ref<Text> soundLabel;  // "80%" or "OFF"
  Ref<Text> musicLabel;
  Ref<Text> advertsLabel;  // "ON" or "OFF"

  void Awake() override;  // applies the stored mix

  void Open();
  void Close();
  bool isOpen() const { return panel && panel->isShown(); }

  void ToggleSound();
  void ToggleMusic();
  void StepSound(int percent);  // adds `percent` (may be negative) to the sound level
  void StepMusic(int percent);
  void ToggleAdverts();  // "adverts off" (scenes/adverts.h)

  // The mix the store holds (all on at full level when nothing is stored).
  static AudioMix StoredMix();

 private:
  void Store(const AudioMix& mix);
  void Show();
};

// The panel under `parent` (a UI object under a Canvas, 800 × 480 layout with the origin at its
// centre or its bottom-left corner as `center` says), starting hidden, with SoundSettings on it.
ObjectRef BuildSettingsPanel(ObjectRef parent, glm::vec2 center);

}  // namespace slots

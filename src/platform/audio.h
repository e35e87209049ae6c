// Audio: sound clips, the AudioSource component and one-shot sounds.
//
// The game talks to AudioSource and PlayClipAtPoint; they talk to an AudioBackend, which
// the SDL front end replaces with its mixer. The default backend is headless: it plays
// nothing and records what was asked (which clip, when in game time, how loud), which is
// what tests read.
//
// Playing state is game-time state: a source is playing from Play until the clip's length
// has passed in scaled game time (forever when looping), or until Stop. The backend only
// makes it audible; it never decides the state.
#pragma once

#include <cstdint>
#include <deque>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "platform/component.h"

namespace slots {

struct AudioClipData {
  std::string name;    // file name without extension
  std::string path;    // resource path ("" for a clip made in memory)
  std::string file;    // file on disk the backend loads ("" when none)
  float length = 0;    // seconds
  int sampleRate = 0;  // frames per second
  int channels = 0;
};

// A shared, immutable sound. Empty when it failed to load or was never set.
class AudioClip {
 public:
  AudioClip() = default;
  explicit AudioClip(std::shared_ptr<const AudioClipData> d) : data_(std::move(d)) {}
  // A clip known by name and length only (tests, generated sounds).
  static AudioClip Make(std::string name, float lengthSeconds);
  // Reads a WAV file's header (RIFF/WAVE, "fmt " and "data" chunks). Empty, with a log
  // line, when the file is missing or not a WAV. Prefer resources::LoadClip, which caches.
  static AudioClip FromWavFile(const std::string& file, std::string resourcePath = {});

  explicit operator bool() const { return data_ != nullptr; }
  const AudioClipData* get() const { return data_.get(); }
  const AudioClipData* operator->() const { return data_.get(); }
  const std::string& name() const;  // "" when empty
  float length() const { return data_ ? data_->length : 0.0f; }

  friend bool operator==(const AudioClip& a, const AudioClip& b) { return a.data_ == b.data_; }

 private:
  std::shared_ptr<const AudioClipData> data_;
};

// What makes the sounds heard. Source ids are unique for the process; 0 is never used.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual void Play(uint64_t source, const AudioClip& clip, float volume, bool loop) = 0;
  virtual void Stop(uint64_t source) = 0;
  virtual void SetPaused(uint64_t source, bool paused) = 0;
  virtual void SetVolume(uint64_t source, float volume) = 0;
  virtual void PlayOneShot(const AudioClip& clip, glm::vec3 position, float volume) = 0;
};

// The headless backend: keeps the latest `capacity` requests (oldest dropped first).
class RecordingAudioBackend : public AudioBackend {
 public:
  enum class Kind { Play, Stop, Pause, Resume, Volume, OneShot };
  struct Entry {
    Kind kind;
    std::string clip;  // clip name ("" for Stop/Pause/Resume/Volume)
    uint64_t source;   // 0 for one-shots
    float volume;
    bool loop;
    glm::vec3 position;
    double time;  // game time of the request (0 with no engine)
  };
  explicit RecordingAudioBackend(size_t capacity = 4096) : capacity_(capacity) {}

  void Play(uint64_t source, const AudioClip& clip, float volume, bool loop) override;
  void Stop(uint64_t source) override;
  void SetPaused(uint64_t source, bool paused) override;
  void SetVolume(uint64_t source, float volume) override;
  void PlayOneShot(const AudioClip& clip, glm::vec3 position, float volume) override;

  const std::deque<Entry>& entries() const { return entries_; }
  void Clear() { entries_.clear(); }
  // How many entries of this kind name this clip ("" for any clip).
  int Count(Kind kind, std::string_view clip = {}) const;

 private:
  void Add(Entry e);
  size_t capacity_;
  std::deque<Entry> entries_;
};

// The backend in use; never null. Setting null restores a fresh headless recorder.
// Returns the previous backend. The sources playing (or paused) go on in the new backend,
// from their clip's beginning: the window opens its sound device after the first frame,
// when the lobby's music has already started.
std::shared_ptr<AudioBackend> SetAudioBackend(std::shared_ptr<AudioBackend> backend);
AudioBackend& CurrentAudioBackend();
// The default recorder, or null when another backend is in use.
RecordingAudioBackend* AudioRecorder();

// Plays a clip once at a world position, detached from any object (it is not stopped when
// a scene ends). An empty clip plays nothing. The sound level of the mix applies.
void PlayClipAtPoint(const AudioClip& clip, glm::vec3 position, float volume = 1.0f);

// The player's mix: a level for music and one for every other sound, each 0 to 1 with an on
// switch. A source marked `music` plays at its volume times the music level, every other one
// (and every one-shot) at the sound level. For the whole process; main thread only.
struct AudioMix {
  float sound = 1.0f;
  float music = 1.0f;
  bool soundOn = true;
  bool musicOn = true;
  float Level(bool isMusic) const { return isMusic ? (musicOn ? music : 0.0f) : (soundOn ? sound : 0.0f); }
};
// Sets the mix (levels clamped to [0, 1]) and applies it at once to every playing source.
void SetAudioMix(AudioMix mix);
const AudioMix& CurrentAudioMix();

class AudioSource : public ComponentOf<AudioSource> {
 public:
  AudioClip clip;            // read by Play
  bool loop = false;         // read by Play
  bool playOnAwake = false;  // play each time the component becomes enabled and active
  bool music = false;        // follows the music level of the mix, not the sound level

  AudioSource() = default;
  AudioSource(const AudioSource& other);  // copies settings, never the playing state

  float volume() const { return volume_; }
  void SetVolume(float v);  // clamped to [0, 1]; applies at once to a playing sound

  // Starts the clip from its beginning (restarting it when playing). Nothing happens with
  // an empty clip, or when the component is not active and enabled.
  void Play();
  void Stop();
  void Pause();
  void UnPause();
  // Plays a clip once through this source's position and volume scale, without changing
  // `clip` or the playing state.
  void PlayOneShot(const AudioClip& oneShot, float volumeScale = 1.0f);

  bool isPlaying() const;  // see the top of this header; false while paused
  bool isPaused() const { return paused_; }
  float time() const;  // seconds into the clip (wraps when looping); 0 when stopped

  void OnEnable() override;
  void OnDisable() override;  // stops the sound
  void OnDestroy() override;

 private:
  double Now() const;
  float Effective() const { return volume_ * CurrentAudioMix().Level(music); }
  friend void SetAudioMix(AudioMix mix);
  friend std::shared_ptr<AudioBackend> SetAudioBackend(std::shared_ptr<AudioBackend> backend);
  // Plays every source still sounding (or paused) on the backend now in use.
  static void HandOver();
  uint64_t id_ = 0;
  float volume_ = 1.0f;
  bool playing_ = false;  // between Play and Stop (the clip may have run out since)
  bool paused_ = false;
  bool playLoop_ = false;  // `loop` as it was at Play
  float playLength_ = 0;   // the clip's length at Play
  double startTime_ = 0;   // game time the clip's beginning corresponds to
  double pausedAt_ = 0;
};

}  // namespace slots

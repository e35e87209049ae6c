/*
 * Keeps the playing state of every sound source and passes its commands to one replaceable
 * backend. An AudioSource works out from game time whether it still sounds and how far it has got,
 * without asking the backend, so the answers are the same with the recording backend that is in
 * place at first. Sources that have played are listed weakly in one shared list; SetAudioMix walks
 * it to send new volumes, and HandOver to restart sounds on a new backend. Clips carry a name and
 * a length, which for a WAV file comes from its chunk headers.
 */
#include "platform/audio.h"

#include <fmt/format.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/engine.h"

namespace slots {

namespace {

// Same slack as the tween clock: "has the length passed" allows for float steps.
constexpr double kTimeSlack = 1e-6;

// Reads 0 without a running engine, so a backend can record outside one.
double GameTime() { return Engine::HasCurrent() ? Time::timeAsDouble() : 0.0; }

// Puts the number together byte by byte, lowest first as RIFF stores it, so neither the host's
// byte order nor the buffer's alignment matters.
uint32_t ReadU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// Created on first use and never left empty, which lets CurrentAudioBackend dereference it
// unchecked.
std::shared_ptr<AudioBackend>& BackendSlot() {
  static std::shared_ptr<AudioBackend> backend = std::make_shared<RecordingAudioBackend>();
  return backend;
}

// Counts up before use, so the first source gets 1 and 0 stays free for "has never played" and for
// recorded one-shots.
std::atomic<uint64_t> g_lastSourceId{0};

}  // namespace

// --- clips -----------------------------------------------------------------------------------

AudioClip AudioClip::Make(std::string name, float lengthSeconds) {
  auto d = std::make_shared<AudioClipData>();
  d->name = std::move(name);
  d->length = std::max(lengthSeconds, 0.0f);
  return AudioClip(std::move(d));
}

// Reads the headers only, not the samples. The length is data bytes over byte rate: 352800 bytes
// at 176400 per second last 2 s. Each failure prints its reason and gives an empty clip.
AudioClip AudioClip::FromWavFile(const std::string& file, std::string resourcePath) {
  auto fail = [&](std::string_view why) {
    fmt::print(stderr, "audio: cannot use '{}': {}\n", file, why);
    return AudioClip();
  };
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot open the file");
  std::error_code ec;
  uint64_t fileSize = std::filesystem::file_size(file, ec);
  if (ec) return fail("cannot read its size");

  unsigned char riff[12];
  if (!in.read(reinterpret_cast<char*>(riff), 12) || std::string_view(reinterpret_cast<char*>(riff), 4) != "RIFF" ||
      std::string_view(reinterpret_cast<char*>(riff) + 8, 4) != "WAVE")
    return fail("not a RIFF/WAVE file");

  bool haveFormat = false;
  uint16_t channels = 0, blockAlign = 0;
  uint32_t sampleRate = 0, byteRate = 0;
  uint64_t pos = 12;
  while (pos + 8 <= fileSize) {
    unsigned char head[8];
    // Seeks from the tracked position, so it makes no difference how much of the previous chunk
    // was read.
    in.seekg(static_cast<std::streamoff>(pos));
    if (!in.read(reinterpret_cast<char*>(head), 8)) break;
    std::string_view id(reinterpret_cast<char*>(head), 4);
    // Held in 64 bits, so adding a size near the 32-bit limit to the position cannot wrap round.
    uint64_t size = ReadU32(head + 4);
    uint64_t body = pos + 8;
    if (id == "fmt ") {
      unsigned char fmtChunk[16];
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmtChunk), 16)) return fail("short format chunk");
      channels = ReadU16(fmtChunk + 2);
      sampleRate = ReadU32(fmtChunk + 4);
      byteRate = ReadU32(fmtChunk + 8);
      blockAlign = ReadU16(fmtChunk + 12);
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat) return fail("sound data before its format");
      if (channels == 0 || sampleRate == 0) return fail("no channels or no sample rate");
      if (byteRate == 0) byteRate = sampleRate * blockAlign;
      if (byteRate == 0) return fail("zero byte rate");
      // A truncated file plays what it holds.
      uint64_t available = std::min<uint64_t>(size, fileSize - body);
      auto d = std::make_shared<AudioClipData>();
      d->name = std::filesystem::path(file).stem().string();
      d->path = std::move(resourcePath);
      d->file = file;
      d->length = static_cast<float>(double(available) / double(byteRate));
      d->sampleRate = static_cast<int>(sampleRate);
      d->channels = channels;
      return AudioClip(std::move(d));
    }
    pos = body + size + (size & 1);  // chunks are padded to even sizes
  }
  return fail("no sound data");
}

const std::string& AudioClip::name() const {
  static const std::string empty;
  return data_ ? data_->name : empty;
}

// --- backends --------------------------------------------------------------------------------

void RecordingAudioBackend::Add(Entry e) {
  // Without this test a capacity of 0 would pop from an empty queue below.
  if (capacity_ == 0) return;
  if (entries_.size() >= capacity_) entries_.pop_front();
  entries_.push_back(std::move(e));
}

void RecordingAudioBackend::Play(uint64_t source, const AudioClip& clip, float volume, bool loop) {
  Add({Kind::Play, clip.name(), source, volume, loop, glm::vec3(0.0f), GameTime()});
}
void RecordingAudioBackend::Stop(uint64_t source) {
  Add({Kind::Stop, {}, source, 0.0f, false, glm::vec3(0.0f), GameTime()});
}
void RecordingAudioBackend::SetPaused(uint64_t source, bool paused) {
  Add({paused ? Kind::Pause : Kind::Resume, {}, source, 0.0f, false, glm::vec3(0.0f), GameTime()});
}
void RecordingAudioBackend::SetVolume(uint64_t source, float volume) {
  Add({Kind::Volume, {}, source, volume, false, glm::vec3(0.0f), GameTime()});
}
void RecordingAudioBackend::PlayOneShot(const AudioClip& clip, glm::vec3 position, float volume) {
  Add({Kind::OneShot, clip.name(), 0, volume, false, position, GameTime()});
}

int RecordingAudioBackend::Count(Kind kind, std::string_view clip) const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    // An empty clip name counts every entry of the kind.
    return e.kind == kind && (clip.empty() || e.clip == clip);
  }));
}

namespace {
std::vector<std::weak_ptr<Component>>& Played();
}  // namespace

// The new backend is in the slot before HandOver runs, so the restarted sounds reach it. After the
// swap the parameter holds the old backend, which goes to the caller; null installs a fresh
// recorder.
std::shared_ptr<AudioBackend> SetAudioBackend(std::shared_ptr<AudioBackend> backend) {
  if (!backend) backend = std::make_shared<RecordingAudioBackend>();
  std::swap(BackendSlot(), backend);
  AudioSource::HandOver();
  return backend;
}

AudioBackend& CurrentAudioBackend() { return *BackendSlot(); }

RecordingAudioBackend* AudioRecorder() { return dynamic_cast<RecordingAudioBackend*>(BackendSlot().get()); }

// The mix is applied once, at the start: a one-shot has no source in the played list, so a later
// SetAudioMix does not reach it.
void PlayClipAtPoint(const AudioClip& clip, glm::vec3 position, float volume) {
  if (!clip) return;
  CurrentAudioBackend().PlayOneShot(clip, position, volume * CurrentAudioMix().Level(false));
}

namespace {
AudioMix& MixSlot() {
  static AudioMix mix;
  return mix;
}
// The sources that have played, so that a new mix reaches those still playing.
std::vector<std::weak_ptr<Component>>& Played() {
  static std::vector<std::weak_ptr<Component>> played;
  return played;
}
}  // namespace

const AudioMix& CurrentAudioMix() { return MixSlot(); }

void SetAudioMix(AudioMix mix) {
  // NaN is caught first because std::clamp would hand it through.
  const auto clamp = [](float v) { return std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f); };
  mix.sound = clamp(mix.sound);
  mix.music = clamp(mix.music);
  MixSlot() = mix;
  std::vector<std::weak_ptr<Component>>& played = Played();
  std::erase_if(played, [](const std::weak_ptr<Component>& w) { return w.expired(); });
  for (const std::weak_ptr<Component>& w : played) {
    const std::shared_ptr<Component> c = w.lock();
    // The cast holds because only AudioSource::Play adds to this list; the locked pointer keeps
    // the source alive during the call.
    auto* source = static_cast<AudioSource*>(c.get());
    if (source && source->playing_) CurrentAudioBackend().SetVolume(source->id_, source->Effective());
  }
}

// --- AudioSource -----------------------------------------------------------------------------

AudioSource::AudioSource(const AudioSource& other)
    : ComponentOf<AudioSource>(other),
      clip(other.clip),
      loop(other.loop),
      playOnAwake(other.playOnAwake),
      music(other.music),
      volume_(other.volume_) {}

double AudioSource::Now() const { return GameTime(); }

void AudioSource::SetVolume(float v) {
  volume_ = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
  if (playing_) CurrentAudioBackend().SetVolume(id_, Effective());
}

void AudioSource::Play() {
  // Refused without a clip or while inactive; a sound already playing then carries on.
  if (!clip || !isActiveAndEnabled()) return;
  // The id is given once and kept, so replaying adds no second list entry.
  if (id_ == 0) {
    id_ = ++g_lastSourceId;
    Played().push_back(weak_from_this());
  }
  playing_ = true;
  paused_ = false;
  // Loop and length are noted at the start, so changing the fields later does not alter how the
  // current sound is timed.
  playLoop_ = loop;
  playLength_ = clip.length();
  startTime_ = Now();
  CurrentAudioBackend().Play(id_, clip, Effective(), playLoop_);
}

void AudioSource::Stop() {
  if (!playing_) return;
  playing_ = false;
  paused_ = false;
  CurrentAudioBackend().Stop(id_);
}

void AudioSource::Pause() {
  // Also turns away a sound that has run out or is already paused, which keeps the first pause
  // moment.
  if (!isPlaying()) return;
  paused_ = true;
  pausedAt_ = Now();
  CurrentAudioBackend().SetPaused(id_, true);
}

void AudioSource::UnPause() {
  if (!playing_ || !paused_) return;
  // Moves the start by the time spent paused: started at 10, paused at 12 and resumed at 20, it
  // counts from 18, still 2 s in.
  startTime_ += Now() - pausedAt_;
  paused_ = false;
  CurrentAudioBackend().SetPaused(id_, false);
}

void AudioSource::PlayOneShot(const AudioClip& oneShot, float volumeScale) {
  if (!oneShot || !isActiveAndEnabled()) return;
  CurrentAudioBackend().PlayOneShot(oneShot, transform().position(), Effective() * volumeScale);
}

// The playing_ flag stays set after a clip runs out, until Stop is called, so the end is judged
// here by time.
bool AudioSource::isPlaying() const {
  if (!playing_ || paused_) return false;
  return playLoop_ || Now() - startTime_ + kTimeSlack < playLength_;
}

float AudioSource::time() const {
  if (!playing_) return 0.0f;
  double elapsed = (paused_ ? pausedAt_ : Now()) - startTime_;
  // A 2 s loop reads 1 after 5 s. Zero length is kept from fmod, which would give NaN.
  if (playLoop_) return playLength_ > 0 ? static_cast<float>(std::fmod(elapsed, double(playLength_))) : 0.0f;
  return elapsed + kTimeSlack < playLength_ ? static_cast<float>(elapsed) : 0.0f;
}

void AudioSource::HandOver() {
  std::vector<std::weak_ptr<Component>>& played = Played();
  std::erase_if(played, [](const std::weak_ptr<Component>& w) { return w.expired(); });
  for (const std::weak_ptr<Component>& w : played) {
    const std::shared_ptr<Component> c = w.lock();
    auto* source = static_cast<AudioSource*>(c.get());
    if (!source || !source->playing_) continue;
    // A sound that has run out in game time stays silent; one still sounding starts over on
    // the new backend (music loops, so nobody hears where it began).
    if (!source->paused_ && !source->isPlaying()) continue;
    // A paused sound fails isPlaying whatever its position, so its end is judged by the moment it
    // was paused.
    if (source->paused_ && !source->playLoop_ &&
        source->pausedAt_ - source->startTime_ + kTimeSlack >= source->playLength_)
      continue;
    // startTime_ is left alone: a sound that does not loop starts over on the backend but still
    // ends here at its first reckoning.
    CurrentAudioBackend().Play(source->id_, source->clip, source->Effective(), source->playLoop_);
    if (source->paused_) CurrentAudioBackend().SetPaused(source->id_, true);
  }
}

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

// When OnDisable has already stopped the sound, Stop returns early and the backend hears of it
// once.
void AudioSource::OnDestroy() { Stop(); }

}  // namespace slots

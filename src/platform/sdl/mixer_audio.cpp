#include "platform/sdl/mixer_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace slots::sdl {
namespace {

constexpr int kChannels = 32;

// SDL_mixer is loaded when the sound device opens, not with the program: with the codec
// libraries it pulls in (a synthesiser, trackers, Vorbis, FLAC, MP3, Opus and theirs) it is
// a fifth of the libraries the dynamic linker would bind before the first frame, and the
// device opens on a worker after it. The game plays WAV files only.
struct MixerLibrary {
  int (*OpenAudio)(int, Uint16, int, int) = nullptr;
  void (*CloseAudio)() = nullptr;
  int (*AllocateChannels)(int) = nullptr;
  Mix_Chunk* (*LoadWAV)(const char*) = nullptr;
  void (*FreeChunk)(Mix_Chunk*) = nullptr;
  int (*PlayChannel)(int, Mix_Chunk*, int) = nullptr;
  int (*HaltChannel)(int) = nullptr;
  void (*Pause)(int) = nullptr;
  void (*Resume)(int) = nullptr;
  int (*Volume)(int, int) = nullptr;
  int (*Playing)(int) = nullptr;
};

template <class F>
bool Bind(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(SDL_LoadFunction(lib, name));
  return f != nullptr;
}

// The library's functions, or null (with the reason in SDL_GetError) when it does not load.
// Kept for the process once loaded.
const MixerLibrary* Mixer() {
  static const MixerLibrary* loaded = []() -> const MixerLibrary* {
    void* lib = SDL_LoadObject("libSDL2_mixer-2.0.so.0");
    if (!lib) return nullptr;
    static MixerLibrary m;
    if (Bind(lib, "Mix_OpenAudio", m.OpenAudio) && Bind(lib, "Mix_CloseAudio", m.CloseAudio) &&
        Bind(lib, "Mix_AllocateChannels", m.AllocateChannels) && Bind(lib, "Mix_LoadWAV", m.LoadWAV) &&
        Bind(lib, "Mix_FreeChunk", m.FreeChunk) && Bind(lib, "Mix_PlayChannel", m.PlayChannel) &&
        Bind(lib, "Mix_HaltChannel", m.HaltChannel) && Bind(lib, "Mix_Pause", m.Pause) &&
        Bind(lib, "Mix_Resume", m.Resume) && Bind(lib, "Mix_Volume", m.Volume) && Bind(lib, "Mix_Playing", m.Playing))
      return &m;
    SDL_UnloadObject(lib);
    return nullptr;
  }();
  return loaded;
}

int MixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

class MixerBackend final : public AudioBackend {
 public:
  explicit MixerBackend(const MixerLibrary& mix) : mix_(mix), owner_(kChannels, 0) {}
  ~MixerBackend() override {
    mix_.HaltChannel(-1);
    for (auto& [file, chunk] : chunks_)
      if (chunk) mix_.FreeChunk(chunk);
    mix_.CloseAudio();
  }

  void Play(uint64_t source, const AudioClip& clip, float volume, bool loop) override {
    Stop(source);
    Mix_Chunk* chunk = ChunkOf(clip);
    if (!chunk) return;
    int ch = mix_.PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0 || ch >= kChannels) return;
    owner_[static_cast<size_t>(ch)] = source;
    mix_.Volume(ch, MixVolume(volume));
  }

  void Stop(uint64_t source) override {
    if (int ch = ChannelOf(source); ch >= 0) {
      mix_.HaltChannel(ch);
      owner_[static_cast<size_t>(ch)] = 0;
    }
  }

  void SetPaused(uint64_t source, bool paused) override {
    if (int ch = ChannelOf(source); ch >= 0) {
      if (paused)
        mix_.Pause(ch);
      else
        mix_.Resume(ch);
    }
  }

  void SetVolume(uint64_t source, float volume) override {
    if (int ch = ChannelOf(source); ch >= 0) mix_.Volume(ch, MixVolume(volume));
  }

  void PlayOneShot(const AudioClip& clip, glm::vec3 /*position*/, float volume) override {
    Mix_Chunk* chunk = ChunkOf(clip);
    if (!chunk) return;
    int ch = mix_.PlayChannel(-1, chunk, 0);
    if (ch < 0 || ch >= kChannels) return;
    owner_[static_cast<size_t>(ch)] = 0;
    mix_.Volume(ch, MixVolume(volume));
  }

 private:
  // The channel a source last started on, while it still sounds there. Every start records
  // its owner, so a channel reused by another sound never answers for the old source.
  int ChannelOf(uint64_t source) const {
    if (source == 0) return -1;
    for (int ch = 0; ch < kChannels; ++ch)
      if (owner_[static_cast<size_t>(ch)] == source && mix_.Playing(ch)) return ch;
    return -1;
  }

  Mix_Chunk* ChunkOf(const AudioClip& clip) {
    if (!clip || clip->file.empty()) return nullptr;
    auto it = chunks_.find(clip->file);
    if (it != chunks_.end()) return it->second;
    Mix_Chunk* chunk = mix_.LoadWAV(clip->file.c_str());
    if (!chunk) std::fprintf(stderr, "sdl: cannot load sound \"%s\": %s\n", clip->file.c_str(), Mix_GetError());
    chunks_.emplace(clip->file, chunk);  // a failure is remembered, not retried every play
    return chunk;
  }

  const MixerLibrary& mix_;
  std::vector<uint64_t> owner_;
  std::unordered_map<std::string, Mix_Chunk*> chunks_;
};

}  // namespace

std::shared_ptr<AudioBackend> OpenMixerBackend() {
  const MixerLibrary* mix = Mixer();
  if (!mix) {
    std::fprintf(stderr, "sdl: no SDL_mixer (%s); sound is off\n", SDL_GetError());
    return nullptr;
  }
  if (mix->OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    std::fprintf(stderr, "sdl: no audio device (%s); sound is off\n", Mix_GetError());
    return nullptr;
  }
  mix->AllocateChannels(kChannels);
  return std::make_shared<MixerBackend>(*mix);
}

bool LoadMixer() { return Mixer() != nullptr; }

}  // namespace slots::sdl

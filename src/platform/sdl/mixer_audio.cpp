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

int MixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

class MixerBackend final : public AudioBackend {
 public:
  MixerBackend() : owner_(kChannels, 0) {}
  ~MixerBackend() override {
    Mix_HaltChannel(-1);
    for (auto& [file, chunk] : chunks_)
      if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
  }

  void Play(uint64_t source, const AudioClip& clip, float volume, bool loop) override {
    Stop(source);
    Mix_Chunk* chunk = ChunkOf(clip);
    if (!chunk) return;
    int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0 || ch >= kChannels) return;
    owner_[static_cast<size_t>(ch)] = source;
    Mix_Volume(ch, MixVolume(volume));
  }

  void Stop(uint64_t source) override {
    if (int ch = ChannelOf(source); ch >= 0) {
      Mix_HaltChannel(ch);
      owner_[static_cast<size_t>(ch)] = 0;
    }
  }

  void SetPaused(uint64_t source, bool paused) override {
    if (int ch = ChannelOf(source); ch >= 0) {
      if (paused) Mix_Pause(ch);
      else Mix_Resume(ch);
    }
  }

  void SetVolume(uint64_t source, float volume) override {
    if (int ch = ChannelOf(source); ch >= 0) Mix_Volume(ch, MixVolume(volume));
  }

  void PlayOneShot(const AudioClip& clip, glm::vec3 /*position*/, float volume) override {
    Mix_Chunk* chunk = ChunkOf(clip);
    if (!chunk) return;
    int ch = Mix_PlayChannel(-1, chunk, 0);
    if (ch < 0 || ch >= kChannels) return;
    owner_[static_cast<size_t>(ch)] = 0;
    Mix_Volume(ch, MixVolume(volume));
  }

 private:
  // The channel a source last started on, while it still sounds there. Every start records
  // its owner, so a channel reused by another sound never answers for the old source.
  int ChannelOf(uint64_t source) const {
    if (source == 0) return -1;
    for (int ch = 0; ch < kChannels; ++ch)
      if (owner_[static_cast<size_t>(ch)] == source && Mix_Playing(ch)) return ch;
    return -1;
  }

  Mix_Chunk* ChunkOf(const AudioClip& clip) {
    if (!clip || clip->file.empty()) return nullptr;
    auto it = chunks_.find(clip->file);
    if (it != chunks_.end()) return it->second;
    Mix_Chunk* chunk = Mix_LoadWAV(clip->file.c_str());
    if (!chunk) std::fprintf(stderr, "sdl: cannot load sound \"%s\": %s\n", clip->file.c_str(), Mix_GetError());
    chunks_.emplace(clip->file, chunk);  // a failure is remembered, not retried every play
    return chunk;
  }

  std::vector<uint64_t> owner_;
  std::unordered_map<std::string, Mix_Chunk*> chunks_;
};

}  // namespace

std::shared_ptr<AudioBackend> OpenMixerBackend() {
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    std::fprintf(stderr, "sdl: no audio device (%s); sound is off\n", Mix_GetError());
    return nullptr;
  }
  Mix_AllocateChannels(kChannels);
  return std::make_shared<MixerBackend>();
}

}  // namespace slots::sdl

// The browser's sound: the game's AudioBackend on the page's Web Audio (shell.js, SlotsAudio).
// Each clip is the Ogg Vorbis file beside its stand-in .wav (tools/web/pack.py), fetched and
// decoded by the browser the first time it plays; the page opens the audio at the first touch,
// as browsers require. It takes the place of the desktop's SDL_mixer backend.
#include <emscripten.h>

#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/sdl/mixer_audio.h"

namespace slots::sdl {
namespace {

// The clip's address on the page's server: "/assets/sounds/x.wav" -> "assets/sounds/x.ogg".
std::string UrlOf(const AudioClip& clip) {
  if (!clip || clip->file.empty()) return {};
  std::string url = clip->file;
  if (!url.empty() && url.front() == '/') url.erase(0, 1);
  if (url.ends_with(".wav")) url.replace(url.size() - 4, 4, ".ogg");
  return url;
}

class WebAudioBackend : public AudioBackend {
 public:
  void Play(uint64_t source, const AudioClip& clip, float volume, bool loop) override {
    const std::string url = UrlOf(clip);
    if (url.empty()) return;
    EM_ASM({ SlotsAudio.play($0, UTF8ToString($1), $2, $3); }, static_cast<double>(source), url.c_str(), volume,
           loop ? 1 : 0);
  }
  void Stop(uint64_t source) override {
    EM_ASM({ SlotsAudio.stop($0); }, static_cast<double>(source));
  }
  void SetPaused(uint64_t source, bool paused) override {
    EM_ASM({ SlotsAudio.pause($0, $1); }, static_cast<double>(source), paused ? 1 : 0);
  }
  void SetVolume(uint64_t source, float volume) override {
    EM_ASM({ SlotsAudio.volume($0, $1); }, static_cast<double>(source), volume);
  }
  void PlayOneShot(const AudioClip& clip, glm::vec3, float volume) override {
    const std::string url = UrlOf(clip);
    if (!url.empty()) EM_ASM({ SlotsAudio.play(0, UTF8ToString($0), $1, 0); }, url.c_str(), volume);
  }
};

}  // namespace

std::shared_ptr<AudioBackend> OpenMixerBackend() { return std::make_shared<WebAudioBackend>(); }
bool LoadMixer() { return true; }

}  // namespace slots::sdl

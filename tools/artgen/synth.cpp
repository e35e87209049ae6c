/*
 * Builds sound effects and music in memory by adding notes into a float buffer, then shapes that
 * buffer and saves it as audio. The generators turn seconds into sample indices, compute a note
 * sample by sample and mix it in through Sound::put, so layers can overlap. Phases and filter
 * states are local to a call, and noise comes from a caller's seed, so equal arguments give equal
 * results. Filters, echo, fade and normalize rewrite the whole buffer in place and affect just
 * what has been mixed so far. Normalize belongs last, because writeWav clips whatever exceeds 1.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace slots::art {

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kDt = 1.0f / kSampleRate;

// Deterministic noise source (xorshift), values in [-1, 1].
struct Noise {
  uint32_t state;
  // Scrambles the seed so that neighbouring seeds start far apart. Zero must be avoided: xorshift
  // maps it to itself, which would freeze the output at -1.
  explicit Noise(uint32_t seed) : state(seed * 2654435761U + 0x9E3779B9U) {
    if (state == 0) state = 1;
  }
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state & 0xffffff) / static_cast<float>(0x7fffff) - 1.0f;
  }
};

// Correction that rounds off a jump of height 2 at phase 0, reducing aliasing. `t` is the phase in
// 0..1 and `dt` the phase step per sample; only the sample on either side of the jump changes. At
// t = 0 it returns -1, so the saw yields -1 + 1 = 0, the middle of its jump.
float polyBlep(float t, float dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

float oscillator(Wave w, float phase, float dt) {
  switch (w) {
    case Wave::Sine: return std::sin(kTwoPi * phase);
    case Wave::Triangle: return 1 - 4 * std::fabs(phase - 0.5f);
    case Wave::Saw: return 2 * phase - 1 - polyBlep(phase, dt);
    case Wave::Square: {
      float v = phase < 0.5f ? 1.0f : -1.0f;
      // The rising edge sits at phase 0 and the falling one at 0.5. Shifting the phase by half a
      // cycle moves the falling edge to 0, where polyBlep expects it, and the minus sign turns the
      // correction over.
      return v + polyBlep(phase, dt) - polyBlep(std::fmod(phase + 0.5f, 1.0f), dt);
    }
    case Wave::Pulse: {  // 25 % duty; +0.5 removes its DC offset
      float v = phase < 0.25f ? 1.0f : -1.0f;
      return v + 0.5f + polyBlep(phase, dt) - polyBlep(std::fmod(phase + 0.75f, 1.0f), dt);
    }
  }
  return 0;
}

// Coefficient k for the step y += k * (x - y). A cutoff of 1000 Hz gives about 0.133; the cap at
// 20 kHz keeps k near 0.94 at most.
float onePoleCoeff(float cutoff) { return 1.0f - std::exp(-kTwoPi * std::min(cutoff, 20000.0f) * kDt); }

long sampleAt(float seconds) { return std::lround(seconds * kSampleRate); }

}  // namespace

Sound::Sound(float seconds, bool isLoop) : samples(static_cast<size_t>(sampleAt(seconds)), 0.0f), loop(isLoop) {}

void Sound::put(long i, float v) {
  auto n = static_cast<long>(samples.size());
  if (i < 0) return;
  if (i >= n) {
    if (!loop) return;
    i %= n;
  }
  samples[static_cast<size_t>(i)] += v;
}

// The release starts from the level reached at `held`, so a note let go during its attack doesn't
// jump: with attack 0.005 and held 0.0025 it fades from 0.5. The squared fade leaves a quarter of
// that level halfway through the release.
float Envelope::at(float t, float held) const {
  auto level = [&](float u) {
    if (u < attack) return u / attack;
    return sustain + (1 - sustain) * std::exp(-(u - attack) / std::max(decay, 1e-4f));
  };
  if (t < held) return level(t);
  float r = (t - held) / std::max(release, 1e-4f);
  if (r >= 1) return 0;
  return level(held) * (1 - r) * (1 - r);
}

float midiHz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

void addTone(Sound& s, float start, float held, const Tone& t) {
  long first = sampleAt(start);
  long count = sampleAt(held + t.env.release);
  // The second oscillator starts at another phase so the detuned pair doesn't begin in step.
  float phase1 = 0, phase2 = 0.37f, lp = 0;
  float detune = std::pow(2.0f, t.detuneCents / 1200.0f);
  for (long i = 0; i < count; ++i) {
    float time = static_cast<float>(i) * kDt;
    float f = t.freq;
    // Glides by equal ratios, which sounds even in pitch: 190 to 150 Hz passes about 169 Hz
    // halfway. The inner limit prevents division by zero, and the outer one holds the target
    // during the release.
    if (t.glideTo > 0) f = t.freq * std::pow(t.glideTo / t.freq, std::min(time / std::max(held, 1e-3f), 1.0f));
    if (t.vibratoCents > 0)
      f *= std::pow(2.0f, t.vibratoCents / 1200.0f * std::sin(kTwoPi * t.vibratoHz * time) * std::min(time * 3, 1.0f));
    float v = oscillator(t.wave, phase1, f * kDt);
    // Phase is accumulated rather than computed from time, so glide and vibrato change the pitch
    // without breaking the waveform.
    phase1 = std::fmod(phase1 + f * kDt, 1.0f);
    if (t.detuneCents > 0) {
      v = 0.6f * (v + oscillator(t.wave, phase2, f * detune * kDt));
      phase2 = std::fmod(phase2 + f * detune * kDt, 1.0f);
    }
    if (t.cutoff > 0) {
      float cut = t.cutoff;
      if (t.cutoffDecay > 0) cut *= 1 + 3 * std::exp(-time / t.cutoffDecay);
      lp += onePoleCoeff(cut) * (v - lp);
      v = lp;
    }
    s.put(first + i, v * t.gain * t.env.at(time, held));
  }
}

void addBell(Sound& s, float start, float freq, float gain, float decay, float ratio, float index) {
  long first = sampleAt(start);
  // After five time constants the bell is down to about 0.7 %, so cutting it there is barely
  // audible.
  long count = sampleAt(decay * 5);
  for (long i = 0; i < count; ++i) {
    float time = static_cast<float>(i) * kDt;
    // The modulation dies away twice as fast as the volume, so the bell starts bright and ends
    // close to a pure sine.
    float mod = index * std::exp(-time / (decay * 0.5f)) * std::sin(kTwoPi * freq * ratio * time);
    float v = std::sin(kTwoPi * freq * time + mod) * std::exp(-time / decay);
    float attack = std::min(time / 0.002f, 1.0f);
    s.put(first + i, v * gain * attack);
  }
}

void addMallet(Sound& s, float start, float freq, float gain, float decay) {
  long first = sampleAt(start);
  long count = sampleAt(decay * 5);
  for (long i = 0; i < count; ++i) {
    float time = static_cast<float>(i) * kDt;
    float attack = std::min(time / 0.003f, 1.0f);
    float v = std::sin(kTwoPi * freq * time) * std::exp(-time / decay) +
              0.35f * std::sin(kTwoPi * freq * 4.0f * time) * std::exp(-time / (decay * 0.25f)) +
              0.12f * std::sin(kTwoPi * freq * 10.0f * time) * std::exp(-time / (decay * 0.08f));
    s.put(first + i, v * gain * attack);
  }
}

void addNoise(Sound& s, float start, float held, float gain, const Envelope& env, float lowCut, float highCut,
              uint32_t seed, float cutoffEnd) {
  Noise noise(seed);
  long first = sampleAt(start);
  long count = sampleAt(held + env.release);
  float lp = 0, lp2 = 0, hpState = 0;
  float hpCoeff = lowCut > 0 ? onePoleCoeff(lowCut) : 0;
  for (long i = 0; i < count; ++i) {
    float time = static_cast<float>(i) * kDt;
    float v = noise.next();
    if (highCut > 0) {
      float cut = highCut;
      if (cutoffEnd > 0) cut = highCut * std::pow(cutoffEnd / highCut, std::min(time / std::max(held, 1e-3f), 1.0f));
      float k = onePoleCoeff(cut);
      lp += k * (v - lp);
      // A second pole in series gives a steeper slope above the cutoff than one alone.
      lp2 += k * (lp - lp2);
      v = lp2;
    }
    if (lowCut > 0) {
      // Tracks the low frequencies, which are then subtracted to leave the high ones.
      hpState += hpCoeff * (v - hpState);
      v -= hpState;
    }
    s.put(first + i, v * gain * env.at(time, held));
  }
}

void addKick(Sound& s, float start, float gain) {
  long first = sampleAt(start);
  long count = sampleAt(0.35f);
  float phase = 0;
  for (long i = 0; i < count; ++i) {
    float time = static_cast<float>(i) * kDt;
    // Pitch drops from 155 Hz towards 45 Hz, which gives the thump.
    float f = 45 + 110 * std::exp(-time / 0.035f);
    phase += f * kDt;
    float v = std::sin(kTwoPi * phase) * std::exp(-time / 0.12f);
    s.put(first + i, v * gain * std::min(time / 0.001f, 1.0f));
  }
}

void addSnare(Sound& s, float start, float gain, uint32_t seed) {
  addNoise(s, start, 0.0f, gain * 0.8f, Envelope{0.001f, 0.05f, 0.0f, 0.18f}, 1200, 9000, seed);
  // Tone is filled by position, so reordering its fields changes this call. Fields left out keep
  // their defaults: no vibrato, detune or filter.
  addTone(s, start, 0.02f, Tone{190, 150, gain * 0.5f, Wave::Sine, Envelope{0.001f, 0.04f, 0.0f, 0.08f}});
}

void addHat(Sound& s, float start, float gain, uint32_t seed, float decay) {
  addNoise(s, start, 0.0f, gain, Envelope{0.001f, decay, 0.0f, decay * 2}, 7000, 16000, seed);
}

void addClick(Sound& s, float start, float gain, float freq, uint32_t seed) {
  addNoise(s, start, 0.0f, gain * 0.7f, Envelope{0.0005f, 0.004f, 0.0f, 0.012f}, 1500, 12000, seed);
  addTone(s, start, 0.0f, Tone{freq, freq * 0.8f, gain * 0.6f, Wave::Sine, Envelope{0.0005f, 0.01f, 0.0f, 0.03f}});
}

// One-pole filters. A loop is filtered twice so the state at its seam is the settled one.
void lowpass(Sound& s, float cutoffHz) {
  float k = onePoleCoeff(cutoffHz), y = 0;
  int passes = s.loop ? 2 : 1;
  // Results go to a separate buffer so that a loop's second pass reads the unfiltered input again
  // and inherits only `y`.
  std::vector<float> out(s.samples.size());
  for (int pass = 0; pass < passes; ++pass)
    for (size_t i = 0; i < s.samples.size(); ++i) {
      y += k * (s.samples[i] - y);
      out[i] = y;
    }
  s.samples = out;
}

void highpass(Sound& s, float cutoffHz) {
  float k = onePoleCoeff(cutoffHz), y = 0;
  int passes = s.loop ? 2 : 1;
  std::vector<float> out(s.samples.size());
  for (int pass = 0; pass < passes; ++pass)
    for (size_t i = 0; i < s.samples.size(); ++i) {
      y += k * (s.samples[i] - y);
      out[i] = s.samples[i] - y;
    }
  s.samples = out;
}

void echo(Sound& s, float delaySeconds, float feedback, float wet) {
  auto d = static_cast<size_t>(sampleAt(delaySeconds));
  size_t n = s.samples.size();
  // The index arithmetic below relies on 0 < d < n; other delays leave the sound unchanged.
  if (d == 0 || d >= n) return;
  // The echo line carries dry signal plus its own feedback; loops wrap it round several times.
  int rounds = s.loop ? 4 : 1;
  std::vector<float> line(n, 0.0f);
  for (int r = 0; r < rounds; ++r)
    for (size_t i = 0; i < n; ++i) {
      // With n = 10 and d = 3, sample 1 of a loop reads index 8. In a one-shot sound, n marks that
      // nothing has arrived yet.
      size_t from = i >= d ? i - d : (s.loop ? i + n - d : n);
      float delayed = from < n ? s.samples[from] + feedback * line[from] : 0.0f;
      line[i] = delayed;
    }
  for (size_t i = 0; i < n; ++i) s.samples[i] += wet * line[i];
}

void normalize(Sound& s, float peak) {
  float m = 0;
  for (float v : s.samples) m = std::max(m, std::fabs(v));
  // Near silence is left alone, as the division would blow it up.
  if (m < 1e-9f) return;
  float k = peak / m;
  for (float& v : s.samples) v *= k;
}

void fadeOut(Sound& s, float seconds) {
  auto n = static_cast<size_t>(sampleAt(seconds));
  // Keeps the start index below from underflowing when the fade is longer than the sound.
  n = std::min(n, s.samples.size());
  for (size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(n);
    s.samples[s.samples.size() - n + i] *= (1 - t) * (1 - t);
  }
}

bool writeWav(const std::string& path, const Sound& s) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // Writes bytes in the little-endian order WAV requires, whatever the host's own order.
  auto u32 = [&](uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [&](uint16_t v) {
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  auto dataBytes = static_cast<uint32_t>(s.samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kSampleRate);
  u32(kSampleRate * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(dataBytes);
  std::vector<unsigned char> pcm(s.samples.size() * 2);
  for (size_t i = 0; i < s.samples.size(); ++i) {
    // Clamping first keeps loud samples from wrapping to the opposite sign; full scale becomes
    // 32767 or -32767.
    float v = std::clamp(s.samples[i], -1.0f, 1.0f);
    auto q = static_cast<int16_t>(std::lround(v * 32767.0f));
    auto u = static_cast<uint16_t>(q);
    pcm[i * 2] = static_cast<unsigned char>(u & 0xff);
    pcm[i * 2 + 1] = static_cast<unsigned char>(u >> 8);
  }
  std::fwrite(pcm.data(), 1, pcm.size(), f);
  // Closing flushes buffered data, so a failure at that point is reported too.
  return std::fclose(f) == 0;
}

}  // namespace slots::art

// The generator's small synthesiser: oscillators, envelopes, noise, FM bells, drums, filters and
// echo, mixed into mono 44.1 kHz buffers and written as 16-bit PCM WAV files.
//
// A Sound made as a loop wraps everything written past its end back to its start (notes, echoes
// and filter state alike), so loops play seamlessly without a click at the seam.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace slots::art {

constexpr int kSampleRate = 44100;

struct Sound {
  std::vector<float> samples;
  bool loop = false;
  Sound(float seconds, bool isLoop);
  float seconds() const { return static_cast<float>(samples.size()) / kSampleRate; }
  // Adds `v` at sample index `i`; past the end it wraps for loops and is dropped otherwise.
  void put(long i, float v);
};

enum class Wave { Sine, Triangle, Saw, Square, Pulse };

// Attack and release in seconds; decay is the time constant (s) from peak towards sustain.
struct Envelope {
  float attack = 0.005f, decay = 0.2f, sustain = 0.6f, release = 0.15f;
  // Level at `t` seconds after the note start for a note held `held` seconds.
  float at(float t, float held) const;
};

struct Tone {
  float freq = 440;   // Hz at the start
  float glideTo = 0;  // Hz reached at the end of the hold (0: no glide)
  float gain = 0.3f;
  Wave wave = Wave::Sine;
  Envelope env;
  float vibratoHz = 0, vibratoCents = 0;
  float detuneCents = 0;  // > 0 adds a second, detuned oscillator (chorus)
  float cutoff = 0;       // one-pole low-pass in Hz (0: open)
  float cutoffDecay = 0;  // > 0: the cutoff falls from 4x towards `cutoff` with this time constant (s)
};

float midiHz(float note);

void addTone(Sound& s, float start, float held, const Tone& t);
// A metallic FM bell or chime; `ratio` shapes the timbre (3.5 bright bell, 1.4 glassy, 2 mellow).
void addBell(Sound& s, float start, float freq, float gain, float decay, float ratio = 3.5f, float index = 2.5f);
// A struck bar (marimba / mallet): sine partials at 1, 4 and 10 times the pitch, fast decay.
void addMallet(Sound& s, float start, float freq, float gain, float decay = 0.45f);
// Band-limited noise burst: `lowCut`/`highCut` in Hz (0 leaves that side open).
void addNoise(Sound& s, float start, float held, float gain, const Envelope& env, float lowCut, float highCut,
              uint32_t seed, float cutoffEnd = 0);
void addKick(Sound& s, float start, float gain);
void addSnare(Sound& s, float start, float gain, uint32_t seed);
void addHat(Sound& s, float start, float gain, uint32_t seed, float decay = 0.04f);
void addClick(Sound& s, float start, float gain, float freq, uint32_t seed);

void lowpass(Sound& s, float cutoffHz);
void highpass(Sound& s, float cutoffHz);
void echo(Sound& s, float delaySeconds, float feedback, float wet);
// Scales the buffer so its peak is `peak` (0..1).
void normalize(Sound& s, float peak = 0.89f);
void fadeOut(Sound& s, float seconds);

// Writes 16-bit mono PCM; returns false when the file cannot be written.
bool writeWav(const std::string& path, const Sound& s);

}  // namespace slots::art

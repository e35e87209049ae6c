// Every sound of the game, synthesised: interface clicks, reel mechanics, win jingles, fanfares
// and the music loops (each machine in its own key, metre and instruments).
#include <array>
#include <string>

#include "art.h"

namespace slots::art {

namespace {

// --- instruments --------------------------------------------------------------------------------

void pluckBass(Sound& s, float at, float note, float len, float gain = 0.32f) {
  Tone t;
  t.freq = midiHz(note);
  t.wave = Wave::Triangle;
  t.gain = gain;
  t.env = {0.004f, 0.18f, 0.35f, 0.08f};
  addTone(s, at, len, t);
}

void synthBass(Sound& s, float at, float note, float len, float gain = 0.25f) {
  Tone t;
  t.freq = midiHz(note);
  t.wave = Wave::Saw;
  t.gain = gain;
  t.cutoff = 260;
  t.cutoffDecay = 0.08f;
  t.env = {0.005f, 0.2f, 0.6f, 0.06f};
  addTone(s, at, len, t);
}

void pad(Sound& s, float at, const std::vector<float>& notes, float len, float gain, float cutoff, Wave w = Wave::Saw) {
  for (float n : notes) {
    // Each note gets its own Tone at the full gain, so loudness grows with the number of notes:
    // the lobby's four-note chords at 0.045 can add up to 0.18.
    Tone t;
    t.freq = midiHz(n);
    t.wave = w;
    t.gain = gain;
    t.detuneCents = 9;
    t.cutoff = cutoff;
    // The first and last envelope numbers scale with len, so a pad keeps its slow swell at any
    // tempo. A lobby bar of 2.5 s gives 0.75 and 0.875.
    t.env = {len * 0.3f, 1.0f, 0.85f, len * 0.35f};
    addTone(s, at, len, t);
  }
}

void brass(Sound& s, float at, float note, float len, float gain) {
  Tone t;
  t.freq = midiHz(note);
  t.wave = Wave::Saw;
  t.gain = gain;
  t.detuneCents = 7;
  t.cutoff = 900;
  t.cutoffDecay = 0.12f;
  t.vibratoHz = 5.5f;
  t.vibratoCents = 12;
  t.env = {0.02f, 0.3f, 0.75f, 0.12f};
  addTone(s, at, len, t);
}

void chip(Sound& s, float at, float note, float len, float gain, Wave w = Wave::Square) {
  Tone t;
  t.freq = midiHz(note);
  t.wave = w;
  t.gain = gain;
  t.cutoff = 3500;
  t.env = {0.003f, 0.08f, 0.5f, 0.05f};
  addTone(s, at, len, t);
}

void shaker(Sound& s, float at, float gain, uint32_t seed) {
  addNoise(s, at, 0.02f, gain, Envelope{0.01f, 0.03f, 0.2f, 0.05f}, 5000, 12000, seed);
}

// Notes of a chord: root (MIDI) and the intervals that follow it.
std::vector<float> chord(float root, bool minor, bool seventh = false) {
  // The order is fixed at root, third, fifth and optional seventh, and the music loops index into
  // it. chord(57, true) gives 57, 60, 64; chord(53, false, true) gives 53, 57, 60, 64.
  std::vector<float> n{root, root + (minor ? 3.0f : 4.0f), root + 7};
  // The seventh follows the third: 10 semitones with a minor chord, 11 with a major one.
  if (seventh) n.push_back(root + (minor ? 10.0f : 11.0f));
  return n;
}

// One bar of harmony. The loops derive their other parts from root by whole octaves: minus 12 for
// the bass, plus 12 or 24 for chords and arpeggios, so changing a root moves the whole bar.
struct Bar {
  float root;  // MIDI note of the chord root, in the bass octave
  bool minor;
};

// --- shared effects -----------------------------------------------------------------------------

void coinShower(Sound& s, float from, float to, int count, uint32_t seed, float gain) {
  // C major notes over two octaves, so any random pick agrees with the C major chords in the win
  // sounds.
  const float notes[] = {84, 88, 91, 96, 100, 103};
  for (int i = 0; i < count; ++i) {
    // All randomness comes from the seed and the index, so the same arguments give the same shower
    // on every run.
    uint32_t h = hash32(seed + static_cast<uint32_t>(i) * 31U);
    // Coins are spread evenly, then delayed by up to 0.0396 s. The cash sound puts 14 coins in 0.6
    // s, about 0.043 s apart, so even there the delay cannot swap two neighbours. With a count of
    // zero the loop body, and so the division, is never reached.
    float at =
        from + (to - from) * static_cast<float>(i) / static_cast<float>(count) + static_cast<float>(h % 100) * 0.0004f;
    // Higher bits of the same hash sharpen the pitch by 0 to 1.9 percent, at most about a third of
    // a semitone, so repeated notes do not sound identical.
    addBell(s, at, midiHz(notes[h % 6]) * (1.0f + static_cast<float>((h >> 8) % 20) * 0.001f), gain, 0.16f, 3.7f, 1.6f);
  }
}

}  // namespace

Sound reelLoopSound() {
  Sound s(1.0f, true);
  // The envelope starts and ends with zero times and holds full level between, so the noise does
  // not dip where the loop restarts.
  addNoise(s, 0, 1.0f, 0.18f, Envelope{0.0f, 1.0f, 1.0f, 0.0f}, 250, 2200, 11);
  // Twelve clicks at twelfths of a one-second loop leave the same gap across the seam as between
  // any two clicks. Changing the length or the count alone would make the rhythm limp.
  for (int i = 0; i < 12; ++i) addClick(s, static_cast<float>(i) / 12.0f, 0.45f, 1900, 100 + static_cast<uint32_t>(i));
  // A hum at 60, 120 and 180 Hz with gains 0.12, 0.06 and 0.04. Whole frequencies complete whole
  // cycles in one second, so the waves meet at the seam.
  for (int h = 1; h <= 3; ++h) {
    Tone t;
    t.freq = 60.0f * static_cast<float>(h);
    t.gain = 0.12f / static_cast<float>(h);
    t.env = {0.0f, 1.0f, 1.0f, 0.0f};
    addTone(s, 0, 1.0f, t);
  }
  // Normalising comes after all layers are mixed, so it acts on their sum; the gains above set the
  // balance between layers.
  normalize(s, 0.6f);
  return s;
}

Sound reelStopSound() {
  Sound s(0.35f, false);
  addTone(s, 0, 0.02f, Tone{150, 50, 0.9f, Wave::Sine, Envelope{0.001f, 0.06f, 0.0f, 0.2f}});
  addNoise(s, 0, 0.0f, 0.5f, Envelope{0.0005f, 0.01f, 0.0f, 0.04f}, 200, 2500, 7);
  addClick(s, 0.004f, 0.4f, 1200, 9);
  normalize(s, 0.85f);
  return s;
}

Sound cashSound() {
  Sound s(1.1f, false);
  addNoise(s, 0, 0.0f, 0.25f, Envelope{0.001f, 0.04f, 0.0f, 0.08f}, 5000, 15000, 3);
  // The run climbs, steps back from 96 to 91 and climbs again to 103. At 0.05 s a note, the last
  // bell starts at 0.35 s, while the coin shower is already falling.
  const float notes[] = {84, 88, 91, 96, 91, 96, 100, 103};
  for (int i = 0; i < 8; ++i) addBell(s, 0.05f * static_cast<float>(i), midiHz(notes[i]), 0.28f, 0.22f, 3.5f, 1.8f);
  coinShower(s, 0.1f, 0.7f, 14, 44, 0.12f);
  fadeOut(s, 0.2f);
  normalize(s, 0.85f);
  return s;
}

Sound clickSound() {
  Sound s(0.08f, false);
  addClick(s, 0, 0.8f, 1800, 5);
  addTone(s, 0.002f, 0.01f, Tone{2400, 0, 0.3f, Wave::Sine, Envelope{0.001f, 0.01f, 0.0f, 0.03f}});
  normalize(s, 0.7f);
  return s;
}

// A Shepard tone: one voice sweeping seven octaves over seven loop lengths, folded into a two-second
// loop, so the pitch seems to climb for ever; a heartbeat and a tremolo chord sit on top.
Sound anticipationSound() {
  const float loop = 2.0f;
  Sound s(loop, true);
  // Seven loops of two seconds make 14 s of samples, far more than the Sound holds; the extra
  // passes are laid over the first by put.
  const long total = std::lround(loop * 7 * kSampleRate);
  double phase = 0;
  for (long i = 0; i < total; ++i) {
    // u grows by one per loop, so the folded passes sound together exactly an octave apart. At the
    // seam each pass has reached the pitch at which the next one began, which hides the restart.
    double u = static_cast<double>(i) / (loop * kSampleRate);  // octaves climbed
    double f = 55.0 * std::pow(2.0, u);
    // The phase is summed sample by sample because the frequency keeps changing; computing the
    // sine from f times the time would give the wrong pitch.
    phase += f / kSampleRate;
    // A bell curve centred on 3.5 octaves, about 622 Hz. At either end of the sweep it is down to
    // about 0.0007, so the voice enters at 55 Hz and leaves near 7040 Hz unheard.
    double amp = std::exp(-std::pow((u - 3.5) / 1.3, 2.0));
    s.put(i, static_cast<float>(0.22 * amp * std::sin(2 * 3.14159265358979 * std::fmod(phase, 1.0))));
  }
  for (int b = 0; b < 4; ++b) addKick(s, 0.5f * static_cast<float>(b), b % 2 == 0 ? 0.5f : 0.35f);
  for (float n : chord(57, true)) {
    Tone t;
    t.freq = midiHz(n);
    t.wave = Wave::Saw;
    t.gain = 0.06f;
    t.cutoff = 1500;
    t.env = {0.0f, 1.0f, 1.0f, 0.0f};
    addTone(s, 0, loop, t);
  }
  // Tremolo at 8 Hz: a whole number of cycles per loop keeps the seam clean.
  for (size_t i = 0; i < s.samples.size(); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    // The factor swings between 0.6 and 1.0 and applies to everything mixed so far, kicks
    // included. A layer added after this loop would not tremble.
    s.samples[i] *= 0.8f + 0.2f * std::sin(2 * kPi * 8 * t);
  }
  normalize(s, 0.75f);
  return s;
}

Sound scatterSound(int step) {
  Sound s(1.0f, false);
  // step counts from 1, and each step lifts the whole figure by a major third: 84, 88, 92 for
  // steps 1, 2 and 3.
  float base = 84 + 4.0f * static_cast<float>(step - 1);
  const float arp[] = {0, 4, 7, 12};
  for (int i = 0; i < 4; ++i) {
    float at = 0.045f * static_cast<float>(i);
    addBell(s, at, midiHz(base + arp[i]), 0.3f, 0.35f, 3.5f, 2.0f);
    // The mallet doubles each bell an octave lower.
    addMallet(s, at, midiHz(base + arp[i] - 12), 0.2f, 0.25f);
  }
  addBell(s, 0.2f, midiHz(base + 19), 0.18f, 0.4f, 1.4f, 1.2f);
  fadeOut(s, 0.15f);
  normalize(s, 0.85f);
  return s;
}

Sound cardTickSound() {
  Sound s(0.1f, false);
  addTone(s, 0, 0.005f, Tone{950, 700, 0.6f, Wave::Sine, Envelope{0.0008f, 0.02f, 0.0f, 0.04f}});
  addClick(s, 0, 0.4f, 1400, 21);
  normalize(s, 0.75f);
  return s;
}

// A peg striking the coin wheel's pointer: a bright, very short wooden tick.
Sound wheelTickSound() {
  Sound s(0.08f, false);
  addClick(s, 0, 0.8f, 3200, 57);
  addTone(s, 0, 0.003f, Tone{1800, 1300, 0.35f, Wave::Sine, Envelope{0.0005f, 0.012f, 0.0f, 0.025f}});
  normalize(s, 0.6f);
  return s;
}

Sound expandSound() {
  Sound s(1.0f, false);
  addNoise(s, 0, 0.6f, 0.35f, Envelope{0.25f, 1.0f, 1.0f, 0.3f}, 300, 500, 31, 7000);
  Tone sweep{200, 900, 0.22f, Wave::Square, Envelope{0.05f, 1.0f, 1.0f, 0.25f}};
  // The cutoff is set separately because the braces above fill only the first five fields of Tone.
  sweep.cutoff = 1800;
  addTone(s, 0, 0.6f, sweep);
  // The two closing bells start at 0.6 s, just where the noise and the sweep reach the end of
  // their length.
  addBell(s, 0.6f, midiHz(88), 0.3f, 0.3f, 3.5f, 2.0f);
  addBell(s, 0.66f, midiHz(95), 0.25f, 0.3f, 3.5f, 2.0f);
  fadeOut(s, 0.1f);
  normalize(s, 0.85f);
  return s;
}

Sound boosterSound() {
  Sound s(1.6f, false);
  const float notes[] = {72, 76, 79, 84, 88, 91, 96};
  // Seven notes 0.07 s apart put the last at 0.42 s, leaving a short breath before the bell chord
  // at 0.52 s.
  for (int i = 0; i < 7; ++i) chip(s, 0.07f * static_cast<float>(i), notes[i], 0.06f, 0.22f);
  Tone sweep{110, 880, 0.18f, Wave::Saw, Envelope{0.02f, 1.0f, 1.0f, 0.1f}};
  sweep.cutoff = 2500;
  addTone(s, 0, 0.5f, sweep);
  for (float n : chord(84, false)) addBell(s, 0.52f, midiHz(n), 0.2f, 0.5f, 2.0f, 1.5f);
  pad(s, 0.5f, chord(72, false), 0.6f, 0.08f, 2500, Wave::Square);
  // The echo goes in before the fade, so its repeats are faded along with the notes.
  echo(s, 0.12f, 0.3f, 0.35f);
  fadeOut(s, 0.3f);
  normalize(s, 0.85f);
  return s;
}

// Cheerful wheel music: C - Am - F - G at 120 beats a minute, four bars.
Sound wheelMusic() {
  const float beat = 0.5f;
  Sound s(16 * beat, true);
  const Bar bars[] = {{48, false}, {45, true}, {41, false}, {43, false}};
  const int melody[16][2] = {{12, 0}, {16, 1}, {19, 2}, {16, 3}, {12, 0}, {15, 1}, {19, 2}, {24, 3},
                             {12, 0}, {17, 1}, {21, 2}, {17, 3}, {14, 0}, {19, 1}, {23, 2}, {26, 3}};
  for (int bar = 0; bar < 4; ++bar) {
    float t0 = 4 * beat * static_cast<float>(bar);
    const Bar& b = bars[bar];
    for (int k = 0; k < 4; ++k) {
      float at = t0 + beat * static_cast<float>(k);
      // The bass alternates between the root and the fifth above it: 36, 43, 36, 43 in the first
      // bar.
      pluckBass(s, at, b.root - 12 + (k % 2 == 1 ? 7.0f : 0.0f), beat * 0.8f);
      if (k % 2 == 0)
        addKick(s, at, 0.35f);
      else
        addSnare(s, at, 0.18f, static_cast<uint32_t>(bar * 4 + k));
      for (float n : chord(b.root + 12, b.minor)) chip(s, at + beat * 0.5f, n, beat * 0.3f, 0.05f);
      // Hat seeds run from 40 to 55 and snare seeds stay below 16, so no two of these hits share a
      // seed.
      addHat(s, at + beat * 0.5f, 0.08f, static_cast<uint32_t>(40 + bar * 4 + k));
    }
    for (int k = 0; k < 4; ++k) {
      int step = bar * 4 + k;
      // The first number of a melody pair counts semitones from an octave above the bar's root,
      // not from a fixed key. An offset of 12 therefore gives 72 over root 48 but 69 over root 45;
      // after a root change the tune must be checked too.
      float note = b.root + static_cast<float>(melody[step][0]) + 12;
      addMallet(s, t0 + beat * static_cast<float>(k), midiHz(note), 0.22f, 0.3f);
      // Half a beat later comes a softer answer, a minor or major third higher to match the bar:
      // 72 is followed by 76 in the first bar.
      addMallet(s, t0 + beat * (static_cast<float>(k) + 0.5f), midiHz(note + (b.minor ? 3.0f : 4.0f)), 0.14f, 0.25f);
    }
  }
  normalize(s, 0.8f);
  return s;
}

Sound wheelSpinSound() {
  // The length must stay 12 times the 0.07 s spacing, or the tick across the seam would come early
  // or late.
  Sound s(0.84f, true);
  for (int i = 0; i < 12; ++i) {
    float at = 0.07f * static_cast<float>(i);
    addClick(s, at, 0.7f, 2600, 200 + static_cast<uint32_t>(i));
    addTone(s, at, 0.004f, Tone{1100, 800, 0.25f, Wave::Sine, Envelope{0.0008f, 0.015f, 0.0f, 0.03f}});
  }
  normalize(s, 0.7f);
  return s;
}

Sound bigWinSound() {
  Sound s(3.0f, false);
  const float pickup[] = {60, 64, 67};
  for (int i = 0; i < 3; ++i) brass(s, 0.12f * static_cast<float>(i), pickup[i], 0.1f, 0.2f);
  brass(s, 0.36f, 72, 0.35f, 0.22f);
  brass(s, 0.76f, 72, 0.1f, 0.2f);
  brass(s, 0.9f, 76, 0.1f, 0.2f);
  // Four notes sound at once here, so each is quieter than the single notes leading up to it.
  for (float n : {60.0f, 64.0f, 67.0f, 72.0f}) brass(s, 1.05f, n, 1.4f, 0.13f);
  addKick(s, 0.36f, 0.5f);
  addKick(s, 1.05f, 0.6f);
  addNoise(s, 1.05f, 0.1f, 0.22f, Envelope{0.002f, 0.5f, 0.3f, 1.2f}, 5000, 15000, 77);
  coinShower(s, 1.1f, 2.4f, 22, 91, 0.1f);
  echo(s, 0.18f, 0.25f, 0.25f);
  fadeOut(s, 0.4f);
  normalize(s, 0.88f);
  return s;
}

Sound levelUpSound() {
  Sound s(1.3f, false);
  const float notes[] = {79, 84, 88, 91, 96};
  for (int i = 0; i < 5; ++i) {
    chip(s, 0.08f * static_cast<float>(i), notes[i], 0.07f, 0.18f, Wave::Pulse);
    addBell(s, 0.08f * static_cast<float>(i), midiHz(notes[i]), 0.18f, 0.25f, 2.0f, 1.5f);
  }
  // The run's last note starts at 0.32 s, and the chord lands one slightly longer step later.
  for (float n : chord(84, false)) addBell(s, 0.42f, midiHz(n), 0.18f, 0.6f, 3.5f, 1.8f);
  echo(s, 0.15f, 0.3f, 0.3f);
  fadeOut(s, 0.3f);
  normalize(s, 0.85f);
  return s;
}

Sound jackpotSound() {
  Sound s(4.0f, false);
  for (int i = 0; i < 12; ++i) {
    float at = 0.12f * static_cast<float>(i);
    // Two bells a major third apart alternate every 0.12 s. The last rings at 1.32 s, just before
    // the brass enters at 1.45 s.
    addBell(s, at, midiHz(i % 2 == 0 ? 96.0f : 100.0f), 0.25f, 0.12f, 3.5f, 2.0f);
  }
  const float fan[] = {67, 72, 76, 79};
  for (int i = 0; i < 4; ++i) brass(s, 1.45f + 0.12f * static_cast<float>(i), fan[i], 0.1f, 0.2f);
  for (float n : {60.0f, 67.0f, 72.0f, 76.0f, 79.0f}) brass(s, 1.95f, n, 1.5f, 0.11f);
  addKick(s, 1.95f, 0.7f);
  addNoise(s, 1.95f, 0.1f, 0.25f, Envelope{0.002f, 0.5f, 0.3f, 1.5f}, 5000, 15000, 88);
  // The coins run under the bells, the fanfare and the held chord alike, tying the three sections
  // together.
  coinShower(s, 0.2f, 3.4f, 48, 123, 0.1f);
  echo(s, 0.2f, 0.25f, 0.25f);
  fadeOut(s, 0.5f);
  normalize(s, 0.88f);
  return s;
}

// Lobby loop: F - Dm - Bb - C at 96 beats a minute, soft pads, mallet melody and light drums.
Sound lobbyMusic() {
  const float beat = 60.0f / 96.0f;
  Sound s(16 * beat, true);
  const Bar bars[] = {{41, false}, {38, true}, {46, false}, {48, false}};
  const int tune[16] = {12, 16, 19, 16, 14, 15, 19, 22, 12, 14, 16, 19, 11, 14, 16, 19};
  for (int bar = 0; bar < 4; ++bar) {
    float t0 = 4 * beat * static_cast<float>(bar);
    const Bar& b = bars[bar];
    pad(s, t0, chord(b.root + 12, b.minor, true), 4 * beat, 0.045f, 1400);
    for (int k = 0; k < 4; ++k) {
      float at = t0 + beat * static_cast<float>(k);
      pluckBass(s, at, b.root - 12 + (k == 2 ? 7.0f : 0.0f), beat * 0.9f, 0.28f);
      if (k == 0 || k == 2) addKick(s, at, 0.3f);
      if (k == 1 || k == 3) addSnare(s, at, 0.12f, static_cast<uint32_t>(bar * 4 + k + 500));
      shaker(s, at + beat * 0.5f, 0.07f, static_cast<uint32_t>(bar * 8 + k));
      // The sum comes to root plus 12 plus the tune's offset, so the first note is 41 + 12 + 12 =
      // 65. As in the wheel music, offsets follow the bar's root.
      float note = b.root + 24 + static_cast<float>(tune[bar * 4 + k]) - 12;
      addMallet(s, at, midiHz(note), 0.2f, 0.4f);
      // The second and fourth beats get an extra, softer note a fifth higher on the off-beat.
      if (k % 2 == 1) addMallet(s, at + beat * 0.5f, midiHz(note + 7), 0.12f, 0.3f);
    }
  }
  echo(s, beat * 0.75f, 0.3f, 0.2f);
  normalize(s, 0.8f);
  return s;
}

Sound machineMusic(const Theme& theme) {
  // Only "game" and "game2" are matched; any other id falls through to the last loop in the
  // function.
  std::string id = theme.id;
  if (id == "game") {
    // Sunny Orchard: G major, 80 beats a minute, marimba arpeggios over a plucked bass and shaker.
    const float beat = 0.75f;
    Sound s(16 * beat, true);
    const Bar bars[] = {{43, false}, {40, true}, {36, false}, {38, false}};
    for (int bar = 0; bar < 4; ++bar) {
      float t0 = 4 * beat * static_cast<float>(bar);
      const Bar& b = bars[bar];
      std::vector<float> tones = chord(b.root + 24, b.minor);
      // The added octave is the fourth entry, needed because the pattern uses index 3. The first
      // bar has 67, 71, 74, 79 and plays 67, 71, 74, 79, 74, 71, 74, 67.
      tones.push_back(b.root + 36);
      const int pattern[8] = {0, 1, 2, 3, 2, 1, 2, 0};
      for (int k = 0; k < 8; ++k) {
        // An eighth lasts 0.375 s, so the first off-beat falls at 0.435 s. Even steps stay on the
        // grid, in time with the bass and kicks.
        float at = t0 + beat * 0.5f * static_cast<float>(k) + (k % 2 == 1 ? 0.06f : 0.0f);  // a little swing
        addMallet(s, at, midiHz(tones[static_cast<size_t>(pattern[k])]), k % 2 == 0 ? 0.2f : 0.13f, 0.5f);
        shaker(s, at, k % 2 == 0 ? 0.05f : 0.08f, static_cast<uint32_t>(bar * 8 + k + 900));
      }
      pluckBass(s, t0, b.root - 12, beat * 1.5f);
      // Root minus 5 is the fifth above the low root minus 12.
      pluckBass(s, t0 + beat * 2, b.root - 5, beat * 1.5f);
      addKick(s, t0, 0.25f);
      addKick(s, t0 + beat * 2, 0.18f);
      if (bar % 2 == 1) addMallet(s, t0 + beat * 3.5f, midiHz(b.root + 43), 0.12f, 0.8f);
    }
    echo(s, beat * 0.5f, 0.25f, 0.15f);
    normalize(s, 0.75f);
    return s;
  }
  if (id == "game2") {
    // Coral Deep: D minor in three-four time, 90 beats a minute: slow pads, mellow bell arpeggios,
    // bubbles rising.
    const float beat = 60.0f / 90.0f;
    // Six bars of three beats make 18 beats, 12 s; the bar table and this length must change
    // together.
    Sound s(18 * beat, true);
    const Bar bars[] = {{38, true}, {38, true}, {46, false}, {48, false}, {38, true}, {45, true}};
    for (int bar = 0; bar < 6; ++bar) {
      float t0 = 3 * beat * static_cast<float>(bar);
      const Bar& b = bars[bar];
      pad(s, t0, chord(b.root + 12, b.minor, true), 3 * beat, 0.04f, 900);
      pluckBass(s, t0, b.root - 12, beat * 2.5f, 0.26f);
      std::vector<float> tones = chord(b.root + 24, b.minor, true);
      for (int k = 0; k < 6; ++k) {
        float at = t0 + beat * 0.5f * static_cast<float>(k);
        // Stepping by two uses just two chord notes a bar: root and fifth in even bars, third and
        // seventh in odd ones. From the fourth note on they move up an octave, so the first bar
        // plays 62, 69, 62, 81, 74, 81. The remainder by 4 relies on the chord having its seventh.
        addBell(s, at, midiHz(tones[static_cast<size_t>((k * 2 + bar) % 4)] + (k >= 3 ? 12.0f : 0.0f)), 0.11f, 0.6f,
                2.0f, 1.2f);
      }
      uint32_t h = hash32(static_cast<uint32_t>(bar) + 70);
      // The hash picks one of the three beats. Even on the last, the third bubble starts about
      // 1.71 s into the 2 s bar, so the group begins and ends its entries within its own bar.
      float bubbleAt = t0 + beat * static_cast<float>(h % 3) + 0.2f;
      for (int k = 0; k < 3; ++k) {
        // Each bubble starts and ends higher than the one before: 500 to 1400, 640 to 1600, then
        // 780 to 1800.
        Tone bub{500.0f + 140.0f * static_cast<float>(k), 1400.0f + 200.0f * static_cast<float>(k), 0.05f, Wave::Sine,
                 Envelope{0.005f, 0.03f, 0.6f, 0.03f}};
        addTone(s, bubbleAt + 0.09f * static_cast<float>(k), 0.05f, bub);
      }
    }
    echo(s, beat * 0.75f, 0.4f, 0.3f);
    normalize(s, 0.75f);
    return s;
  }
  // Star Voyage: A minor, 120 beats a minute: sixteenth-note arpeggios through an echo, deep synth
  // bass, airy pad and a soft pulse of kicks.
  const float beat = 0.5f;
  Sound s(24 * beat, true);
  const Bar bars[] = {{45, true}, {41, false}, {48, false}, {43, false}, {45, true}, {40, false}};
  for (int bar = 0; bar < 6; ++bar) {
    float t0 = 4 * beat * static_cast<float>(bar);
    const Bar& b = bars[bar];
    pad(s, t0, chord(b.root + 12, b.minor), 4 * beat, 0.035f, 1200, Wave::Triangle);
    std::vector<float> tones = chord(b.root + 24, b.minor);
    tones.push_back(b.root + 36);
    const int pattern[4] = {0, 1, 2, 3};
    for (int k = 0; k < 16; ++k) {
      float at = t0 + beat * 0.25f * static_cast<float>(k);
      // Groups of four go up, then down. The first bar plays 69, 72, 76, 81, then 81, 76, 72, 69,
      // so the note at each turn is struck twice.
      int idx = (k / 4) % 2 == 0 ? pattern[k % 4] : pattern[3 - k % 4];
      Tone t;
      t.freq = midiHz(tones[static_cast<size_t>(idx)]);
      t.wave = Wave::Pulse;
      t.gain = k % 4 == 0 ? 0.07f : 0.05f;
      t.cutoff = 1800;
      t.cutoffDecay = 0.05f;
      t.env = {0.003f, 0.06f, 0.2f, 0.05f};
      // The note length is 0.075 s on a 0.125 s grid, which leaves gaps where the echo can be
      // heard.
      addTone(s, at, beat * 0.15f, t);
    }
    for (int k = 0; k < 4; ++k) {
      synthBass(s, t0 + beat * static_cast<float>(k), b.root - 12, beat * 0.7f);
      addKick(s, t0 + beat * static_cast<float>(k), k == 0 ? 0.3f : 0.16f);
      addHat(s, t0 + beat * (static_cast<float>(k) + 0.5f), 0.05f, static_cast<uint32_t>(bar * 4 + k + 300), 0.03f);
    }
  }
  // The delay is 0.375 s, exactly three sixteenths, so the repeats land on the arpeggio's grid.
  echo(s, beat * 0.75f, 0.35f, 0.3f);
  normalize(s, 0.75f);
  return s;
}

// Win clips: a theme's instrument plays a motif fitting the symbol's role. The wild's clip is the
// long flourish the game plays while it shows the wild.
Sound symbolClip(const Theme& theme, int symbol) {
  // symbol is used directly as an index, so it must be a valid position in theme.symbols.
  const SymbolInfo& info = theme.symbols[static_cast<size_t>(symbol)];
  std::string id = theme.id;
  // The same fallback as in machineMusic: any id but the two named gets the third flavour.
  int flavour = id == "game" ? 0 : (id == "game2" ? 1 : 2);
  const float keys[] = {67, 62, 69};  // G, D, A: each machine's key
  float key = keys[flavour];
  // One call plays the theme's instrument, so the roles below need only notes and times. The order
  // here is gain, then len, the reverse of chip and brass; swapping them would still compile.
  auto voice = [&](Sound& s, float at, float note, float gain, float len) {
    if (flavour == 0)
      addMallet(s, at, midiHz(note), gain, len);
    else if (flavour == 1)
      addBell(s, at, midiHz(note), gain, len, 2.0f, 1.4f);
    else {
      Tone t;
      t.freq = midiHz(note);
      t.wave = Wave::Pulse;
      t.gain = gain * 0.6f;
      t.cutoff = 2500;
      t.cutoffDecay = 0.08f;
      t.env = {0.003f, 0.1f, 0.4f, 0.1f};
      // The synth holds its note for only part of the requested length: 0.4 becomes 0.16 s.
      addTone(s, at, len * 0.4f, t);
    }
  };
  switch (info.role) {
    case Role::Normal: {
      Sound s(0.9f, false);
      const std::array<std::array<float, 3>, 3> motifs{{{0, 4, 7}, {0, 7, 12}, {4, 7, 14}}};
      // Symbols whose numbers differ by a multiple of three share a motif. Symbol 4 takes the
      // second, which is 67, 74, 79 in the first theme.
      const auto& m = motifs[static_cast<size_t>(symbol % 3)];
      for (int i = 0; i < 3; ++i) voice(s, 0.09f * static_cast<float>(i), key + m[static_cast<size_t>(i)], 0.35f, 0.4f);
      // The bell falls where a fourth note would, two octaves above the motif's last one.
      addBell(s, 0.27f, midiHz(key + 24 + m[2]), 0.12f, 0.3f, 3.5f, 1.5f);
      if (flavour == 2) echo(s, 0.11f, 0.3f, 0.35f);
      fadeOut(s, 0.15f);
      normalize(s, 0.8f);
      return s;
    }
    case Role::Scatter: {
      Sound s(1.3f, false);
      const float arp[] = {0, 4, 7, 12, 16, 19};
      for (int i = 0; i < 6; ++i) {
        voice(s, 0.06f * static_cast<float>(i), key + 12 + arp[i], 0.25f, 0.45f);
        addBell(s, 0.06f * static_cast<float>(i), midiHz(key + 24 + arp[i]), 0.12f, 0.35f, 3.5f, 1.8f);
      }
      echo(s, 0.14f, 0.3f, 0.3f);
      fadeOut(s, 0.3f);
      normalize(s, 0.85f);
      return s;
    }
    case Role::Booster: {
      Sound s(1.2f, false);
      for (int i = 0; i < 6; ++i)
        chip(s, 0.06f * static_cast<float>(i), key + 2.0f * static_cast<float>(i) + 5, 0.05f, 0.16f);
      // The sweep covers two octaves around the key and lasts 0.4 s, ending as the chord enters.
      Tone sweep{midiHz(key - 12), midiHz(key + 12), 0.15f, Wave::Saw, Envelope{0.02f, 1.0f, 1.0f, 0.1f}};
      sweep.cutoff = 2200;
      addTone(s, 0, 0.4f, sweep);
      for (float n : chord(key + 12, false)) voice(s, 0.4f, n, 0.2f, 0.5f);
      fadeOut(s, 0.3f);
      normalize(s, 0.85f);
      return s;
    }
    case Role::Bonus: {
      Sound s(1.4f, false);
      // Two short notes a fourth below the key lead into the chord at 0.28 s.
      brass(s, 0, key - 5, 0.1f, 0.2f);
      brass(s, 0.13f, key - 5, 0.1f, 0.2f);
      for (float n : chord(key, false)) brass(s, 0.28f, n, 0.6f, 0.12f);
      voice(s, 0.28f, key + 12, 0.25f, 0.6f);
      addKick(s, 0.28f, 0.4f);
      // Adding the flavour to the seed gives each of the three flavours its own scatter of coins.
      coinShower(s, 0.3f, 0.9f, 8, static_cast<uint32_t>(flavour) + 600, 0.08f);
      fadeOut(s, 0.3f);
      normalize(s, 0.85f);
      return s;
    }
    case Role::Wild: {
      Sound s(2.6f, false);
      const float run[] = {0, 2, 4, 7, 9, 12, 14, 16, 19, 24};
      // A major pentatonic run; its tenth note starts at 0.63 s, ahead of the held chord at 0.75
      // s.
      for (int i = 0; i < 10; ++i) voice(s, 0.07f * static_cast<float>(i), key + run[i], 0.22f, 0.4f);
      std::vector<float> held = chord(key, false, true);
      for (float n : held) brass(s, 0.75f, n, 1.2f, 0.1f);
      pad(s, 0.75f, chord(key - 12, false), 1.3f, 0.05f, 1600);
      for (int i = 0; i < 8; ++i) {
        float at = 0.8f + 0.16f * static_cast<float>(i);
        // Steps of three through ten notes do not repeat within eight bells: the indices are 0, 3,
        // 6, 9, 2, 5, 8, 1. The bells thus leap about while staying in the run's scale.
        addBell(s, at, midiHz(key + 24 + run[(i * 3) % 10]), 0.1f, 0.35f, 3.5f, 1.6f);
      }
      addKick(s, 0.75f, 0.5f);
      addNoise(s, 0.75f, 0.1f, 0.15f, Envelope{0.002f, 0.4f, 0.3f, 1.0f}, 5000, 15000, 808);
      echo(s, 0.16f, 0.3f, 0.25f);
      fadeOut(s, 0.5f);
      normalize(s, 0.88f);
      return s;
    }
  }
  // Reached only when the role matches no case above; the result is half a second with nothing
  // mixed in.
  return Sound(0.5f, false);
}

}  // namespace slots::art

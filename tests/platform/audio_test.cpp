/*
 * Checks audio sources through a backend that records calls instead of making sound. A source
 * works out from game time whether it is still playing, so the tests advance the engine and then
 * compare the source's state with the recorded entries. The backend is shared by all sources, and
 * the fixture installs its recorder before a test and takes it out afterwards. The last part
 * writes small WAV files and checks the length read from them.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "platform/engine.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

using Kind = RecordingAudioBackend::Kind;

class AudioTest : public ::testing::Test {
 protected:
  // Runs after the members are built, so the engine and the source already exist when the recorder
  // is installed.
  void SetUp() override { SetAudioBackend(recorder); }
  void TearDown() override { SetAudioBackend(nullptr); }

  std::shared_ptr<RecordingAudioBackend> recorder = std::make_shared<RecordingAudioBackend>();
  Engine engine;
  ObjectRef obj = GameObject::Create("speaker");
  Ref<AudioSource> source = obj->AddComponent<AudioSource>();
};

TEST_F(AudioTest, PlayingLastsTheClipsLengthInGameTime) {
  source->clip = AudioClip::Make("spin", 1.0f);
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  engine.Advance(0.9f, 0.1f);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), 0.9f, 1e-5f);
  // The tenth step of 0.1 reaches the clip's full second, which ends it.
  engine.Step(0.1f);
  EXPECT_FALSE(source->isPlaying());

  Time::SetTimeScale(0.5f);  // game time, not wall time
  source->Play();
  // At half speed 1.5 seconds of advancing play 0.75 seconds of the clip; the next 0.5 bring it to
  // 1.0 and end it.
  engine.Advance(1.5f, 0.1f);
  EXPECT_TRUE(source->isPlaying());
  engine.Advance(0.5f, 0.1f);
  EXPECT_FALSE(source->isPlaying());
  // The scale is set through a static call and not on this engine, so it is put back before the
  // test ends.
  Time::SetTimeScale(1.0f);
}

TEST_F(AudioTest, LoopStopPauseAndVolume) {
  source->clip = AudioClip::Make("music", 2.0f);
  source->loop = true;
  source->Play();
  engine.Advance(5.0f, 0.5f);
  EXPECT_TRUE(source->isPlaying());
  // Five seconds into a looping clip of two: two full rounds and 1.0 into the third.
  EXPECT_NEAR(source->time(), 1.0f, 1e-5f);

  source->Pause();
  EXPECT_FALSE(source->isPlaying());
  engine.Advance(3.0f, 0.5f);
  source->UnPause();
  EXPECT_NEAR(source->time(), 1.0f, 1e-5f);  // the pause did not count

  source->SetVolume(0.25f);
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  // Set after the stop and clamped to 1. It leaves no entry, which is why the list below has a
  // single Volume, the one set while the clip was playing.
  source->SetVolume(2.0f);
  EXPECT_EQ(source->volume(), 1.0f);

  std::vector<Kind> kinds;
  for (const auto& e : recorder->entries()) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Play, Kind::Pause, Kind::Resume, Kind::Volume, Kind::Stop}));
  EXPECT_EQ(recorder->entries()[3].volume, 0.25f);
  EXPECT_TRUE(recorder->entries()[0].loop);
}

TEST_F(AudioTest, NothingPlaysWithoutAClipOrWhenInactive) {
  source->Play();
  EXPECT_FALSE(source->isPlaying());
  source->clip = AudioClip::Make("click", 0.2f);
  obj->SetActive(false);
  source->Play();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(recorder->entries().empty());
}

TEST_F(AudioTest, DisablingStopsAndPlayOnAwakePlaysOnEnable) {
  source->clip = AudioClip::Make("theme", 10.0f);
  source->playOnAwake = true;
  // The component was already enabled when playOnAwake was set, so it has to go off and on again
  // for the flag to act.
  source->SetEnabled(false);
  source->SetEnabled(true);
  EXPECT_TRUE(source->isPlaying());
  obj->SetActive(false);
  EXPECT_FALSE(source->isPlaying());
  // Only the deactivation counts: the earlier SetEnabled(false) came while nothing was playing and
  // recorded no stop.
  EXPECT_EQ(recorder->Count(Kind::Stop), 1);
}

TEST_F(AudioTest, OneShotsAreRecordedWithTimePositionAndVolume) {
  engine.Advance(2.0f, 0.5f);
  PlayClipAtPoint(AudioClip::Make("coin", 0.5f), {0, 0, -10});
  PlayClipAtPoint(AudioClip(), {0, 0, 0});  // an empty clip plays nothing
  obj->transform().SetPosition({1, 2, 3});
  source->SetVolume(0.5f);
  source->PlayOneShot(AudioClip::Make("tick", 0.1f), 0.5f);
  ASSERT_EQ(recorder->entries().size(), 2u);
  const auto& coin = recorder->entries()[0];
  EXPECT_EQ(coin.kind, Kind::OneShot);
  EXPECT_EQ(coin.clip, "coin");
  EXPECT_DOUBLE_EQ(coin.time, 2.0);
  EXPECT_EQ(coin.position, glm::vec3(0, 0, -10));
  EXPECT_EQ(coin.volume, 1.0f);
  // The source's volume times the one passed to the call: 0.5 x 0.5. The position is that of the
  // source's object.
  EXPECT_EQ(recorder->entries()[1].volume, 0.25f);
  EXPECT_EQ(recorder->entries()[1].position, glm::vec3(1, 2, 3));
  EXPECT_FALSE(source->isPlaying());  // one-shots leave the source's state alone
}

// The window opens its sound device after the first frame: what already sounds goes on there
// (the lobby's music), what ran out or stopped does not start again.
TEST_F(AudioTest, ANewBackendTakesOverTheSourcesStillSounding) {
  source->clip = AudioClip::Make("music", 2.0f);
  source->loop = true;
  source->music = true;
  source->SetVolume(0.5f);
  source->Play();
  ObjectRef shortObj = GameObject::Create("click");
  Ref<AudioSource> shortSound = shortObj->AddComponent<AudioSource>();
  shortSound->clip = AudioClip::Make("click", 0.2f);
  shortSound->Play();
  ObjectRef longObj = GameObject::Create("reel");
  Ref<AudioSource> paused = longObj->AddComponent<AudioSource>();
  paused->clip = AudioClip::Make("reel", 5.0f);
  paused->Play();
  paused->Pause();
  ObjectRef stoppedObj = GameObject::Create("win");
  Ref<AudioSource> stopped = stoppedObj->AddComponent<AudioSource>();
  stopped->clip = AudioClip::Make("win", 5.0f);
  stopped->Play();
  stopped->Stop();
  // One second is past the click's 0.2 but within the reel's 5, so the reel is still pending when
  // the backend changes.
  engine.Advance(1.0f, 0.1f);  // the click has run out

  auto device = std::make_shared<RecordingAudioBackend>();
  SetAudioBackend(device);
  std::vector<std::pair<Kind, std::string>> got;
  for (const auto& e : device->entries()) got.emplace_back(e.kind, e.clip);
  // The paused reel is handed over as a play followed by a pause, so the new backend holds it
  // ready to resume. The click that ran out and the stopped win send nothing.
  EXPECT_EQ(
      got, (std::vector<std::pair<Kind, std::string>>{{Kind::Play, "music"}, {Kind::Play, "reel"}, {Kind::Pause, ""}}));
  EXPECT_TRUE(device->entries()[0].loop);
  EXPECT_FLOAT_EQ(device->entries()[0].volume, 0.5f);
  // Both entries must name the same source, or the pause would reach some other sound.
  EXPECT_EQ(device->entries()[2].source, device->entries()[1].source);
  EXPECT_TRUE(source->isPlaying());  // the game's own state is untouched
  EXPECT_FALSE(shortSound->isPlaying());
  // Later calls reach the new backend under the same source.
  source->Stop();
  EXPECT_EQ(device->entries().back().kind, Kind::Stop);
  EXPECT_EQ(device->entries().back().source, device->entries()[0].source);
}

TEST(AudioRecorder, KeepsTheLatestEntries) {
  // Room for two entries: the third call pushes "a" out, and Count sees only what is still kept.
  RecordingAudioBackend r(2);
  for (const char* name : {"a", "b", "c"}) r.PlayOneShot(AudioClip::Make(name, 1), {}, 1);
  ASSERT_EQ(r.entries().size(), 2u);
  EXPECT_EQ(r.entries().front().clip, "b");
  EXPECT_EQ(r.Count(Kind::OneShot), 2);
  EXPECT_EQ(r.Count(Kind::OneShot, "c"), 1);
}

// A WAV file with the given format and `frames` frames of silence (plus optional extra chunks).
void WriteWav(const std::filesystem::path& file, int rate, int channels, int bits, int frames, bool listChunk = false) {
  std::vector<uint8_t> out;
  // WAV numbers are little-endian; shifting the bytes out one by one gives that order on any host.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  // A block is one frame across all channels: 2 channels of 16 bits make 4 bytes, so 88200 frames
  // take 352,800 bytes.
  uint32_t block = uint32_t(channels * bits / 8), data = block * uint32_t(frames);
  tag("RIFF");
  u32(0);  // patched below
  tag("WAVE");
  if (listChunk) {  // an odd-sized chunk before the format, padded to even
    tag("LIST");
    // The size says 3 although four bytes follow, as padding is not counted. A reader that skips
    // just 3 would miss the start of the next chunk.
    u32(3);
    out.insert(out.end(), {'a', 'b', 'c', 0});
  }
  tag("fmt ");
  u32(16);
  // Format 1 is uncompressed PCM.
  u16(1);
  u16(uint16_t(channels));
  u32(uint32_t(rate));
  u32(uint32_t(rate) * block);
  u16(uint16_t(block));
  u16(uint16_t(bits));
  tag("data");
  u32(data);
  out.resize(out.size() + data, 0);
  // The RIFF size leaves out the first 8 bytes, the tag and the size field itself.
  uint32_t riff = uint32_t(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(riff >> (8 * i));
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

TEST(AudioClipFile, LengthComesFromTheWavHeader) {
  test::TempDir dir;
  // 11025 frames at 22050 per second last 0.5 seconds; 88200 at 44100 last 2, behind the extra
  // chunk.
  WriteWav(dir / "half.wav", 22050, 1, 16, 11025);
  WriteWav(dir / "stereo.wav", 44100, 2, 16, 88200, true);
  AudioClip half = AudioClip::FromWavFile((dir / "half.wav").string(), "Sounds/half");
  ASSERT_TRUE(half);
  EXPECT_FLOAT_EQ(half.length(), 0.5f);
  // The name is the last part of the path given, "Sounds/half".
  EXPECT_EQ(half.name(), "half");
  EXPECT_EQ(half->path, "Sounds/half");
  AudioClip stereo = AudioClip::FromWavFile((dir / "stereo.wav").string());
  ASSERT_TRUE(stereo);
  EXPECT_FLOAT_EQ(stereo.length(), 2.0f);
  EXPECT_EQ(stereo->channels, 2);

  std::ofstream(dir / "junk.wav") << "not a sound";
  // Unreadable content and a missing file both give an empty clip, which tests as false.
  EXPECT_FALSE(AudioClip::FromWavFile((dir / "junk.wav").string()));
  EXPECT_FALSE(AudioClip::FromWavFile((dir / "missing.wav").string()));
  // Cut short: plays what it holds.
  std::filesystem::resize_file(dir / "half.wav", 44 + 2 * 5512);
  // The header takes 12 + 8 + 16 + 8 = 44 bytes and still promises 11025 frames, but 5512 are
  // left. 5512 / 22050 is just under 0.25, hence the tolerance.
  EXPECT_NEAR(AudioClip::FromWavFile((dir / "half.wav").string()).length(), 0.25f, 1e-4f);
}

}  // namespace
}  // namespace slots

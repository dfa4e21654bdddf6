// WAV reading: which files make a sample-table entry, which make a buffer of
// their own, and what ends up in them.
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/wav.h"
#include "audio_fixture.h"
#include "frame/debug_log.h"
#include "support/file_faults.h"

namespace audiotest {
namespace {

using testsupport::BuildWav;
using testsupport::WavFile;

WavFile Mono16(std::vector<int16_t> s, uint32_t rate = 22050) {
  WavFile w;
  w.rate = rate;
  w.samples = std::move(s);
  return w;
}

class WavTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    StartSound();
  }
};

struct WavCase {
  const char* what;
  WavFile wav;
  bool sample;  // loads into the sample table
  bool buffer;  // makes a buffer of its own
};

TEST_F(WavTest, WhichFilesLoadWhere) {
  WavFile mono8 = Mono16({1000, -1000, 256});
  mono8.bits = 8;
  WavFile stereo = Mono16({1, 2, 3, 4});
  stereo.channels = 2;
  WavFile deep = Mono16({1, 2, 3});
  deep.bits = 24;
  WavFile longFmt = Mono16({1, 2, 3});
  longFmt.fmtExtraBytes = 2;
  WavFile listed = Mono16({1, 2, 3});
  listed.chunksBeforeData = {{"LIST", std::string(10, 'x')}, {"fact", "abcd"}};
  WavFile empty = Mono16({});
  WavFile shortData = Mono16({1, 2, 3});
  shortData.dataSizeOverride = 4000;
  WavFile adpcm = Mono16({1, 2});
  adpcm.formatTag = 2;
  const WavCase cases[] = {
      {"mono 16-bit", Mono16({1, 2, 3}), true, true},
      {"mono 8-bit", mono8, true, true},
      {"stereo 16-bit", stereo, false, true},
      {"24-bit", deep, false, true},
      {"longer fmt chunk", longFmt, false, false},
      {"extra chunks before data", listed, true, true},
      {"no frames", empty, false, false},
      {"data size beyond the file", shortData, false, false},
      {"not PCM", adpcm, false, false},
  };
  int n = 0;
  for (const WavCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "w" + std::to_string(n++) + ".wav";
    WriteSample(name, c.wav);
    SoundSample s;
    EXPECT_EQ(LoadWavSample(name.c_str(), 0, &s), c.sample);
    EXPECT_EQ(s.data != nullptr, c.sample);
    std::free(s.data);
    platform::sound::SoundBuffer* b = CreateBufferFromWavFile(name.c_str());
    EXPECT_EQ(b != nullptr, c.buffer);
    if (b) b->Release();
    std::string image = BuildWav(c.wav);
    b = CreateBufferFromWavImage(reinterpret_cast<uint8_t*>(image.data()), image.size());
    EXPECT_EQ(b != nullptr, c.buffer);
    if (b) b->Release();
  }
}

TEST_F(WavTest, SampleDataAndPadFrame) {
  WavFile w8 = Mono16({int16_t(0x1000), int16_t(-0x2000), int16_t(0x7F00)}, 11025);
  w8.bits = 8;
  WriteSample("eight.wav", w8);
  SoundSample s;
  ASSERT_TRUE(LoadWavSample("eight.wav", 1, &s));
  EXPECT_EQ(s.frames, 3);
  EXPECT_EQ(s.rate, 11025);
  EXPECT_EQ(s.eightBit, 1);
  const auto* d8 = static_cast<const int8_t*>(s.data);
  EXPECT_EQ(d8[0], 0x10);
  EXPECT_EQ(d8[1], -0x20);
  EXPECT_EQ(d8[2], 0x7F);
  EXPECT_EQ(d8[3], 0x10) << "a looped sample repeats its first frame";
  std::free(s.data);

  WriteSample("one.wav", Mono16({5, 6, 7}));
  SoundSample o;
  ASSERT_TRUE(LoadWavSample("one.wav", 0, &o));
  const auto* d16 = static_cast<const int16_t*>(o.data);
  EXPECT_EQ(d16[3], 7) << "a one-shot sample repeats its last frame";
  EXPECT_EQ(o.eightBit, 0);
  std::free(o.data);
}

TEST_F(WavTest, LongSampleIsCut) {
  WriteSample("long.wav", Mono16(std::vector<int16_t>(kMaxSampleFrames + 100, 3)));
  SoundSample s;
  ASSERT_TRUE(LoadWavSample("long.wav", 0, &s));
  EXPECT_EQ(s.frames, kMaxSampleFrames);
  std::free(s.data);
}

TEST_F(WavTest, OwnBufferKeepsTheWavFormatAndImageGetsCorrectedFields) {
  WavFile w = Mono16({100, 200, 300, 400}, 32000);
  w.channels = 2;
  std::string image = BuildWav(w);
  // A header whose block size and rate field lie.
  image[32] = 9;
  image[28] = 1;
  auto* b = CreateBufferFromWavImage(reinterpret_cast<uint8_t*>(image.data()), image.size());
  ASSERT_NE(b, nullptr);
  platform::sound::WaveFormat f;
  b->GetFormat(&f);
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(f.samplesPerSec, 32000u);
  EXPECT_EQ(f.blockAlign, 4);
  EXPECT_EQ(f.avgBytesPerSec, 128000u);
  EXPECT_EQ(b->Bytes(), 8u);
  EXPECT_EQ(uint8_t(image[32]), 4);
  EXPECT_EQ(
      uint32_t(uint8_t(image[28])) | uint32_t(uint8_t(image[29])) << 8 | uint32_t(uint8_t(image[30])) << 16,
      128000u);
  b->Release();

  std::string notRiff = BuildWav(Mono16({1, 2}));
  notRiff[0] = 'X';
  EXPECT_EQ(CreateBufferFromWavImage(reinterpret_cast<uint8_t*>(notRiff.data()), notRiff.size()), nullptr);
  std::string cut = BuildWav(Mono16({1, 2}));
  EXPECT_EQ(CreateBufferFromWavImage(reinterpret_cast<uint8_t*>(cut.data()), 40), nullptr);
}

// A sound file damaged four ways (cut one byte past the middle, every byte
// flipped, emptied, a folder in its place) loads nowhere, and the debug log
// names it.
TEST_F(WavTest, DamagedFilesAreRefusedAndNamedInTheLog) {
  const std::string bytes = BuildWav(Mono16(std::vector<int16_t>(64, 500)));
  for (testsupport::FileDamage d : testsupport::kFileDamages) {
    SCOPED_TRACE(testsupport::FileDamageName(d));
    testsupport::WriteDamaged(dir.path() / "hit.wav", bytes, d);
    std::string log;
    DebugLogSetCapture([&](std::string_view l) { log.append(l); });
    SoundSample s;
    EXPECT_FALSE(LoadWavSample("hit.wav", 0, &s));
    EXPECT_EQ(s.data, nullptr);
    platform::sound::SoundBuffer* b = CreateBufferFromWavFile("hit.wav");
    DebugLogSetCapture(nullptr);
    EXPECT_EQ(b, nullptr);
    if (b) b->Release();
    size_t named = 0;
    for (size_t at = log.find("hit.wav"); at != std::string::npos; at = log.find("hit.wav", at + 1)) ++named;
    EXPECT_GE(named, 2u) << log;
  }
}

// The line names a refused sound by the path it has, relative to the game
// folder the game runs in: '/' and the disk's spelling, not "Sounds\\Hit.wav".
TEST_F(WavTest, ARefusedSoundIsNamedByThePathItHas) {
  std::string cut = BuildWav(Mono16(std::vector<int16_t>(64, 500)));
  cut.resize(cut.size() / 2);
  dir.Write("sounds/hit.WAV", cut);
  std::string log;
  DebugLogSetCapture([&](std::string_view l) { log.append(l); });
  SoundSample s;
  EXPECT_FALSE(LoadWavSample("Sounds\\Hit.wav", 0, &s));
  platform::sound::SoundBuffer* b = CreateBufferFromWavFile("Sounds\\Hit.wav");
  DebugLogSetCapture(nullptr);
  EXPECT_EQ(b, nullptr);
  if (b) b->Release();
  // The sample and the buffer of its own each say it.
  EXPECT_EQ(log.find("Sound sounds/hit.WAV not loaded: "), 0u) << log;
  EXPECT_NE(log.find("\nSound sounds/hit.WAV not loaded: the sound data is cut short\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find('\\'), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::is_regular_file("sounds/hit.WAV"));
}

// Channel count and bit depth are 16-bit fields: their product overflows an
// int (undefined behaviour the sanitizer build stops at) unless taken wide.
TEST_F(WavTest, HugeFormatFieldsMakeABlockSizeWithoutOverflow) {
  std::string bytes = BuildWav(Mono16({1, 2, 3, 4}));
  bytes[22] = bytes[23] = char(0xFF);              // 65535 channels
  bytes[34] = char(0x44), bytes[35] = char(0xAC);  // 44100 bits
  dir.Write("wide.wav", bytes);
  if (auto* b = CreateBufferFromWavFile("wide.wav")) b->Release();
  if (auto* b = CreateBufferFromWavImage(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()))
    b->Release();
  SoundSample s;
  EXPECT_FALSE(LoadWavSample("wide.wav", 0, &s));
}

TEST_F(WavTest, NothingWhileSoundIsOff) {
  WriteSample("a.wav", Mono16({1, 2, 3}));
  SoundEnable = false;
  EXPECT_EQ(CreateBufferFromWavFile("a.wav"), nullptr);
  EXPECT_EQ(LoadSample("a.wav", 0), -1);
  SoundEnable = true;
}

}  // namespace
}  // namespace audiotest

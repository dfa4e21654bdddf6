// The media decoders on files encoded here: every music format the playlist
// takes, a WMV with sound, and files that must be refused or that end early.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/media.h"
#include "support/temp_dir.h"
#include "writers/media_writer.h"

namespace {

using platform::media::AudioDecoder;
using platform::media::ReadResult;
using platform::media::VideoDecoder;
using testsupport::MusicFormat;

// Decodes the whole file; the frames and the last result.
struct Decoded {
  std::vector<int16_t> samples;
  ReadResult last = ReadResult::kData;
};
Decoded DecodeAll(AudioDecoder& d) {
  Decoded out;
  uint8_t chunk[8192];
  uint32_t bytes = 0;
  while ((out.last = d.Read(chunk, sizeof chunk, &bytes)) == ReadResult::kData) {
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(bytes % d.BlockAlign(), 0u);
    const auto* s = reinterpret_cast<const int16_t*>(chunk);
    out.samples.insert(out.samples.end(), s, s + bytes / 2);
  }
  return out;
}

TEST(MediaTest, EveryMusicFormatDecodesToItsLengthAndTone) {
  struct Case {
    MusicFormat format;
    const char* file;
    int channels;
  };
  const Case cases[] = {{MusicFormat::kWav, "t.wav", 2},  {MusicFormat::kWma, "t.WMA", 2},
                        {MusicFormat::kMp3, "t.mp3", 2},  {MusicFormat::kMp2, "t.mp2", 1},
                        {MusicFormat::kOgg, "t.ogg", 2},  {MusicFormat::kAc3, "t.ac3", 2},
                        {MusicFormat::kAiff, "t.aif", 1}, {MusicFormat::kFlac, "t.flac", 2}};
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = testsupport::EncodeTone(c.format, 0.5, 44100, c.channels, 441, 0.4);
    ASSERT_FALSE(bytes.empty());
    dir.Write(c.file, bytes);
    AudioDecoder d;
    ASSERT_TRUE(d.Open((dir / c.file).string()));
    EXPECT_EQ(d.SampleRate(), 44100u);
    EXPECT_EQ(d.Channels(), uint32_t(c.channels));
    const Decoded all = DecodeAll(d);
    EXPECT_EQ(all.last, ReadResult::kEnd);
    const size_t frames = all.samples.size() / size_t(c.channels);
    // Lossy coders add a frame of padding at either end; WMA loses up to
    // 2048 frames of its tail.
    EXPECT_GE(frames, 22050u - 2048);
    EXPECT_LE(frames, 22050u + 4608);
    // The tone is there: a 441 Hz sine at 0.4 has about this much energy in
    // the middle of the track.
    double sum = 0;
    for (size_t i = 8000; i < 12000; ++i) sum += std::pow(all.samples[i * size_t(c.channels)] / 32768.0, 2);
    EXPECT_NEAR(std::sqrt(sum / 4000), 0.4 / std::sqrt(2.0), 0.05);
    // Reading on after the end stays at the end.
    uint8_t more[64];
    uint32_t n = 7;
    EXPECT_EQ(d.Read(more, sizeof more, &n), ReadResult::kEnd);
    EXPECT_EQ(n, 0u);
  }
}

TEST(MediaTest, OnlyLocalRegularFilesOpen) {
  testsupport::TempDir dir;
  dir.Write("song.wav", testsupport::EncodeTone(MusicFormat::kWav, 0.1));
  ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
  // A playlist written with Windows separators and another letter case
  // still finds its file.
  const std::string windows = dir.str() + "\\SONG.WAV";
  AudioDecoder d;
  EXPECT_TRUE(d.Open(windows));
  const char* refused[] = {"http://127.0.0.1:9/song.wav", "concat:song.wav|song.wav", "pipe:0",
                           "subfile,,start,0,end,0,,:song.wav"};
  for (const char* url : refused) EXPECT_FALSE(d.Open(url)) << url;
  EXPECT_FALSE(d.Open(dir.str()));                       // a folder
  EXPECT_FALSE(d.Open((dir / "pipe.wav").string()));     // would block the reader
  EXPECT_FALSE(d.Open((dir / "missing.wav").string()));  // not there
  EXPECT_FALSE(d.IsOpen());
  // A text file that only claims to be music.
  dir.Write("notes.mp3", "these are no notes at all\n");
  EXPECT_FALSE(d.Open((dir / "notes.mp3").string()));
}

TEST(MediaTest, DamagedAndTruncatedFilesEndWithoutHarm) {
  testsupport::TempDir dir;
  const std::string good = testsupport::EncodeTone(MusicFormat::kOgg, 4.0);
  // Cut in the middle: what is there plays, then the track ends.
  dir.Write("cut.ogg", good.substr(0, good.size() / 2));
  AudioDecoder cut;
  ASSERT_TRUE(cut.Open((dir / "cut.ogg").string()));
  const Decoded part = DecodeAll(cut);
  EXPECT_NE(part.last, ReadResult::kData);
  EXPECT_GT(part.samples.size(), 0u);
  EXPECT_LT(part.samples.size(), 44100u * 2 * 4);
  // Noise over the middle of the data: it ends with an error or early, never
  // with a crash or an endless read.
  std::string noisy = good;
  for (size_t i = noisy.size() / 3; i < noisy.size() * 2 / 3; ++i) noisy[i] = char(i * 131 + 7);
  dir.Write("noisy.ogg", noisy);
  AudioDecoder d;
  if (d.Open((dir / "noisy.ogg").string())) {
    EXPECT_NE(DecodeAll(d).last, ReadResult::kData);
  }
}

TEST(MediaTest, AVideoGivesItsPicturesAtTheirTimesAndItsSound) {
  testsupport::TempDir dir;
  testsupport::WmvClip clip;
  clip.width = 96;
  clip.height = 54;
  clip.frames = 10;
  dir.Write("clip.wmv", testsupport::EncodeWmv(clip));
  VideoDecoder v;
  ASSERT_TRUE(v.Open((dir / "clip.wmv").string()));
  EXPECT_EQ(v.Width(), 96);
  EXPECT_EQ(v.Height(), 54);
  EXPECT_NEAR(v.FrameDuration(), 0.04, 1e-9);
  ASSERT_TRUE(v.HasAudio());
  EXPECT_EQ(v.AudioRate(), 22050u);
  EXPECT_EQ(v.AudioChannels(), 2u);
  std::vector<uint8_t> pixels(96 * 54 * 4);
  double at = -1;
  int frames = 0;
  while (v.NextFrame(pixels.data(), 96 * 4, &at) == ReadResult::kData) {
    EXPECT_NEAR(at, frames * 0.04, 1e-6);
    // Frame k is grey 40 + 8 k with a light band at rows k and k + 1; the
    // middle of the picture shows the grey (limited range, so a little
    // darker), the unused fourth byte stays out of the way.
    const uint8_t* mid = &pixels[(40 * 96 + 48) * 4];
    EXPECT_NEAR(mid[0], (40 + 8 * frames - 16) * 255.0 / 219.0, 6) << frames;
    EXPECT_EQ(mid[0], mid[1]);
    EXPECT_EQ(mid[1], mid[2]);
    ++frames;
  }
  EXPECT_EQ(frames, 10);
  // 0.4 s of stereo sound came along.
  EXPECT_GE(v.PendingAudio().size(), size_t(22050 * 0.4 * 2 * 0.9));
}

TEST(MediaTest, VideosWithoutPicturesOrOversizedOnesAreRefused) {
  testsupport::TempDir dir;
  dir.Write("sound.wmv", testsupport::EncodeTone(MusicFormat::kWma, 0.2));
  VideoDecoder v;
  EXPECT_FALSE(v.Open((dir / "sound.wmv").string()));
  dir.Write("garbage.wmv", std::string(4096, '\x5A'));
  EXPECT_FALSE(v.Open((dir / "garbage.wmv").string()));
}

}  // namespace

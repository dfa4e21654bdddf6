// Start-up of the sound output, the sample table and the voice table.
#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "frame/debug_log.h"

namespace audiotest {
namespace {

using testsupport::WavFile;

TEST_F(AudioTest, InitSoundOpensTheDeviceAndLogsRateAndChannels) {
  std::vector<std::string> lines;
  // The lambda holds a reference to the local lines, so the capture has to be taken off again
  // before the test returns: TearDown calls ShutdownSound once more, when lines is already gone.
  DebugLogSetCapture([&](std::string_view l) { lines.emplace_back(l); });
  StartSound(48000, true);
  EXPECT_TRUE(device.IsOpen());
  EXPECT_EQ(device.Rate(), 48000u);
  EXPECT_EQ(device.Channels(), 4u);
  platform::sound::WaveFormat f;
  g_SoundStreamBuffer->GetFormat(&f);
  EXPECT_EQ(f.formatTag, platform::sound::WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(f.channelMask, 0x33u);
  // Four channels of 16-bit samples: 4 x 2 = 8 bytes a frame, which is also the factor in the
  // buffer size below.
  EXPECT_EQ(f.blockAlign, 8);
  EXPECT_EQ(g_SoundStreamBuffer->Bytes(), 8u * kStreamFrames);
  ShutdownSound();
  ShutdownSound();  // twice is safe
  EXPECT_FALSE(device.IsOpen());
  DebugLogSetCapture(nullptr);
  // One line for opening and one for closing: the second ShutdownSound finds nothing open and logs
  // nothing.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Sound: output opened at 48000 Hz, 4 channels\n");
  EXPECT_EQ(lines[1], "Sound: output closed\n");
}

// The return value and the sound state are separate columns because they can differ: sound
// switched off by the setting counts as success, yet leaves sound off and the device closed.
struct InitCase {
  const char* what;
  bool settingOn;
  bool failOpen;
  bool emulated;
  uint32_t maxRate;
  int wantRate;
  bool result;
  bool soundOn;
  int rate;  // OutputRate afterwards
};

TEST_F(AudioTest, InitSoundOutcomes) {
  const InitCase cases[] = {
      {"switched off by the setting", false, false, false, 0, 48000, true, false, 48000},
      {"no device", true, true, false, 0, 48000, false, false, 48000},
      {"emulated driver", true, false, true, 0, 48000, false, false, 48000},
      {"rate above the device's", true, false, false, 44100, 96000, true, true, 44100},
      {"device below 22050", true, false, false, 11025, 48000, false, false, 11025},
      {"setting below 22050", true, false, false, 0, 11025, false, false, 11025},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Closes the device a previous row may have left open; without it the row after the 44100 one
    // would start with an open device.
    ResetAudioGlobals();
    // InitSound writes both settings itself, for example 96000 becomes 44100 in the fourth row, so
    // each row has to set them anew.
    SoundEnable = c.settingOn;
    OutputRate = c.wantRate;
    device.SetFailOpen(c.failOpen);
    device.SetEmulated(c.emulated);
    device.SetMaxRate(c.maxRate);
    EXPECT_EQ(InitSound(), c.result);
    EXPECT_EQ(SoundEnable, c.soundOn);
    EXPECT_EQ(OutputRate, c.rate);
    EXPECT_EQ(device.IsOpen(), c.soundOn);
    // Holds in the row with sound on as well: no x.wav was written, and the sample table is empty.
    EXPECT_EQ(LoadSample("x.wav", 0), -1);
    EXPECT_EQ(PlaySample(0, 0, 1), -1);
    MixSoundFrame();  // harmless with sound off
  }
}

TEST_F(AudioTest, SamplesAreSharedByNameWithoutCaseAndByMode) {
  StartSound();
  WriteSample("Boom.wav", MonoWav({1, 2, 3}));
  const int32_t a = LoadSample("Boom.wav", 0);
  ASSERT_EQ(a, 0);
  EXPECT_EQ(LoadSample("BOOM.WAV", 0), a);
  EXPECT_EQ(g_SoundSamples[a].references, 2);
  const int32_t looped = LoadSample("boom.wav", 1);
  EXPECT_EQ(looped, 1) << "another mode is another entry";
  EXPECT_EQ(LoadSample("missing.wav", 0), -1);
  // Two entries, one for each mode; the failed load of missing.wav took none.
  EXPECT_EQ(g_SoundSampleCount, 2);

  // A freed entry is taken again before the table grows.
  ReleaseSample(a);
  // Two loads share the entry, so it takes two releases to free it.
  ReleaseSample(a);
  EXPECT_FALSE(g_SoundSamples[a].inUse);
  // Slot 0 is free now, but the looped entry in slot 1 still matches. The search for a match has
  // to win over the first free slot, or the sample would be loaded twice.
  EXPECT_EQ(LoadSample("boom.wav", 1), looped);
  EXPECT_EQ(LoadSample("Boom.wav", 0), a);
  ReleaseSample(-1);
  ReleaseSample(kMaxSamples);
}

TEST_F(AudioTest, LongNamesAreBoundedAndTheTableFills) {
  StartSound();
  const std::string longName(120, 'n');
  WriteSample(longName + ".wav", MonoWav({1, 2}));
  const int32_t s = LoadSample((longName + ".wav").c_str(), 0);
  ASSERT_GE(s, 0);
  // The stored name is cut to leave room for the terminating zero.
  EXPECT_EQ(std::strlen(g_SoundSamples[s].name), size_t(kSampleNameSize - 1));
  ResetSoundSys();

  WriteSample("s.wav", MonoWav({1, 2}));
  // The same name and mode share one entry, so these loads only add references and do not fill the
  // table. That is why the slots are marked by hand next.
  for (int i = 0; i < kMaxSamples; ++i) ASSERT_EQ(LoadSample("s.wav", 0) >= 0, true);
  for (int i = 0; i < kMaxSamples; ++i) g_SoundSamples[i].inUse = 1;  // fill every slot
  g_SoundSampleCount = kMaxSamples;
  WriteSample("t.wav", MonoWav({1, 2}));
  EXPECT_EQ(LoadSample("t.wav", 0), -1);
}

TEST_F(AudioTest, VoiceTableAndTheSpareVoice) {
  StartSound();
  WriteSample("v.wav", MonoWav(std::vector<int16_t>(100, 1000)));
  const int32_t s = LoadSample("v.wav", 1);
  // Voices are handed out from slot 0 upwards. No mixing pass runs in this test, so none of them
  // ends and the count stays exact.
  for (int i = 0; i < kMaxVoices - 1; ++i) ASSERT_EQ(PlaySample(s, kPlayLoop, kVoicePanned), i);
  // One voice is still free, but these two calls leave the last one alone; only the plain
  // PlaySample below may take it.
  EXPECT_EQ(PlaySampleSpare(s, 0, kVoicePanned), -1);
  EXPECT_EQ(PlaySampleAtVolume(s, 0, kVoicePanned, 1.0f), -1);
  EXPECT_EQ(PlaySample(s, 0, kVoicePanned), kMaxVoices - 1);
  EXPECT_EQ(PlaySample(s, 0, kVoicePanned), -1);
  EXPECT_EQ(PlaySample(-1, 0, kVoicePanned), -1);
  EXPECT_EQ(PlaySample(kMaxSamples, 0, kVoicePanned), -1);
  EXPECT_EQ(PlaySample(7, 0, kVoicePanned), -1) << "an entry without data";

  // Releasing the sample stops every voice that plays it.
  ReleaseSample(s);
  EXPECT_EQ(FreeVoiceCount(), kMaxVoices);
}

TEST_F(AudioTest, SettersKeepToTheVoiceTable) {
  StartSound();
  WriteSample("v.wav", MonoWav({1, 2, 3}, 24000));
  const int32_t v = PlaySample(LoadSample("v.wav", 0), kPlayFollow, kVoicePositional);
  ASSERT_EQ(v, 0);
  const SoundVoice& r = g_SoundVoices[v];
  EXPECT_EQ(r.follow, 1);
  // The step ratio is sample rate over output rate, times the pitch: 24000 / 48000 = 0.5, and with
  // pitch 3 it is 1.5.
  EXPECT_FLOAT_EQ(r.stepRatio, 0.5f);
  EXPECT_FLOAT_EQ(r.refDistance, 2.0f);
  SetVoiceRefDistance(v, 4.0f);
  // The setter stores 2.5 times the distance it is given: 4 x 2.5 = 10.
  EXPECT_FLOAT_EQ(r.refDistance, 10.0f);
  SetVoicePitch(v, 3.0f);
  EXPECT_FLOAT_EQ(r.stepRatio, 1.5f);
  SetVoiceSpeakerPreset(v, 2);
  EXPECT_FLOAT_EQ(r.panX, -0.66f);
  EXPECT_FLOAT_EQ(r.panY, -0.66f);
  SetVoicePan(v, 1);
  EXPECT_FLOAT_EQ(r.panX, 0.66f);
  // A left-right pan also clears the front-rear part that the preset had set.
  EXPECT_FLOAT_EQ(r.panY, 0.0f);
  SetVoiceListener(v, 3);
  EXPECT_EQ(r.listener, 3);
  SetVoiceListener(v, 5);
  // A listener index out of range is ignored and the earlier choice stays.
  EXPECT_EQ(r.listener, 3);

  // Indices outside the table touch nothing (the table is followed in memory
  // by the listeners).
  const SoundListener before = g_SoundListeners[0];
  for (int32_t bad : {-1, kMaxVoices, kMaxVoices + 1, 1000}) {
    SetVoiceRefDistance(bad, 1);
    SetVoiceVolume(bad, 1);
    SetVoicePitch(bad, 1);
    SetVoicePosition(bad, 1, 2, 3);
    SetVoiceListener(bad, 1);
    SetVoicePan(bad, 0);
    SetVoiceSpeakerPreset(bad, 0);
  }
  EXPECT_EQ(std::memcmp(&before, &g_SoundListeners[0], sizeof before), 0);
}

TEST_F(AudioTest, AVoiceWithoutVolumeIsInaudibleAndAOneShotStops) {
  StartSound();
  WriteSample("v.wav", MonoWav(std::vector<int16_t>(1000, 1000)));
  const int32_t s = LoadSample("v.wav", 0);
  const int32_t once = PlaySample(s, 0, kVoicePanned);
  const int32_t looped = PlaySample(s, kPlayLoop, kVoicePanned);
  Pass();
  // A new voice has no volume until one is set. The pass ends an inaudible one-shot but keeps a
  // loop, which may become audible later, so a caller has to set the volume before the next pass.
  EXPECT_EQ(g_SoundVoices[once].active, 0);
  EXPECT_EQ(g_SoundVoices[looped].active, 1);
  EXPECT_EQ(g_SoundVoices[looped].inaudible, 1);
  EXPECT_EQ(g_SoundVoices[looped].changed, 1) << "evaluated again next frame";
  SetVoiceVolume(looped, 1.0f);
  Pass();
  EXPECT_EQ(g_SoundVoices[looped].inaudible, 0);
  // Gains are fixed point with 12 fraction bits, so 4096 is full volume.
  EXPECT_EQ(g_SoundVoices[looped].gainTarget[0], 4096);
}

TEST_F(AudioTest, ResetSoundSysFreesEverything) {
  StartSound();
  WriteSample("v.wav", MonoWav({1, 2, 3}));
  PlaySample(LoadSample("v.wav", 1), kPlayLoop, kVoicePanned);
  ResetSoundSys();
  EXPECT_EQ(g_SoundSampleCount, 0);
  EXPECT_EQ(g_SoundSamples[0].data, nullptr);
  EXPECT_EQ(FreeVoiceCount(), kMaxVoices);
  // Starts at a value other than the expected one, so a GetStatus that writes nothing fails the
  // check.
  uint32_t status = 1;
  g_SoundStreamBuffer->GetStatus(&status);
  // No status bit is set, so the streaming buffer is stopped, though it still exists and can be
  // asked.
  EXPECT_EQ(status, 0u);
}

}  // namespace
}  // namespace audiotest

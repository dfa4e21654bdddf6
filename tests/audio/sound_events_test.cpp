// The replay sound log: what is logged, and what a replay plays again.
#include <gtest/gtest.h>

#include "audio_fixture.h"

namespace audiotest {
namespace {

class SoundEventTest : public AudioTest {
 protected:
  // Recording is switched on last, after the sound system is up and the sample is loaded, so each
  // test begins with a one-shot start that would be logged.
  void SetUp() override {
    AudioTest::SetUp();
    StartSound();
    sample = LoadMono("hit.wav", std::vector<int16_t>(100, 1000), 48000, 0);
    ReplayRecording = 1;
  }
  int32_t sample = -1;
};

TEST_F(SoundEventTest, OnlyOneShotPositionalStartsOfARecordingAreLogged) {
  ReplayRecordClock = 1.5f;
  const int32_t v = PlaySample(sample, 0, kVoicePositional);
  // The setters write to the voice and also to the event its start has just logged. Each one adds
  // its bit to changed, which tells a replay which values were given.
  SetVoiceRefDistance(v, 3.0f);
  SetVoicePitch(v, 1.25f);
  SetVoicePosition(v, 1, 2, 3);
  ASSERT_EQ(g_SoundEvents.count, 1);
  const SoundEvent& e = g_SoundEvents.events[0];
  EXPECT_FLOAT_EQ(e.time, 1.5f);
  EXPECT_EQ(e.sample, sample);
  EXPECT_EQ(e.kind, kVoicePositional);
  EXPECT_EQ(e.changed, kEventRefDistance | kEventPitch | kEventPosition);
  EXPECT_FLOAT_EQ(e.refDistance, 3.0f) << "the value given, before the factor 2.5";
  EXPECT_FLOAT_EQ(e.pitch, 1.25f);
  EXPECT_FLOAT_EQ(e.z, 3.0f);

  // From here each start breaks one condition: looped, panned, following, made during a replay,
  // made with recording off. ReplayMode goes back to 0 before the last one, so that only the
  // recording flag can hold it back.
  PlaySample(sample, kPlayLoop, kVoicePositional);
  PlaySample(sample, 0, kVoicePanned);
  PlaySample(sample, kPlayFollow, kVoicePositional);
  ReplayMode = 1;
  PlaySample(sample, 0, kVoicePositional);
  ReplayMode = 0;
  ReplayRecording = 0;
  PlaySample(sample, 0, kVoicePositional);
  EXPECT_EQ(g_SoundEvents.count, 1);
}

TEST_F(SoundEventTest, TheNextStartMovesTheCurrentEventOn) {
  const int32_t first = PlaySample(sample, 0, kVoicePositional);
  const int32_t second = PlaySample(sample, 0, kVoicePositional);
  // The second start has taken over as the current event, so this call finds no event to write to
  // and the first one keeps changed at 0.
  SetVoiceVolume(first, 0.5f);
  SetVoiceVolume(second, 0.25f);
  ASSERT_EQ(g_SoundEvents.count, 2);
  EXPECT_EQ(g_SoundEvents.events[0].changed, 0);
  EXPECT_EQ(g_SoundEvents.events[1].changed, kEventVolume);
  EXPECT_FLOAT_EQ(g_SoundEvents.events[1].volume, 0.25f);
  // An unlogged start leaves no current event either.
  PlaySample(sample, kPlayLoop, kVoicePositional);
  // The second voice is still a valid target, but its event is no longer the current one and keeps
  // 0.25.
  SetVoiceVolume(second, 0.75f);
  EXPECT_FLOAT_EQ(g_SoundEvents.events[1].volume, 0.25f);
}

TEST_F(SoundEventTest, AFullRingLogsNothingUntilEventsAreDropped) {
  for (int i = 0; i < kSoundEventRing + 5; ++i) {
    ReplayRecordClock = float(i);
    PlaySample(sample, 0, kVoicePositional);
    // Voices are freed by hand each round so that the ring fills up before the voices can run out.
    for (SoundVoice& v : g_SoundVoices) v.active = 0;
  }
  EXPECT_EQ(g_SoundEvents.count, kSoundEventRing);
  // The times are 0, 1, 2 and so on, so events 0 to 9 go and the one at exactly 10 stays, now the
  // oldest.
  DropSoundEventsBefore(10.0f);
  EXPECT_EQ(g_SoundEvents.count, kSoundEventRing - 10);
  EXPECT_EQ(g_SoundEvents.oldest, 10);
  ReplayRecordClock = 5000.0f;
  PlaySample(sample, 0, kVoicePositional);
  // The newest event sat in the last slot, so the next one wraps round to slot 0, which the drop
  // has freed.
  EXPECT_EQ(g_SoundEvents.events[0].time, 5000.0f) << "the free slot after the newest";
  ResetSoundSys();
  EXPECT_EQ(g_SoundEvents.count, 0);
}

TEST_F(SoundEventTest, AReplayPlaysTheEventsOfItsFrame) {
  const float times[] = {0.5f, 1.0f, 1.0f, 1.2f, 2.0f};
  for (float t : times) {
    ReplayRecordClock = t;
    const int32_t v = PlaySample(sample, 0, kVoicePositional);
    // Volume and x carry the event's time, so a replayed voice shows which event it came from.
    SetVoiceVolume(v, t);
    SetVoicePosition(v, t, 0, 0);
    g_SoundVoices[v].active = 0;
  }
  ReplayRecording = 0;
  ReplayMode = 1;
  ReplayTime = 1.2f;
  // The argument is where the frame begins and ReplayTime where it ends. Both events at 1.0 play,
  // the one at 1.2 waits for the next frame.
  ReplaySoundEvents(1.0f);  // [1.0, 1.2)
  ASSERT_EQ(kMaxVoices - FreeVoiceCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(g_SoundVoices[i].volume, 1.0f);
    EXPECT_FLOAT_EQ(g_SoundVoices[i].x, 1.0f);
    EXPECT_EQ(g_SoundVoices[i].kind, kVoicePositional);
  }
  EXPECT_EQ(g_SoundEvents.count, 5) << "nothing is logged again";

  // Double speed: twice the frame's time.
  for (SoundVoice& v : g_SoundVoices) v.active = 0;
  ReplayTime = 2.04f;
  // The frame begins at 2.04 - 0.08 = 1.96, so the event at 2.0 falls inside it.
  ReplaySoundEvents(2.04f - 2 * 0.04f);
  EXPECT_EQ(kMaxVoices - FreeVoiceCount(), 1);
  // With one voice free or less, events are skipped.
  for (SoundVoice& v : g_SoundVoices) v.active = 1;
  g_SoundVoices[0].active = 0;
  // The frame from 0 to 2.04 covers all five events, yet the last free voice stays free.
  ReplaySoundEvents(0.0f);
  EXPECT_EQ(FreeVoiceCount(), 1);
}

}  // namespace
}  // namespace audiotest

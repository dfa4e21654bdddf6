// The volume options, the duck factor and the mute.
#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "hud/hud_sound.h"
#include "state/profile.h"

namespace audiotest {
namespace {

// What the menu hook was last given; -1 means it has not been called since the reset.
float g_menuVolume = -1.0f;

class VolumesTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    StartSound();
    CurrentProfile = &profile;
    for (int i = 10; i <= 13; ++i) profile.SetGameOption(i, 0);
    // Options are percentages: 10 feeds the effects and the menu sounds, 11 the music, 13 the
    // script and HUD sounds.
    profile.SetGameOption(10, 80);
    profile.SetGameOption(11, 20);
    profile.SetGameOption(12, 80);
    profile.SetGameOption(13, 100);
    saved = g_AudioHooks;
    g_AudioHooks.setHUDSoundVolume = SetHUDSoundVolume;
    g_AudioHooks.setMenuSoundVolume = [](float v) { g_menuVolume = v; };
  }
  // The hooks, the profile pointer and the HUD volume are globals that outlive the fixture. The
  // profile is a member, so the pointer must not survive it, and the HUD sound test counts on
  // finding -600.
  void TearDown() override {
    g_AudioHooks = saved;
    CurrentProfile = nullptr;
    HUDSoundVolume = -600;
    AudioTest::TearDown();
  }
  int32_t StreamVolume() {
    // Starts at 1, above the highest volume a buffer can have (0), so a call that writes nothing
    // cannot pass for a result.
    int32_t v = 1;
    g_SoundStreamBuffer->GetVolume(&v);
    return v;
  }
  Profile profile;
  AudioHooks saved;
};

TEST_F(VolumesTest, OptionsAtFullFade) {
  ApplyVolumeOptions(1.0f);
  EXPECT_FLOAT_EQ(EffectsVolume, 0.8f);
  EXPECT_FLOAT_EQ(MusicVolume.load(), 0.2f);
  EXPECT_FLOAT_EQ(AmbientVolume, 0.8f);
  EXPECT_EQ(ScriptSoundAttenuation, 0);
  // HUD sounds play at 0.7 of their option: 2000 * log10(0.7) = -309.8, cut to -309.
  EXPECT_EQ(HUDSoundVolume, -309);
  EXPECT_FLOAT_EQ(g_menuVolume, 0.8f);
  EXPECT_EQ(StreamVolume(), 0);
}

TEST_F(VolumesTest, DuckingAtHalfFade) {
  ApplyVolumeOptions(0.5f);
  // The fade counts squared: 0.8 * 0.5 * 0.5 = 0.2. For the HUD that makes 0.7 * 0.25 = 0.175, or
  // -1513.
  EXPECT_FLOAT_EQ(EffectsVolume, 0.2f);
  EXPECT_FLOAT_EQ(MusicVolume.load(), 0.05f);
  EXPECT_EQ(ScriptSoundAttenuation, 0) << "script sounds are not ducked";
  EXPECT_EQ(HUDSoundVolume, -1513);
  EXPECT_FLOAT_EQ(g_menuVolume, 0.8f) << "nor the menu sounds";
}

TEST_F(VolumesTest, MuteHoldsUntilANegativeFade) {
  // The argument says whether the music keeps its volume; with false, at the end of this test, it
  // drops to 0 as well.
  MuteAllSound(true);
  EXPECT_FLOAT_EQ(EffectsVolume, 0.0f);
  EXPECT_FLOAT_EQ(MusicVolume.load(), 0.2f) << "the music was kept";
  EXPECT_EQ(ScriptSoundAttenuation, -10000);
  EXPECT_EQ(HUDSoundVolume, -10000);
  EXPECT_EQ(StreamVolume(), -10000);

  profile.SetGameOption(10, 50);
  // Reset so that the 0.5 below can only come from the next call.
  g_menuVolume = -1;
  ApplyVolumeOptions(1.0f);
  EXPECT_FLOAT_EQ(EffectsVolume, 0.0f);
  EXPECT_EQ(StreamVolume(), -10000);
  EXPECT_FLOAT_EQ(MusicVolume.load(), 0.2f);
  EXPECT_FLOAT_EQ(g_menuVolume, 0.5f) << "only the menu sounds follow";

  // A negative fade lifts the mute and applies the options unducked, so the 50 set while muted now
  // reaches the effects as 0.5.
  ApplyVolumeOptions(-1.0f);
  EXPECT_FLOAT_EQ(EffectsVolume, 0.5f);
  EXPECT_EQ(EffectsMuted, 0);
  EXPECT_EQ(MusicMuted, 0);
  EXPECT_EQ(StreamVolume(), 0);

  MuteAllSound(false);
  EXPECT_FLOAT_EQ(MusicVolume.load(), 0.0f);
  EXPECT_EQ(MusicMuted, 1);
}

// The law is 2000 * log10(x), cut toward zero and held between -10000 and 0. So 0.1 gives -2000,
// while 1e-9 would give -18000 and stops at -10000. Zero and below have no logarithm and count as
// silence.
TEST_F(VolumesTest, AttenuationLaw) {
  const struct {
    float x;
    int32_t db;
  } cases[] = {{1.0f, 0},      {2.0f, 0},       {0.7f, -309},   {0.1f, -2000},
               {0.0f, -10000}, {-3.0f, -10000}, {1e-9f, -10000}};
  for (const auto& c : cases) EXPECT_EQ(VolumeToAttenuation(c.x), c.db) << c.x;
  profile.SetGameOption(13, 0);
  ApplyVolumeOptions(1.0f);
  EXPECT_EQ(ScriptSoundAttenuation, -10000);
  EXPECT_EQ(HUDSoundVolume, -10000);
}

TEST_F(VolumesTest, HUDSoundsFollowTheHUDVolume) {
  WriteSample("tick.wav", MonoWav(std::vector<int16_t>(500, 2000)));
  HUDSound none("");
  HUDSound missing("nothing.wav");
  EXPECT_EQ(none.Buffer(), nullptr);
  EXPECT_EQ(missing.Buffer(), nullptr);
  {
    HUDSound tick("tick.wav");
    ASSERT_NE(tick.Buffer(), nullptr);
    // Three objects are alive here, but those without a buffer are not counted.
    EXPECT_EQ(HUDSoundCount(), 1);
    int32_t v = 0;
    tick.Buffer()->GetVolume(&v);
    EXPECT_EQ(v, -600);
    // Changes the sounds that already exist and is stored for those made later.
    SetHUDSoundVolume(-10000);
    tick.Buffer()->GetVolume(&v);
    EXPECT_EQ(v, -10000);
    tick.Play();
    uint32_t status = 0;
    tick.Buffer()->GetStatus(&status);
    // An exact match: a looping sound would have a further status bit set.
    EXPECT_EQ(status, platform::sound::DSBSTATUS_PLAYING);
  }
  // Leaving the block destroyed tick, and its destructor took it out of the count.
  EXPECT_EQ(HUDSoundCount(), 0);
  HUDSound later("tick.wav");
  int32_t v = 0;
  later.Buffer()->GetVolume(&v);
  EXPECT_EQ(v, -10000) << "a sound made after the call starts with the stored volume";
}

}  // namespace
}  // namespace audiotest

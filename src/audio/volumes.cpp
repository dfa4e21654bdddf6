/*
 * Turns the profile's volume options into the global levels, and pushes the HUD, stream and menu
 * levels out through calls. Muting zeroes the levels and sets flags that make later fades skip the
 * muted group, until a negative fade recomputes it and clears the flag.
 */
#include "audio/volumes.h"

#include <algorithm>
#include <cmath>

#include "audio/mixer.h"
#include "audio/script_sound.h"
#include "state/profile.h"

float EffectsVolume = 0.8f;
std::atomic<float> MusicVolume{0.2f};
float AmbientVolume = 0.8f;
int32_t ScriptSoundAttenuation = -600;
uint8_t EffectsMuted = 0;
uint8_t MusicMuted = 0;

AudioHooks g_AudioHooks;

namespace {

constexpr int kEffectsOption = 10;
constexpr int kMusicOption = 11;
constexpr int kAmbientOption = 12;
constexpr int kScriptOption = 13;

void SetHUD(int32_t hundredthsDb) {
  if (g_AudioHooks.setHUDSoundVolume) g_AudioHooks.setHUDSoundVolume(hundredthsDb);
}

void SetStreamVolume(int32_t hundredthsDb) {
  if (g_SoundStreamBuffer) g_SoundStreamBuffer->SetVolume(hundredthsDb);
}
}  // namespace

float Log10Float(float x) {
  return std::log10(x);
}

int32_t VolumeToAttenuation(float x) {
  // Written as a negated test so that NaN also takes the floor value, and the logarithm never sees
  // zero.
  if (!(x >= 0.000001f)) x = 0.000001f;
  // Squaring doubles the logarithm: 0.5 gives 1000 x log10(0.25), about -602.06, returned as -602.
  const float db = 1000.0f * Log10Float(x * x);
  if (db >= 0.0f) return 0;
  if (db <= -10000.0f) return -10000;
  return int32_t(db);
}

void ApplyVolumeOptions(float fade) {
  const Profile* profile = CurrentProfile;
  if (!profile) return;
  // The fade acts squared: an option of 80 at fade 0.5 gives 80 x 0.25 x 0.01 = 0.2.
  const float g = fade < 0.0f ? 1.0f : fade * fade;
  if (!(MusicMuted && fade >= 0.0f)) {
    MusicVolume.store(float(profile->GameOption(kMusicOption)) * g * 0.01f);
    MusicMuted = 0;
  }
  if (!(EffectsMuted && fade >= 0.0f)) {
    EffectsVolume = float(profile->GameOption(kEffectsOption)) * g * 0.01f;
    AmbientVolume = float(profile->GameOption(kAmbientOption)) * g * 0.01f;
    EffectsMuted = 0;
    // Script sounds take no fade factor, so they keep their level while the others are lowered.
    ScriptSoundAttenuation =
        VolumeToAttenuation(std::max(float(profile->GameOption(kScriptOption)) * 0.01f, 0.000001f));
    ApplyScriptSoundVolume();
    // The factor 0.007 holds HUD sounds below script sounds: option 100 without a fade gives 0.7,
    // or -309.
    SetHUD(VolumeToAttenuation(std::max(float(profile->GameOption(kScriptOption)) * g * 0.007f, 0.000001f)));
    SetStreamVolume(0);
  }
  // Runs even while effects are muted, and without the fade.
  if (g_AudioHooks.setMenuSoundVolume)
    g_AudioHooks.setMenuSoundVolume(float(profile->GameOption(kEffectsOption)) * 0.01f);
}

void MuteAllSound(bool keepMusic) {
  if (!keepMusic) {
    MusicMuted = 1;
    MusicVolume.store(0.0f);
  }
  EffectsMuted = 1;
  EffectsVolume = 0.0f;
  AmbientVolume = 0.0f;
  ScriptSoundAttenuation = -10000;
  ApplyScriptSoundVolume();
  SetHUD(-10000);
  SetStreamVolume(-10000);
}

void ResetVolumesToProgramStart() {
  EffectsVolume = 0.8f;
  MusicVolume.store(0.2f);
  AmbientVolume = 0.8f;
  ScriptSoundAttenuation = -600;
  EffectsMuted = 0;
  MusicMuted = 0;
}

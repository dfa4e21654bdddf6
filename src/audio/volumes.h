#pragma once

#include <atomic>
#include <cstdint>

// The volume options: the profile's four percentages (GameOptions 10 effects
// and menu sounds, 11 music, 12 ambience, 13 script and HUD sounds) turned
// into the factors and attenuations every sound path reads, a fade factor on
// top (the front end ducks while script sounds play), and the mute of a
// paused or ended race.

extern float EffectsVolume;  // race mixer voices, Sound.SetVolume
// Read by the music thread while the main thread writes it.
extern std::atomic<float> MusicVolume;
extern float AmbientVolume;             // ambient sound points, trains, helicopters, traffic
extern int32_t ScriptSoundAttenuation;  // hundredths of a decibel, -10000..0
extern uint8_t EffectsMuted;
extern uint8_t MusicMuted;

// Recomputes the values from the current profile; a negative fade lifts a
// mute and restores full levels.
void ApplyVolumeOptions(float fade);
// Silences everything, the music too unless `keepMusic`.
void MuteAllSound(bool keepMusic);
float Log10Float(float x);
// A linear volume as an attenuation: trunc(1000 x log10(x^2)) in -10000..0
// (values below 0.000001 count as 0.000001).
int32_t VolumeToAttenuation(float x);

// What the volumes set in the subsystems above sound, installed at start-up.
// A null hook is skipped.
struct AudioHooks {
  // The HUD sounds' volume, hundredths of a decibel.
  void (*setHUDSoundVolume)(int32_t hundredthsDb) = nullptr;
  // The GUI context's menu-sound volume, linear.
  void (*setMenuSoundVolume)(float volume) = nullptr;
};
extern AudioHooks g_AudioHooks;

// The values every volume has at program start (tests).
void ResetVolumesToProgramStart();

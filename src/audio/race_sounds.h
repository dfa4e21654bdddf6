#pragma once

#include <cstdint>

#include "frame/random.h"
#include "state/car_record.h"

// The cars' sounds in a race and the race's sound update. Every car carries
// looping voices that follow its engine (three engine and three exhaust
// layers recorded at 2000, 4000 and 6000 rpm, crossfaded by the revs; or one
// engine sound for the opponents of a bigger race), its intake and load, its
// tyres (squeal and rolling by surface), the wind, a wobbling wheel, horn and
// siren; gear clunks, nitro bursts, the rev limiter and the start-light
// beeps are one-shots. Once per race, overview or replay frame
// UpdateRaceSound sets every voice from its car, runs the traffic, ambient,
// train and helicopter sounds, the tunnel echo switch and the listeners, and
// mixes.
//
// Sound positions are world positions times 0.1 (the mixer's units). In
// split screen a car's voices are tied to the listener of its own view (the
// car's index + 1) or panned to its quarter of the speakers; in a single
// view they are placed around the listener, except the watched car's tyre
// sounds, which play panned without a position.
//
// Main thread only (the race loader calls the load and start functions
// while the main thread waits for it).

// The race sound's random draws (the gear knock's jitter, the blocked
// cars' horn, the ambient shots): a sequence of its own, so that the
// simulation's shared one moves the same with sound on or off.
extern RandomSequence SoundRandom;

// The race's common samples the cars play, loaded by race control's sound
// load (-1 none).
struct RaceSoundSamplesRecord {
  int32_t Squeal[kSoundSurfaces];   // asphalt, grass, gravel
  int32_t Rolling[kSoundSurfaces];  // asphalt, grass, gravel
  int32_t Wind;
  int32_t Wobble;     // a damaged wheel
  int32_t GearKnock;  // the clunk before a downshift
  int32_t StartLight[4];
  int32_t Nitro;
  int32_t Siren;
};
extern RaceSoundSamplesRecord RaceSoundSamples;
// Every sample of RaceSoundSamples to none.
void ClearRaceSoundSamples();

// What the race sound update asks of the traffic, the trains and the
// helicopters, installed at start-up. A null hook is skipped.
struct RaceSoundHooks {
  void (*updateTrafficSounds)() = nullptr;
  void (*updateTrainSounds)() = nullptr;
  void (*updateHeliSounds)() = nullptr;
  // The player's horn went on or off (outside split screen): the traffic
  // gives way.
  void (*setPlayerHorn)(bool on) = nullptr;
};
extern RaceSoundHooks g_RaceSoundHooks;

// Race load: the car's engine set ("Motoren2\m_ms_<n>_<rpm>.wav" and the
// rest, by the set numbers of its parameters), its gear clunks, rev limiter
// and horn ("Autos\<folder>\Hupe.wav"). The layered set goes to the
// player's car and to every car of a race of one or two; the others get one
// engine sound. Missing files leave their slots at -1.
void LoadCarEngineSounds(AutoStruct* car);
// Race start and restart: starts the looping engine voices (the layers or
// the single engine), the wind (player's car, or both cars of a two-player
// split screen) and the load voice.
void StartCarEngineVoices(AutoStruct* car);
// Once per race, overview or replay frame: every car, the traffic, ambient,
// train and helicopter sounds, the echo switch, the listeners, the mix.
void UpdateRaceSound();
// Per frame for each car, from UpdateRaceSound.
void UpdateCarHorn(AutoStruct* car);
void UpdateCarSiren(AutoStruct* car);
// A nitro burst starts (the drivetrain and the player's controls).
void PlayNitroSound(AutoStruct* car);
// The rev limiter cuts in: the car's limiter sample once at half the effect
// volume, when it has one and two voices are free.
void PlayRevLimiterSound(AutoStruct* car);
// A start-light beep (light 0..3; the start lights of the HUD).
void PlayStartLightSound(int32_t light, AutoStruct* car);
// Stops the horn, siren, tyre, wobble, load and intake voices and mutes the
// engine voices (which keep running, inaudible): a car that is not present.
void StopCarEffectVoices(AutoStruct* car);
// Unload: stops every voice of the car and releases every sample of its set.
void StopCarSounds(AutoStruct* car);

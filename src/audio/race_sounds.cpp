/*
 * Drives the sounds of the race cars: engine, gears, intake, tyres, wind, horn and siren.
 * LoadCarEngineSounds fills a car's sample numbers, StartCarEngineVoices then starts its engine
 * and wind loops, and StopCarSounds ends the voices and gives the samples back. In between,
 * UpdateRaceSound runs once per frame: it sets volume, pitch and place of each car's voices from
 * the car's state, then sets the listeners and mixes. Loops such as squeal or horn are started
 * when they become audible and stopped when they fade. A sample or voice number of -1 means none,
 * in the shared sample record as well as in each car.
 */
#include "audio/race_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/mixer.h"
#include "audio/scenario_sounds.h"
#include "audio/volumes.h"
#include "frame/debug_log.h"
#include "frame/random.h"
#include "frame/settings.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/views.h"

RaceSoundSamplesRecord RaceSoundSamples;
RandomSequence SoundRandom;
RaceSoundHooks g_RaceSoundHooks;

namespace {

// Marks the shared samples as not loaded before main runs, because 0 would pass the tests for a
// loaded sample. It must stay below RaceSoundSamples, as objects in one source file are
// constructed in the order they are written.
struct RaceSoundSamplesInit {
  RaceSoundSamplesInit() { ClearRaceSoundSamples(); }
} g_RaceSoundSamplesInit;

constexpr float kRefDistance = 30.0f;
constexpr float kNearRefDistance = 15.0f;  // squeal, horn, siren
constexpr float kNitroRefDistance = 8.0f;
// At or below this level the on-demand loops are stopped, not just turned down, which gives their
// voices back.
constexpr float kAudibleLevel = 0.01f;
// The engine's load as the drivetrain reports it (the throttle it applied)
// runs from 0 to this.
constexpr float kFullEngineLoad = 1.0f;
// A car whose parameters give no engine sound reference speed plays its
// samples as if at the speed of the lowest layer.
constexpr float kDefaultReferenceRpm = 2000.0f;
constexpr int32_t kCockpitCamera = 3;

bool SplitScreen() {
  return RaceInfo.SplitScreen != 0;
}

// The car's view in split screen (and the listener of that view).
int32_t ViewOf(const AutoStruct* car) {
  // Car 0 has view 1. SetViewListeners numbers the split-screen listeners the same way, so both
  // must change together.
  return car->SlotIndex + 1;
}

bool Watched(const AutoStruct* car) {
  return car->SlotIndex == ViewedCarIndex;
}

bool PlayersCar(const AutoStruct* car) {
  return car->SlotIndex == PlayerCarIndex;
}

// Engine sounds of the watched car (every car in split screen) play at the
// player's level, the others at the opponents'.
float EngineClass(const AutoStruct* car) {
  return Watched(car) || SplitScreen() ? SampleVolumes.SpielerMotor : SampleVolumes.GegnerMotor;
}

struct SoundPos {
  float x, y, z;
};
SoundPos PosOf(const AutoStruct* car) {
  // Sound space uses a tenth of the world units, for cars, engine offsets and listeners alike: a
  // car at 250 is heard at 25.
  return {car->Pos[0] * 0.1f, car->Pos[1] * 0.1f, car->Pos[2] * 0.1f};
}

void Place(int32_t voice, const SoundPos& p) {
  SetVoicePosition(voice, p.x, p.y, p.z);
}

// In split screen a positional voice is heard from the car's own view.
void TieToView(int32_t voice, const AutoStruct* car) {
  if (SplitScreen()) SetVoiceListener(voice, ViewOf(car));
}

// A panned voice goes to the car's side (two players) or quarter (three or
// four) of the speakers in split screen; a single view keeps it centred.
void PanByView(int32_t voice, const AutoStruct* car) {
  if (!SplitScreen()) return;
  const int32_t view = ViewOf(car);
  // Views count from 1 but pans and presets from 0, so view 2 of two players gets pan 1 and view 4
  // of four gets preset 3.
  if (CarCount < 3) {
    if (view == 1 || view == 2) SetVoicePan(voice, view - 1);
  } else {
    SetVoiceSpeakerPreset(voice, view - 1);
  }
}

// Stops a voice of the car and clears its slot.
void Stop(int16_t& voice, int32_t sample) {
  // Callers come here each frame while a sound is silent, often with the slot at -1 already, so
  // StopVoice has to accept that.
  StopVoice(voice, sample);
  voice = -1;
}

// A voice started on demand: clears a slot whose voice has gone.
void Forget(int16_t& voice, int32_t sample) {
  if (voice >= 0 && !VoicePlays(voice, sample)) voice = -1;
}

// The format must hold exactly one integer conversion; a path beyond 63 characters is cut off.
int16_t Load(const char* format, int32_t number, int32_t loop) {
  char path[64];
  std::snprintf(path, sizeof path, format, int(number));
  return int16_t(LoadSample(path, loop));
}

float ReferenceRpm(const AutoStruct* car) {
  const float ref = car->Handling.EnginePitch;
  return ref > 0.0f ? ref : kDefaultReferenceRpm;
}

// Revs as a share of the car's maximum; 0 for a car without a maximum.
float RevShare(const AutoStruct* car) {
  const float max = car->Drive.MaxRpm;
  return max > 0.0f ? car->Drive.EngineRpm / max : 0.0f;
}

// The surface (asphalt, grass, gravel) of the ground under a wheel, -1 for
// any other ground: the ground material's number.
int32_t SurfaceUnder(const AutoStruct* car, int wheel) {
  const int32_t m = car->State.Ground[wheel].material;
  return m >= 0 && m < kSoundSurfaces ? m : -1;
}

// ---- The steps of the race sound update, per car --------------------------------

void UpdateGearSound(AutoStruct* car, const SoundPos& p) {
  // Counts a gear change down in steps of 0.5 of ShiftTimer. With the timer at 0.6, n is 1 and the
  // count starts at 2: the knock plays at once and leaves 1. When the timer falls below 0.5, n is
  // 0, the gear sample plays and the count is back at 0. A timer below 0.5 from the start gives
  // count 1 and so no knock.
  CarSounds& s = car->Sounds;
  CarDrivetrain& d = car->Drive;
  const bool hasGears = s.GearSamples[0] >= 0 || s.GearSamples[1] >= 0 || s.GearSamples[2] >= 0;
  if (!hasGears || RaceSoundSamples.GearKnock < 0) return;
  // A negative timer would make n negative and let the count drop below 0, where the test for a
  // new gear change, which needs exactly 0, would fail.
  const float v = std::max(d.ShiftTimer, 0.0f);
  const int32_t n = int32_t(std::floor(2.0f * v));
  // A change during a running countdown waits: PrevGear keeps the old gear until the count is 0
  // again.
  if (s.ShiftSoundCount == 0 && d.Gear != d.PrevGear) {
    s.ShiftSoundCount = n + 1;
    s.GearDirection = d.Gear < 0 ? kGearSoundReverse : (d.Gear <= d.PrevGear ? kGearSoundDown : kGearSoundUp);
    d.PrevGear = d.Gear;
  }
  if (s.ShiftSoundCount <= n) return;
  int32_t voice = -1;
  if (s.ShiftSoundCount > 1) {
    // The clutch knock first; the gearbox takes its time a little unevenly.
    voice = PlaySampleSpare(RaceSoundSamples.GearKnock, 0, kVoicePanned);
    // This changes the drivetrain's own timer, not a copy, so the moment of the gear sound moves
    // with it. A draw of 0 takes 0.2 off, one of 999 adds 0.1996.
    d.ShiftTimer += float(SoundRandom.Int() % 1000) * 0.0004f - 0.2f;
  } else if (s.ShiftSoundCount == 1) {
    voice = PlaySampleSpare(s.GearSamples[std::clamp(s.GearDirection, 0, 2)], 0, kVoicePositional);
  }
  SetVoiceRefDistance(voice, kRefDistance);
  SetVoiceVolume(voice, SampleVolumes.SpielerMotor * EffectsVolume);
  Place(voice, p);
  TieToView(voice, car);
  s.ShiftSoundCount -= 1;
}

// The intake hisses when the throttle is released at high revs.
void UpdateIntake(AutoStruct* car, const SoundPos& p) {
  CarSounds& s = car->Sounds;
  if (s.IntakeSample < 0) return;
  const float t = SampleVolumes.SaugThreshold;
  // With threshold 0.5, a closed throttle and 90% revs, x is (0.9 - 0.5) / 0.5 = 0.8; at full
  // throttle it is 0. The threshold must stay below 1, or the division fails.
  const float x = std::clamp(((1.0f - car->Throttle) * RevShare(car) - t) / (1.0f - t), 0.0f, 1.0f);
  const float level = std::pow(x, SampleVolumes.SaugCurve) * SampleVolumes.SaugVol;
  // Written as a negated test so that a level that is not a number also ends in silence.
  if (!(level > kAudibleLevel)) {
    Stop(s.IntakeVoice, s.IntakeSample);
    return;
  }
  Forget(s.IntakeVoice, s.IntakeSample);
  if (s.IntakeVoice < 0) {
    s.IntakeVoice = int16_t(PlaySampleSpare(s.IntakeSample, kPlayLoop, kVoicePositional));
    TieToView(s.IntakeVoice, car);
  }
  SetVoiceRefDistance(s.IntakeVoice, kRefDistance);
  SetVoiceVolume(s.IntakeVoice, SampleVolumes.SpielerMotor * EffectsVolume * level);
  // Pitch runs from 0.5 at no revs to 1 at maximum revs.
  SetVoicePitch(s.IntakeVoice, (RevShare(car) + 1.0f) * 0.5f);
  Place(s.IntakeVoice, p);
}

// True while the tyre sounds follow the car's wheels: the race runs, the
// demo camera is off and no replay plays.
bool WheelsLive() {
  return !EngineLink.Paused && !DemoCamera && !ReplayMode;
}

void UpdateSqueal(AutoStruct* car, const SoundPos& p) {
  // The first surface's sample stands for the whole set: without it no surface squeals.
  if (RaceSoundSamples.Squeal[0] < 0) return;
  CarSounds& s = car->Sounds;
  // Left at 0 when the race is paused or the demo camera is on outside a replay, which stops the
  // voices below.
  float level[kSoundSurfaces] = {0, 0, 0};
  if (WheelsLive()) {
    float sum[kSoundSurfaces] = {0, 0, 0};
    for (int w = 0; w < 4; ++w) {
      const int32_t surface = SurfaceUnder(car, w);
      // Each wheel gives up to a quarter at full skid. Two wheels at 1.0 on the same surface sum
      // to 0.5, which makes a target of 0.375.
      if (surface >= 0) sum[surface] += car->State.WheelSkid[w] * 0.25f;
    }
    const float step = 0.75f * FrameTime;
    for (int i = 0; i < kSoundSurfaces; ++i) {
      const float target = std::min(sum[i], 1.0f) * 0.75f;
      // The level moves towards the target by at most one step per frame, from the level kept in
      // SurfaceLevels, so short skids don't switch the sound on and off abruptly.
      level[i] = std::clamp(target, s.SurfaceLevels[i] - step, s.SurfaceLevels[i] + step);
    }
  } else if (ReplayMode) {
    // The replay puts back the levels it recorded.
    for (int i = 0; i < kSoundSurfaces; ++i) level[i] = s.SurfaceLevels[i];
  }
  // The watched car's tyres are panned, not placed in space, while the race is live, and so are
  // those of each car in split screen. Other cars, replays and the demo camera use the car's
  // position.
  const int32_t kind =
      SplitScreen() || (Watched(car) && !ReplayMode && !DemoCamera) ? kVoicePanned : kVoicePositional;
  for (int i = 0; i < kSoundSurfaces; ++i) {
    int16_t& voice = s.SquealVoices[i];
    const int32_t sample = RaceSoundSamples.Squeal[i];
    if (!(level[i] > kAudibleLevel)) {
      Stop(voice, sample);
      s.SurfaceLevels[i] = 0.0f;
      continue;
    }
    Forget(voice, sample);
    if (voice < 0) {
      voice = int16_t(PlaySampleSpare(sample, kPlayLoop, kind));
      SetVoiceRefDistance(voice, kNearRefDistance);
    } else if (g_SoundVoices[voice].kind != kind) {
      // The watched car or the camera has changed while the voice runs. Its kind is switched in
      // place, so the loop goes on without a restart.
      g_SoundVoices[voice].kind = kind;
      g_SoundVoices[voice].changed = 1;
    }
    if (voice >= 0) {
      SetVoiceVolume(voice, level[i] * SampleVolumes.ReifenQuietschen * EffectsVolume);
      if (kind == kVoicePanned)
        PanByView(voice, car);
      else
        Place(voice, p);
    }
    // Kept as the starting point of the next frame's step.
    s.SurfaceLevels[i] = level[i];
  }
}

// The rolling noise and a wobbling wheel, for the watched car.
void UpdateRollingAndWobble(AutoStruct* car) {
  CarSounds& s = car->Sounds;
  const float speed = car->State.Speed;
  // Standing still gives 0.75, speed 30 gives 1.25 and speed 120 gives 1.75. The lower bound keeps
  // a negative speed out of the square root.
  const float pitch = std::sqrt(std::max(speed, 0.0f) / 30.0f) * 0.5f + 0.75f;
  float loudest = 0.0f;
  if (RaceSoundSamples.Rolling[0] >= 0) {
    float r[kSoundSurfaces] = {0, 0, 0};
    const float mass = car->Handling.CarMass;
    // The mass is a divisor below, so a car without one makes no rolling noise.
    if (WheelsLive() && mass > 0.0f) {
      for (int w = 0; w < 4; ++w) {
        const int32_t surface = SurfaceUnder(car, w);
        if (surface < 0) continue;
        // Asphalt reaches its full noise at speed 32, the other surfaces already at 12.
        const float full = surface == 0 ? 32.0f : 12.0f;
        // With mass 1000 and a load of 3000 on each wheel, one wheel at full speed adds 3000 /
        // 12000 = 0.25, so four on one surface give 1.
        r[surface] += car->Wheels[w].load * std::min(speed / full, 1.0f) / (mass * 12.0f);
      }
    }
    for (int i = 0; i < kSoundSurfaces; ++i) {
      r[i] = std::min(r[i], 1.0f) * 0.66f;
      // Also sets the wobble's volume below, so a blown tyre gets louder with the rolling noise
      // and is silent when there is none.
      loudest = std::max(loudest, r[i]);
      int16_t& voice = s.RollingVoices[i];
      const int32_t sample = RaceSoundSamples.Rolling[i];
      if (!(r[i] > kAudibleLevel) || ReplayMode) {
        Stop(voice, sample);
        continue;
      }
      Forget(voice, sample);
      if (voice < 0) {
        voice = int16_t(PlaySampleSpare(sample, kPlayLoop, kVoicePanned));
        SetVoiceRefDistance(voice, kRefDistance);
      }
      SetVoiceVolume(voice, r[i] * SampleVolumes.ReifenQuietschen * EffectsVolume);
      PanByView(voice, car);
      SetVoicePitch(voice, pitch);
    }
  }
  const int32_t wobble = RaceSoundSamples.Wobble;
  const uint8_t* blown = car->Wear.TyreBlown;
  if ((blown[0] || blown[1] || blown[2] || blown[3]) && wobble >= 0 && !ReplayMode) {
    Forget(s.WobbleVoice, wobble);
    if (s.WobbleVoice < 0) {
      s.WobbleVoice = int16_t(PlaySampleSpare(wobble, kPlayLoop, kVoicePanned));
      SetVoiceRefDistance(s.WobbleVoice, kRefDistance);
    }
    // At the highest rolling level, 0.66, the last two factors come to 1.98.
    SetVoiceVolume(s.WobbleVoice, SampleVolumes.ReifenQuietschen * EffectsVolume * loudest * 3.0f);
    PanByView(s.WobbleVoice, car);
    SetVoicePitch(s.WobbleVoice, pitch);
  } else {
    Stop(s.WobbleVoice, wobble);
  }
}

// Adjusts a running voice but starts none: cars for which StartCarEngineVoices began no wind loop
// leave at the first test.
void UpdateWind(AutoStruct* car, const SoundPos& p) {
  const int16_t voice = car->Sounds.WindVoice;
  if (!VoicePlays(voice, RaceSoundSamples.Wind)) return;
  float level = 0.0f;
  if (!ReplayMode) {
    Place(voice, p);
    const float a = car->State.Speed * 0.0125f;
    // Grows with the square of the speed: 40 gives 0.25, and the cap of 0.5 is reached near 57. In
    // a replay the level stays 0 but the loop keeps running, so it can be turned up again
    // afterwards.
    level = std::min(a * a, 0.5f);
  }
  SetVoiceVolume(voice, SampleVolumes.FahrGeraeusch * SampleVolumes.SpielerMotor * EffectsVolume * level);
}

// The load sound grows with the engine's load at high revs.
void UpdateEngineLoad(AutoStruct* car, const SoundPos& p) {
  const CarSounds& s = car->Sounds;
  if (!VoicePlays(s.EngineLoadVoice, s.EngineLoadSample)) return;
  Place(s.EngineLoadVoice, p);
  const float q = RevShare(car);
  const float t = SampleVolumes.LastGerThreshold;
  // With threshold 0.5 and 90% revs x is 0.8, and a load of 0.5 makes y 0.4. Both are held at 0 or
  // above because a power of a negative number with a fractional exponent is not a number.
  const float x = std::max((q - t) / (1.0f - t), 0.0f);
  const float y = std::max(car->Drive.EffThrottle / kFullEngineLoad * x, 0.0f);
  SetVoiceVolume(s.EngineLoadVoice, std::pow(y, SampleVolumes.LastGerCurve) * SampleVolumes.LastGeraeusch *
                                        SampleVolumes.SpielerMotor * EffectsVolume);
  SetVoicePitch(s.EngineLoadVoice, (q + 1.0f) * 0.5f * 1.2f);
}

// The camera mode of the player who drives the car, -1 when none does.
int32_t CameraModeOf(const AutoStruct* car) {
  if (car->SlotIndex < 0 || car->SlotIndex >= kRaceCarSlots) return -1;
  // Goes from car slot to player record to camera mode, checking each index before use. The -1 for
  // a car without a player equals no camera mode tested here.
  const int32_t record = RaceInfo.ControlPlayer[car->SlotIndex];
  return record >= 0 && record < kPlayerSlots ? CameraViewMode[record] : -1;
}

// Sets the running engine voices, either the crossfaded layers or the single sample, and starts
// none. Example with a reference of 2000 at 3000 rpm: w is 1.5 and t is 1.5, so the 2000 and 4000
// layers each play at half volume, with pitches 1.5 and 0.75. Both then sound like 3000 rpm and
// blend without a beat.
void UpdateEngine(AutoStruct* car, const SoundPos& p) {
  const CarSounds& s = car->Sounds;
  const float rpm = car->Drive.EngineRpm;
  // The throttle moves the volume between half, when released, and full.
  const float b =
      (car->Throttle + 1.0f) * 0.5f * car->Handling.EngineVolume * EffectsVolume * EngineClass(car);
  const float w = rpm / ReferenceRpm(car);
  if (s.SingleVoice < 0) {
    // Crossfade between the layers recorded at 2000, 4000 and 6000 rpm.
    const float t = std::clamp(rpm * 0.0005f, 0.0f, 2.9999f);
    const int32_t n = int32_t(t);
    const float f = t - float(n);
    float volume[3] = {0, 0, 0};
    float pitch[3] = {-1, -1, -1};  // -1: the layer keeps its pitch
    if (n == 0) {
      volume[0] = b;
      pitch[0] = w;
    } else if (n == 1) {
      volume[0] = (1.0f - f) * b;
      volume[1] = f * b;
      pitch[0] = w;
      pitch[1] = w / 2.0f;
    } else {
      volume[1] = (1.0f - f) * b;
      volume[2] = f * b;
      pitch[1] = w / 2.0f;
      pitch[2] = w / 3.0f;
    }
    for (int layer = 0; layer < kEngineLayers; ++layer) {
      const int32_t voice = s.LayerVoices[layer];
      if (!VoicePlays(voice, s.LayerSamples[layer])) continue;
      // Layers 0 to 2 and 3 to 5 are two sets for the same three speeds. They share volume and
      // pitch, with the second set scaled by its own level.
      const int rpmLayer = layer % 3;
      Place(voice, p);
      SetVoiceRefDistance(voice, kRefDistance);
      SetVoiceVolume(voice, layer < 3 ? volume[rpmLayer] : volume[rpmLayer] * SampleVolumes.LastGerApVol);
      if (pitch[rpmLayer] >= 0.0f) SetVoicePitch(voice, pitch[rpmLayer]);
    }
    return;
  }
  if (!VoicePlays(s.SingleVoice, s.SingleSample)) return;
  SoundPos at = p;
  if (Watched(car) && CameraModeOf(car) == kCockpitCamera) {
    // Heard from the cockpit, the engine sits where the car has it.
    const float fwd = car->Sounds.EngineOffset[0] * 0.1f, up = car->Sounds.EngineOffset[1] * 0.1f;
    // The third column of the rotation turns the forward offset into world directions, the second
    // column the upward one.
    at.x += car->Rot[2] * fwd + car->Rot[1] * up;
    at.y += car->Rot[5] * fwd + car->Rot[4] * up;
    at.z += car->Rot[8] * fwd + car->Rot[7] * up;
  }
  Place(s.SingleVoice, at);
  // The single sample is the 6000 rpm recording, three times the default reference, so it plays at
  // its own pitch when w is 3.
  SetVoicePitch(s.SingleVoice, w / 3.0f);
  SetVoiceVolume(s.SingleVoice, b);
  SetVoiceRefDistance(s.SingleVoice, kRefDistance);
}

// A computer car stuck behind something sounds its horn now and then.
void RandomHorn(AutoStruct* car) {
  const float blocked = car->Ai.BlockedTimer;
  if (!(car->Flags & CF_Computer) || !(blocked > 4.0f)) return;
  // The fraction is above one half while the timer is between 5 and 10, 15 and 20, and so on, so
  // honking and quiet periods take turns. A new horn waits until the last one has run out and
  // lasts from 0.3 to about 1.3.
  const float phase = blocked * 0.1f;
  if (phase - std::floor(phase) > 0.5f && !(car->Controls.HornValue > 0.0f))
    car->Controls.HornValue = 0.3f + float(SoundRandom.Int() % 1000) * 0.001f;
}

void UpdateCar(AutoStruct* car) {
  if (!car->Present) {
    // Not StopCarSounds: the samples stay loaded and the engine loops are muted but keep running,
    // ready for when the car is present again.
    StopCarEffectVoices(car);
    return;
  }
  // A replay has no engine load to report: the load sound falls silent.
  if (ReplayMode) car->Drive.EffThrottle = 0.0f;
  const SoundPos p = PosOf(car);
  UpdateGearSound(car, p);
  UpdateIntake(car, p);
  UpdateSqueal(car, p);
  if (Watched(car)) UpdateRollingAndWobble(car);
  UpdateWind(car, p);
  UpdateEngineLoad(car, p);
  UpdateEngine(car, p);
  // Before UpdateCarHorn, so a horn set here sounds in the same frame.
  RandomHorn(car);
  UpdateCarHorn(car);
  UpdateCarSiren(car);
}

void SetViewListeners() {
  // Without a current view the first record serves as the listener.
  const ViewRecord* view = CurrentView ? CurrentView : &Views[0];
  SetListener(view->CamPos[0] * 0.1f, view->CamPos[1] * 0.1f, view->CamPos[2] * 0.1f, view->CamRot);
  if (!SplitScreen()) return;
  // One listener per split-screen view; there are no more than four.
  const int32_t views = std::min(ViewCount, kMaxListeners - 1);
  for (int32_t n = 1; n <= views; ++n) {
    const ViewRecord& v = Views[n];
    SetViewListener(n, v.CamPos[0] * 0.1f, v.CamPos[1] * 0.1f, v.CamPos[2] * 0.1f, v.CamRot);
  }
}

bool ValidCar(const AutoStruct* car) {
  return car && car->SlotIndex >= 0 && car->SlotIndex < kCarSlots;
}

}  // namespace

void ClearRaceSoundSamples() {
  RaceSoundSamplesRecord& r = RaceSoundSamples;
  for (int i = 0; i < kSoundSurfaces; ++i) r.Squeal[i] = r.Rolling[i] = -1;
  for (int32_t& s : r.StartLight) s = -1;
  r.Wind = r.Wobble = r.GearKnock = r.Nitro = r.Siren = -1;
}

// Gives the full set of samples to the player's car, and to each car when there are fewer than
// three. The others get the single engine sample and a horn. Slots are overwritten without a
// release, so a car that has samples must go through StopCarSounds first.
void LoadCarEngineSounds(AutoStruct* car) {
  if (!ValidCar(car)) return;
  CarSounds& s = car->Sounds;
  const CarParams& p = *car->Params;
  if (CarCount < 3 || PlayersCar(car)) {
    const int32_t moto = p.MotoSound, ausp = p.AuspSound;
    s.LayerSamples[0] = Load("Motoren2\\m_ms_%i_2000.wav", moto, 1);
    s.LayerSamples[1] = Load("Motoren2\\m_ms_%i_4000.wav", moto, 1);
    s.LayerSamples[2] = Load("Motoren2\\m_ms_%i_6000.wav", moto, 1);
    s.LayerSamples[3] = Load("Motoren2\\m_ap_%i_2000.wav", ausp, 1);
    s.LayerSamples[4] = Load("Motoren2\\m_ap_%i_4000.wav", ausp, 1);
    s.LayerSamples[5] = Load("Motoren2\\m_ap_%i_6000.wav", ausp, 1);
    s.IntakeSample = Load("Motoren2\\m_saug_%i.wav", p.SaugSound, 1);
    s.EngineLoadSample = Load("Motoren2\\m_last_%i.wav", p.LastSound, 1);
    s.RevLimiterSample = int16_t(LoadSample("Motoren2\\m_dzb.wav", 1));
    s.GearSamples[kGearSoundUp] = int16_t(LoadSample("Motoren2\\ge_scht.wav", 0));
    s.GearSamples[kGearSoundDown] = int16_t(LoadSample("Motoren2\\ge_schd.wav", 0));
    s.GearSamples[kGearSoundReverse] = int16_t(LoadSample("Motoren2\\ge_schr.wav", 0));
  }
  // Serves cars without layers and also one whose first layer failed to load. It relies on the
  // layer slots being -1 for a car that skipped the block above.
  if (s.LayerSamples[0] < 0) s.SingleSample = Load("Motoren2\\m_ms_%i_6000.wav", p.MotoSound, 1);
  char horn[96];
  // The precision limits the copy to the size of the folder field, which therefore needs no
  // terminating zero when it is full.
  std::snprintf(horn, sizeof horn, "Autos\\%.*s\\Hupe.wav", int(sizeof p.ModelFolder), p.ModelFolder);
  s.HornSample = int16_t(LoadSample(horn, 1));
  // Values the sound update divides by.
  if (SoundEnable && !(p.MaxRpm > 0.0f))
    DebugLog("Car %d: maximum rpm %g; its intake and load sounds stay silent\n", int(car->SlotIndex),
             double(p.MaxRpm));
  if (SoundEnable && !(p.Sound0 > 0.0f))
    DebugLog("Car %d: engine sound pitch %g; its engine plays as if at %.0f rpm\n", int(car->SlotIndex),
             double(p.Sound0), double(kDefaultReferenceRpm));
}

// Needs the samples of LoadCarEngineSounds. The engine loops all start here and run on for the
// whole race, while UpdateEngine just changes their volume and pitch; this keeps the layers going
// side by side for the crossfade.
void StartCarEngineVoices(AutoStruct* car) {
  if (!ValidCar(car)) return;
  CarSounds& s = car->Sounds;
  const bool split = SplitScreen();
  const int32_t kind = split ? kVoicePanned : kVoicePositional;
  auto start = [&](int32_t sample) {
    const int32_t voice = PlaySampleSpare(sample, kPlayLoop, kind);
    PanByView(voice, car);
    return int16_t(voice);
  };
  if (s.SingleSample >= 0) {
    // The single sample comes first, and the layers start just when the whole set is loaded, since
    // the crossfade needs neighbouring layers.
    s.SingleVoice = start(s.SingleSample);
  } else if (std::all_of(std::begin(s.LayerSamples), std::end(s.LayerSamples),
                         [](int16_t sample) { return sample >= 0; })) {
    for (int i = 0; i < kEngineLayers; ++i) s.LayerVoices[i] = start(s.LayerSamples[i]);
  }
  // Wind belongs to the cars somebody sits in: the player's own, and both in a split screen with
  // two cars.
  if ((split && CarCount < 3) || PlayersCar(car)) {
    s.WindVoice = int16_t(PlaySampleSpare(RaceSoundSamples.Wind, kPlayLoop, kVoicePositional));
    SetVoiceRefDistance(s.WindVoice, kRefDistance);
    TieToView(s.WindVoice, car);
  }
  if (s.EngineLoadSample >= 0) {
    s.EngineLoadVoice = int16_t(PlaySampleSpare(s.EngineLoadSample, kPlayLoop, kVoicePositional));
    SetVoiceRefDistance(s.EngineLoadVoice, kRefDistance);
    TieToView(s.EngineLoadVoice, car);
  }
}

// The order matters: cars and surroundings set their voices first, then come the echo and the
// listeners, and the mix is last so that it hears the state of this frame.
void UpdateRaceSound() {
  if (!SoundEnable) return;
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) UpdateCar(&CarArray[i]);
  if (g_RaceSoundHooks.updateTrafficSounds) g_RaceSoundHooks.updateTrafficSounds();
  UpdateAmbientSounds();
  if (g_RaceSoundHooks.updateTrainSounds) g_RaceSoundHooks.updateTrainSounds();
  if (g_RaceSoundHooks.updateHeliSounds) g_RaceSoundHooks.updateHeliSounds();
  const bool watched = ViewedCarIndex >= 0 && ViewedCarIndex < CarCount && ViewedCarIndex < kCarSlots;
  // The range test comes first because the index is used on the car array; with no watched car the
  // echo is off.
  TunnelEcho = watched && CarArray[ViewedCarIndex].Script.HallEffect != 0;
  SetViewListeners();
  MixSoundFrame();
}

// HornValue is the time the horn still has to sound, and it is counted down here. The voice is
// started again if it has gone and stopped on the first call that finds the time used up.
void UpdateCarHorn(AutoStruct* car) {
  CarSounds& s = car->Sounds;
  float& timer = car->Controls.HornValue;
  const bool on = timer > 0.0f;
  if (on) {
    timer -= FrameTime;
    Forget(s.HornVoice, s.HornSample);
    if (s.HornVoice < 0) s.HornVoice = int16_t(PlaySampleSpare(s.HornSample, kPlayLoop, kVoicePositional));
    Place(s.HornVoice, PosOf(car));
    SetVoiceRefDistance(s.HornVoice, kNearRefDistance);
    SetVoiceVolume(s.HornVoice, EffectsVolume);
    TieToView(s.HornVoice, car);
  } else {
    timer = 0.0f;
    Stop(s.HornVoice, s.HornSample);
  }
  // Goes on just when the horn has switched on or off, so the hook is called once per change and
  // not each frame.
  if (uint8_t(on) == s.HornReported) return;
  s.HornReported = uint8_t(on);
  if (PlayersCar(car) && !SplitScreen() && g_RaceSoundHooks.setPlayerHorn) g_RaceSoundHooks.setPlayerHorn(on);
}

// SirenPhase is both the pitch and the sign that the siren is alive. When it is 0 or less, the
// mode and the on flag are cleared as well; with another mode and a positive pitch, just the voice
// stops.
void UpdateCarSiren(AutoStruct* car) {
  CarSounds& s = car->Sounds;
  CarControls& c = car->Controls;
  const int32_t sample = RaceSoundSamples.Siren;
  const float pitch = car->Models.SirenPhase;
  if (c.SirenMode == 1 && pitch > 0.0f) {
    Forget(s.SirenVoice, sample);
    if (s.SirenVoice < 0) s.SirenVoice = int16_t(PlaySampleSpare(sample, kPlayLoop, kVoicePositional));
    Place(s.SirenVoice, PosOf(car));
    SetVoiceRefDistance(s.SirenVoice, kNearRefDistance);
    SetVoiceVolume(s.SirenVoice, SampleVolumes.Sirene * EffectsVolume);
    TieToView(s.SirenVoice, car);
    SetVoicePitch(s.SirenVoice, pitch);
    return;
  }
  if (!(pitch > 0.0f)) {
    c.SirenMode = 0;
    c.SirenOn = 0;
  }
  Stop(s.SirenVoice, sample);
}

void PlayNitroSound(AutoStruct* car) {
  // With fewer than two free voices the sound is dropped, so a one-shot doesn't take the last one.
  // Its voice number is kept nowhere, so StopCarSounds doesn't end it.
  if (!ValidCar(car) || FreeVoiceCount() < 2) return;
  const int32_t voice = PlaySample(RaceSoundSamples.Nitro, 0, kVoicePositional);
  TieToView(voice, car);
  Place(voice, PosOf(car));
  SetVoiceRefDistance(voice, kNitroRefDistance);
  SetVoiceVolume(voice, EffectsVolume * EngineClass(car) * 0.3f);
}

void PlayRevLimiterSound(AutoStruct* car) {
  if (!ValidCar(car) || car->Sounds.RevLimiterSample < 0 || FreeVoiceCount() < 2) return;
  const int32_t voice = PlaySample(car->Sounds.RevLimiterSample, 0, kVoicePositional);
  TieToView(voice, car);
  Place(voice, PosOf(car));
  SetVoiceRefDistance(voice, kRefDistance);
  SetVoiceVolume(voice, EffectsVolume * 0.5f);
}

void PlayStartLightSound(int32_t light, AutoStruct* car) {
  // The light number is an index into the StartLight samples, so anything outside 0 to 3 is turned
  // away.
  if (!ValidCar(car) || light < 0 || light > 3 || FreeVoiceCount() < 2) return;
  const int32_t voice = PlaySample(RaceSoundSamples.StartLight[light], 0, kVoicePositional);
  Place(voice, PosOf(car));
  SetVoiceVolume(voice, EffectsVolume * 0.6f);
  SetVoiceRefDistance(voice, kRefDistance);
}

void StopCarEffectVoices(AutoStruct* car) {
  CarSounds& s = car->Sounds;
  const RaceSoundSamplesRecord& r = RaceSoundSamples;
  Stop(s.HornVoice, s.HornSample);
  Stop(s.SirenVoice, r.Siren);
  for (int i = 0; i < kSoundSurfaces; ++i) {
    Stop(s.SquealVoices[i], r.Squeal[i]);
    Stop(s.RollingVoices[i], r.Rolling[i]);
  }
  Stop(s.WobbleVoice, r.Wobble);
  // The engine loops are muted and keep their slots, because UpdateEngine doesn't start voices:
  // once stopped, they would be missing until StartCarEngineVoices runs again. Its next call sets
  // the volume anew.
  if (VoicePlays(s.SingleVoice, s.SingleSample)) SetVoiceVolume(s.SingleVoice, 0.0f);
  for (int i = 0; i < kEngineLayers; ++i)
    if (VoicePlays(s.LayerVoices[i], s.LayerSamples[i])) SetVoiceVolume(s.LayerVoices[i], 0.0f);
  Stop(s.EngineLoadVoice, s.EngineLoadSample);
  Stop(s.IntakeVoice, s.IntakeSample);
}

// Voices go first and samples second. Stop needs the sample numbers, which release sets to -1, and
// no voice should still play a sample that is given back.
void StopCarSounds(AutoStruct* car) {
  CarSounds& s = car->Sounds;
  const RaceSoundSamplesRecord& r = RaceSoundSamples;
  StopCarEffectVoices(car);
  Stop(s.SingleVoice, s.SingleSample);
  for (int i = 0; i < kEngineLayers; ++i) Stop(s.LayerVoices[i], s.LayerSamples[i]);
  Stop(s.WindVoice, r.Wind);
  auto release = [](int16_t& sample) {
    ReleaseSample(sample);
    // Prevents a second release of the same number and lets the next LoadCarEngineSounds see an
    // empty slot.
    sample = -1;
  };
  for (int16_t& sample : s.LayerSamples) release(sample);
  release(s.IntakeSample);
  release(s.RevLimiterSample);
  release(s.EngineLoadSample);
  for (int16_t& sample : s.GearSamples) release(sample);
  release(s.SingleSample);
  release(s.HornSample);
}

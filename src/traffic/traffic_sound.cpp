// The traffic cars' engines, horns and sirens: only the eight cars nearest
// the listener play (a car already heard counts 1.1 times its distance, so
// the set does not flicker between neighbours).

#include <algorithm>
#include <cmath>

#include "audio/mixer.h"
#include "audio/volumes.h"
#include "frame/settings.h"
#include "frame/sort.h"
#include "state/traffic_car.h"
#include "traffic/traffic_draw.h"
#include "traffic/traffic_frame.h"
#include "traffic/traffic_load.h"

namespace {

constexpr int kHeardCars = 8;
// Distance at which the attenuation below has fallen to a quarter.
constexpr float kRefDistance = 37.5f;

bool HasSample(const TrafficType& t) {
  return t.EngineSample >= 0 || t.HornSample >= 0 || t.SirenSample >= 0;
}

// A voice number kept from frame to frame: -1 once the voice no longer
// plays the sample (stopped, or taken by another sound).
void Forget(int32_t& voice, int32_t sample) {
  if (voice >= 0 && !VoicePlays(voice, sample)) voice = -1;
}

void Stop(int32_t& voice, int32_t sample) {
  if (voice >= 0) StopVoice(voice, sample);
  voice = -1;
}

// The type may be null; the voices are then stopped with sample -1, and the three numbers are
// cleared all the same.
void StopAll(TrafficCar& car, const TrafficType* t) {
  Stop(car.EngineVoice, t ? t->EngineSample : -1);
  Stop(car.HornVoice, t ? t->HornSample : -1);
  Stop(car.SirenVoice, t ? t->SirenSample : -1);
}

int32_t StartVoice(int32_t sample, int32_t flags) {
  const int32_t voice = PlaySample(sample, flags, kVoicePositional);
  SetVoiceRefDistance(voice, kRefDistance);
  return voice;
}

}  // namespace

void UpdateTrafficSounds() {
  if (!TrafficCarArray || !TrafficSoundSort) return;
  const int32_t count = std::clamp(std::min(TrafficCarCount, TrafficCarsBuilt), 0, TrafficCarCapacity);
  const float* listener = g_SoundListeners[0].position;
  // 1. The candidates.
  int32_t candidates = 0;
  for (int32_t i = 0; i < count; ++i) {
    TrafficCar& car = TrafficCarArray[i];
    // Cleared before the tests that skip a car, so that a car which has just gone out of use is
    // caught by the third step and has its voices stopped.
    car.Audible = 0;
    const TrafficType* t = CarTrafficType(car);
    if (!car.InUse || !t || !HasSample(*t)) continue;
    Forget(car.EngineVoice, t->EngineSample);
    Forget(car.HornVoice, t->HornSample);
    Forget(car.SirenVoice, t->SirenSample);
    const Vec3 d{car.Pos.x * 0.1f - listener[0], car.Pos.y * 0.1f - listener[1],
                 car.Pos.z * 0.1f - listener[2]};
    const float m = Length(d);
    // Squared falloff: 1 at the listener, 0.25 at 37.5 units, 0.0625 at 112.5.
    const float a = std::min((kRefDistance / (m + kRefDistance)) * (kRefDistance / (m + kRefDistance)), 1.0f);
    const float loudness = EffectsVolume * a * 0.75f;
    const bool playing = car.EngineVoice >= 0 || car.HornVoice >= 0 || car.SirenVoice >= 0;
    // The two thresholds keep a car at the edge from starting and stopping by turns. At an effects
    // volume of 1 a silent car must come within about 95 units, while a playing one is kept to
    // about 108.
    if (playing ? loudness >= 0.05f : loudness > 0.06f)
      TrafficSoundSort[candidates++] = SortFloatPair{playing ? m * 1.1f : m, i};
  }
  // 2. The nearest eight.
  ShellSortFloatPairs(TrafficSoundSort, candidates);
  for (int32_t k = 0; k < std::min(candidates, kHeardCars); ++k)
    TrafficCarArray[TrafficSoundSort[k].value].Audible = 1;
  // 3. Their voices.
  for (int32_t i = 0; i < count; ++i) {
    TrafficCar& car = TrafficCarArray[i];
    const TrafficType* t = CarTrafficType(car);
    // Cars outside the chosen eight lose their voices here, which frees them before later cars in
    // the loop ask for one.
    if (!car.Audible || !t) {
      StopAll(car, t);
      continue;
    }
    // The loop starts only while two voices are free, so it does not take the last one. Otherwise
    // EngineVoice stays -1 and the next update tries again.
    if (car.EngineVoice < 0 && t->EngineSample >= 0 && FreeVoiceCount() >= 2)
      car.EngineVoice = StartVoice(t->EngineSample, kPlayLoop);
    // The horn plays without the loop flag. When the sample ends, Forget clears the number, and a
    // signal still set starts it again.
    if (!car.signals[4])
      Stop(car.HornVoice, t->HornSample);
    else if (car.HornVoice < 0 && t->HornSample >= 0)
      car.HornVoice = StartVoice(t->HornSample, 0);
    if (car.SirenTime <= 0.0f)
      Stop(car.SirenVoice, t->SirenSample);
    else if (car.SirenVoice < 0 && t->SirenSample >= 0)
      car.SirenVoice = StartVoice(t->SirenSample, kPlayLoop);
    const Vec3 p = car.Pos * 0.1f;
    for (int32_t voice : {car.EngineVoice, car.HornVoice, car.SirenVoice})
      SetVoicePosition(voice, p.x, p.y, p.z);
    SetVoiceVolume(car.EngineVoice, EffectsVolume * 0.4f);
    // Pitch is the ratio to the speed the sample stands for, with a floor of 1500: for an
    // EngineSoundRpm of 3000, 900 rpm plays at 0.5 and 4500 at 1.5.
    SetVoicePitch(car.EngineVoice, std::max(car.EngineRpm, 1500.0f) / t->EngineSoundRpm);
    SetVoiceVolume(car.HornVoice, EffectsVolume * 0.6f);
    SetVoiceVolume(car.SirenVoice, EffectsVolume * 0.6f);
  }
}

void ResetTrafficCarVoices(TrafficCar* car) {
  // Without this the next sound update would start the siren again on an audible car.
  car->SirenTime = 0.0f;
  const TrafficType* t = CarTrafficType(*car);
  if (SoundEnable) {
    StopAll(*car, t);
  } else {
    // With sound off the numbers are only dropped, without a call to the mixer.
    car->EngineVoice = car->HornVoice = car->SirenVoice = -1;
  }
}

void ResetTrafficCarVoices() {
  if (!TrafficCarArray) return;
  for (int32_t i = 0; i < TrafficCarsBuilt; ++i) ResetTrafficCarVoices(&TrafficCarArray[i]);
}

void StopAllTrafficCarVoices() {
  ResetTrafficCarVoices();
}

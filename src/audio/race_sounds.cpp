#include "audio/race_sounds.h"

#include "audio/mixer.h"

namespace {
void ClearSlots(AutoStruct* car) {
  for (int16_t& s : car->Sounds.Samples) s = -1;
  for (int16_t& v : car->Sounds.Voices) v = -1;
}
}  // namespace

void LoadCarEngineSounds(AutoStruct* car) {
  ClearSlots(car);
}

void StartCarEngineVoices(AutoStruct*) {}

void StopCarSounds(AutoStruct* car) {
  for (int16_t& s : car->Sounds.Samples)
    if (s >= 0) ReleaseSample(s);
  ClearSlots(car);
}

void LoadObjectSounds() {}

void LoadObjectTypeSounds() {}

void LoadAmbientSounds() {}

void PlayNitroSound(AutoStruct* car) {
  const int16_t sample = car->Sounds.Samples[kCarSampleNitro];
  if (sample >= 0) PlaySample(sample, 0, 0);
}

void PlayRevLimiterSound(AutoStruct* car) {
  const int16_t sample = car->Sounds.Samples[kCarSampleRevLimiter];
  if (sample < 0 || !g_SoundStreamBuffer || FreeVoiceCount() < 2) return;
  PlaySampleAtVolume(sample, 0, 0, 0.5f);
}

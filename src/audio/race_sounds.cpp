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

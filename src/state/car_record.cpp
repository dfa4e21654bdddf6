#include "state/car_record.h"

namespace {
// Static storage for the eight records. The union keeps them unconstructed:
// InitCarArray and FreeCarArray (the car code) run the constructor and the
// destructor, so this library needs none of the car code.
union CarArrayStorage {
  constexpr CarArrayStorage() : raw{} {}
  ~CarArrayStorage() {}
  unsigned char raw[sizeof(AutoStruct) * kCarSlots];
  AutoStruct cars[kCarSlots];
};
constinit CarArrayStorage g_CarStorage;
}  // namespace

AutoStruct (&CarArray)[kCarSlots] = g_CarStorage.cars;
int32_t CarCount = 0;
int32_t PlayerCarIndex = 0;
int32_t ViewedCarIndex = 0;

void SetCarSoundSlotsNone(CarSounds& s) {
  s.SingleSample = s.SingleVoice = -1;
  for (int i = 0; i < kEngineLayers; ++i) s.LayerSamples[i] = s.LayerVoices[i] = -1;
  for (int16_t& g : s.GearSamples) g = -1;
  s.IntakeSample = s.IntakeVoice = s.RevLimiterSample = s.EngineLoadSample = s.EngineLoadVoice = -1;
  for (int i = 0; i < kSoundSurfaces; ++i) s.SquealVoices[i] = s.RollingVoices[i] = -1;
  s.WindVoice = s.WobbleVoice = s.HornSample = s.HornVoice = s.SirenVoice = -1;
}

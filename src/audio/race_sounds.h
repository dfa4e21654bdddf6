#pragma once

#include "state/car_record.h"

// The cars' and the scenario's sounds of a race. The engine sound sets and
// the scenario's object and ambient sounds are not part of this build yet:
// these entry points keep the cars' sound slots at "none".

// Sample slots of a car's sound table (Sounds.Samples, -1 none).
enum : int { kCarSampleNitro = 4, kCarSampleRevLimiter = 5 };

// Nitro starts: the car's nitro sample, when it has one.
void PlayNitroSound(AutoStruct* car);
// The rev limiter cuts in: the car's limiter sample once at half volume, when
// it has one, sound is on and at least two voices are free.
void PlayRevLimiterSound(AutoStruct* car);

// The car's engine, gear-change and horn samples (its sound table).
void LoadCarEngineSounds(AutoStruct* car);
// Starts the car's looping engine voices.
void StartCarEngineVoices(AutoStruct* car);
// Stops and releases every voice and sample of the car.
void StopCarSounds(AutoStruct* car);
// The samples of the animated objects, the object types and the ambient
// sound points of the loaded scenario.
void LoadObjectSounds();
void LoadObjectTypeSounds();
void LoadAmbientSounds();

#pragma once

#include <cstdint>

#include "render/models/mox_loader.h"
#include "state/car_record.h"
#include "state/race_info.h"

// Body-model extras (markers) the car code reads.
enum : uint32_t {
  kExtraWreckSmoke = 1,
  kExtraSirenLamp1 = 8,
  kExtraSirenLamp2 = 9,
  kExtraExhaust = 16,
  kExtraMarker = 17,
  kExtraMidAxle = 20,
  kExtraHitch = 24,
};

namespace KTB {
class CF_NDDataSet;
}

// Building a car of the race from its race entry, the data set's car tables
// and its files under "Autos" (or "AddOns\Autos" for an add-on car): body
// model with its textures, vinyl and damage overlays, shadow, collision
// hull, wheels (or a rim set from "3DFelgen"), driver, trailer; then its
// body and wheels, the driving state and the handling values. The race
// loader builds one car per entry on its thread.

// Builds CarArray[slot] from `entry`; always true. A file that does not
// load is logged and leaves its slot empty, and the car is built anyway:
// without a body model it keeps the default box, without a collision hull
// its body has no shapes (and no mass: it stands where it is placed).
// Everything that did load stays in the record for the unload to free.
bool BuildCar(AutoStruct* car, int32_t slot, const RaceInfoEntry* entry,
              const KTB::CF_NDDataSet* data = nullptr);

// Loads the car's files into its record (see BuildCar). `keepVinyl` keeps
// the vinyl choice even when it is none; otherwise a car without one may get
// a random vinyl of its model. Always true; each missing file is logged.
bool LoadCarFiles(AutoStruct* car, bool keepVinyl, const KTB::CF_NDDataSet* data = nullptr);

// The size a wheel model is fitted to: the tyre width, the rim radius and
// the outer radius from the tyre's width, radius and rim radius (each at
// least 0.1; a rim less than 0.05 inside the tyre is taken as 0.8 of it).
TyreFit WheelTyreFit(float width, float tyre, float rim);

// The cockpit and arms models ("Cpit\CPIT_<name>.MOX", "Cpit\Arms<nn>_<name>.MOX"),
// once: nothing when the cockpit is loaded already.
void LoadCockpit(AutoStruct* car);

// The first child of `node` whose name begins with `letter`, else -1.
int32_t FindChildNode(const MoxModel* model, int32_t node, char letter);

// Finds the four animated axles of the body model (nodes "AVL_", "AVR_",
// "AHL_", "AHR_" of control kind 5 with their child chains B, C, D and L);
// all four or none.
void FindAxleParts(AutoStruct* car);
// The siren lamps' phase: staggered by the car's slot, 0 without lamps.
void DeriveSirenPhase(AutoStruct* car);

// Swings the axle nodes with the wheels' suspension travel and turns the
// front ones with the steering; every simulation step.
void AnimateAxleParts(AutoStruct* car);

// Tells the mission script that the car's siren changed ("OnSirenChanged").
void CallOnSirenChanged(AutoStruct* car);

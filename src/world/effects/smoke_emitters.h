#pragma once

#include <cstdint>

// Smoke emitters: chimneys, exhausts and smouldering wrecks that puff
// emitter smoke (particle kind 7) at their interval. An emitter is a light
// object of kind 32 of the scenario, or a marker of kind 32 on the model of
// a placed object, track object, dynamic prop, key-path object, car,
// traffic car, trailer, train wagon or helicopter. The list is collected
// after a race load or restart, when every owner exists; it is not updated
// when owners appear or vanish during the race.

// Owner kinds, in the order in which they are collected.
enum : int32_t {
  kSmokeOwnerLight = 0,
  kSmokeOwnerPlaced = 1,
  kSmokeOwnerTrack = 2,
  kSmokeOwnerDynProp = 3,
  kSmokeOwnerPath = 4,
  kSmokeOwnerCar = 5,
  kSmokeOwnerTraffic = 6,
  kSmokeOwnerTrailer = 7,
  kSmokeOwnerWagon = 8,
  kSmokeOwnerHeli = 9,
  kSmokeOwnerKinds = 10,
};

// What an emitter record says (the light object's or the marker's own
// fields, copied when the list is collected): puff size, interval and puff
// life in seconds, colour (the alpha is not used), and the emission
// direction and position in the owner's frame (for a light object, in the
// world).
struct SmokeEmitterRecord {
  float PuffSize;
  float Interval;
  float PuffLife;
  uint32_t Colour;
  float Direction[3];
  float Position[3];
};

struct SmokeEmitter {
  int32_t OwnerKind;
  int32_t OwnerIndex;  // in the owner's own array
  float NextTime;      // ReplayRecordClock time of its next puff
  SmokeEmitterRecord Emitter;
};

constexpr int kMaxSmokeEmitters = 2048;
struct SmokeEmitterListRecord {
  SmokeEmitter Entries[kMaxSmokeEmitters];
  int32_t Count = 0;
};
extern SmokeEmitterListRecord SmokeEmitterList;

// Rebuilds the list: the owners in the order of their kinds, each array in
// index order, each owner's emitters in their order, at most 2048 (the
// rest are ignored); then every emitter's first puff is set within its
// first interval. Draws from the shared random generator.
void CollectSmokeEmitters();

// The emitter phase of UpdateSmokeAndParticles: every emitter whose time has
// come (ReplayRecordClock) is given its next time, 0.85 to 1.15 intervals
// on, and, when its owner is active, puffs one jittered particle of kind 7.
void UpdateSmokeEmitters();

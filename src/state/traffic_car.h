#pragma once

#include <cstdint>

#include "state/car_record.h"
#include "state/rigid_body.h"

// A traffic car: its body, and the obstacle the AI drivers and the obstacle
// tracker see. The traffic code (traffic/) builds, places and drives the
// cars; the race-line AI reads them to pass them, so the record lives here.
// So far it holds what those readers use.

struct TrafficCar final : RigidBody, BodyObstacle<TrafficCar> {
  // Obstacle: 1, moving with its own body; the type's box.
  const RigidBody& ObstacleBody() const { return *this; }
  int GetObstacleType() const override { return kObstacleTrafficCar; }
  void GetLocalBounds(float* bounds) const override {
    for (int i = 0; i < 6; ++i) bounds[i] = TypeBox[i];
  }

  float Speed = 0;            // |body velocity| at the last read-back
  int32_t TypeIndex = -1;     // -1 without a valid type
  float TypeBox[6] = {};      // the type's box: min x, y, z, max x, y, z (world units)
  int32_t TrailerIndex = -1;  // into TrailerArray, -1 none
  uint8_t InUse = 0;          // placed on a road and driven
  int32_t OwnIndex = 0;       // its index in TrafficCarArray
  // How race cars may pass it: 1 either side; 0 not on the side its lane
  // runs against the race line; 2 not on the other side.
  int32_t PassRule = 1;

  // Two words the race-line AI owns while it walks the traffic ahead of one
  // car (nobody else reads them): the straight distance to that car's
  // race-line point and the next car of the walk's list (-1 ends it).
  float AiScratchDistance = 0;
  int32_t AiScratchNext = -1;

  // Damage and hits. Impacts count only while a race car is near and the
  // placement grace time has run out. A hard hit by a race car arms the fuse;
  // the smoke time is also the car's reaction time to contacts.
  uint8_t Near = 0;
  float PlacementGrace = 0;  // s
  float SmokeTime = 0;       // s
  int32_t HitBy = -1;        // participant index of the race car that hit it last
  float HitPos[3] = {};      // that car's position (world units)
  float HitTime = 0;         // ReplayRecordClock at the hit
  uint8_t HitFlag = 0;
  float FuseTime = 0;  // s until it explodes, 0 unarmed
  uint8_t Exploded = 0;
  uint8_t HeavyHit = 0;
  int32_t Points = 0;      // style points the car is worth
  int32_t PointsLeft = 0;  // still to be earned from it
  // Set by the manager when an event stops the car for good; lamp bits 8
  // and 0x10 (both blinkers) are its hazard lights.
  uint8_t StoppedForGood = 0;
  uint16_t LampFlags = 0;
  DeformHistory Deform{};
  PartStateBlock Parts{};
};

// The traffic cars of the race: TrafficCarCount records (null and 0 while
// the race has none).
extern TrafficCar* TrafficCarArray;
extern int32_t TrafficCarCount;

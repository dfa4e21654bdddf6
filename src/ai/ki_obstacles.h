#pragma once

#include <cstdint>

#include "state/car_record.h"

// The race cars and traffic cars one AI car deals with in a step, measured
// along and across the race line from that car. A list belongs to the car
// whose update built it and lives on that update's stack: nothing keeps it
// from one car to the next.

struct KiObstacle {
  int32_t Index;            // race car 0..7, or 8 + traffic car index
  float DLong;              // m along the line from this car (ahead positive)
  float Gap;                // m of free distance between the two along the line
  float VRel;               // m/s: its speed along the line minus this car's
  float VLong;              // m/s along the line
  float SignedSpeed;        // m/s, negated when it moves against the line
  float ReachFront;         // m: beyond this it is clear ahead
  float ReachRear;          // m: below this it is clear behind
  float Clearance;          // m the two centres need side by side
  float LatDiff;            // m: its offset from the ideal line minus this car's
  float Ideal;              // m: the ideal line's offset at it
  float LatVel;             // m/s across the line
  uint8_t LatOverlap;       // keeping both lateral positions they would touch
  uint8_t LongOverlap;      // side by side now
  uint8_t IsPlayer;         // a race car no AI drives
  uint8_t IsLight;          // its body is lighter than 2000
  float LatIdeal;           // m: its offset from the ideal line
  float Lat;                // m: its offset from the centre line
  float LeftRel, RightRel;  // m: the lane limits at it against its ideal line
  int32_t Point;
  float Ttc;         // s to contact, -10..100
  int32_t Rank;      // its place in the sorted order
  int32_t PassSide;  // traffic: -1, 0 or +1, the side on which passing is penalised
};

constexpr int kKiObstacleSlots = 16;

struct KiObstacleList {
  KiObstacle Items[kKiObstacleSlots];
  int32_t Count = 0;
  int32_t Order[kKiObstacleSlots];  // item indices by time to contact
  // The escort state's target car, measured whether listed or not.
  bool TargetSeen = false;
  float TargetDLong = 0, TargetVRel = 0, TargetVLong = 0;
};

// Lists the race cars and traffic cars the car must reckon with this step
// (the look-ahead, the bounds behind by state, the traffic walk), works out
// their times to contact, sorts them and predicts their lateral drift.
void CollectKiObstacles(AutoStruct* car, KiObstacleList* list);

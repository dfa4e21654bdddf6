#pragma once

#include <cstdint>

#include "race/replay_frame.h"
#include "race/replay_ring.h"

// What the replay reads of the live vehicles: the entries of a snapshot
// taken from the car records, the traffic cars, the trailers, the train
// wagons and the helicopters, and the facts both sides of a frame take from
// the live records (travel limits, wheel counts, traffic types).
//
// A traffic car gives its pose, throttle, steering, revolutions, lamps and
// blink phase, its wheels with their ground bytes, its active byte and its
// damage parts; it keeps no engine load (0).
// A wagon records its two path values, a helicopter its path value, speed,
// eased acceleration and bank: what places them on their paths.

struct AutoStruct;
struct TrafficCar;
struct Haenger;

// The car's suspension travel limits (world units).
ReplayTravel CarTravel(int32_t car);
// A traffic car's type (the race's types: TrafficTypeTotal); its travel
// limits (0, 0 without a type).
int32_t TrafficTypeOf(int32_t traffic);
void SetTrafficTypeOf(int32_t traffic, int32_t type);
ReplayTravel TrafficTravel(int32_t traffic);
// A trailer slot in use: its type's wheel count and each wheel's travel
// limits (body units); false for a free slot.
bool TrailerReplayWheels(int32_t slot, int32_t* wheels, ReplayTravel* travel);
// The race's train wagons and helicopters.
int32_t ReplayWagonCount();
int32_t ReplayHeliCount();

// One entry from the live record.
void CaptureCarEntry(const AutoStruct& car, const DamagePartList& parts, ReplayCarEntry* e);
void CaptureTrafficEntry(const TrafficCar& t, const DamagePartList& parts, ReplayCarEntry* e);
void CaptureTrailerEntry(const Haenger& t, const DamagePartList& parts, ReplayTrailerEntry* e);
void CaptureWagonEntry(int32_t wagon, ReplayWagonEntry* e);
void CaptureHeliEntry(int32_t heli, ReplayHeliEntry* e);
// A wagon or helicopter put where its entry says: the path values (and the
// helicopter's speed, eased acceleration and bank), then its transform.
// Out-of-range indices are ignored.
void PoseReplayWagon(int32_t wagon, const ReplayWagonEntry& e);
void PoseReplayHeli(int32_t heli, const ReplayHeliEntry& e);

// The cockpit flag of the car the current view follows: 1 while the
// recorded camera sits in it (hood, cockpit or rear camera of its player,
// nothing holding the view outside).
int32_t ReplayCockpitFlag();

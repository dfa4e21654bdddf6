#pragma once

#include <cstdint>

struct TrafficCar;
struct DeformImpact;

// What the car contact code asks of the traffic: the manager's car events,
// dents and the explosion fuse. The traffic car's own step (driving, fire,
// wheels) is not part of this build yet; these keep the records the contact
// code and the rewind read.

// The traffic manager's event for the traffic car of that own index
// (ITraffic::OnCarEvent): kinds 0 to 3, and 7 with a value above 1, stop
// the car for good with its hazard lights on. Kinds: 0 exploded, 1 lost a
// wheel, 2 its trailer lost one, 3 trailer uncoupled, 4 its trailer
// touched, 5 touched (value: the impact), 6 heavy impact, 7 dented (value:
// the breakable parts' damage).
void TrafficCarEvent(int32_t ownIndex, int32_t kind, float value, int32_t extra);

// An impact on a traffic car: dents it while a race car is near and the
// placement grace time has run out, then tells the manager.
void ReportTrafficCarImpact(TrafficCar* car, const DeformImpact& impact);

// A hard hit by a race car arms the fuse: below 75 after 0.75 to 1.25 s,
// else after 0.1 s. Nothing while it runs or after the explosion.
void StartTrafficExplosionFuse(TrafficCar* car, float strength);

// The recording time the last hard hit on a race car's traffic target was
// noted (at most every 30 s); -60 at the start of a recording.
extern float TrafficHitNoteTime;

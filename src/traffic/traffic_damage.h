#pragma once

#include <cstdint>

struct TrafficCar;
struct DeformImpact;

// Traffic car damage, fire and explosion. Traffic cars take damage only
// while a race car is near: impacts dent them and may stop them, hard hits
// by a race car light a fuse after which the car explodes and burns,
// explosions nearby set them smoking and light their fuse (chain
// reactions), and hits bend their wheels until the wheels tear off. Every
// such incident is told to the traffic manager (ITraffic::OnCarEvent); the
// points for a destroyed car go to the race car that hit it last.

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

// An explosion's shock wave of SWaveLvl x 1000 or more on the body sets the
// car smoking for 20 s and arms its fuse (0.75 to 1.25 s).
void CheckTrafficBlastDamage(TrafficCar* car);

// Counts the fuse down (a car standing still blows within 0.5 s); when it
// runs out the car explodes: the manager is told, the explosion (the
// tanker trailer's a big one), fire for 10 to 15 s, the breakable parts
// blown off, the trailer uncoupled and burning, and the car's and trailer's
// points to the race car that hit it.
void UpdateTrafficFuse(TrafficCar* car);

// After the physics step: hits on the wheels bend them (2 to 10 degrees a
// hit) until a wheel bent too far tears off as a loose prop. Not for a car
// whose trailer has more than two wheels.
void UpdateTrafficWheelDamage(TrafficCar* car);

// After the physics step: a burning car's flames and black smoke (and its
// model scorches); a damaged car's smoke puffs.
void UpdateTrafficFireAndSmoke(TrafficCar* car);

// The recording time the last hard hit on a race car's traffic target was
// noted (at most every 30 s); -60 at the start of a recording.
extern float TrafficHitNoteTime;

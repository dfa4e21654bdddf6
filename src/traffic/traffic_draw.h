#pragma once

// Traffic car drawing and sound. Per view the cars in use within
// TrafficViewRadius of the camera are queued with a detail level chosen by
// distance, get a ground shadow and show flares for their lamps, blinkers
// and sirens; per frame a shade eased toward the scenario's shadow map
// darkens cars in shadow. The engines, horns and sirens of at most the
// eight traffic cars nearest the listener play. Nothing here changes the
// simulation.

#include <cstdint>

struct TrafficCar;

// The detail levels of a traffic car's body.
enum : int32_t { kTrafficDetailFull = 0, kTrafficDetailMedium = 1, kTrafficDetailLow = 2 };

// The detail level of a car seen from `distanceSq` (world units squared),
// stepped down to the next finer level its type has.
int32_t TrafficDetailLevel(const TrafficCar& car, float distanceSq);

// Per view, while spawning is on: the cars' bodies and wheels into the
// model queue, and their flares.
void QueueTrafficCarModels();
// Per view from the level renderer's scene pass, while spawning is on: the
// ground shadows of the cars within the view radius.
void DrawNearTrafficCarShadows();
// One car's ground shadow: a quad under the body on the plane of its four
// wheels' ground points (only while all four touch the ground).
void DrawTrafficCarShadow(const TrafficCar& car);
// The ground shadow's four corners and centre, world units; false when the
// car casts none.
bool TrafficCarShadowQuad(const TrafficCar& car, float corners[5][3]);
// One car's flares: headlights, brake lights, blinkers, siren lights, and
// its trailer's rear lights and blinkers (one-frame glow sprites).
void DrawTrafficCarFlares(const TrafficCar& car);

// Stops the car's engine, horn and siren voices (race start, despawn,
// respawn).
void ResetTrafficCarVoices(TrafficCar* car);

#pragma once

#include <cstdint>

struct AutoStruct;

// True when the four wheel corners of `car` (its half tracks at its front
// and rear axles, on the ground plane) lie inside the box around `centre`
// with the rotation's first and third columns as its axes and the model's
// bounds scaled by sx and sz as its extents, bounds included (sy is not
// used; the box has no height). False without the model.
bool IsCarInBox(const AutoStruct* car, const float* centre, const float* rotation, float sx, float sy,
                float sz, int32_t model);

// The jump race's landing zone: the zone marker at the race info's jump-zone
// point of the race line (moved sideways by the point's ideal-line offset),
// sized like the car times the race info's zone scale.
bool CarInJumpZone(const AutoStruct* car);
// The car has come as far as the jump zone along the race line (on a closed
// course in its first lap): the landing check is armed then.
bool JumpZoneReached(const AutoStruct* car);

// The relay: the player's car stands in a hand-over zone beside another car
// that still races (one on each side of it, sized by the race info's contact
// size) for the race info's stop time. While it stands there the zone
// marker's alpha pulses; outside every zone the car's zone timer restarts.
bool IsRelayHandoverDue(AutoStruct* player);
// The player moves to the next car (after the last, car 0): the old car is
// driven by the computer and its damage kept for the results; the view and
// the camera jump to the new car.
void HandOverRelayCar();

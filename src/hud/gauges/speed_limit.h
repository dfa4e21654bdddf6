#pragma once

struct AutoStruct;

// The speed limit that applies to a car at the moment, for the speed-limit
// displays of the gauges, in display units (km/h, or mph while speeds are
// shown in mph), from the first of three sources that has one:
//   1. a mission script's marker on the car (Car.SetSpeedMarker);
//   2. the race line's limit at the car's race-line point;
//   3. the limit of the road-network segment the car is on, when the car is
//      near the segment's curve and the road edge it runs along in its
//      direction of travel has no restriction.
struct CarSpeedLimit {
  bool known = false;      // a limit applies
  bool scripted = false;   // it is the script's marker
  bool hasTarget = false;  // `value` holds a speed (also for a road limit that does not count)
  float value = 0;
};

// How a race-line limit (whole metres per second) is shown.
enum class RaceLineLimitStyle {
  kRoundedToFive,  // km/h to the nearest multiple of 5 (halves up), then mph from that
  kExact,          // the speed itself in km/h or mph
};

CarSpeedLimit SpeedLimitOfCar(const AutoStruct* car, RaceLineLimitStyle style);

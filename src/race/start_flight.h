#pragma once

#include <cstdint>

// The start flight: before the countdown the camera flies along the race
// line toward the player's car, a path of 20 points taken from the line
// ahead of the car, smoothed and lifted above the track, played as a
// stunt-camera flight that ends at the car. The start grid builds it; the
// countdown waits for it (its timers are moved back by its length) and the
// player may skip it (SkipStuntCameraFlight).

// One point of the path.
struct StartFlightPoint {
  float Position[3];
  float Segment[3];  // to the next point
  uint8_t Zone;      // the race-line point lies in a track zone
  float Length;      // of the segment
  float Roll;        // the track's bank at the point
  float Pitch;       // downward
};

constexpr int32_t kStartFlightPoints = 20;
constexpr float kStartFlightSpeed = 200.0f;  // units per second

// The path between its making and its keys (StartFlightActive in
// state/race_state.h tells that it exists).
struct StartFlightPathRecord {
  StartFlightPoint* Points = nullptr;
  int32_t Count = 0;
  float Speed = kStartFlightSpeed;
  float Time = 0.0f;
  float Length = 0.0f;  // the sum of the 20 segment lengths
};
extern StartFlightPathRecord StartFlightPath;

// Makes the path when the race has one: no split screen, a race line, a
// race type other than 3, 4 and 6.
void CreateStartFlightPath();
// Ends the running flight, turns the path into the running flight (20 keys
// at 200 units per second, absolute, zoomed to 0.45), moves both race state
// timers back by its length and releases the path. Without a path, or
// without room for the keys, no flight starts.
void BuildStartFlightKeys();
// Frees the path; the camera jumps (sound cut).
void ReleaseStuntCameraPath();

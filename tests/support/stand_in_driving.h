#pragma once

// A stand-in for the driving model in tests and benchmarks of the AI: a
// car on the race line's surface that carries out its control inputs (throttle, brake,
// handbrake, the steering angle, nitro) as a kinematic single-track model
// with a grip limit, and keeps the fields the AI reads current (position,
// axes, velocity, spin, speed, wheel loads and contact, engine speed, race-
// line position). Deterministic: no random numbers, no clock.

#include <cmath>

#include "ai/race_line.h"
#include "state/car_record.h"

namespace testsupport {

// Gives the car the values the stand-in and the AI read: a coupe of
// 1.8 x 4 m with 2.7 m of wheelbase, five gears, grip 1.
inline void MakeStandInCar(AutoStruct& car) {
  car.Present = 1;
  car.Racing = 1;
  car.Race.OnRaceLine = 1;
  car.Params->Grip = 1.0f;
  car.Handling.GripBase = 1.0f;  // as the handling gives it at the top arcade level
  car.Params->TopSpeed = 50.0f;
  car.Params->IsTruck = 0;
  car.Body.mass = 1200.0f;
  const float box[6] = {-9, 0, -20, 9, 12, 20};
  for (int i = 0; i < 6; ++i) car.Handling.LocalBox[i] = box[i];
  car.Handling.WheelMountV[0] = 8, car.Handling.WheelMountV[1] = 0, car.Handling.WheelMountV[2] = 14;
  car.Handling.WheelMountH[0] = 8, car.Handling.WheelMountH[1] = 0, car.Handling.WheelMountH[2] = -13;
  car.Handling.AirDrag = 0.4f;
  car.Drive.GearCount = 5;
  car.Drive.Gear = 1;
  car.Drive.MaxRpm = 7000.0f;
  car.Drive.EngineRpm = 1000.0f;
  car.Identity.TrailerIndex = -1;
  for (int i = 0; i < 4; ++i) car.Wheels[i].load = car.Body.mass * 3.0f;  // 12 m/s^2 in all
  car.Flags |= CF_WheelContact0 | CF_WheelContact1 | CF_WheelContact2 | CF_WheelContact3;
}

// Sets the car's heading (radians about the up axis; 0 is +z, positive
// turns toward +x, the right).
inline void SetStandInHeading(AutoStruct& car, float heading) {
  const float s = std::sin(heading), c = std::cos(heading);
  // Columns right, up, forward.
  const float rot[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  for (int i = 0; i < 9; ++i) car.Rot[i] = rot[i];
}

inline float StandInHeading(const AutoStruct& car) {
  return std::atan2(car.Rot[2], car.Rot[8]);
}

// Puts the car on the race line `along` units past point `point` (along its
// segment), `lateral` units to the right, heading along the line, moving at
// `speed` m/s.
inline void PlaceStandInOnLine(AutoStruct& car, int32_t point, float along, float lateral, float speed) {
  const RaceLinePoint& p = RaceLine[point];
  const float fx = p.Axes[2], fz = p.Axes[8], rx = p.Axes[0], rz = p.Axes[6];
  car.Pos[0] = p.Pos[0] + fx * along + rx * lateral;
  car.Pos[1] = p.Pos[1];
  car.Pos[2] = p.Pos[2] + fz * along + rz * lateral;
  for (int k = 0; k < 3; ++k) car.State.PrevPos[k] = car.Pos[k];
  SetStandInHeading(car, std::atan2(fx, fz));
  car.State.Speed = speed;
  car.Vel[0] = fx * speed, car.Vel[1] = 0, car.Vel[2] = fz * speed;
  car.AngVel[0] = car.AngVel[1] = car.AngVel[2] = 0;
  car.Track = TrackPos{};
  car.Track.Point = point;
  UpdateTrackPos(car.Track, car.Pos[0], car.Pos[1], car.Pos[2]);
}

// One step of `dt` seconds. A car in a forward gear (or neutral) that is not
// rolling backwards drives forward; in reverse gear, or rolling backwards,
// its speed along its heading is signed: the throttle pushes the way the
// gear drives, the brakes and the drag hold against the motion.
inline void StepStandInCar(AutoStruct& car, float dt) {
  // The AI's grip factor raises the tyre grip of a car it drives.
  const float grip = car.Handling.GripBase * 12.0f * ((car.Flags & CF_Computer) ? car.Ai.AiGripFactor : 1.0f);
  const float h0 = StandInHeading(car);
  const float along = car.Vel[0] * std::sin(h0) + car.Vel[2] * std::cos(h0);
  float v = car.State.Speed;  // signed along the heading below
  if (car.Drive.Gear >= 0 && !(along < 0)) {
    const float throttle = car.Drive.Gear >= 1 && !(car.Flags & CF_StartHold) ? car.Throttle : 0.0f;
    float accel = throttle * (car.Controls.NitroActive ? 9.0f : 6.0f) *
                  std::fmax(0.2f, 1.0f - v / car.Params->TopSpeed);
    accel -= car.Controls.Brake * grip + car.Controls.Handbrake * 6.0f + 0.0004f * v * v;
    if (car.Flags & CF_StartHold) accel = -grip;
    v = std::fmax(0.0f, v + accel * dt);
  } else {
    const float s = along;
    const float drive = car.Drive.Gear == 0 || (car.Flags & CF_StartHold) ? 0.0f
                        : car.Drive.Gear < 0                              ? -car.Throttle
                                                                          : car.Throttle;
    v = s + drive * 6.0f * std::fmax(0.2f, 1.0f - std::fabs(s) / car.Params->TopSpeed) * dt;
    const float hold = (car.Controls.Brake * grip + car.Controls.Handbrake * 6.0f + 0.0004f * s * s) * dt;
    v = v > 0 ? std::fmax(0.0f, v - hold) : std::fmin(0.0f, v + hold);
  }

  // Turning on the steering angle, no more than the grip allows.
  const float wheelbase = (car.Handling.WheelMountV[2] - car.Handling.WheelMountH[2]) * 0.1f;
  float yaw = v / wheelbase * std::tan(car.Controls.SteerAngle);
  if (std::fabs(v * yaw) > grip) yaw = std::copysign(grip / std::fmax(std::fabs(v), 0.1f), yaw);
  const float heading = h0 + yaw * dt;
  SetStandInHeading(car, heading);

  for (int k = 0; k < 3; ++k) car.State.PrevPos[k] = car.Pos[k];
  const float fx = std::sin(heading), fz = std::cos(heading);
  car.Pos[0] += fx * v * dt * 10.0f;
  car.Pos[2] += fz * v * dt * 10.0f;
  car.Vel[0] = fx * v, car.Vel[1] = 0, car.Vel[2] = fz * v;
  // The car record's spin about its up axis: positive turning right.
  car.AngVel[0] = car.AngVel[2] = 0, car.AngVel[1] = yaw;
  car.State.Speed = std::fabs(v);
  // An automatic gearbox: a gear per 10 m/s.
  if (car.Drive.Gear >= 1)
    car.Drive.Gear = int16_t(std::fmin(float(car.Drive.GearCount), 1.0f + std::floor(std::fabs(v) / 10.0f)));
  const float target = car.Flags & CF_StartHold ? 1000.0f + car.Throttle * 6000.0f
                                                : 1000.0f + std::fmod(std::fabs(v), 10.0f) * 500.0f;
  car.Drive.EngineRpm += (target - car.Drive.EngineRpm) * std::fmin(1.0f, 4.0f * dt);
  if (car.Flags & CF_StartHold) car.Race.StartCountdown = std::fmax(0.0f, car.Race.StartCountdown - dt);
  UpdateTrackPos(car.Track, car.Pos[0], car.Pos[1], car.Pos[2]);
  if (RaceLine && RaceLineCount > 0) car.Pos[1] = car.Track.LinePos[1];  // it keeps to the road's height
}

}  // namespace testsupport

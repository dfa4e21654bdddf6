#pragma once

// The demo race on its own circuit (track 2), the player's car placed and
// launched by hand and driven straight on at full throttle, step by step:
// the fixture of the crash tests. AfterStep runs after every simulation
// step (the race frame's later work that a test wants, such as the replay
// recording).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "cars/car_place.h"
#include "frame/input.h"
#include "game/frame_order.h"
#include "race_load_fixture.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/terrain_height.h"

namespace circuit_fixture {

class CircuitCrashTest : public race_load_fixture::DemoDrivingTest {
 protected:
  // The demo race on its own circuit (track 2) with the cars `ids`; the
  // start flight skipped, damage on, the automatic gearbox, the cars let go.
  bool LoadCircuit(std::initializer_list<int32_t> ids) {
    SetRace(ids);
    RaceInfo.TrackNumber = StartRaceInfo.TrackNumber = 2;
    StartRaceLoader(0);
    WaitForLoader();
    if (!RaceLoaded.load()) return false;
    testsupport::SkipStartFlight();
    GameSwitches.DamageOn = 1;
    GameSwitches.DrivetrainSwitch2 = 1;
    for (int32_t i = 0; i < CarCount; ++i) CarArray[i].Flags &= ~uint32_t(CF_StartHold);
    AutoStruct& car = CarArray[0];
    rideHeight_ = car.Pos[1] - GroundHeightAt(car.Pos[0], car.Pos[2], car.Pos[1]);
    return true;
  }

  // Puts the player's car at (x, z) heading along `forward` (x, z; level)
  // at `kmh`, in second gear.
  void Launch(float x, float z, float fx, float fz, float kmh) {
    AutoStruct& car = CarArray[0];
    const float l = std::hypot(fx, fz);
    fx /= l, fz /= l;
    // Columns right, up, heading.
    const float m[9] = {fz, 0, fx, 0, 1, 0, -fx, 0, fz};
    PlaceCarAt(&car, x, GroundHeightAt(x, z, 0.0f) + rideHeight_, z, m, car.Track.Point);
    car.Body.linearVelocity = Vec3{fx, 0, fz} * (kmh / 3.6f);
    car.Drive.Gear = 2;
    // A placed car passes through cars and props until the rules take its
    // trigger mode back; this one is meant to hit them.
    car.Body.triggerFlag = 0;
  }

  // Full throttle straight on for `steps` steps of 0.02 s; true when `until`
  // became true on the way (the steps then end).
  template <class Until>
  bool Drive(int steps, Until until, float steering = 0.0f) {
    FrameTime = 0.02f;
    AutoStruct& car = CarArray[0];
    for (int step = 0; step < steps; ++step) {
      // The chase camera's place, which the race frame would set: behind
      // the car, looking along it (props wake only in front of a camera).
      ViewRecord& view = Views[0];
      for (int k = 0; k < 3; ++k) view.CamPos[k] = car.Pos[k] - car.Rot[k * 3 + 2] * 100.0f;
      view.CamPos[1] += 30.0f;
      std::copy(car.Rot, car.Rot + 9, view.CamRot);
      PlayerInput[0].throttle = 1.0f;
      PlayerInput[0].brake = 0.0f;
      PlayerInput[0].steering = steering;
      SimulationStep();
      AfterStep();
      if (until()) return true;
    }
    return false;
  }

  virtual void AfterStep() {}

  // The first placed object of the scenario whose type is `name`, or null.
  static const PlacedObject* FindPlacedObject(const char* name) {
    for (int32_t i = 0; i < PlacedObjectCount; ++i) {
      const int16_t t = PlacedObjects[i].objectType;
      if (t >= 0 && t < ObjectTypeCount && std::strcmp(ObjectTypes[t].name, name) == 0) return &PlacedObjects[i];
    }
    return nullptr;
  }

  float rideHeight_ = 0.0f;
};

}  // namespace circuit_fixture

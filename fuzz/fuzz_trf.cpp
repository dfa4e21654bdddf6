// Feeds arbitrary bytes to the traffic type definition loader as
// "Traffic\Fuzz\_Fuzz.trf": every name must stay inside its field, and a
// definition that loads must let the engine, gearbox and steering of a car
// of that type run without a division by zero or a read outside its curve.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "state/engine_frame.h"
#include "state/traffic_car.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_load.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool Terminated(const char* field, size_t size) {
  return std::memchr(field, 0, size) != nullptr;
}

TrafficType g_Type;
TrafficCar* g_Car;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  g_Car = new TrafficCar;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("Traffic/Fuzz/_Fuzz.trf", data, size)) return 0;
  TrafficTypeArray = &g_Type;
  TrafficCarCapacity = 1;
  TrafficTypeCount = 0;
  const bool loaded = LoadTrafficDefinition("Fuzz");
  const TrafficType& t = g_Type;
  Check(Terminated(t.Name, sizeof t.Name) && Terminated(t.EngineSound, sizeof t.EngineSound) &&
        Terminated(t.TrailerName, sizeof t.TrailerName));
  Check(t.GearCount <= 6);
  if (loaded) {
    Check(t.GearCount >= 1 && t.PeakTorque > 0.0f && t.EngineInertia > 0.0f && t.EngineSoundRpm > 0.0f);
    for (int32_t g = 1; g <= t.GearCount; ++g) Check(t.GearRatios[g + 1] != 0.0f);
    // A car of the type: its engine, gearbox and steering for a second.
    TrafficTypeCount = 1;
    TrafficCar& car = *g_Car;
    car.TypeIndex = 0;
    car.wheelCount = 4;
    car.wheels = car.Wheels;
    car.mass = 1000.0f;
    car.Gear = 1;
    car.EngineRpm = 900.0f;
    car.Clutch = 0.0f;
    car.Throttle = 1.0f;
    car.SteeringInput = 0.5f;
    for (PhysWheel& w : car.Wheels) w.radius = 0.3f, w.spinRate = 20.0f;
    FrameTime = 0.02f;
    for (int step = 0; step < 50; ++step) {
      UpdateTrafficEngine(&car);
      UpdateTrafficSteering(&car);
      Check(car.Gear >= 0 && car.Gear <= t.GearCount);
    }
    for (float rpm : {0.0f, 999.5f, 14999.0f, 15000.0f, 1e9f}) (void)GetTrafficEngineTorque(&car, rpm, 1.0f);
    FrameTime = 0.0f;
  }
  TrafficTypeArray = nullptr;
  TrafficTypeCount = 0;
  TrafficCarCapacity = 0;
  return 0;
}

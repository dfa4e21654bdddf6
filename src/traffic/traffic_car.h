#pragma once

// The traffic cars' bodies and their driving step. The records are built
// once at the race load (SpawnTrafficCar) and afterwards only switched
// between parked out of the world (DespawnTrafficCar) and placed on a road
// and in use (PlaceAt, through the driving interface). Each simulation step
// DriveTrafficCars turns the agents' inputs into forces before the physics
// step and PostStepTrafficCars reads the bodies back after it; the race
// frame updates the lamps.

#include <cstdint>

struct Haenger;
struct TrafficCar;

// ---- Building and placing -------------------------------------------------------------

// Builds or rebuilds car `carIndex` of type `typeIndex`: the first build
// creates the body in the physics world (and the type's trailer), every
// build parks the car, clears its damage and fire, and with `restore` puts
// the undented mesh back. A type index outside the loaded types leaves the
// car without a type (-1) and untouched otherwise.
void SpawnTrafficCar(int32_t typeIndex, int32_t carIndex, int32_t restore);
// Every built car built again, then registered with the traffic manager
// (race start and restart).
void ResetTrafficCars();
// Takes the car out of the world: parked at the origin, at rest, silent.
void DespawnTrafficCar(TrafficCar* car);
// The trailer the car tows (its slot in use), null for none.
Haenger* TrafficCarTrailer(const TrafficCar& car);
// The car's state block into its body (pose, velocities, centre of mass,
// drag, wheels).
void TrafficCarStateToBody(TrafficCar* car);

// ---- The driving step -----------------------------------------------------------------

// Set once the race has run past TrafficStartTime (spawning is then on for
// good); cleared by race control at the race start.
extern uint8_t TrafficSpawningOn;

// Before the physics step: fuses and blasts, triggers, steering, the near
// test, the engine and gearbox. Nothing without active cars or with the
// race's traffic density 0.
void DriveTrafficCars();
// After the physics step: the bodies read back, breakable parts, wheel
// damage, fire and smoke.
void PostStepTrafficCars();
// The traffic cars' part of the water pass: every built car floats with its
// water level and splash clock (physics/water.h).
void ApplyTrafficWaterForces(float dt);
// Where a traffic car keeps the water height under its body (the level
// query raises it), or null for a body that is not a traffic car's.
float* TrafficCarWaterHeight(RigidBody* body);
// The car's (and its trailer's) collision: far (mask 4) or near (every
// group, first with contacts only reported until nothing touches it).
void SetTrafficCarNear(TrafficCar* car, bool near);
// The steering toward the agent's input at 4 per second (8 back toward
// the centre), then the wheels' Ackermann angles.
void UpdateTrafficSteering(TrafficCar* car);
// The wheels' Ackermann angles of the present steering.
void SetTrafficSteeringGeometry(TrafficCar* car);
// The engine's torque at `rpm` with `throttle`, less its friction.
float GetTrafficEngineTorque(const TrafficCar* car, float rpm, float throttle);
// Idle, automatic gearbox, clutch, engine speed and the wheels' drive and
// brake torques.
void UpdateTrafficEngine(TrafficCar* car);
// The body's state into the car (pose, velocities, wheels, trail).
void ReadTrafficCarState(TrafficCar* car);
// The trigger volumes the car passed this step.
void TestTrafficCarTriggers(TrafficCar* car);
// Per frame: blink phase, lamp bits, brake light, siren time.
void UpdateTrafficLampFlags(TrafficCar* car);

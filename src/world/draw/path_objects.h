#pragma once

#include <cstdint>

#include "state/path_object_records.h"

// Key-path objects: scenario objects that travel without end along looped
// paths of keys (the scenario's ".sni" file): boats, wheels, signs that turn.
// The keys follow the objects in the same allocation. The race and replay
// frames move them once per frame (UpdatePathObjects); every view queues
// their models (QueuePathObjects). An object may carry a looping sound that
// starts and stops with its audibility.

// Frees the objects and their keys (counts 0).
void FreePathObjects();

// Speed (km/h) and spin rate (radians per second) at a place on the loop:
// the keys' values blended linearly between the key before and after it.
void GetPathObjectAngle(const PathObject& object, float parameter, float* speed, float* spin);
// The point at a place on the loop: a cubic Hermite segment between the
// keys before and after it, its tangents from the neighbouring keys (the
// loop wraps at both ends).
Vec3 GetPathObjectPos(const PathObject& object, float parameter);
// Moves every object by the frame time along its loop, turns it by its
// mode and keeps its sound going while it can be heard.
void UpdatePathObjects();
// Queues every object's model for the current view at its place.
void QueuePathObjects();

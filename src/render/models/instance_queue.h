#pragma once

#include <cstdint>

#include "render/models/mox_model.h"

// The model-instance queue: moving objects (cars with their wheels and
// drivers, trailers, traffic, trains, helicopters, race-line markers,
// checkpoint arrows) queue their models for the current view; the level
// renderer sorts the entries with the scenario's objects by camera distance,
// draws them and empties the queue. Main thread only.
//
// Reader's contract: each entry is drawn with DrawModel (slot, rotation,
// position, scale, pose blend, the entry's tunnel light, node controls, start
// node, lamp mode 3 in the first view of a frame when Level is above 2 and -1
// otherwise, no automatic node animation, fade 1, glass broken = GlassBroken
// or StartNode >= 0, kickable variant = Level == 4).

struct ModelInstance {
  float Position[3];  // world units
  float Scale;
  float PoseBlend;
  int32_t Slot;                 // ModelTable index
  int32_t StartNode;            // -1: the whole model; else that node's subtree alone
  float Shadow;                 // the caller's shadow value (1 in the static shadow); not read when drawing
  float Rotation[9];            // row-major
  int32_t CameraDistance;       // truncated; the sort key (the car code may rewrite it)
  TunnelLight Light;            // all zero when there is none
  const NodeControl* Controls;  // the caller's per-node records, or null
  int16_t Level;                // the caller's detail level; 4 draws the kickable variant
  uint8_t GlassBroken;
};

constexpr int kModelInstanceCapacity = 512;

struct ModelInstanceQueueRecord {
  ModelInstance Entries[kModelInstanceCapacity];
  int32_t Count = 0;
};
extern ModelInstanceQueueRecord ModelInstanceQueue;

// Queues a model for the current view; returns the entry's index, or -1 (and
// stores nothing) when the queue is full or the slot holds no model.
int QueueModelInstance(float x, float y, float z, float scale, float shadow, float poseBlend, int slot,
                       const float* rotation, const TunnelLight* light, const NodeControl* controls,
                       int startNode, int level, bool glassBroken);

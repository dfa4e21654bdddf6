#pragma once

#include <cstddef>

#include "frame/math3d.h"
#include "state/car_record.h"

struct MoxModel;
struct MoxVertex;

// Dents in a vehicle's mesh and the time-keyed history of them that the
// replay and the rewind restore from.

// One impact as the contact code hands it over: the contact point relative
// to the body's position (world units), the velocity change, the contact
// normal and the sliding vector (its normal part removed).
struct DeformImpact {
  Vec3 Point;
  Vec3 VelocityChange;
  Vec3 Normal;
  Vec3 Slide;
};

// Dents the mesh around the impact, throws sparks while the bodies scrape,
// loosens breakable parts and, while replay frames are recorded, stores the
// new state in the history. Returns the deformation amount (computed also
// while damage is off, when the mesh stays as it is).
float DeformMeshAtImpact(const DeformImpact& impact, DeformHistory* history);

// The same on vertex and paint arrays held by the caller (the locked
// buffers); `paint` may be null when the model has no paint channel.
float DeformMeshArrays(const DeformImpact& impact, DeformHistory* history, MoxVertex* vertices, float* paint);

// Frees the nodes up to the newest one not later than `time` (which stays
// as the head, holding everything older folded into it).
void TrimDeformHistory(DeformHistory* history, float time);

// Writes the undeformed mesh back, puts every part back and shows it; with
// `freeAll` the history is freed, otherwise (outside a replay) a marker node
// records that the mesh is whole again from now on.
void RestoreDeformedMesh(DeformHistory* history, bool freeAll);

// Shows the mesh as it was at `time` (replay playback).
void RestoreDeformForTime(DeformHistory* history, float time);

// The same two on caller-held arrays.
void RestoreMeshArrays(DeformHistory* history, bool freeAll, MoxVertex* vertices, float* paint);
void RestoreTimeArrays(DeformHistory* history, float time, MoxVertex* vertices, float* paint);

// Bytes the history's nodes hold.
size_t DeformHistoryBytes(const DeformHistory& history);

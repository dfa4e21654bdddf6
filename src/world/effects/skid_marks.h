#pragma once

#include <cstdint>

#include "state/skid_mark_record.h"

// Tyre marks on the road. A sliding wheel lays an open quad in its skid
// record and commits it here when the piece is finished; the ring keeps the
// 4096 newest. The level renderer draws the ring and the cars' open quads
// once per view.

constexpr int kSkidMarkRingSize = 4096;

struct SkidMarkRingRecord {
  SkidMarkSegment Segments[kSkidMarkRingSize];
  int32_t Count = 0;  // 0..4096
  int32_t Start = 0;  // the oldest segment once the ring is full
  int32_t Total = 0;  // segments added since the last level reset
};
extern SkidMarkRingRecord SkidMarkRing;

// Vertices the skid-mark buffer holds since the last refill.
extern uint32_t SkidMarkVertexCount;

// Commits the wheel's open quad (only in state kSkidOpen and when its first
// or third corner has colour): a full ring overwrites its oldest segment.
// The replay recorder gets the stored segment; its stamp is the middle of
// its laying time. The wheel's state is kSkidNone afterwards in any case.
void AddSkidMarkSegment(TyreSkidRecord* wheel);

// Draws the marks in the current view. The first view of a frame refills
// the buffer (reuse false): every stored segment and the cars' open quads,
// or while rewinding only the segments laid before the replay time; later
// views draw what it holds (reuse true). Nothing while the ring is empty.
void DrawSkidMarks(bool reuse);

// The level reset: empties the ring, the particle table (and its budgets)
// and the glow-sprite lists, and clears the drawn marks of the road-side
// sprites.
void ResetSkidMarksAndSprites();

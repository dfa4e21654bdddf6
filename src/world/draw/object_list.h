#pragma once

#include <cstdint>

#include "frame/sort.h"

struct ViewRecord;

// The scenario objects of a view (the object part of the level renderer).
// In pass 0 every item of the visible terrain cells and of the engine's item
// lists is collected into ObjectDrawList, sorted by camera distance and
// drawn from the farthest to the nearest; pass 1 draws the same list again
// for the transparent parts. Pass 0 also adds the light glows, hands the
// trees to the vegetation drawing and draws the impostor trees, instanced,
// from ImpostorBatchList.

constexpr int kObjectDrawListSize = 4096;
constexpr int kImpostorBatchListSize = 4096;

// Value of an entry: the item's kind | its index (low 16 bits).
enum DrawItemKind : int32_t {
  kDrawPlacedObject = 0x10000,
  kDrawTrackObject = 0x20000,
  kDrawModelInstance = 0x30000,
  kDrawCheckpoint = 0x40000,
  kDrawStartBanner = 0x60000,
  kDrawDynamicProp = 0x70000,
  kDrawCareerMarker = 0x80000,
};

// Key: the camera distance (truncated) while collecting; after the sort 0
// (to draw), or 1 for a tree the vegetation drawing has done with.
extern SortPair ObjectDrawList[kObjectDrawListSize];
extern int32_t ObjectDrawCount;
// Key: camera distance | ((impostor type | row << 9) << 16), so that the
// sort brings each type's row together; value: the placed object.
extern SortPair ImpostorBatchList[kImpostorBatchListSize];
extern int32_t ImpostorBatchCount;

// Collects the current view's objects (pass 0 only) into the lists, sorted;
// empties the model-instance queue.
void CollectLevelObjects(bool firstView);
// Draws the collected list from the farthest item to the nearest (pass 0 the
// opaque parts, the trees and the impostors; pass 1 the transparent parts).
void DrawLevelObjects(int pass, bool firstView);

// Cell items a view collects at most.
int32_t CellItemLimit(const ViewRecord& view);

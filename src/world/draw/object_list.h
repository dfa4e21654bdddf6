#pragma once

#include <cstdint>

#include "frame/sort.h"

// The scenario objects of a view (the object part of the level renderer):
// in pass 0 the items of the visible terrain cells and the engine's item
// lists are collected into ObjectDrawList, sorted by camera distance and
// drawn from the farthest to the nearest; pass 1 draws the same list again
// for the transparent parts.
//
// So far the list holds the placed objects that have a model and the queued
// model instances; track objects, dynamic props, checkpoints, markers, the
// start banner, light glows, vegetation and impostors are not collected yet.

constexpr int kObjectDrawListSize = 4096;

// Value of an entry: the item's kind | its index.
enum DrawItemKind : int32_t {
  kDrawPlacedObject = 0x10000,
  kDrawTrackObject = 0x20000,
  kDrawModelInstance = 0x30000,
  kDrawCheckpoint = 0x40000,
  kDrawStartBanner = 0x60000,
  kDrawDynamicProp = 0x70000,
  kDrawCareerMarker = 0x80000,
};

extern SortPair ObjectDrawList[kObjectDrawListSize];
extern int32_t ObjectDrawCount;

// Collects the current view's objects (pass 0 only) into the list, sorted;
// empties the model-instance queue.
void CollectLevelObjects(bool firstView);
// Draws the collected list from the farthest item to the nearest (pass 0 the
// opaque parts, pass 1 the transparent ones).
void DrawLevelObjects(int pass, bool firstView);

#pragma once

#include <cstdint>

#include "frame/sort.h"

// The level renderer: DrawLevel draws the loaded scenario for the current
// view. It decides how far the view reaches (in terrain cells), picks the
// visible cells of the terrain grid in a disc around the camera (repeating
// the edge cells outside the grid), culls them against the view, sorts them
// near to far, lists their draw groups, sets projection, fog and depth
// constants, and runs two passes (the shadow view one): terrain, sky dome,
// grass, the scenario objects and then, once per view, the cars
// and what belongs to them. Every caller has made its view current and has
// begun the scene. Main thread only.

struct ViewRecord;

// Terrain cells a view reaches at the view-distance levels 0, 1 and 2.
extern const int32_t ViewRangeCells[3];

// The visible cells of the current view: key the squared grid distance to
// the camera cell, value (slot << 16) | cell index (the cell index fits 16
// bits: the loader refuses larger grids); one wrap offset per slot moves an
// edge cell that stands in for a cell outside the grid.
constexpr int kMaxVisibleQuads = 961;
struct QuadWrapOffsetRecord {
  float x, z;
};
extern SortPair VisibleQuads[kMaxVisibleQuads];
extern QuadWrapOffsetRecord QuadWrapOffset[kMaxVisibleQuads];
extern int32_t VisibleQuadCount;
// Entries of SortList (scenario_records.h) filled for the current view.
extern int32_t SortListCount;

// Timings and counts of the level renderer for the developer overlay. A
// first view starts the frame's figures from 0.
struct LevelDrawCountersRecord {
  uint32_t Stamp = 0;         // the clock at the last reading (ms)
  uint32_t VisibilityMs = 0;  // cell scan and object collection
  uint32_t ClockMs = 0;       // two clock readings one after the other
  uint32_t DrawingMs = 0;     // terrain, sky and objects
  uint32_t RestMs = 0;        // grass and cars
  uint32_t TerrainTriangles = 0;
  uint32_t DrawCalls = 0;
  uint32_t MaterialSwitches = 0;
  uint32_t ObjectListLength = 0;
  uint32_t ImpostorInstances = 0;
  uint32_t ModelTriangles = 0;  // the model drawing's triangles of the frame
  uint32_t CockpitMs = 0;       // the cockpit view
};
extern LevelDrawCountersRecord LevelDrawCounters;

// A point of the race line as the object list reads it: position, frame
// (row-major; columns right, up, forward), the ideal line's lateral offset
// and the road's edges (tenths of a unit, from the line).
struct RaceLinePointView {
  float pos[3];
  float axes[9];
  float kiOffset;
  int16_t leftLimit, rightLimit;
};

// What the level renderer calls and reads of the subsystems above it; the
// game fills them in at start-up. An empty call is skipped, an empty read
// reads as "none". The start-light gantry is queued at a race-line point;
// its node animation runs in the first view of a frame only.
struct LevelDrawHooks {
  void (*drawRaceLineMarkers)(int32_t point, bool animate) = nullptr;
  void (*drawGrass)() = nullptr;  // the grass of an ordinary scene view
  void (*drawCars)() = nullptr;
  void (*drawNearTrafficCarShadows)() = nullptr;
  void (*drawTrailers)() = nullptr;
  void (*drawJumpZoneMarker)() = nullptr;
  // The track: the race line's usable points (0: none) and whether it is
  // closed; one point; the first waypoint of a route.
  int32_t (*raceLineCount)(bool* closed) = nullptr;
  bool (*raceLinePoint)(int32_t index, RaceLinePointView* out) = nullptr;
  bool (*routeStart)(int32_t route, float* position) = nullptr;
};
extern LevelDrawHooks g_LevelDrawHooks;

// The view's range in terrain cells (the rules of the view kinds, the
// split screen, the scenario "Stadt", dense fog and the overview).
int32_t LevelViewRange(const ViewRecord& view);

// Fills VisibleQuads and QuadWrapOffset for the current view with `range`
// cells and sorts them near to far; returns the count.
int32_t CollectVisibleQuads(int32_t range);

// Fills SortList with the draw groups of the visible cells in file order
// (the shadow view leaves out the materials that cast no shadow); returns
// the count.
int32_t CollectDrawGroups();

// Draws the loaded scenario for the current view (nothing while no terrain
// grid is loaded). `viewDistance`, when given, receives the range in world
// units.
void DrawLevel(bool firstView, float* viewDistance);

// Every global of the level renderer back to its program-start value.
void ResetLevelDrawState();

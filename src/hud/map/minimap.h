#pragma once

#include <cstdint>

#include "hud/map/map_layout.h"
#include "platform/gfx/gfx.h"
#include "state/hud_list.h"

// The minimap of a race view: the road network around the watched car,
// turned so that the car's heading points up and zoomed out with its speed,
// with the race line, the route of the route guidance, start and finish,
// every car with its trailer, traffic, helicopters, the race route's
// waypoints, the objective and the career's map point. Every frame it is
// rendered into a target of its own at twice the screen resolution and then
// shown on the HUD through the mask picture of the frame texture, between
// the background and the overlay, with the lap counter or the progress.
//
// The ground plane is world x and z; the map's rotation r turns it so that
// F = (sin r, cos r) points up and R = (cos r, -sin r) to the right.

namespace gfx = platform::gfx;

struct RoadEdge;
struct RoadSegment;

// A road segment in drawing order with its bounds on the ground plane.
struct MapDrawEntry {
  int32_t Segment;
  float MinX, MaxX, MinZ, MaxZ;
};

// A marker of one frame: its place, its forward axis (whose length is its
// scale), its rectangle in its own axes (x across, z along the forward
// axis) and its item.
struct MapMarker {
  float X, Z;
  float DirX, DirZ;
  float MinX, MinZ, MaxX, MaxZ;
  const MapItem* Item;
};

class HUDElement_Map2 : public HUDElement {
 public:
  ~HUDElement_Map2() override;
  // The target's size from the rectangle and the mask; the target made
  // anew (none without a device or when it cannot be made).
  void CreateDeviceObjects() override;
  // The target cleared to transparent black and handed to the warm-up.
  void WarmUp() override;
  void ReleaseDeviceObjects() override;
  // The segments' bounds, the draw list, the target, the zoom and the info,
  // the items' extents.
  void Start() override;
  void Update(float seconds) override;
  void Draw() override;

  gfx::Texture* Target = nullptr;
  gfx::Surface* TargetSurface = nullptr;
  MapDrawEntry* DrawList = nullptr;  // owned
  int32_t DrawListCount = 0;
  int32_t TargetWidth = 0, TargetHeight = 0;
  float ZoomSlow = 0, ZoomFast = 0;  // world units
  float Zoom = 0;                    // world distance across the mask's longer side
  float Rotation = 0;                // radians
  int32_t InfoKind = 0;              // 0 none, 1 laps, 2 progress of a one-lap circuit, 3 of an open line
  int32_t InfoLap = 0, InfoLaps = 0;
  int32_t InfoPercent = 0;
  float InfoFade = 0;
  float LapBlendTimer = 0;  // seconds
};

// The exact bounds of a road segment's cubic Hermite curve over t in 0..1:
// the ends, widened by the curve at every root of its derivative strictly
// inside (min x, y, z, max x, y, z).
void GetSplineSegmentBounds(const RoadSegment& segment, float* min, float* max);

// The curve of a route edge (twelve floats: P0, P1, T0, T1) in the edge's
// direction: the segment's own when the edge starts at the segment's first
// node, else reversed (from P1 to P0 with tangents -T1 and -T0).
void RouteEdgeCurve(const RoadEdge& edge, const RoadSegment& segment, float* curve);

// The target side for a mask `pixels` wide: 2 ceil(pixels) + 19, down to a
// multiple of 16.
int32_t MinimapTargetSide(float pixels);

// The map's heading from a forward axis (x, z) on the ground plane: 0 along
// +z, growing toward +x, in 0..2 pi.
float MapHeading(float x, float z);

// The marker of each item the minimap draws (tests and the benchmark look at
// the last frame's): their number and the records in collection order.
int32_t LastMinimapMarkerCount();
const MapMarker* LastMinimapMarkers();

// The map's texture ("map.tga") and frame texture ("map2.tga").
gfx::Texture* MapTexture();
gfx::Texture* MapFrameTexture();

#pragma once

#include <cstdint>

// The layout of the minimap, read from "stdstuff\map.lua" once at start-up
// (after the map texture "map.tga" and the frame texture "map2.tga") and
// shared by every minimap.
//
// Layout space: BgPosition, MaskPosition, OverlayPosition and the positions
// of InfoMap are in the space of ReferenceRect, which is mapped onto the
// minimap's rectangle, x and y each on their own. Texture rectangles (u0,
// v0, u1, v1) are coordinates 0..1 of the map texture (strips and items) or
// of the frame texture (background, mask, overlay, info background); their
// defaults are whole pixels of 512 x 512 pictures. Distances are world units
// (the script gives body units, a tenth of them), speeds metres per second
// (the script gives km/h).

// A road strip: its texture columns across the road (the left edge gets U0,
// the right edge U1) and its width.
struct MapStripStyle {
  float U0, U1;
  float Width;
};

// What a kind of marker looks like.
struct MapItem {
  float ScaleMinZoom;  // the marker's scale at the slow zoom
  float ScaleMaxZoom;  // at the fast zoom; linear in the zoom between
  uint32_t Colour;     // ARGB; 0 hides the marker
  uint8_t Oriented;    // points along its object's heading, else up the map
  float Size;          // longer side in world units; 0 uses the object's model bounds
  float U0, V0, U1, V1;
  // The marker's extents (Size along the picture's longer side), set by the
  // minimap's start from Size and the picture.
  float ExtentX, ExtentZ;
};

// The items, in the order the script's group Items is read.
enum MapItemId : int {
  kMapPlayerCar,
  kMapPlayerDrone,
  kMapPlayerBigCar,
  kMapPlayerTruck1,
  kMapPlayerTruck2,
  kMapPlayerTrailer,
  kMapOpponentCar,
  kMapOpponentDrone,
  kMapOpponentBigCar,
  kMapOpponentTruck1,
  kMapOpponentTruck2,
  kMapOpponentTrailer,
  kMapTrafficCar,
  kMapTrafficBigCar,
  kMapTrafficTruck1,
  kMapTrafficTruck2,
  kMapTrafficTrailer,
  kMapTrainStart,
  kMapTrainMiddle,
  kMapTrainEnd,
  kMapHelicopter,
  kMapWaypointMarker,
  kMapWaypointArrow,
  kMapObjectiveMarker,
  kMapObjectiveArrow,
  kMapStartFinish,
  kMapItemCount
};
// The script's name of each item.
extern const char* const kMapItemNames[kMapItemCount];

// Road kinds (the keys of SplineDefs) and the profile numbers of a kind.
enum : int { kMapStreet, kMapTram, kMapRail, kMapRiver, kMapMisc, kMapRoadKinds };
constexpr int kMapProfiles = 8;
// Style 0 the race line, 1 the route, 2.. the road kinds' styles.
constexpr int kMapStripStyles = 2 + kMapRoadKinds * kMapProfiles;
constexpr int kMapStyleTrackMarker = 0;
constexpr int kMapStylePathHint = 1;
// Most tessellation steps of a road: the strips' index table covers 16 quads.
constexpr int kMapMaxSegments = 16;

// Group InfoMap: the lap counter and the progress text.
struct MapInfoLayout {
  float BgCoords[4];
  float BgPosition[4];
  float TextPosition[2];
  int32_t TextAlign;
  float TextSize;
  uint32_t TextColor;
  float PercentPosition[2];
  int32_t PercentAlign;
  float PercentSize;
  uint32_t PercentColor;
  float LapCountPosition[2];
  int32_t LapCountAlign;
  float LapCountSize;
  uint32_t LapCountColor;
  float LapBlendTime;  // seconds
  float LapOffset[2];
  float LapSize1, LapSize2;
  uint32_t LapColor1, LapColor2;
};

struct MapLayoutRecord {
  MapLayoutRecord();

  float ReferenceRect[4];
  float ElementWidth, ElementHeight;  // HUD units; the factory reads them
  float BgCoords[4];
  float BgPosition[4];

  // Group RenderMap.
  uint32_t Background;  // the render target's clear colour
  float MinZoom, MaxZoom;
  float MinZoomSpeed, MaxZoomSpeed;
  float ZoomErrMul;   // share of the zoom's distance to its aim left after one second
  float AngleErrMul;  // the same for the rotation
  float CarPosInMap[2];
  float DrawMargin;
  int32_t Segments;  // 1..kMapMaxSegments
  float RoadFadeIn, RoadDrawBehind, RoadDrawDist, RoadFadeOut;
  // [0] TrackMarker, [1] PathHint, then the road kinds' styles.
  MapStripStyle StripStyles[kMapStripStyles];
  int32_t StyleOf[kMapRoadKinds][kMapProfiles];  // style number, -1 none
  MapItem Items[kMapItemCount];

  // Group DrawMap.
  float MaskCoords[4];
  float MaskPosition[4];
  float OverlayCoords[4];
  float OverlayPosition[4];
  uint8_t HasOverlay;

  MapInfoLayout InfoMap;
};
extern MapLayoutRecord MapLayout;

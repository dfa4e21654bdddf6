#pragma once

#include <cstdint>

// A position on the road network that its owner carries from step to step
// (a car keeps one; the waypoint loader and the planners make temporary
// ones). The road queries (ai/road_net.h) keep it current.
struct RoadPos {
  int32_t segment = -1;                    // -1 unknown
  float t = 0;                             // curve parameter; may leave 0 .. 1 between updates
  float stepFactor = 1;                    // damping of the Newton projection, kept between calls
  float distance = 0;                      // from the point to curvePoint (RefineRoadPos)
  uint8_t searching = 0;                   // a search over all segments ran; not repeated while set
  float searchAge = 0;                     // seconds since that search
  float curvePoint[3] = {};                // curve point at t (RefineRoadPos)
  const int16_t* pathEdges = nullptr;      // the owner's planned edges, current first, or none
  const int16_t* pathEdgeCount = nullptr;  // their count, or none
};

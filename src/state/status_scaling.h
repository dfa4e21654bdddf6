#pragma once

#include <cstdint>

// The scaling of the race status overlays, designed for an 800 x 600
// screen, about a centre point in screen pixels. While it is active the
// renderer's textured rectangles and engine-font texts draw a point p at
// (p - centre) x scale + centre on each axis and multiply sizes by the scale.
struct StatusScalingRecord {
  uint8_t Active = 0;
  float ScaleX = 1.0f, ScaleY = 1.0f;
  float CentreX = 0.0f, CentreY = 0.0f;
};
extern StatusScalingRecord StatusScaling;

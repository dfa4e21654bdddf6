#pragma once

// The curve of every road piece: road segments, junction connectors and
// transitions, the path planners' pieces and the rail paths of trains and
// helicopters. A curve is twelve floats in a row: start point P0, end point
// P1, start tangent T0, end tangent T1 (world units). With
//
//   a3 = 2 (P0 - P1) + T0 + T1
//   a2 = 3 (P1 - P0) - 2 T0 - T1
//
// the point at t is ((a3 t + a2) t + T0) t + P0 and the derivative
// (3 a3 t + 2 a2) t + T0, per component in 32-bit floats, in exactly this
// nested order. Everything that drives over the roads evaluates its curves
// here, so a car, a traffic car and a train agree on every bit of a road
// point. (The frame's HermitePoint sums the powers of t one by one, which
// can differ in the last bit; it serves the key paths, not the roads.)

#include "frame/math3d.h"

// The two leading coefficients of component i.
inline void RoadCurveCoefficients(const float* curve, int i, float* a3, float* a2) {
  const float p0 = curve[i], p1 = curve[3 + i], t0 = curve[6 + i], t1 = curve[9 + i];
  *a3 = 2.0f * (p0 - p1) + t0 + t1;
  *a2 = 3.0f * (p1 - p0) - 2.0f * t0 - t1;
}

inline void RoadCurvePoint(const float* curve, float t, float* out) {
  for (int i = 0; i < 3; ++i) {
    float a3, a2;
    RoadCurveCoefficients(curve, i, &a3, &a2);
    out[i] = ((a3 * t + a2) * t + curve[6 + i]) * t + curve[i];
  }
}

inline void RoadCurveDerivative(const float* curve, float t, float* out) {
  for (int i = 0; i < 3; ++i) {
    float a3, a2;
    RoadCurveCoefficients(curve, i, &a3, &a2);
    out[i] = (3.0f * a3 * t + 2.0f * a2) * t + curve[6 + i];
  }
}

inline Vec3 RoadCurvePoint(const float* curve, float t) {
  Vec3 v;
  RoadCurvePoint(curve, t, &v.x);
  return v;
}

inline Vec3 RoadCurveDerivative(const float* curve, float t) {
  Vec3 v;
  RoadCurveDerivative(curve, t, &v.x);
  return v;
}

// The curve's arc length measured in `steps` steps: the mean length of its
// derivative at t = 0, 1/steps, ..., (steps - 1)/steps (the same values as
// RoadCurveDerivative, the coefficients worked out once).
inline float RoadCurveLength(const float* curve, int steps) {
  float a3[3], a2[3];
  for (int i = 0; i < 3; ++i) RoadCurveCoefficients(curve, i, &a3[i], &a2[i]);
  float sum = 0.0f;
  for (int k = 0; k < steps; ++k) {
    const float t = float(k) / float(steps);
    Vec3 d;
    for (int i = 0; i < 3; ++i) (&d.x)[i] = (3.0f * a3[i] * t + 2.0f * a2[i]) * t + curve[6 + i];
    sum += Length(d);
  }
  return sum / float(steps);
}

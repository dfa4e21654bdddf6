// Pixel shader 83: eye adaptation: the adapted luminance moves towards the
// frame's average (the exponent of the mean log luminance) by a share that
// grows with the frame step; a previous value of 0 (a fresh set of targets)
// takes the average at once. A paused frame (step 0) keeps the value.
// Output: r the adapted luminance, g the frame's average.
// Constants: DeltaT c0 (the frame step in seconds). Samplers: NewExposeVal s0
// (1 x 1 mean log luminance), PrevExposeTex s1 (the previous adaptation).
#include "ec_pixel.glsl"
#include "ec_post.glsl"
uniform sampler2D s0;
uniform sampler2D s1;

// Share of the difference closed per second (time constant 1 / kRate).
const float kRate = 1.5;

void main() {
  float measured = exp(clamp(texture(s0, vec2(0.5)).r, -9.2, 11.0));
  float previous = texture(s1, vec2(0.5)).r;
  float adapted = measured;
  if (previous > 0.0 && previous < 65504.0) {
    float share = 1.0 - exp(-max(pc[0].x, 0.0) * kRate);
    adapted = previous + (measured - previous) * share;
  }
  oC0 = vec4(adapted, measured, 0.0, 1.0);
}

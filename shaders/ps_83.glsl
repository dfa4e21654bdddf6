// Pixel shader 83: eye adaptation towards the new average luminance
// Constants: DeltaT c0. Samplers: NewExposeVal s0, PrevExposeTex s1.
#include "ec_pixel.glsl"
uniform sampler2D s0;
uniform sampler2D s1;

void main() {
  float target = exp(texture(s0, vec2(0.5)).r);
  float previous = texture(s1, vec2(0.5)).r;
  float adapted = previous + (target - previous) * (1.0 - exp(-pc[0].x * 1.5));
  oC0 = vec4(adapted, adapted, 0.0, 1.0);
}

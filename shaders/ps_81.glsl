// Pixel shader 81: halo ring: the mean of sixteen taps on a ring around
// each texel, so a bright spot leaves a ring of light around it.
// Constants: rad1..rad8 c1..c8 (sixteen offsets, two per register).
// Samplers: the source s0 (linear, clamped).
#include "ec_pixel.glsl"
#include "ec_post.glsl"
uniform sampler2D s0;

void main() {
  vec2 uv = PixelCentre(vTex0.xy);
  vec4 sum = vec4(0.0);
  for (int i = 1; i <= 8; ++i) sum += texture(s0, uv + pc[i].xy) + texture(s0, uv + pc[i].zw);
  oC0 = sum / 16.0;
}

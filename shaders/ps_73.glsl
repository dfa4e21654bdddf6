// Pixel shader 73: bloom pyramid: one level down
// Constants: po c0. Samplers: Tex0 s0.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec4 sum = vec4(0.0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) sum += texture(s0, vTex0.xy + (vec2(x, y) - 0.5) * pc[0].xy);
  oC0 = sum * 0.25;
}

// Pixel shader 81: halo ring
// Constants: rad1..rad8 c1..8 (sixteen offsets).
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec4 sum = vec4(0.0);
  for (int i = 1; i <= 8; ++i) sum += texture(s0, vTex0.xy + pc[i].xy) + texture(s0, vTex0.xy + pc[i].zw);
  oC0 = sum / 16.0;
}

// Pixel shader 77: light streak along a diagonal
// Constants: po c0, dir c1, gb1..gb3 c2..4 (twelve weights).
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec2 step = pc[1].xy * pc[0].xy;
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 12; ++i) sum += texture(s0, vTex0.xy + step * float(i)) * pc[2 + i / 4][i % 4];
  oC0 = sum;
}

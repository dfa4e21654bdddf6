// Pixel shader 76: separable Gaussian blur
// Constants: po c0, dir c1, gb1 c2, gb2 c3 (eight weights).
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec2 step = pc[1].xy * pc[0].xy;
  vec4 sum = texture(s0, vTex0.xy) * pc[2].x;
  for (int i = 1; i < 8; ++i) {
    float w = i < 4 ? pc[2][i] : pc[3][i - 4];
    sum += (texture(s0, vTex0.xy + step * float(i)) + texture(s0, vTex0.xy - step * float(i))) * w;
  }
  oC0 = sum;
}

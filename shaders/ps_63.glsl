// Pixel shader 63: average luminance: 4 x 4 texels of the larger level into one
// Constants: po c0 (1/w, 1/h, w, h of the source).
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  float sum = 0.0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) sum += texture(s0, vTex0.xy + (vec2(x, y) - 1.5) * pc[0].xy).r;
  oC0 = vec4(sum / 16.0);
}

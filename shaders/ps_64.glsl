// Pixel shader 64: first luminance level: mean log luminance of the bright-pass image
// Constants: po c0. Samplers: SourceTex s0.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  float sum = 0.0;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      vec3 c = texture(s0, vTex0.xy + (vec2(x, y) - 1.0) * pc[0].xy).rgb;
      sum += log(dot(c, vec3(0.2125, 0.7154, 0.0721)) + 0.0001);
    }
  oC0 = vec4(sum / 9.0);
}

// Pixel shader 64: first luminance level: the mean log luminance of the
// scene over each texel's footprint in bloom level 0, whose alpha carries
// the scene's luminance (bright pass, row 74).
// Constants: po c0 (1/w, 1/h, w, h of bloom level 0). Samplers: SourceTex s0.
#include "ec_pixel.glsl"
#include "ec_post.glsl"
uniform sampler2D s0;

void main() {
  vec2 uv = PixelCentre(vTex0.xy);
  vec2 cell = max(PixelStep(vTex0.xy), pc[0].xy);
  float sum = 0.0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      vec2 o = (vec2(x, y) + 0.5) * 0.25 - 0.5;
      sum += log(max(texture(s0, uv + o * cell).a, 1e-4));
    }
  oC0 = vec4(sum / 16.0);
}

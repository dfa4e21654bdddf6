// Pixel shader 63: average luminance, one level down: each texel is the mean
// of the 4 x 4 texels it covers in the larger level (mean log luminance).
// Constants: po c0 (1/w, 1/h, w, h of the source level). Samplers: the
// larger level s0.
#include "ec_pixel.glsl"
#include "ec_post.glsl"
uniform sampler2D s0;

void main() {
  vec2 uv = PixelCentre(vTex0.xy);
  float sum = 0.0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) sum += texture(s0, uv + (vec2(x, y) - 1.5) * pc[0].xy).r;
  oC0 = vec4(sum / 16.0);
}

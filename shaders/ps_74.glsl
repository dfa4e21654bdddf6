// Pixel shader 74: bright pass into bloom level 0. The view's part of the
// scene is averaged over each texel's footprint, exposed with last frame's
// adaptation, and what lies above the bloom threshold is kept with its hue.
// Alpha carries the scene's own luminance for the luminance chain (row 64),
// so the measured average does not depend on the exposure it steers.
// Constants: po c0 (of the scene texture), Exposure c20. Samplers: Tex0 s0
// (the scene, linear), ExposeTex s1 (the view's adaptation: r the adapted
// luminance).
#include "ec_pixel.glsl"
#include "ec_post.glsl"
uniform sampler2D s0;
uniform sampler2D s1;

void main() {
  vec2 uv = PixelCentre(vTex0.xy);
  vec2 cell = max(PixelStep(vTex0.xy), pc[0].xy);
  // A 2 x 2 grid of bilinear fetches, each the mean of 2 x 2 texels, covers
  // the footprint at a quarter of the fetches of a 4 x 4 grid.
  vec3 sum = vec3(0.0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      vec2 o = (vec2(x, y) + 0.5) * 0.5 - 0.5;
      sum += SafeHdr(texture(s0, uv + o * cell).rgb);
    }
  vec3 c = sum * 0.25;
  vec3 exposed = min(c * ExposureScale(texelFetch(s1, ivec2(0), 0).r), vec3(65504.0));
  float l = Luminance(exposed);
  float keep = max(l - kBloomThreshold, 0.0) / max(l, 1e-4);
  oC0 = vec4(exposed * keep, Luminance(c));
}

// Pixel shader 75: final composite. The scene is exposed by the view's
// adaptation; the sharp bloom, the wide bloom with streaks and halo, and the
// lens flares are added by the bloom strength; the final exposure scales it
// all; then tone compression (or a plain cut at white), colour grading by
// the colour mask, the display gamma and the contrast curve.
// Constants: po c0 (of the scene texture), ColBlendMul c2 (rgb: grading
// tint; w: how much of the mask, 0 without a mask), Exposure c20 (x the
// exposure, y the lowest adaptation, z the contrast: 1 leaves it), BloomVal
// c21 (x the bloom strength, w the final exposure), Compress c22 (x: 1 tone
// compression, 0 a cut at white).
// Samplers: SceneTex s0, ColorMask s1, ExposeTex s2, Streaks s3, Flares s4,
// Bloom1 s5.
#include "ec_pixel.glsl"
#include "ec_post.glsl"
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;
uniform sampler2D s4;
uniform sampler2D s5;

// Tone compression with a white point: 0 stays 0, kWhite becomes 1.
const float kWhite = 4.0;

void main() {
  vec2 sceneUv = clamp(vTex0.xy, vec2(0.0), vec2(1.0) - 0.5 * pc[0].xy);
  vec2 viewUv = PixelCentre(vTex0.zw);  // 0..1 over the view: the bloom targets
  vec3 c = SafeHdr(texture(s0, sceneUv).rgb) * ExposureScale(texelFetch(s2, ivec2(0), 0).r);
  vec3 glow = 0.5 * texture(s5, viewUv).rgb + 0.5 * texture(s3, viewUv).rgb + texture(s4, viewUv).rgb;
  c = (c + SafeHdr(glow) * pc[21].x) * pc[21].w;
  if (pc[22].x > 0.5)
    c = c * (1.0 + c / (kWhite * kWhite)) / (1.0 + c);
  c = clamp(c, 0.0, 1.0);
  vec3 graded = c * texture(s1, viewUv).rgb * pc[2].rgb;
  c = clamp(mix(c, graded, pc[2].w), 0.0, 1.0);
  c = pow(c, vec3(1.0 / 2.2));
  // The contrast curve c^k / (c^k + (1 - c)^k) as 1 / (1 + ((1 - c) / c)^k):
  // one power per channel instead of two; 0 stays 0 and 1 stays 1.
  float k = max(pc[20].z, 0.01);
  c = 1.0 / (1.0 + pow((vec3(1.0) - c) / max(c, vec3(1e-6)), vec3(k)));
  oC0 = vec4(c, 1.0);
}

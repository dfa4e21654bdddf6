// Pixel shader 75: final composite: exposure, bloom, streaks, flares and colour grading
// Constants: po c0, ColBlendMul c2, Exposure c20, BloomVal c21, Compress c22. Samplers: SceneTex s0, ColorMask s1, ExposeTex s2, Streaks s3, Flares s4, Bloom1 s5.
#include "ec_pixel.glsl"
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;
uniform sampler2D s4;
uniform sampler2D s5;

void main() {
  vec3 scene = texture(s0, vTex0.xy).rgb;
  float adapted = max(texture(s2, vec2(0.5)).r, 0.0001);
  float exposure = (pc[20].x > 0.0 ? pc[20].x : 1.0) / adapted;
  vec3 glow = texture(s5, vTex0.xy).rgb * pc[21].x + texture(s3, vTex0.xy).rgb + texture(s4, vTex0.xy).rgb;
  vec3 c = scene * exposure + glow;
  float compress = pc[22].x > 0.0 ? pc[22].x : 1.0;
  c = c / (c + vec3(compress)) * (1.0 + compress);
  vec3 graded = c * texture(s1, vTex0.zw).rgb * pc[2].rgb;
  oC0 = vec4(mix(c, graded, pc[2].w), 1.0);
}

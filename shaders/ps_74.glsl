// Pixel shader 74: bright pass
// Constants: po c0, Exposure c20. Samplers: Tex0 s0, ExposeTex s1.
#include "ec_pixel.glsl"
uniform sampler2D s0;
uniform sampler2D s1;

void main() {
  vec3 c = texture(s0, vTex0.xy).rgb;
  float adapted = max(texture(s1, vec2(0.5)).r, 0.0001);
  vec3 scaled = c * (pc[20].x > 0.0 ? pc[20].x : 1.0) / adapted;
  oC0 = vec4(max(scaled - vec3(max(pc[20].y, 0.5)), vec3(0.0)), 1.0);
}

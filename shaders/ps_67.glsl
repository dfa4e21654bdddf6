// Pixel shader 67: camera motion blur
// Constants: BlurScale c2, MotionVector c3, ProjData c4, TexCenter c5. Samplers: the scene s0, the blur mask s1.
#include "ec_pixel.glsl"
uniform sampler2D s0;
uniform sampler2D s1;

void main() {
  vec2 dir = (pc[3].xy * pc[4].xy + (vTex0.xy - pc[5].xy) * pc[3].z) * 0.02 * texture(s1, vTex0.zw).r;
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 8; ++i) sum += texture(s0, vTex0.xy + dir * (float(i) / 7.0 - 0.5));
  vec4 c = sum / 8.0;
  oC0 = vec4(c.rgb, pc[2].x);
}

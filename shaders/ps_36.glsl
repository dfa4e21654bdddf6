// Pixel shader 36: explosion fire, smoke and debris
// Samplers: Fire s0, Wolk s1, Debris s2.
#include "ec_pixel.glsl"
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;

void main() {
  vec4 fire = texture(s0, vTex0.xy), smoke = texture(s1, vTex0.xy), debris = texture(s2, vTex0.zw);
  oC0 = vec4(mix(smoke.rgb, fire.rgb, vColor0.r) + debris.rgb * debris.a, max(fire.a, smoke.a) * vColor0.a);
}

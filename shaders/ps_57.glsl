// Pixel shader 57: the pooled particles' point sprites
// Constants: FogColor c29 (black for the additive sparks). Samplers: DiffuseTex s0.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec4 t = texture(s0, ec_SpriteCoord(vTex0.xy));
  oC0 = Fogged(vec4(t.rgb * pow(vColor0.rgb, vec3(2.2)), t.a * vColor0.a));
}

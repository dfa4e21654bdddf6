// Pixel shader 31: the glow sprites, additive halos of lamps
// Constants: FogColor c29. Samplers: LensFlareTex s0.
// The halo fades in the fog rather than taking its colour (it only adds
// light, source alpha to one).
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec4 t = texture(s0, vTex0.xy);
  oC0 = vec4(t.rgb * pow(vColor0.rgb, vec3(2.2)), t.a * vColor0.a * (1.0 - vWorld.w));
}

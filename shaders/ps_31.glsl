// Pixel shader 31: lens flare
// Constants: FogColor c29. Samplers: LensFlareTex s0.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  oC0 = texture(s0, vTex0.xy) * vColor0 * (1.0 - vWorld.w);
}

// Pixel shader 39: goal objects
// Constants: FogColor c29. Samplers: ZielObjTex s0.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  oC0 = Fogged(texture(s0, vTex0.xy) * vColor0);
}

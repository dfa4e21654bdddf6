// Pixel shader 57: point-sprite particles
// Constants: FogColor c29. Samplers: DiffuseTex s0.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  oC0 = Fogged(texture(s0, ec_SpriteCoord(vTex0.xy)) * vColor0);
}

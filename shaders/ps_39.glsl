// Pixel shader 39: the start/finish banner
// Constants: FogColor c29. Samplers: ZielObjTex s0.
// The scrolling banner texture in the vertex colour (white, its alpha the
// banner's fade with distance), fogged.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  oC0 = Fogged(texture(s0, vTex0.xy) * vColor0);
}

// Pixel shader 37: fogged vertex colour
// Constants: FogColor c29.
#include "ec_pixel.glsl"

void main() {
  oC0 = Fogged(vColor0);
}

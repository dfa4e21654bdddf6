// Pixel shader 0: the vertex colour (warm-up and plain geometry)
// No constants.
#include "ec_pixel.glsl"

void main() {
  oC0 = vColor0;
}

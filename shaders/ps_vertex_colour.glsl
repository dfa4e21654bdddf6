// Pixel shader of rows 0 and 45: the vertex colour (warm-up, plain geometry, the 2D batch without a texture)
// No constants.
#include "ec_pixel.glsl"

void main() {
  oC0 = vColor0;
}

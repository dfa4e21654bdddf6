// Pixel shader 45: the 2D batch without a texture (the vertex colour)
// No constants.
#include "ec_pixel.glsl"

void main() {
  oC0 = vColor0;
}

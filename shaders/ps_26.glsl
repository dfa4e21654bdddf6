// Pixel shader 26: depth only (shadow map passes): white
// No constants.
#include "ec_pixel.glsl"

void main() {
  oC0 = vec4(1.0);
}

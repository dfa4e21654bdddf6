// Pixel shader 26: shadow depth of opaque model groups
// No constants. Only the depth counts (colour writes are off); the colour is white.
#include "ec_pixel.glsl"

void main() {
  oC0 = vec4(1.0);
}

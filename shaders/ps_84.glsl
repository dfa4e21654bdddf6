// Pixel shader 84: a constant value (the adaptation targets' start value).
// Constants: Value c0.
#include "ec_pixel.glsl"

void main() {
  oC0 = pc[0];
}

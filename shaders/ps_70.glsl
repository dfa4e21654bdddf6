// Pixel shader 70: copy of a texture
// Samplers: CopyTex s0.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  oC0 = texture(s0, vTex0.xy);
}

// Pixel shader of rows 41, 59 to 62, 65, 66, 68 to 72 and 82: copy of a texture
// Samplers: CopyTex s0.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  oC0 = texture(s0, vTex0.xy);
}

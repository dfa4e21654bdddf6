// Pixel shader 46: the 2D batch with a texture, modulated by the vertex colour
// Samplers: DiffuseTex s0.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  oC0 = texture(s0, vTex0.xy) * vColor0;
}

// Pixel shader of rows 1 to 4 and 46: a texture times the vertex colour (also the 2D batch with a texture)
// Samplers: DiffuseTex s0.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  oC0 = texture(s0, vTex0.xy) * vColor0;
}

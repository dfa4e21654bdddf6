// Pixel shader 4: a texture times the vertex colour
// Samplers: DiffuseTex s0.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  oC0 = texture(s0, vTex0.xy) * vColor0;
}

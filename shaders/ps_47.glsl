// Pixel shader 47: the 2D batch with a texture through a mask
// Samplers: DiffuseTex s0, MaskTex s1 (read at the mask coordinates that
// vertex shader 37 derives from the 2D position with MatMask).
#include "ec_pixel.glsl"
uniform sampler2D s0;
uniform sampler2D s1;

void main() {
  oC0 = texture(s0, vTex0.xy) * vColor0 * texture(s1, vTex0.zw);
}

// Pixel shader 47: a texture through a mask
// Samplers: DiffuseTex s0, MaskTex s1.
#include "ec_pixel.glsl"
uniform sampler2D s0;
uniform sampler2D s1;

void main() {
  oC0 = texture(s0, vTex0.xy) * vColor0 * vec4(1.0, 1.0, 1.0, texture(s1, vTex0.zw).a);
}

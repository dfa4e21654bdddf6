// Pixel shader 27: shadow depth of alpha-tested model groups
// Samplers: DiffuseTex1 s0.
// Texels whose alpha is below the alpha test's reference (0x80) cast no
// shadow: the leaves of a fence, the holes of a grille.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  if (texture(s0, vTex0.xy).a * 255.0 + 0.5 < 128.0) discard;
  oC0 = vec4(1.0);
}

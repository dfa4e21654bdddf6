// The GUI's pixel program for alpha-only images: the vertex colour with
// the texture's alpha
// Samplers: DiffuseTex s0.
#include "ec_io.glsl"
uniform sampler2D s0;

void main() {
  oC0 = vec4(vColor0.rgb, texture(s0, vTex0.xy).a * vColor0.a);
}

// The GUI's textured pixel program: the texture times the vertex colour
// Samplers: DiffuseTex s0.
#include "ec_io.glsl"
uniform sampler2D s0;

void main() {
  oC0 = texture(s0, vTex0.xy) * vColor0;
}

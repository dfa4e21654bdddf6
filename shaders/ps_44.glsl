// Pixel shader 44: projected shadow
// Constants: ShadowDot c1, ShadowCol c3. Samplers: ShadowTex s0.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  float a = texture(s0, vTex0.xy).a * clamp(pc[1].x, 0.0, 1.0);
  oC0 = vec4(pc[3].rgb, a * pc[3].a);
}

// Pixel shader of row 58: the rear-view mirror's picture. The mirror's
// target takes colour writes only, so its alpha is not the scene's: the
// picture is opaque, faded by the vertex colour.
// Samplers: MirrorTex s0.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  oC0 = vec4(texture(s0, vTex0.xy).rgb, 1.0) * vColor0;
}

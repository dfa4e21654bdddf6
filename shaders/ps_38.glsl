// Pixel shader 38: exhaust and nitro flames (drawn additively)
// Samplers: FlameTex s0.
// A flame is a light source: twice its texture's brightness in the HDR
// scene, weighed by how squarely its surface faces the camera (vColor0.a)
// and fading away in fog (vWorld.w).
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec4 tex = texture(s0, vTex0.xy) * vColor0;
  oC0 = vec4(tex.rgb * 2.0 * (1.0 - vWorld.w), tex.a);
}

// Pixel shader of rows 42 and 43: the skid marks
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; FogColor c29. Samplers: SpurTex s0.
// Rubber on the road: the track texture in the mark's colour, darker in
// shadow; the colour's alpha is the mark's strength at the corner.
#define EC_SHADOW_SET 1
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec4 t = texture(s0, vTex0.xy);
  vec3 colour = t.rgb * pow(vColor0.rgb, vec3(2.2)) * (0.5 + 0.5 * ShadowTerm());
  oC0 = Fogged(vec4(colour, t.a * vColor0.a));
}

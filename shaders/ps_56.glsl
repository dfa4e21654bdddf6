// Pixel shader 56: the dirt and scratch overlay of car bodies
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; LightVec c16, FogColor c29, DirtVals c0 (the dirt level in rgb, the overlay's greatest opacity in w), c7 (the scratches' colour in rgb, their greatest opacity in w). Samplers: ScratchTex_ s0, DirtTex_ s1.
// Drawn blended over the body: scratches where the vertices' damage (vTex1.x)
// is, dirt as far as the dirt level reaches, both shaded by the sun.
#define EC_SHADOW_SET 1
#include "ec_pixel.glsl"
uniform sampler2D s0;
uniform sampler2D s1;

void main() {
  vec3 n = normalize(vNormal.xyz + vec3(0.0, 1e-6, 0.0));
  vec3 l = normalize(pc[16].xyz + vec3(0.0, 1e-6, 0.0));
  float shade = 0.35 + 0.65 * max(dot(n, l), 0.0) * ShadowTerm();
  vec4 scratch = texture(s0, vTex0.xy);
  vec4 dirt = texture(s1, vTex0.xy);
  float scratchAlpha = scratch.a * clamp(vTex1.x, 0.0, 1.0) * pc[7].a;
  float dirtAlpha = dirt.a * clamp(pc[0].r, 0.0, 1.0);
  float alpha = min(max(scratchAlpha, dirtAlpha), pc[0].a);
  float share = scratchAlpha / max(scratchAlpha + dirtAlpha, 1e-4);
  vec3 colour = mix(dirt.rgb, scratch.rgb * pc[7].rgb, share) * shade;
  oC0 = Fogged(vec4(colour, alpha));
}

// Pixel shader 35: grass
// Constants: GrassAmb c10, GrassSun c11, SunColor c17, Exposure c20 (w: desaturation), FogColor c29, SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7. Samplers: RandObjTex s0.
// Lit colour and texture give up Exposure.w of their colour; the sun lights through the shadow map
// and the ambient colour fills in; fog mixes toward FogColor.
#define EC_SHADOW_SET 1
#include "ec_pixel.glsl"
uniform sampler2D s0;

float Luminance(vec3 c) { return dot(c, vec3(0.3086, 0.6094, 0.082)); }

void main() {
  float desaturate = pc[20].w;
  vec3 lit = mix(vColor0.rgb, vec3(Luminance(vColor0.rgb)), desaturate);
  vec4 tex = texture(s0, vTex0.xy);
  vec3 texColour = mix(tex.rgb, vec3(Luminance(tex.rgb)), desaturate);
  float shadow = ShadowTerm();
  vec3 rgb = texColour * (lit * shadow * pc[11].rgb * pc[17].rgb + pc[10].rgb * vColor1.rgb) * 1.8;
  oC0 = Fogged(vec4(rgb, tex.a * vColor0.a));
}

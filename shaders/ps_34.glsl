// Pixel shader 34: leaf cards of impostor trees
// Constants: body set DiffColor c0, AmbColor c1, SpecColor c2, MetalColor c3, ReflColor c4, SpecSize c7, FallOffLevel c8, FresnelLevel c9, AmbObjL c10, AmbObjH c11, EnvMapTex s9; shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; light set LightVec c16, SunColor c17, Exposure c20, FogColor c29. Samplers: BodyTex_ s0.
// Lit as a model's material, with the card's light direction as its
// normal (the crown is lit like a ball) and its tint; the texture's alpha
// cuts the leaves out (the cards are drawn alpha-tested).
#include "ec_model.glsl"
uniform sampler2D s0;

void main() {
  vec4 tex = texture(s0, vTex0.xy);
  ModelLight light = LightModel(PlainSurface(Decoloured(tex.rgb) * vColor0.rgb));
  oC0 = ModelColour(light.diffuse + light.specular, tex.a * pc[0].a);
}

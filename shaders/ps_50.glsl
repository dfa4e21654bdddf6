// Pixel shader 50: models, shader class 2: textured with a gloss map
// Constants: body set DiffColor c0, AmbColor c1, SpecColor c2, MetalColor c3, ReflColor c4, SpecSize c7, FallOffLevel c8, FresnelLevel c9, AmbObjL c10, AmbObjH c11, EnvMapTex s9; shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; light set LightVec c16, SunColor c17, Exposure c20, FogColor c29. Samplers: BodyTex_ s0.
// The texture's alpha says where highlights and reflections show; the
// surface's opacity is the material's alone.
#include "ec_model.glsl"
uniform sampler2D s0;

void main() {
  vec4 tex = texture(s0, vTex0.xy);
  ModelSurface s = PlainSurface(Decoloured(tex.rgb));
  s.specMask = tex.a;
  ModelLight light = LightModel(s);
  oC0 = ModelColour(light.diffuse + light.specular, pc[0].a);
}

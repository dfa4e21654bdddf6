// Pixel shader 48: models, shader class 0: untextured
// Constants: body set DiffColor c0, AmbColor c1, SpecColor c2, MetalColor c3, ReflColor c4, SpecSize c7, FallOffLevel c8, FresnelLevel c9, AmbObjL c10, AmbObjH c11, EnvMapTex s9; shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; LightVec c16, SunColor c17, FogColor c29.
// Transparent untextured materials are drawn premultiplied: the body colour
// is weighed by the opacity, highlights and reflections are not (glass).
#include "ec_model.glsl"

void main() {
  ModelLight light = LightModel(PlainSurface(vec3(1.0)));
  float alpha = pc[0].a;
  oC0 = ModelColour(light.diffuse * alpha + light.specular, alpha);
}

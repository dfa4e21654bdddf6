// Pixel shader 54: models, shader class 6: textured with a light map
// Constants: body set DiffColor c0, AmbColor c1, SpecColor c2, ReflColor c4, SpecSize c7, FallOffLevel c8, FresnelLevel c9, AmbObjL c10, AmbObjH c11, EnvMapTex s9; shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; light set LightVec c16, SunColor c17, Exposure c20, FogColor c29. Samplers: BodyTex_ s0, BodyTex2_ s2.
// The second texture, on the second texture coordinates, darkens or
// brightens the received light (baked occlusion, light maps; 0.5 leaves it
// as it is). One highlight lobe. The first texture's alpha is the opacity.
#include "ec_model.glsl"
uniform sampler2D s0;
uniform sampler2D s2;

void main() {
  vec4 tex = texture(s0, vTex0.xy);
  vec3 map = texture(s2, vTex0.zw).rgb * 2.0;
  ModelSurface s = PlainSurface(Decoloured(tex.rgb) * map);
  s.metalLobe = false;
  ModelLight light = LightModel(s);
  oC0 = ModelColour(light.diffuse + light.specular, tex.a * pc[0].a);
}

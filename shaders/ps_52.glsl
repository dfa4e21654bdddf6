// Pixel shader 52: models, shader class 4: textured, self-lit where the texture's alpha says
// Constants: body set DiffColor c0, AmbColor c1, SpecColor c2, MetalColor c3, ReflColor c4, XDiffuse c5, SpecSize c7, FallOffLevel c8, FresnelLevel c9, AmbObjL c10, AmbObjH c11, EnvMapTex s9; shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; light set LightVec c16, SunColor c17, Exposure c20, FogColor c29. Samplers: BodyTex_ s0.
// Lit windows on a facade: the texture glows with the XDiffuse colour where
// its alpha is set; the surface's opacity is the material's alone.
#include "ec_model.glsl"
uniform sampler2D s0;

void main() {
  vec4 tex = texture(s0, vTex0.xy);
  vec3 albedo = Decoloured(tex.rgb);
  ModelLight light = LightModel(PlainSurface(albedo));
  oC0 = ModelColour(light.diffuse + light.specular + albedo * pc[5].rgb * tex.a, pc[0].a);
}

// Pixel shader 34: car body paint
// Constants: body set DiffColor c0, AmbColor c1, SpecColor c2, MetalColor c3, ReflColor c4, SpecSize c7, FallOffLevel c8, FresnelLevel c9, AmbObjL c10, AmbObjH c11, EnvMapTex s9; shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; light set LightVec c16, SunColor c17, Exposure c20, FogColor c29. Samplers: BodyTex_ s0.
#define EC_SHADOW_SET 1
#include "ec_pixel.glsl"
uniform sampler2D s0;
uniform samplerCube s9;

void main() {
  vec3 n = normalize(vNormal.xyz + vec3(0.0, 1e-6, 0.0));
  vec3 e = normalize(vEye.xyz + vec3(1e-6));
  vec3 l = normalize(pc[16].xyz + vec3(0.0, 1e-6, 0.0));
  vec4 tex = texture(s0, vTex0.xy);
  float shadow = ShadowTerm();
  float ndl = max(dot(n, l), 0.0);
  float fresnel = pow(1.0 - max(dot(n, e), 0.0), 5.0) * pc[9].x + pc[8].x;
  vec3 diffuse = pc[0].rgb * tex.rgb;
  vec3 ambient = mix(pc[10].rgb, pc[11].rgb, n.y * 0.5 + 0.5) * pc[1].rgb;
  vec3 spec = pc[2].rgb * pow(max(dot(reflect(-l, n), e), 0.0), max(pc[7].x, 1.0)) * shadow;
  vec3 refl = texture(s9, reflect(-e, n)).rgb * pc[4].rgb * fresnel + pc[3].rgb * ndl * shadow;
  vec3 c = diffuse * (ambient + pc[17].rgb * ndl * shadow) + spec + refl;
  oC0 = Fogged(vec4(c, tex.a * pc[0].a));
}

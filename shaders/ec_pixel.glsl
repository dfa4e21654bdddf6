// Helpers of the pixel programs: sun light, shadow cascades and fog with the
// registers every scene program shares (LightVec c16, SunColor c17,
// Exposure c20, FogColor c29, SelCascade c35, ShadowMats c36..47,
// ShadowsFlag b1, the shadow map on s7).
//
// Scene programs write light as it is: the post chain scales the frame by
// its exposure (c20.x), so no scene program multiplies by it.
#include "ec_io.glsl"

#ifdef EC_SHADOW_SET
uniform sampler2DShadow s7;
// 1 lit .. 0 in shadow. The cascade follows the view depth:
// SelCascade.z * log2(depth * SelCascade.x + SelCascade.y) + SelCascade.w.
float ShadowTerm() {
  if (!pb[1]) return 1.0;
  vec4 sel = pc[35];
  float z = max(vShadow.z * sel.x + sel.y, 1e-6);
  int cascade = clamp(int(sel.z * log2(z) + sel.w), 0, 3);
  int r = 36 + cascade * 3;
  // The cascade's texture matrix takes the world position.
  vec4 p = vec4(vWorld.xyz, 1.0);
  vec3 t = vec3(dot(p, pc[r]), dot(p, pc[r + 1]), dot(p, pc[r + 2]));
  return texture(s7, t);
}
#else
float ShadowTerm() { return 1.0; }
#endif

// Diffuse sun light on a normal (LightVec points towards the sun).
vec3 SunLight(vec3 n, float shadow) {
  return pc[17].rgb * max(dot(normalize(n), normalize(pc[16].xyz + vec3(0.0, 1e-6, 0.0))), 0.0) * shadow;
}

// TexDeCol (Exposure.w): textures give up that part of their colour.
vec3 Decoloured(vec3 c) {
  float grey = dot(c, vec3(0.299, 0.587, 0.114));
  return mix(c, vec3(grey), clamp(pc[20].w, 0.0, 1.0));
}

vec4 Fogged(vec4 c) { return vec4(mix(c.rgb, pc[29].rgb, vWorld.w), c.a); }

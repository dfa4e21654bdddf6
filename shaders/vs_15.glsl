// Vertex shader 15: tree trunks
// Constants: WorldMtx c0..2, WorldMtxRaw c3..5, WorldViewProjMtx c20..23 (camera-relative), CameraPos c24, Color c27 (the sun's share, w 1), c28 (the flat share, w the leaf variant), RangeFog c31.
// Vertex declaration 15: position, normal, texture coordinates (the shared
// trunk buffer of the vegetation).
#include "ec_vertex.glsl"
#include "ec_vegetation.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  vec4 p = vec4(inPos, 1.0);
  vec3 world = Mul3(p, 0);
  vec3 normal = normalize(Rot3(inNormal, 3) + vec3(0.0, 1e-6, 0.0));
  gl_Position = Mul4(p, 20);
  vColor0 = vec4(vc[27].rgb * VariantShade(vc[28].w), vc[27].w);
  vColor1 = vec4(vc[28].xxx, 0.0);
  vTex0 = vec4(inUv, inUv);
  vTex1 = vec4(0.0);
  SceneOutputs(world, normal, vc[24].xyz);
}

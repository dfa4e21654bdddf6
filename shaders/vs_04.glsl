// Vertex shader 4: models
// Constants: WorldMtx c0..2, WorldMtxRaw c3..5, WorldViewProjMtx c20..23 (camera-relative), CameraPos c24, TunnelLightCol c29, TunnelLight c30, RangeFog c31, ShadowMtx c32..34.
// Vertex declaration 6: position, normal, texture coordinates 0 and 1.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_TEXCOORD1) in vec2 inUv1;
// The damage overlay (vertex shader 5) draws the same surfaces again at the
// same depth.
invariant gl_Position;

void main() {
  vec4 p = vec4(inPos, 1.0);
  vec3 world = Mul3(p, 0);
  vec3 normal = normalize(Rot3(inNormal, 3) + vec3(0.0, 1e-6, 0.0));
  gl_Position = Mul4(p, 20);
  vColor0 = vec4(1.0);
  vColor1 = TunnelLightOf(normal);
  vTex0 = vec4(inUv, inUv1);
  vTex1 = vec4(0.0);
  SceneOutputs(world, normal, vc[24].xyz);
}

// Vertex shader 13: explosion debris, one matrix per piece
// Constants: ViewProjMtx c16..19, CameraPos c24, TunnelLightCol c29, TunnelLight c30, RangeFog c31, ShadowMtx c32..34, TruemmerMats c64..255.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_BLENDINDICES0) in vec4 inIndex;
layout(location = EC_BLENDWEIGHT0) in vec4 inWeight;

void main() {
  int r = 64 + 3 * clamp(int(inIndex.x), 0, 63);
  vec4 p = vec4(inPos, 1.0);
  vec3 world = Mul3(p, r);
  vec3 normal = Rot3(inNormal, r);
  gl_Position = Mul4(vec4(world, 1.0), 16);
  vColor0 = vec4(1.0);
  vColor1 = TunnelLightOf(normal);
  vTex0 = vec4(inUv, inUv);
  SceneOutputs(world, normal, vc[24].xyz);
}

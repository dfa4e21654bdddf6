// Vertex shader 19: the meshes of impostor trees, one instance per draw
// Constants: ViewProjMtx c16..19, CameraPos c24, TunnelLightCol c29, TunnelLight c30, RangeFog c31, ShadowMtx c32..34, InstWorld c64..66.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_TEXCOORD1) in vec2 inUv1;

void main() {
  vec4 p = vec4(inPos, 1.0);
  vec3 world = Mul3(p, 64);
  vec3 normal = Rot3(inNormal, 64);
  gl_Position = Mul4(vec4(world, 1.0), 16);
  vColor0 = vec4(1.0);
  vColor1 = TunnelLightOf(normal);
  vTex0 = vec4(inUv, inUv1);
  SceneOutputs(world, normal, vc[24].xyz);
}

// Vertex shader 19 (geometry instancing): the meshes of impostor trees
// Constants: ViewProjMtx c16..19, CameraPos c24, TunnelLightCol c29, TunnelLight c30, RangeFog c31, ShadowMtx c32..34; the instance's world matrix from stream 2 (texture coordinates 5 to 7).
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_TEXCOORD1) in vec2 inUv1;
layout(location = EC_TEXCOORD5) in vec4 inInst0;
layout(location = EC_TEXCOORD6) in vec4 inInst1;
layout(location = EC_TEXCOORD7) in vec4 inInst2;

void main() {
  vec4 p = vec4(inPos, 1.0);
  vec3 world = vec3(dot(p, inInst0), dot(p, inInst1), dot(p, inInst2));
  vec3 normal = vec3(dot(inNormal, inInst0.xyz), dot(inNormal, inInst1.xyz), dot(inNormal, inInst2.xyz));
  gl_Position = Mul4(vec4(world, 1.0), 16);
  vColor0 = vec4(1.0);
  vColor1 = TunnelLightOf(normal);
  vTex0 = vec4(inUv, inUv1);
  SceneOutputs(world, normal, vc[24].xyz);
}

// Vertex shader 27: water
// Constants: WorldViewProjMtx c20..23, CameraPos c24, WorldOffset c25, RangeFog c31, ShadowMtx c32..34, AmbLevel c37.
// Vertex declaration 3, as the terrain; the bump coordinates are the layer
// coordinates as they are.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec4 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_TEXCOORD1) in vec2 inUv1;
layout(location = EC_COLOR1) in vec4 inLight;

void main() {
  vec3 world = inPos + vc[25].xyz;
  gl_Position = Mul4(vec4(world, 1.0), 20);
  vTex0 = vec4(inUv, inUv1);
  vTex1 = vec4(0.0);
  vColor0 = vec4(1.0);
  vColor1 = vec4(vc[37].rgb * inLight.rgb * 2.0, inLight.a);
  SceneOutputs(world, inNormal.xyz * 2.0 - 1.0, vc[24].xyz);
}

// Vertex shader 17: placed objects into the shadow map
// Constants: WorldMtx c0..2, WorldMtxRaw c3..5, WorldViewProjMtx c20..23, ShadowMtx c32..34, ShadowMode c38.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_TEXCOORD1) in vec2 inUv1;

void main() {
  gl_Position = Mul4(vec4(inPos, 1.0), 20);
  vTex0 = vec4(inUv, inUv1);
  vShadow = ShadowSpace(Mul3(vec4(inPos, 1.0), 0));
  vColor0 = vec4(1.0);
}

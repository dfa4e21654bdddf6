// Vertex shader 18: scaled billboard parts into the shadow map
// Constants: WorldMtx c0..2, ViewProjMtx c16..19, CamZmCam c25, Scale c26, ShadowMtx c32..34, ShadowMode c38.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  vec3 world = Mul3(vec4(inPos * vc[26].xyz, 1.0), 0);
  gl_Position = Mul4(vec4(world, 1.0), 16);
  vTex0 = vec4(inUv, inUv);
  vShadow = ShadowSpace(world);
  vColor0 = vec4(1.0);
}

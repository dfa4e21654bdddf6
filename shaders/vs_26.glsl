// Vertex shader 26: exhaust and nitro flames
// Constants: WorldMtx c0..2, WorldMtxRaw c3..5 (for the normals: the flame's scales inverted), WorldViewProjMtx c20..23, CameraPos c24, Color c27, RangeFog c31.
// Vertex declaration 6. The colour's alpha is weighed by how squarely the
// surface faces the camera, so a flame's outline stays soft.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  vec4 p = vec4(inPos, 1.0);
  vec3 world = Mul3(p, 0);
  vec3 normal = normalize(Rot3(inNormal, 3) + vec3(0.0, 1e-6, 0.0));
  vec3 toEye = vc[24].xyz - world;
  float facing = abs(dot(normal, normalize(toEye + vec3(0.0, 1e-6, 0.0))));
  gl_Position = Mul4(p, 20);
  vColor0 = vec4(vc[27].rgb, vc[27].a * facing);
  vTex0 = vec4(inUv, inUv);
  vWorld = vec4(world, RangeFogAmount(length(toEye)));
}

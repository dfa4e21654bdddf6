// Vertex shader 16: scaled billboard parts
// Constants: WorldMtx c0..2, ViewProjMtx c16..19, CamZmCam c25, Scale c26, Color c27, RangeFog c31.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_POSITION1) in vec3 inPos1;
layout(location = EC_COLOR0) in vec4 inColour;

void main() {
  vec3 centre = Mul3(vec4(inPos, 1.0), 0);
  vec3 world = centre + (inPos1 - inPos) * vc[26].xyz;
  gl_Position = Mul4(vec4(world, 1.0), 16);
  vColor0 = inColour * vc[27];
  vTex0 = vec4(inUv, inUv);
  vNormal = vec4(inNormal, 0.0);
  vWorld = vec4(world, RangeFogAmount(gl_Position.w));
}

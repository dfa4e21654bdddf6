// Vertex shader 12: sky dome
// Constants: SkyBallMtx c25..28.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  gl_Position = Mul4(vec4(inPos, 1.0), 25);
  gl_Position.z = gl_Position.w * 0.999999;  // on the far plane
  vTex0 = vec4(inUv, inUv);
  vTex1 = vec4(normalize(inPos + vec3(0.0, 1e-6, 0.0)), 0.0);
  vColor0 = vec4(1.0);
}

// Vertex shader 1: world, view and projection matrices
// Constants: MatWorld c0..3, MatView c4..7, MatProj c8..11.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;
layout(location = EC_TEXCOORD0) in vec2 inUv;

void main() {
  vec4 world = Mul4(vec4(inPos, 1.0), 0);
  gl_Position = Mul4(Mul4(world, 4), 8);
  vColor0 = inColour;
  vTex0 = vec4(inUv, inUv);
  vWorld = vec4(world.xyz, 0.0);
}

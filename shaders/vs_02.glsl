// Vertex shader 2: coloured lines with world, view and projection matrices
// Constants: MatWorld c0..3, MatView c4..7, MatProj c8..11.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_COLOR0) in vec4 inColour;

void main() {
  vec4 world = Mul4(vec4(inPos, 1.0), 0);
  gl_Position = Mul4(Mul4(world, 4), 8);
  vColor0 = inColour;
  vWorld = vec4(world.xyz, 0.0);
}

// Vertex shader 3: warm-up of vertex buffers (the first two floats of any vertex)
// Constants: c0..3 the view-projection matrix, c4 (2, 1, 0, 0.5).
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec2 inPos;

void main() {
  gl_Position = Mul4(vec4(inPos, vc[4].z, 1.0), 0);
  vColor0 = vec4(vc[4].y);
}

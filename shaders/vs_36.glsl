// Vertex shader 36: point sprites of the pooled particles
// Constants: WorldViewProjMtx c20..23, PointSize c25, RangeFog c31.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_PSIZE0) in float inSize;
layout(location = EC_COLOR0) in vec4 inColour;

void main() {
  gl_Position = Mul4(vec4(inPos, 1.0), 20);
  gl_PointSize = clamp(inSize * vc[25].x / max(gl_Position.w, 1e-3), 1.0, 256.0);
  vColor0 = inColour;
  vWorld = vec4(inPos, RangeFogAmount(gl_Position.w));
}

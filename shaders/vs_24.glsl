// Vertex shader 24: grass and random objects
// Constants: WorldViewProjMtx c20..23, CameraPos c24, CamZMinusCam c25, RangeFog c31, ShadowMtx c32..34, CarMatrixInv c64..66, CarClampVals c67, ScaleMod c68, TypeVerts c80..143, WindOffs c144..159.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_TEXCOORD0) in vec4 inUv;  // UBYTE4: corner, type, wind, size
layout(location = EC_COLOR0) in vec4 inColour;
layout(location = EC_COLOR1) in vec4 inColour1;

void main() {
  int corner = int(inUv.x) & 63;
  int wind = int(inUv.z) & 15;
  vec3 offset = vc[80 + corner].xyz * (inUv.w / 255.0) * vc[68].x;
  vec3 world = inPos + offset + vc[144 + wind].xyz * vc[80 + corner].w;
  // Cars push the blades aside: the point in the nearest car's space, clamped to its box.
  vec3 local = Mul3(vec4(world, 1.0), 64);
  vec3 inside = clamp(local, -vc[67].xyz, vc[67].xyz);
  world.y -= (1.0 - step(0.001, distance(local, inside))) * vc[67].w;
  gl_Position = Mul4(vec4(world, 1.0), 20);
  vColor0 = inColour;
  vColor1 = inColour1;
  vTex0 = vec4(vc[80 + corner].xy * 0.5 + 0.5, 0.0, 0.0);
  SceneOutputs(world, vec3(0.0, 1.0, 0.0), vc[24].xyz);
}

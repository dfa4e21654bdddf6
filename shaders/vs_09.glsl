// Vertex shader 9: terrain
// Constants: WorldViewProjMtx c20..23, CameraPos c24, WorldOffset c25, RangeFog c31, ShadowMtx c32..34, AmbLevel c37, TexMat1 c39..40, TexMat2 c41..42.
// Vertex declaration 3: position, packed normal (x, y, z as red, green and
// blue around mid grey), layer coordinates, detail coordinates, the layer
// weights and the vertex's baked light (rgb, 0x80 for no change; alpha the
// sun it sees). WorldOffset moves a cell that repeats the grid's edge.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_NORMAL0) in vec4 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_TEXCOORD1) in vec2 inUv1;
layout(location = EC_COLOR0) in vec4 inWeights;
layout(location = EC_COLOR1) in vec4 inLight;

void main() {
  vec3 world = inPos + vc[25].xyz;
  gl_Position = Mul4(vec4(world, 1.0), 20);
  vec4 t = vec4(inUv, 1.0, 0.0);
  vTex0 = vec4(dot(t, vc[39]), dot(t, vc[40]), dot(t, vc[41]), dot(t, vc[42]));
  vTex1 = vec4(inUv1, 0.0, 0.0);
  vColor0 = inWeights;
  vColor1 = vec4(vc[37].rgb * inLight.rgb * 2.0, inLight.a);
  SceneOutputs(world, inNormal.xyz * 2.0 - 1.0, vc[24].xyz);
}

// Vertex shader 9: terrain
// Constants: WorldViewProjMtx c20..23, CameraPos c24, WorldOffset c25, RangeFog c31, ShadowMtx c32..34, AmbLevel c37, TexMat1 c39..40, TexMat2 c41..42.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_TEXCOORD1) in vec2 inUv1;
layout(location = EC_COLOR0) in vec4 inColour;

void main() {
  vec4 p = vec4(inPos, 1.0);
  vec3 world = inPos + vc[25].xyz;
  gl_Position = Mul4(p, 20);
  vec4 t = vec4(inUv, 1.0, 0.0);
  vTex0 = vec4(dot(t.xyz, vc[39].xyz), dot(t.xyz, vc[40].xyz), dot(t.xyz, vc[41].xyz), dot(t.xyz, vc[42].xyz));
  vTex1 = vec4(inUv1, 0.0, 0.0);
  vColor0 = inColour;
  vColor1 = vc[37];
  SceneOutputs(world, vec3(0.0, 1.0, 0.0), vc[24].xyz);
}

// Vertex shader 20 (geometry instancing): leaf cards of impostor trees
// Constants: ViewProjMtx c16..19, CameraPos c24, CamZMinusCam c25, TunnelLightCol c29, TunnelLight c30, RangeFog c31, ShadowMtx c32..34; the instance's world matrix from stream 2 (texture coordinates 5 to 7).
// As vertex shader 20.
#include "ec_vertex.glsl"
#include "ec_vegetation.glsl"
layout(location = EC_POSITION0) in vec3 inCorner;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_POSITION1) in vec3 inPlace;
layout(location = EC_COLOR0) in vec4 inTint;
layout(location = EC_TEXCOORD5) in vec4 inInst0;
layout(location = EC_TEXCOORD6) in vec4 inInst1;
layout(location = EC_TEXCOORD7) in vec4 inInst2;

void main() {
  vec4 p = vec4(inPlace, 1.0);
  vec3 centre = vec3(dot(p, inInst0), dot(p, inInst1), dot(p, inInst2));
  float size = InstanceScale(inInst0, inInst1, inInst2);
  vec3 world = CardCorner(centre, centre + vc[25].xyz * vc[25].w, inCorner.xy, size, 0.0, 0.5);
  vec3 d = vec3(inCorner.z, inNormal.xy);
  vec3 normal = normalize(vec3(dot(d, inInst0.xyz), dot(d, inInst1.xyz), dot(d, inInst2.xyz)) + vec3(0.0, 1e-6, 0.0));
  gl_Position = Mul4(vec4(world, 1.0), 16);
  vColor0 = inTint;
  vColor1 = TunnelLightOf(normal);
  vTex0 = vec4(inUv, inUv);
  vTex1 = vec4(0.0);
  SceneOutputs(world, normal, vc[24].xyz);
}

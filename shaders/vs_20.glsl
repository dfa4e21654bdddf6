// Vertex shader 20: leaf cards of impostor trees, one instance per draw
// Constants: ViewProjMtx c16..19, CameraPos c24, CamZMinusCam c25 (forward x 100 - camera: the cards face the point behind the camera), TunnelLightCol c29, TunnelLight c30, RangeFog c31, ShadowMtx c32..34, InstWorld c64..66.
// Vertex declaration 19: the corner's offset from the card's place (x
// across, y up) and the card's light direction (x in the position's z, y
// and z in the normal's x and y), texture coordinates, the card's place in
// the impostor's space and its tint.
#include "ec_vertex.glsl"
#include "ec_vegetation.glsl"
layout(location = EC_POSITION0) in vec3 inCorner;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_POSITION1) in vec3 inPlace;
layout(location = EC_COLOR0) in vec4 inTint;

void main() {
  vec3 centre = Mul3(vec4(inPlace, 1.0), 64);
  float size = InstanceScale(vc[64], vc[65], vc[66]);
  vec3 world = CardCorner(centre, centre + vc[25].xyz * vc[25].w, inCorner.xy, size, 0.0, 0.5);
  vec3 normal = normalize(Rot3(vec3(inCorner.z, inNormal.xy), 64) + vec3(0.0, 1e-6, 0.0));
  gl_Position = Mul4(vec4(world, 1.0), 16);
  vColor0 = inTint;
  vColor1 = TunnelLightOf(normal);
  vTex0 = vec4(inUv, inUv);
  vTex1 = vec4(0.0);
  SceneOutputs(world, normal, vc[24].xyz);
}

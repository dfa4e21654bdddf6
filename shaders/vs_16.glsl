// Vertex shader 16: leaf cards of trees
// Constants: WorldMtx c0..2, ViewProjMtx c16..19, CameraPos c24, CamZmCam c25 (forward x 100 - camera: the cards face the point behind the camera), Scale c26 (up vector, the tilt towards the viewer, the tree's scale), Color c27 (the sun's share, w the fade), c28 (the flat share, the sway, the leaf variant), RangeFog c31.
// Vertex declaration 16: the corner's offset from its card's centre (x
// across, y up), the card's normal, texture coordinates, the card's centre
// in tree space and its tint.
#include "ec_vertex.glsl"
#include "ec_vegetation.glsl"
layout(location = EC_POSITION0) in vec3 inCorner;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_POSITION1) in vec3 inCentre;
layout(location = EC_COLOR0) in vec4 inTint;

void main() {
  vec3 centre = Mul3(vec4(inCentre, 1.0), 0);
  vec3 world = CardCorner(centre, centre + vc[25].xyz * vc[25].w, inCorner.xy, vc[26].w, vc[28].z, vc[26].z);
  vec3 normal = normalize(Rot3(inNormal, 0) + vec3(0.0, 1e-6, 0.0));
  gl_Position = Mul4(vec4(world, 1.0), 16);
  vColor0 = vec4(inTint.rgb * vc[27].rgb * VariantShade(vc[28].w), vc[27].w * inTint.a);
  vColor1 = vec4(vc[28].xxx, 0.0);
  vTex0 = vec4(inUv, inUv);
  vTex1 = vec4(0.0);
  SceneOutputs(world, normal, vc[24].xyz);
}

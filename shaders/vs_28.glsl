// Vertex shader 28: road-side sprite clusters
// Constants: ViewProjMtx c16..19, CameraPos c24, CamZmCam c25 (forward x 100 - camera, w 0), Scale c26 (x the sprite's alpha), RangeFog c31, ShadowMtx c32..34.
// Vertex declaration 14: the vertex of the model scaled by the placement,
// the placement's position, the normal, texture coordinates and the colour
// (the scenario's ambient colour, alpha 1 where the placement stands in
// the scenario's static shadow). The cluster turns about the vertical to
// face the point 100 units behind the camera.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inLocal;
layout(location = EC_POSITION1) in vec3 inOrigin;
layout(location = EC_NORMAL0) in vec3 inNormal;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_COLOR0) in vec4 inColour;

void main() {
  vec2 f = (inOrigin + vc[25].xyz).xz;
  float l = length(f);
  f = l > 1e-3 ? f / l : vec2(0.0, 1.0);
  // Columns: across (f.y, 0, -f.x), up, along (f.x, 0, f.y).
  vec3 across = vec3(f.y, 0.0, -f.x), along = vec3(f.x, 0.0, f.y);
  vec3 world = inOrigin + across * inLocal.x + vec3(0.0, inLocal.y, 0.0) + along * inLocal.z;
  vec3 normal = normalize(across * inNormal.x + vec3(0.0, inNormal.y, 0.0) + along * inNormal.z +
                          vec3(0.0, 1e-6, 0.0));
  gl_Position = Mul4(vec4(world, 1.0), 16);
  vColor0 = vec4(1.0, 1.0, 1.0, vc[26].x);
  vColor1 = inColour;
  vTex0 = vec4(inUv, inUv);
  vTex1 = vec4(0.0);
  SceneOutputs(world, normal, vc[24].xyz);
}

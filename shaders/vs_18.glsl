// Vertex shader 18: leaf cards of trees into the shadow map
// Constants: WorldMtx c0..2, ViewProjMtx c16..19 (the cascade's), CamZmCam c25 (the light's direction: the cards face the sun), Scale c26, c28 (z the sway), ShadowDir c36, ShadowMtx c32..34, ShadowMode c38.
// Vertex declaration 16, as vertex shader 16; the texture coordinates for
// the alpha test of pixel shader 27.
#include "ec_vertex.glsl"
#include "ec_vegetation.glsl"
layout(location = EC_POSITION0) in vec3 inCorner;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_POSITION1) in vec3 inCentre;

void main() {
  vec3 centre = Mul3(vec4(inCentre, 1.0), 0);
  vec3 world = ShadowBias(CardCorner(centre, vc[25].xyz, inCorner.xy, vc[26].w, vc[28].z, 0.0));
  gl_Position = Mul4(vec4(world, 1.0), 16);
  vColor0 = vec4(1.0);
  vTex0 = vec4(inUv, inUv);
}

// Vertex shader 23: leaf cards of impostor trees into the shadow map, one instance per draw
// Constants: WorldMtx c0..2, ViewProjMtx c16..19 (the cascade's), CamZMinusCam c25 (the light's direction: the cards face the sun), ShadowDir c36, ShadowMode c38, InstWorld c64..66.
// Vertex declaration 20 (the layout of 19); the texture coordinates for the
// alpha test of pixel shader 27.
#include "ec_vertex.glsl"
#include "ec_vegetation.glsl"
layout(location = EC_POSITION0) in vec3 inCorner;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_POSITION1) in vec3 inPlace;

void main() {
  vec3 centre = Mul3(vec4(inPlace, 1.0), 64);
  float size = InstanceScale(vc[64], vc[65], vc[66]);
  vec3 world = ShadowBias(CardCorner(centre, vc[25].xyz, inCorner.xy, size, 0.0, 0.0));
  gl_Position = Mul4(vec4(world, 1.0), 16);
  vTex0 = vec4(inUv, inUv);
  vColor0 = vec4(1.0);
}

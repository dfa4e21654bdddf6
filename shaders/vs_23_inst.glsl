// Vertex shader 23 (geometry instancing): leaf cards of impostor trees into the shadow map
// Constants: WorldMtx c0..2, ViewProjMtx c16..19, CamZMinusCam c25, ShadowDir c36, ShadowMode c38; the instance's world matrix from stream 2 (texture coordinates 5 to 7).
// As vertex shader 23.
#include "ec_vertex.glsl"
#include "ec_vegetation.glsl"
layout(location = EC_POSITION0) in vec3 inCorner;
layout(location = EC_TEXCOORD0) in vec2 inUv;
layout(location = EC_POSITION1) in vec3 inPlace;
layout(location = EC_TEXCOORD5) in vec4 inInst0;
layout(location = EC_TEXCOORD6) in vec4 inInst1;
layout(location = EC_TEXCOORD7) in vec4 inInst2;

void main() {
  vec4 p = vec4(inPlace, 1.0);
  vec3 centre = vec3(dot(p, inInst0), dot(p, inInst1), dot(p, inInst2));
  float size = InstanceScale(inInst0, inInst1, inInst2);
  vec3 world = ShadowBias(CardCorner(centre, vc[25].xyz, inCorner.xy, size, 0.0, 0.0));
  gl_Position = Mul4(vec4(world, 1.0), 16);
  vTex0 = vec4(inUv, inUv);
  vColor0 = vec4(1.0);
}

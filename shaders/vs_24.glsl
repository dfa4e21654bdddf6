// Vertex shader 24: grass
// Constants: WorldViewProjMtx c20..23, CameraPos c24, CamZMinusCam c25, RangeFog c31, ShadowMtx c32..34, CarMatrixInv c64..66, CarClampVals c67, ScaleMod c68, TypeVerts c80..143, WindOffs c144..159.
// Every corner of a quad carries the instance's foot; TEXCOORD0 holds type x 4 + corner, the size index,
// the wind index and 0. The quad turns to the camera, shrinks to nothing between the near and far
// distance, sways its top in the wind and lies down in the box around the bending car.
#include "ec_vertex.glsl"
layout(location = EC_POSITION0) in vec3 inPos;
layout(location = EC_TEXCOORD0) in vec4 inCorner;
layout(location = EC_COLOR0) in vec4 inLit;
layout(location = EC_COLOR1) in vec4 inAmbient;

void main() {
  vec3 p = inPos;
  // Side axis: across the line from a point 100 units behind the camera.
  vec3 d = p + vc[25].xyz;
  vec3 side = normalize(vec3(d.z, 0.0, -d.x) + vec3(1e-7, 0.0, 0.0));
  // 1 within the bending car's box less 5 units, 0 outside it widened by (4, 10, 2).
  vec3 q = Mul3(vec4(p, 1.0), 64);
  vec3 a = clamp((abs(q) - vc[67].xyz) * vc[67].w, 0.0, 1.0);
  float bend = 1.0 - min(a.x * a.y * a.z, 0.8);
  float fade = clamp(distance(p, vc[24].xyz) * vc[68].x + vc[68].y, 0.0, 1.0);
  float size = inCorner.y * vc[68].z + vc[68].w;
  vec4 corner = vc[80 + int(inCorner.x)];
  float ox = fade * size * corner.x;
  float h = bend * fade * size * corner.y;
  vec3 world = p + side * ox + vc[144 + int(inCorner.z)].xyz * h;
  world.y += h;
  gl_Position = Mul4(vec4(world, 1.0), 20);
  vTex0 = vec4(corner.zw, 0.0, 0.0);
  vColor0 = vec4(pow(inLit.rgb, vec3(2.2)), inLit.a);
  vColor1 = vec4(inAmbient.rgb * inAmbient.rgb, 0.0);
  // Fog fades with the square of the distance: 2^(-1.4427 (density x distance)^2).
  float fogDensity = vc[31].w;
  float fog = exp2(-1.4427 * fogDensity * fogDensity * dot(gl_Position.xyz, gl_Position.xyz));
  vWorld = vec4(world, 1.0 - fog);
  vShadow = ShadowSpace(world);
  vNormal = vec4(0.0, 1.0, 0.0, 0.0);
  vEye = vec4(vc[24].xyz - world, 0.0);
}

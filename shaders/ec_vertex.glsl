// Helpers of the vertex programs. Matrices sit in registers transposed
// (one register per column of the row-vector matrix), so a point transforms
// with four dot products.
#include "ec_io.glsl"

vec4 Mul4(vec4 p, int r) { return vec4(dot(p, vc[r]), dot(p, vc[r + 1]), dot(p, vc[r + 2]), dot(p, vc[r + 3])); }
vec3 Mul3(vec4 p, int r) { return vec3(dot(p, vc[r]), dot(p, vc[r + 1]), dot(p, vc[r + 2])); }
// Direction through the rotation part of a 4x3 block.
vec3 Rot3(vec3 n, int r) { return vec3(dot(n, vc[r].xyz), dot(n, vc[r + 1].xyz), dot(n, vc[r + 2].xyz)); }

// RangeFog c31 = (base, 0, 0, density), as the level renderer sends it
// (base e): fog amount = 1 - base^(-distance * density); none while the
// density is 0.
float RangeFogAmount(float dist) {
  vec4 f = vc[31];
  if (f.w <= 0.0 || f.x <= 1.0) return 0.0;
  return clamp(1.0 - pow(f.x, -max(dist, 0.0) * f.w), 0.0, 1.0);
}

// ShadowMtx c32..34: the view camera's space (view depth in z) for the
// pixel stage's cascade choice.
vec4 ShadowSpace(vec3 world) { return vec4(Mul3(vec4(world, 1.0), 32), 1.0); }

// The outputs every lit scene program fills.
void SceneOutputs(vec3 world, vec3 normal, vec3 cameraPos) {
  vWorld = vec4(world, RangeFogAmount(distance(world, cameraPos)));
  vNormal = vec4(normalize(normal + vec3(0.0, 1e-6, 0.0)), 0.0);
  vShadow = ShadowSpace(world);
  vEye = vec4(cameraPos - world, 0.0);
}

// Tunnel light: colour c29 scaled by how much the normal faces direction c30.
vec4 TunnelLightOf(vec3 normal) {
  return vc[29] * clamp(dot(normal, vc[30].xyz), 0.0, 1.0);
}

// Shadow depth pass: the point moves on along the light's travel direction
// (ShadowDir c36), away from the light, by two of ShadowMode.z, the world
// size of a shadow-map texel, so that lit surfaces do not shadow themselves:
// the filtered comparison reads a texel to each side, and ground that the
// sun grazes falls away by more than a texel across one.
vec3 ShadowBias(vec3 world) { return world + vc[36].xyz * (vc[38].z * 2.0); }

// Shared by the layer's test programs: the 2D projection of the HUD batch
// (rows c0..c3 map pixel positions to clip space, with Direct3D 9's
// half-pixel terms in c0.w and c1.w).
vec4 ProjectScreen(vec3 pos) {
  vec4 p = vec4(pos, 1.0);
  return vec4(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]), dot(p, vc[3]));
}

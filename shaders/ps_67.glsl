// Pixel shader 67: camera motion blur. The scene is taken to lie 100 near
// distances ahead of the camera: moving along the view axis smears it
// radially from the view's centre, moving across it smears it sideways by the
// projection scales. The mask over the view sets how much each part blurs.
// Constants: BlurScale c2 (x: length of this pass), MotionVector c3 (camera
// motion in camera axes; w the near distance), ProjData c4 (horizontal and
// negated vertical projection scale), TexCenter c5 (centre of the view in
// texture coordinates). Samplers: the scene s0, the blur mask s1.
#include "ec_pixel.glsl"
#include "ec_post.glsl"
uniform sampler2D s0;
uniform sampler2D s1;

void main() {
  vec2 uv = vTex0.xy;  // texel centres already (screen quad)
  vec4 m = pc[3];
  // The view's extent in texture coordinates.
  vec2 extent = abs(vec2(dFdx(vTex0.x) / dFdx(vTex0.z), dFdy(vTex0.y) / dFdy(vTex0.w)));
  float depth = 100.0 * max(m.w, 1e-3);
  vec2 radial = (uv - pc[5].xy) * (m.z / depth);
  vec2 across = -m.xy * pc[4].xy / depth * 0.5 * extent;
  vec2 blur = (radial + across) * pc[2].x * texture(s1, vTex0.zw).r;
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 8; ++i) sum += SafeHdr(texture(s0, uv + blur * (float(i) / 7.0 - 0.5)).rgb);
  oC0 = vec4(sum / 8.0, 1.0);
}

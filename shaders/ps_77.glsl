// Pixel shader 77: light streak: twelve taps along a diagonal, each the
// direction's step further; bright texels smear along the opposite way.
// Constants: po c0 (of the glare targets), dir c1 (the step in texels), gb1
// to gb3 c2..c4 (the twelve weights). Samplers: the source s0 (point
// filtered, black outside).
#include "ec_pixel.glsl"
#include "ec_post.glsl"
uniform sampler2D s0;

void main() {
  vec2 uv = PixelCentre(vTex0.xy);
  vec2 step = pc[1].xy * pc[0].xy;
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 12; ++i) sum += texture(s0, uv + step * float(i)) * pc[2 + i / 4][i % 4];
  oC0 = sum;
}

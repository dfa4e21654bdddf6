// Pixel shader 77: light streak: twelve taps along a diagonal, each the
// direction's step further; bright texels smear along the opposite way.
// Constants: po c0 (of the glare targets), dir c1 (the step in texels), gb1
// to gb3 c2..c4 (the twelve weights). Samplers: the source s0 (point
// filtered, black outside), of the destination's size: every tap lies on a
// texel centre, so the taps are read by texel index, black outside.
#include "ec_pixel.glsl"
#include "ec_post.glsl"
uniform sampler2D s0;

void main() {
  ivec2 size = textureSize(s0, 0);
  ivec2 at = ivec2(gl_FragCoord.xy);
  ivec2 step = ivec2(round(pc[1].xy));
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 12; ++i) {
    ivec2 p = at + step * i;
    if (all(greaterThanEqual(p, ivec2(0))) && all(lessThan(p, size)))
      sum += texelFetch(s0, p, 0) * pc[2 + i / 4][i % 4];
  }
  oC0 = sum;
}

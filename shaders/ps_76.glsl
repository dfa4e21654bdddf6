// Pixel shader 76: separable Gaussian blur, fifteen taps along one axis.
// Constants: po c0 (of the source), dir c1 (1, 0 across or 0, 1 down), gb1
// c2 and gb2 c3 (the weights of the centre and of taps 1 to 7 each side).
// Samplers: the source s0 (point filtered, clamped), of the destination's
// size: every tap lies on a texel centre, so the taps are read by texel
// index, clamped to the edge as the sampler would.
#include "ec_pixel.glsl"
#include "ec_post.glsl"
uniform sampler2D s0;

void main() {
  ivec2 last = textureSize(s0, 0) - 1;
  ivec2 at = clamp(ivec2(gl_FragCoord.xy), ivec2(0), last);
  ivec2 step = ivec2(pc[1].xy);
  vec4 sum = texelFetch(s0, at, 0) * pc[2].x;
  for (int i = 1; i < 8; ++i) {
    float w = i < 4 ? pc[2][i] : pc[3][i - 4];
    vec4 ahead = texelFetch(s0, clamp(at + step * i, ivec2(0), last), 0);
    vec4 behind = texelFetch(s0, clamp(at - step * i, ivec2(0), last), 0);
    sum += (ahead + behind) * w;
  }
  oC0 = sum;
}

// Pixel shader 76: separable Gaussian blur, fifteen taps along one axis.
// Constants: po c0 (of the source), dir c1 (1, 0 across or 0, 1 down), gb1
// c2 and gb2 c3 (the weights of the centre and of taps 1 to 7 each side).
// Samplers: the source s0 (point filtered).
#include "ec_pixel.glsl"
#include "ec_post.glsl"
uniform sampler2D s0;

void main() {
  vec2 uv = PixelCentre(vTex0.xy);
  vec2 step = pc[1].xy * pc[0].xy;
  vec4 sum = texture(s0, uv) * pc[2].x;
  for (int i = 1; i < 8; ++i) {
    float w = i < 4 ? pc[2][i] : pc[3][i - 4];
    sum += (texture(s0, uv + step * float(i)) + texture(s0, uv - step * float(i))) * w;
  }
  oC0 = sum;
}

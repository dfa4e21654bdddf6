// Pixel shader 73: bloom pyramid, one level down: four bilinear taps one
// source texel out from the centre, a 4 x 4 box of the larger level.
// Constants: po c0 (of the source level). Samplers: Tex0 s0 (linear).
#include "ec_pixel.glsl"
#include "ec_post.glsl"
uniform sampler2D s0;

void main() {
  vec2 uv = PixelCentre(vTex0.xy);
  vec2 o = pc[0].xy;
  oC0 = 0.25 * (texture(s0, uv + vec2(-o.x, -o.y)) + texture(s0, uv + vec2(o.x, -o.y)) +
                texture(s0, uv + vec2(-o.x, o.y)) + texture(s0, uv + o));
}

// Pixel shader 80: the flare picture once more with a radial colour
// fringe: red drawn outward, blue inward.
// Samplers: Tex1 s0 (the flares, linear, black outside).
#include "ec_pixel.glsl"
#include "ec_post.glsl"
uniform sampler2D s0;

void main() {
  vec2 uv = PixelCentre(vTex0.xy);
  vec2 d = (uv - vec2(0.5)) * 0.02;
  oC0 = vec4(texture(s0, uv - d).r, texture(s0, uv).g, texture(s0, uv + d).b, 1.0);
}

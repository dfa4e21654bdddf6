// Pixel shader 79: lens flares from the bloom levels
// Constants: po c0. Samplers: Tex1..5 s0..4, bloom levels s5..6, Mask s7, Halo s8.
#include "ec_pixel.glsl"
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;
uniform sampler2D s4;
uniform sampler2D s5;
uniform sampler2D s6;
uniform sampler2D s7;
uniform sampler2D s8;

void main() {
  vec2 flipped = vec2(1.0) - vTex0.xy;
  vec2 d = flipped - vec2(0.5);
  vec4 sum = texture(s0, vec2(0.5) + d * 0.5) + texture(s1, vec2(0.5) - d * 0.7) + texture(s2, vec2(0.5) + d * 1.3) +
             texture(s3, vec2(0.5) - d * 0.3) + texture(s4, vec2(0.5) + d * 2.0);
  oC0 = sum * 0.2 * texture(s7, vTex0.xy).r + texture(s8, flipped) * 0.1;
}

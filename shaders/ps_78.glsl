// Pixel shader 78: streaks, halo and bloom levels added up
// Samplers: Streak1..4 s0..3, the halo s4, Bloom1 s5, Bloom2..7 s6..11.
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
uniform sampler2D s9;
uniform sampler2D s10;
uniform sampler2D s11;

void main() {
  vec4 streaks = (texture(s0, vTex0.xy) + texture(s1, vTex0.xy) + texture(s2, vTex0.xy) + texture(s3, vTex0.xy)) * 0.25;
  vec4 bloom = texture(s6, vTex0.xy) + texture(s7, vTex0.xy) + texture(s8, vTex0.xy) + texture(s9, vTex0.xy) +
               texture(s10, vTex0.xy) + texture(s11, vTex0.xy) + texture(s5, vTex0.xy);
  oC0 = streaks + texture(s4, vTex0.xy) * 0.5 + bloom * 0.1;
}

// Pixel shader 78: the glare picture: the wide bloom (levels 1 to 6 of the
// pyramid, blurred) with the four streaks and the halo ring. Level 0 (s5) is
// the composite's own sharp bloom and is not added here.
// Samplers: Streak1..Streak4 s0..s3, the halo s4 (point filtered), Bloom2 to
// Bloom7 s6..s11 (linear).
#include "ec_pixel.glsl"
#include "ec_post.glsl"
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;
uniform sampler2D s4;
uniform sampler2D s6;
uniform sampler2D s7;
uniform sampler2D s8;
uniform sampler2D s9;
uniform sampler2D s10;
uniform sampler2D s11;

void main() {
  vec2 uv = PixelCentre(vTex0.xy);
  vec3 streaks = texture(s0, uv).rgb + texture(s1, uv).rgb + texture(s2, uv).rgb + texture(s3, uv).rgb;
  vec3 wide = texture(s6, uv).rgb + texture(s7, uv).rgb + texture(s8, uv).rgb + texture(s9, uv).rgb +
              texture(s10, uv).rgb + texture(s11, uv).rgb;
  oC0 = vec4(wide / 6.0 + streaks * 0.25 + texture(s4, uv).rgb * 0.5, 1.0);
}

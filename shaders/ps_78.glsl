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

// The streaks, the halo and bloom level 1 are of the destination's size:
// their texels are read by index at the destination pixel.
void main() {
  vec2 uv = PixelCentre(vTex0.xy);
  ivec2 at = clamp(ivec2(gl_FragCoord.xy), ivec2(0), textureSize(s0, 0) - 1);
  vec3 streaks = texelFetch(s0, at, 0).rgb + texelFetch(s1, at, 0).rgb + texelFetch(s2, at, 0).rgb +
                 texelFetch(s3, at, 0).rgb;
  vec3 wide = texelFetch(s6, at, 0).rgb + texture(s7, uv).rgb + texture(s8, uv).rgb + texture(s9, uv).rgb +
              texture(s10, uv).rgb + texture(s11, uv).rgb;
  oC0 = vec4(wide / 6.0 + streaks * 0.25 + texelFetch(s4, at, 0).rgb * 0.5, 1.0);
}

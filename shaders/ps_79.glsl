// Pixel shader 79: lens flares: ghosts of the bright parts mirrored through
// the centre of the view at five scales, from ever blurrier bloom levels,
// tinted, with colour fringes and faded towards the edges by the radial
// mask; and the halo ring mirrored the same way.
// Constants: po c0 (of bloom level 0: the fringe is counted in its texels).
// Samplers: Tex1..Tex5 s0..s4 (bloom levels 0 to 4), Mask s7 (the radial
// falloff), Halo s8. All black outside.
#include "ec_pixel.glsl"
#include "ec_post.glsl"
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;
uniform sampler2D s4;
uniform sampler2D s7;
uniform sampler2D s8;

vec3 Ghost(sampler2D tex, vec2 centre, float scale, vec3 tint) {
  vec2 p = vec2(0.5) + centre * scale;
  vec2 fringe = normalize(centre + vec2(1e-5)) * pc[0].xy * 3.0;
  vec3 c = vec3(texture(tex, p + fringe).r, texture(tex, p).g, texture(tex, p - fringe).b);
  return c * tint * texture(s7, p).r;
}

void main() {
  vec2 uv = PixelCentre(vTex0.xy);
  vec2 mirrored = vec2(0.5) - uv;  // from the centre to the mirrored point
  vec3 sum = Ghost(s0, mirrored, 0.5, vec3(1.0, 0.9, 0.8)) +
             Ghost(s1, mirrored, 1.0, vec3(0.8, 0.9, 1.0)) +
             Ghost(s2, mirrored, -0.6, vec3(0.9, 1.0, 0.8)) +
             Ghost(s3, mirrored, 1.6, vec3(1.0, 0.8, 0.9)) +
             Ghost(s4, mirrored, 2.2, vec3(0.8, 0.8, 1.0));
  vec2 h = vec2(0.5) + mirrored;
  oC0 = vec4(sum * 0.1 + texture(s8, h).rgb * texture(s7, h).r * 0.1, 1.0);
}

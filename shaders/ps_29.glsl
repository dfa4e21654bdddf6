// Pixel shader 29: sky dome
// Constants: Strength c0, LightVec c16, SunColor c17, Exposure c20, BloomVal c21, SkyColor1 c30, SkyColor2 c31. Samplers: SkyBallTex s0.
// The sky runs from SkyColor1 at the horizon to SkyColor2 overhead; the
// cloud picture (when Strength.w is 1) covers it by its alpha. Strength.rgb
// is the sky's brightness ("SkyLevel", " SkyRefl" in the environment cube).
// The sun adds a disc that blooms ("Sun", BloomVal.z) and a wide glow.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec3 d = normalize(vTex1.xyz + vec3(0.0, 1e-6, 0.0));
  vec3 sky = mix(pc[30].rgb, pc[31].rgb, sqrt(clamp(d.y, 0.0, 1.0)));
  vec4 clouds = texture(s0, vTex0.xy);
  vec3 c = (pc[0].w > 0.5 ? mix(sky, clouds.rgb, clouds.a) : sky) * pc[0].rgb;
  float toSun = max(dot(d, normalize(pc[16].xyz + vec3(0.0, 1e-6, 0.0))), 0.0);
  c += pc[17].rgb * (pow(toSun, 2000.0) * pc[21].z * 0.1 + pow(toSun, 16.0) * 0.1);
  oC0 = vec4(c, 1.0);
}

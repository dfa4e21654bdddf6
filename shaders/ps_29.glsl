// Pixel shader 29: sky dome
// Constants: Strength c0, LightVec c16, SunColor c17, Exposure c20, BloomVal c21, SkyColor1 c30, SkyColor2 c31. Samplers: SkyBallTex s0.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec3 d = normalize(vTex1.xyz + vec3(0.0, 1e-6, 0.0));
  vec3 sky = mix(pc[31].rgb, pc[30].rgb, clamp(d.y, 0.0, 1.0));
  float sun = pow(max(dot(d, normalize(pc[16].xyz + vec3(0.0, 1e-6, 0.0))), 0.0), 256.0) * pc[21].z;
  vec4 t = texture(s0, vTex0.xy);
  oC0 = vec4(Exposed(mix(sky, t.rgb, t.a * pc[0].x) + pc[17].rgb * sun), 1.0);
}

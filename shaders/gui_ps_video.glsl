// The GUI's video pixel program: the three 8-bit planes of a video picture
// (Y at full size, U and V at half size, video range) turned into colour
// (ITU-R BT.601), times the vertex colour
// Samplers: s0 Y, s1 U, s2 V.
#include "ec_io.glsl"
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;

void main() {
  float y = 1.164383 * (texture(s0, vTex0.xy).r - 0.062745);
  float u = texture(s1, vTex0.xy).r - 0.501961;
  float v = texture(s2, vTex0.xy).r - 0.501961;
  vec3 rgb = vec3(y + 1.596027 * v, y - 0.391762 * u - 0.812968 * v, y + 2.017232 * u);
  oC0 = vec4(clamp(rgb, 0.0, 1.0), 1.0) * vColor0;
}

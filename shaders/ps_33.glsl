// Pixel shader 33: trees (trunks and leaf cards)
// Constants: light set LightVec c16, SunColor c17, Exposure c20, FogColor c29; Ambient c0 (twice the sun's colour, w the wrap of the sun's light); AmbObjL c10, AmbObjH c11. Samplers: TreeTex s0.
// The sun's light wraps around trunk and crown, so their far side is not
// black; the vertex program hands over the sun's share (vColor0, alpha the
// fade) and a flat share of the sun (vColor1); the scenario's ambient
// object light comes on top.
#include "ec_pixel.glsl"
uniform sampler2D s0;

void main() {
  vec4 t = texture(s0, vTex0.xy);
  vec3 n = normalize(vNormal.xyz + vec3(0.0, 1e-6, 0.0));
  vec3 l = normalize(pc[16].xyz + vec3(0.0, 1e-6, 0.0));
  float wrap = max(dot(n, l) * pc[0].w + (1.0 - pc[0].w), 0.0);
  vec3 ambient = mix(pc[10].rgb, pc[11].rgb, n.y * 0.5 + 0.5);
  vec3 light = pc[0].rgb * (vColor0.rgb * wrap + vColor1.rgb) * 0.5 + ambient;
  oC0 = Fogged(vec4(Decoloured(t.rgb) * light, t.a * vColor0.a));
}

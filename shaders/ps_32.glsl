// Pixel shader 32: the particles (smoke, fire, dust and spray)
// Constants: shadow set SelCascade c35, ShadowMats c36..47, ShadowsFlag b1, ShadowMap s7; LightVec c16, SunColor c17; the sky's ambient c0 and sun c1 (linear). Samplers: WolkTex s0 (the particle atlas, read as sRGB), the sky's diffuse-light cube s1.
// The channel mask picks the atlas channels that make the puff: red is a
// smoke cell, which covers what is behind it and is lit by the sky and the
// sun; green is a fire cell, which glows and only adds its light. Blending
// is premultiplied (one, inverse source alpha).
#define EC_SHADOW_SET 1
#include "ec_pixel.glsl"
uniform sampler2D s0;
uniform samplerCube s1;

void main() {
  vec4 t = texture(s0, vTex0.xy);
  float cover = clamp(dot(t.rgb, vColor1.rgb), 0.0, 1.0) * vColor0.a * (1.0 - vWorld.w);
  vec3 n = normalize(vNormal.xyz + vec3(0.0, 1e-6, 0.0));
  // Wrapped sun light: a puff is lit through, not only on its sunny side.
  vec3 sun = pc[17].rgb * (0.5 + 0.5 * dot(n, normalize(pc[16].xyz + vec3(0.0, 1e-6, 0.0)))) * ShadowTerm();
  vec3 lit = pc[0].rgb + pc[1].rgb * texture(s1, n).rgb + sun;
  float smoke = vColor1.r;
  vec3 colour = pow(vColor0.rgb, vec3(2.2)) * mix(vec3(1.0), lit, smoke);
  oC0 = vec4(colour * cover, cover * smoke);
}

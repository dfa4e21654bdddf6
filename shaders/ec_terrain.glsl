// The lit ground of the terrain programs (pixel shaders 5 to 24): the
// terrain vertex programs hand over the layer coordinates (vTex0.xy the
// first layer through TexMat1, vTex0.zw the second through TexMat2, vTex1.xy
// the detail layer), the blend weights of the layers (vColor0: x the second
// layer, y the third), the sky light that reaches the vertex (vColor1.rgb:
// AmbLevel's colour times the vertex's baked light) and how much sun it sees
// (vColor1.a, 0 inside the scenery's baked shadow), the normal, the world
// position with its fog amount and the view's camera space.
#define EC_SHADOW_SET 1
#include "ec_pixel.glsl"

// The second layer's coordinates: TexUVMod1 (c12) scales and moves them.
vec2 SecondLayerUv() { return vTex0.zw * pc[12].xy + pc[12].zw; }

// Sky light and the sun through the cascaded shadow.
vec3 TerrainLight() {
  float sun = ShadowTerm() * vColor1.a;
  return vColor1.rgb + SunLight(vNormal.xyz, sun);
}

// The lit and fogged colour of an albedo (its alpha kept).
vec4 TerrainColour(vec4 albedo) {
  return Fogged(vec4(Decoloured(albedo.rgb) * TerrainLight(), albedo.a));
}

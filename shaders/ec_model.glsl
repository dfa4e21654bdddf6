// The lit surface of the model programs (pixel shaders 48 to 55), from the
// material registers of the body set: DiffColor c0 (.w the opacity),
// AmbColor c1, SpecColor c2, MetalColor c3, ReflColor c4, XDiffuse c5,
// XSpecular c6 (.w the glow level of a lit lamp), SpecSize c7 (first
// lobe's exponent, its strength, second lobe's exponent),
// FallOffLevel c8 (wrap of the sun light, its remainder, grazing darkening
// exponent), FresnelLevel c9 (grazing part, facing part, exponent, total),
// AmbObjL c10 and AmbObjH c11 (the ambient light from below and from
// above), the environment cube on s9; with LightVec c16 (towards the sun),
// SunColor c17, FogColor c29 and the shadow set. The vertex programs hand
// over the world normal, the direction to the camera, the fog amount and the
// tunnel light (vColor1).
#define EC_SHADOW_SET 1
#include "ec_pixel.glsl"
uniform samplerCube s9;

const float kLampGlow = 2.0;

struct ModelSurface {
  vec3 albedo;      // texture colour (white when untextured)
  vec3 specTint;    // multiplies both specular lobes and the reflection
  float specMask;   // 0..1: how much of them shows
  bool metalLobe;   // the second (metal) lobe takes part
};

ModelSurface PlainSurface(vec3 albedo) {
  ModelSurface s;
  s.albedo = albedo;
  s.specTint = vec3(1.0);
  s.specMask = 1.0;
  s.metalLobe = true;
  return s;
}

// The light that reaches the surface, split into the part that the
// material's colours and texture filter (diffuse and ambient) and the part
// that they do not (highlights and reflection).
struct ModelLight {
  vec3 diffuse;
  vec3 specular;
};

ModelLight LightModel(ModelSurface s) {
  vec3 n = normalize(vNormal.xyz + vec3(0.0, 1e-6, 0.0));
  vec3 e = normalize(vEye.xyz + vec3(0.0, 1e-6, 0.0));
  vec3 l = normalize(pc[16].xyz + vec3(0.0, 1e-6, 0.0));
  float shadow = ShadowTerm();
  float ndl = dot(n, l);
  float ndv = clamp(dot(n, e), 0.0, 1.0);
  float sun = clamp(ndl * pc[8].y + pc[8].x, 0.0, 1.0) * shadow;
  float edge = pc[8].z > 0.0 ? pow(max(ndv, 1e-3), pc[8].z) : 1.0;
  vec3 ambient = mix(pc[10].rgb, pc[11].rgb, n.y * 0.5 + 0.5);

  ModelLight o;
  o.diffuse = (s.albedo * (pc[0].rgb * (pc[17].rgb * sun + vColor1.rgb) + pc[1].rgb * ambient)) * edge;
  // A lit lamp (XSpecular.w, the material's glow level) shines in its own
  // colour, twice as bright as full sun on it.
  o.diffuse += s.albedo * pc[0].rgb * (pc[6].w * kLampGlow);

  float ndh = max(dot(n, normalize(l + e)), 0.0);
  float lit = ndl > 0.0 ? shadow : 0.0;
  vec3 lobes = pc[2].rgb * pow(ndh, max(pc[7].x, 1.0)) * pc[7].y;
  if (s.metalLobe) lobes += pc[3].rgb * pow(ndh, max(pc[7].z, 1.0));
  vec3 highlight = lobes * pc[17].rgb * lit;
  float fresnel = pc[9].x * pow(1.0 - ndv, max(pc[9].z, 0.0)) + pc[9].y;
  vec3 reflection = texture(s9, reflect(-e, n)).rgb * pc[4].rgb * fresnel;
  o.specular = (highlight + reflection) * s.specTint * s.specMask;
  return o;
}

vec4 ModelColour(vec3 rgb, float alpha) { return Fogged(vec4(rgb, alpha)); }

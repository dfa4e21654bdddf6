// Helpers of the post-processing programs (rows 63 to 84).
//
// The pass quads put their texture coordinates on pixel corners, as Direct3D
// 9 rasterises them: a pixel's interpolated coordinate lies half a pixel
// before its centre. PixelCentre moves it onto the centre of the destination
// pixel, so that every pass samples where its texels are.

// One destination pixel in the units of `uv` (x right, y down).
vec2 PixelStep(vec2 uv) { return abs(vec2(dFdx(uv.x), dFdy(uv.y))); }
vec2 PixelCentre(vec2 uv) { return uv + 0.5 * PixelStep(uv); }

float Luminance(vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }

// Scene colours as the chain takes them: no negative, infinite or NaN
// channel, nothing above the largest half float.
vec3 SafeHdr(vec3 c) {
  if (any(isnan(c))) return vec3(0.0);
  return clamp(c, vec3(0.0), vec3(65504.0));
}

// The brightness (exposed units) above which a colour blooms.
const float kBloomThreshold = 1.0;

// Exposure scale of an adapted luminance: Exposure (c20.x) is the value the
// adapted luminance is brought to; ExpLevel (c20.y) is the lowest adapted
// luminance the eye follows, so dark scenes are not lifted without limit.
// An adapted value of 0 means no history yet: the plain exposure.
float ExposureScale(float adapted) {
  float exposure = pc[20].x;
  if (!(adapted > 0.0)) return exposure;
  return min(exposure / max(adapted, max(pc[20].y, 1e-4)), 65504.0);
}

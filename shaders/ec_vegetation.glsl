// Leaf cards of the vegetation: quads that turn to the viewer (or to the
// light in the shadow view) about their centre.

// The world position of a card corner. `centre` is the card's centre in the
// world, `facing` the direction the card is seen along, `corner` the
// corner's offset across (x) and up (y) in units of `size`; `lean` moves the
// top of the card sideways by that much of its height, and `upTilt` (0..1)
// tips the card's up axis from the vertical towards the viewer's.
vec3 CardCorner(vec3 centre, vec3 facing, vec2 corner, float size, float lean, float upTilt) {
  vec3 f = facing;
  if (dot(f, f) < 1e-8) f = vec3(0.0, 0.0, 1.0);
  f = normalize(f);
  vec3 up = vec3(0.0, 1.0, 0.0);
  vec3 right = cross(up, f);
  float across = length(right);
  right = across > 1e-4 ? right / across : vec3(1.0, 0.0, 0.0);
  vec3 viewUp = normalize(cross(f, right));
  vec3 u = normalize(mix(up, viewUp, clamp(upTilt, 0.0, 1.0)));
  return centre + (right * (corner.x + lean * corner.y) + u * corner.y) * size;
}

// The size an instance's 4x3 world matrix scales by (its first column).
float InstanceScale(vec4 row0, vec4 row1, vec4 row2) {
  return length(vec3(row0.x, row1.x, row2.x));
}

// Leaf variants are a shade darker each.
float VariantShade(float variant) {
  return 1.0 - 0.06 * mod(max(variant, 0.0), 4.0);
}

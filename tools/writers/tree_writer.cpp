/*
 * Generates sample trees of two file kinds and turns them into bytes. MakeTree and
 * MakeImpostorTree fill a plain struct from a few dimensions, sharing Trunk for the stem and
 * CardPlace and CardIndices for the leaf cards. BuildTree and BuildTrx then write such a struct
 * field by field, without checking that its parts agree. The order of the writes is the file
 * layout, so it must not change. Overrides replace only the numbers in the header while the arrays
 * still go out in full, and a cut is applied last, to the finished bytes.
 */
#include "writers/tree_writer.h"

#include <cmath>

#include "writers/byte_writer.h"

namespace testsupport {

namespace {

constexpr float kPi = 3.14159265f;

// A cut at 0 still counts as set, so it is not the same as leaving `cutAt` empty.
std::string Cut(const ByteWriter& w, const std::optional<size_t>& cutAt) {
  return cutAt ? w.Prefix(*cutAt) : w.str();
}

// The triangle (a, b, c) of `indices`, turned so that it faces along
// `outward` (seen from there its corners run clockwise, as the renderer's
// culling wants front faces).
void Triangle(std::vector<uint16_t>& indices, const float* pa, const float* pb, const float* pc, uint16_t a,
              uint16_t b, uint16_t c, const float* outward) {
  const float u[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
  const float v[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
  const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  // The corners keep their order when the cross product of the two edges points along `outward`,
  // otherwise b and c swap. On the first side of a four-sided trunk (0 to 90 degrees) it points
  // inwards, so corners 0, 1, 2 go out as 0, 2, 1.
  const bool along = n[0] * outward[0] + n[1] * outward[1] + n[2] * outward[2] >= 0.0f;
  indices.insert(indices.end(), {a, along ? b : c, along ? c : b});
}

// The sides of a prism trunk: four vertices and two triangles per side,
// every vertex given by `emit(position, normal, uv)`, which returns its index.
template <class Emit>
void Trunk(int sides, float radius, float height, std::vector<uint16_t>& indices, Emit emit) {
  // Neighbouring sides share no vertices, because each side has one flat normal, taken at its
  // middle angle. Eight sides give 32 vertices and 48 indices; the ends stay open.
  for (int k = 0; k < sides; ++k) {
    const float a0 = 2.0f * kPi * float(k) / float(sides), a1 = 2.0f * kPi * float(k + 1) / float(sides);
    const float mid = (a0 + a1) * 0.5f;
    const float n[3] = {std::cos(mid), 0.0f, std::sin(mid)};
    const float p[4][3] = {{radius * std::cos(a0), 0.0f, radius * std::sin(a0)},
                           {radius * std::cos(a1), 0.0f, radius * std::sin(a1)},
                           {radius * std::cos(a1), height, radius * std::sin(a1)},
                           {radius * std::cos(a0), height, radius * std::sin(a0)}};
    const float u0 = float(k) / float(sides), u1 = float(k + 1) / float(sides);
    const float uv[4][2] = {{u0, 1}, {u1, 1}, {u1, 0}, {u0, 0}};
    uint16_t i[4];
    for (int c = 0; c < 4; ++c) i[c] = emit(p[c], n, uv[c]);
    Triangle(indices, p[0], p[1], p[2], i[0], i[1], i[2], n);
    Triangle(indices, p[0], p[2], p[3], i[0], i[2], i[3], n);
  }
}

// Places of the crown's cards, spread so that every leading part of the
// list is spread over the whole crown.
void CardPlace(int i, float height, float crownRadius, float* out) {
  // The golden ratio's fraction spreads the heights and the golden angle (in radians) the
  // directions, so a prefix of the cards still covers the crown. Card 0 has t = 0 and lands 0.6
  // radii below the crown's centre, 0.56 radii from the axis.
  const float t = float(i) * 0.618034f - std::floor(float(i) * 0.618034f);
  const float a = float(i) * 2.399963f;
  const float h = crownRadius * (2.0f * t - 1.0f) * 0.6f;
  const float r = std::sqrt(std::fmax(crownRadius * crownRadius - h * h, 0.0f)) * 0.7f;
  out[0] = r * std::cos(a);
  out[1] = height + h;
  out[2] = r * std::sin(a);
}

// The two tables go together by corner number: v is 1 at the bottom edge and 0 at the top.
const float kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
const float kCornerUv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

// The twelve indices of a card at corner `b`: both of its sides.
void CardIndices(std::vector<uint16_t>& indices, uint16_t b) {
  // For b = 4 the front is 4, 5, 6 and 4, 6, 7, the back 4, 6, 5 and 4, 7, 6.
  indices.insert(indices.end(), {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3), b,
                                 uint16_t(b + 2), uint16_t(b + 1), b, uint16_t(b + 3), uint16_t(b + 2)});
}

}  // namespace

std::string BuildTree(const TreeFile& f) {
  ByteWriter w;
  w.U32(f.magic);
  w.I32(f.vertexCountOverride.value_or(int32_t(f.vertices.size())));
  // This count comes from `cardVertexCount`, not from the size of `cards`, so whoever fills the
  // struct keeps the two equal.
  w.I32(f.cardCountOverride.value_or(f.cardVertexCount));
  w.I32(f.indexCountOverride.value_or(int32_t(f.indices.size())));
  w.FixedString(f.trunkTexture, 64);
  w.FixedString(f.leafTexture, 64);
  // The two level tables take 48 and 60 bytes and bring the part before the vertices to 252 bytes.
  for (const TreeMeshLevelW& l : f.mesh)
    w.I32(l.firstVertex).I32(l.vertexCount).I32(l.firstIndex).I32(l.triangleCount);
  for (const TreeCardLevelW& l : f.cardLevels)
    w.I32(l.firstVertex).I32(l.vertexCount).I32(l.firstIndex).I32(l.groupCount).I32(l.unused);
  for (const TreeVertexW& v : f.vertices) {
    for (float x : v.pos) w.F32(x);
    for (float x : v.normal) w.F32(x);
    for (float x : v.uv) w.F32(x);
  }
  // Only card corners have such a record; the trunk's vertices have none.
  for (const TreeCardW& c : f.cards) {
    for (float x : c.centre) w.F32(x);
    w.U32(c.tint);
  }
  for (uint16_t i : f.indices) w.U16(i);
  return Cut(w, f.cutAt);
}

TreeFile MakeTree(float height, float crownRadius, int cards, float cardSize, const std::string& trunkTexture,
                  const std::string& leafTexture) {
  TreeFile t;
  t.trunkTexture = trunkTexture;
  t.leafTexture = leafTexture;
  const float crownCentre[3] = {0.0f, height, 0.0f};
  // The cards first: their corners lead the vertices.
  for (int i = 0; i < cards; ++i) {
    TreeCardW card;
    CardPlace(i, height, crownRadius, card.centre);
    float n[3] = {card.centre[0] - crownCentre[0], card.centre[1] - crownCentre[1],
                  card.centre[2] - crownCentre[2]};
    const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Normals point away from the crown's centre, which shades the flat cards like a round crown.
    // Cards lie at least 0.7 radii from it, so the upward fallback below matters only for a crown
    // of almost no radius.
    for (float& x : n) x = l > 1e-4f ? x / l : 0.0f;
    if (l <= 1e-4f) n[1] = 1.0f;
    for (int c = 0; c < 4; ++c) {
      TreeVertexW v;
      v.pos[0] = kCorner[c][0] * cardSize;
      v.pos[1] = kCorner[c][1] * cardSize;
      for (int k = 0; k < 3; ++k) v.normal[k] = n[k];
      v.uv[0] = kCornerUv[c][0];
      v.uv[1] = kCornerUv[c][1];
      t.vertices.push_back(v);
      // The same record goes in once per corner, which keeps `cards` parallel to the leading
      // vertices.
      t.cards.push_back(card);
    }
    // Indices have 16 bits: the cards' corners and the trunks' 48 vertices together must not
    // exceed 65536, which allows 16372 cards.
    CardIndices(t.indices, uint16_t(i * 4));
  }
  t.cardVertexCount = cards * 4;
  // All three levels start at vertex and index 0 and draw a shorter prefix of the same cards. Ten
  // cards give 10, 5 and 2 groups, and 40, 20 and 8 vertices.
  const int counts[3] = {cards, cards / 2, cards / 4};
  for (int l = 0; l < 3; ++l) t.cardLevels[l] = TreeCardLevelW{0, counts[l] * 4, 0, counts[l], 0};

  // The trunks: eight sides, then four.
  const int sides[2] = {8, 4};
  for (int l = 0; l < 2; ++l) {
    TreeMeshLevelW& level = t.mesh[l];
    // The starts are taken before Trunk appends and the counts from the growth afterwards. With
    // ten cards the first trunk starts at vertex 40 and index 120, the second at vertex 72 and
    // index 168.
    level.firstVertex = int32_t(t.vertices.size());
    level.firstIndex = int32_t(t.indices.size());
    Trunk(sides[l], crownRadius * 0.12f, height, t.indices,
          [&](const float* p, const float* n, const float* uv) {
            TreeVertexW v;
            for (int k = 0; k < 3; ++k) v.pos[k] = p[k], v.normal[k] = n[k];
            v.uv[0] = uv[0];
            // The texture repeats once per half crown radius of height: height 8 with radius 2
            // runs v from 8 at the foot to 0 at the top. The crown radius must not be 0 here.
            v.uv[1] = uv[1] * height / (crownRadius * 0.5f);
            t.vertices.push_back(v);
            // The index counts from the start of the whole vertex list, not from the level's first
            // vertex.
            return uint16_t(t.vertices.size() - 1);
          });
    level.vertexCount = int32_t(t.vertices.size()) - level.firstVertex;
    level.triangleCount = (int32_t(t.indices.size()) - level.firstIndex) / 3;
  }
  t.mesh[2] = TreeMeshLevelW{};
  return t;
}

std::string BuildTrx(const TrxFile& f) {
  ByteWriter w;
  w.U32(f.magic).U32(f.version);
  // Index lists are counted in triangles, so their sizes should be multiples of three. The order
  // here is also the order of `countOverride`.
  const uint32_t counts[9] = {
      uint32_t(f.vertices.size()),   uint32_t(f.meshIndices.size() / 3), uint32_t(f.meshGroups.size()),
      uint32_t(f.meshLevels.size()), uint32_t(f.cards.size()),           uint32_t(f.cardIndices.size() / 3),
      uint32_t(f.cardGroups.size()), uint32_t(f.cardLevels.size()),      uint32_t(f.materials.size())};
  for (int i = 0; i < 9; ++i) w.U32(f.countOverride[i].value_or(counts[i]));
  for (float x : f.centre) w.F32(x);
  w.F32(f.radius);
  auto group = [&w](const TrxGroupW& g) {
    for (int32_t v : {g.material, g.unused, g.firstVertex, g.vertexCount, g.firstIndex, g.triangleCount})
      w.I32(v);
  };
  auto level = [&w](const TrxLevelW& l) {
    for (uint16_t v : {l.firstGroup, l.groupCount, l.firstLevel, l.endLevel}) w.U16(v);
  };
  for (const TrxVertexW& v : f.vertices) {
    for (float x : v.pos) w.F32(x);
    for (float x : v.normal) w.F32(x);
    for (float x : v.uv0) w.F32(x);
    for (float x : v.uv1) w.F32(x);
  }
  for (uint16_t i : f.meshIndices) w.U16(i);
  for (const TrxGroupW& g : f.meshGroups) group(g);
  for (const TrxLevelW& l : f.meshLevels) level(l);
  for (const TrxCardW& c : f.cards) {
    for (float x : c.corner) w.F32(x);
    for (float x : c.direction) w.F32(x);
    w.F32(c.spare);
    for (float x : c.uv) w.F32(x);
    for (float x : c.place) w.F32(x);
    w.U32(c.tint);
  }
  for (uint16_t i : f.cardIndices) w.U16(i);
  for (const TrxGroupW& g : f.cardGroups) group(g);
  for (const TrxLevelW& l : f.cardLevels) level(l);
  // Each material takes 336 bytes: its number and 332 zero bytes.
  for (int32_t m : f.materials) w.I32(m).Zeros(332);
  return Cut(w, f.cutAt);
}

TrxFile MakeImpostorTree(float height, float crownRadius, int cards, float cardSize) {
  TrxFile t;
  Trunk(4, crownRadius * 0.12f, height, t.meshIndices, [&](const float* p, const float* n, const float* uv) {
    TrxVertexW v;
    for (int k = 0; k < 3; ++k) v.pos[k] = p[k], v.normal[k] = n[k];
    v.uv0[0] = v.uv1[0] = uv[0];
    v.uv0[1] = v.uv1[1] = uv[1];
    t.vertices.push_back(v);
    return uint16_t(t.vertices.size() - 1);
  });
  // One group covers the whole trunk, and its level entry below spans levels 0 up to, but not
  // including, 2.
  t.meshGroups = {TrxGroupW{0, 0, 0, int32_t(t.vertices.size()), 0, int32_t(t.meshIndices.size() / 3)}};
  t.meshLevels = {TrxLevelW{0, 1, 0, 2}};
  for (int i = 0; i < cards; ++i) {
    float place[3];
    CardPlace(i, height, crownRadius, place);
    for (int c = 0; c < 4; ++c) {
      TrxCardW card;
      card.corner[0] = kCorner[c][0] * cardSize;
      card.corner[1] = kCorner[c][1] * cardSize;
      card.uv[0] = kCornerUv[c][0];
      card.uv[1] = kCornerUv[c][1];
      for (int k = 0; k < 3; ++k) card.place[k] = place[k];
      t.cards.push_back(card);
    }
    CardIndices(t.cardIndices, uint16_t(i * 4));
  }
  const int counts[3] = {cards, cards / 2, cards / 4};
  for (int l = 0; l < 3; ++l) {
    // Vertices and triangles have the same count because a card has four corners and, with both
    // sides, four triangles. The first index is 0 in each group, as the levels share the leading
    // cards.
    t.cardGroups.push_back(TrxGroupW{1, 0, 0, counts[l] * 4, 0, counts[l] * 4});
    t.cardLevels.push_back(TrxLevelW{uint16_t(l), 1, uint16_t(l), uint16_t(l + 1)});
  }
  t.materials = {0, 1};
  // The highest card centre is 0.6 radii above the trunk's top, and the card's half-size comes on
  // top. Height 10, crown radius 5 and card size 2 give a top of 15, a centre at 7.5 and a radius
  // of about 9.01.
  const float top = height + crownRadius * 0.6f + cardSize;
  t.centre[1] = top * 0.5f;
  t.radius = std::sqrt(top * top * 0.25f + crownRadius * crownRadius);
  return t;
}

MtlFile MakeImpostorMtl(const std::string& trunkTexture, const std::string& leafTexture) {
  MtlFile mtl;
  // The numbers 0 and 1 must match the materials that MakeImpostorTree gives its trunk and card
  // groups.
  mtl.materials = {MakeTexturedMaterial(0, trunkTexture), MakeTexturedMaterial(1, leafTexture, 4)};
  mtl.materials[1].specular = {0x000000};
  return mtl;
}

}  // namespace testsupport

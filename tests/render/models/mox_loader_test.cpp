// LoadMox: file forms, the model record, truncated and corrupt files, slots.
#include <cmath>
#include <cstring>
#include <functional>

#include "model_fixture.h"

namespace {

using namespace model_fixture;
using testsupport::AppendBox;
using testsupport::MakeNode;
using testsupport::MoxMarkerRecord;

// Two boxes: the body (group 0, material id 10) owned by node "Root", the
// roof (group 1, material id 20) owned by its child "Roof" at (0, 2, 0).
// Three markers: two on the roof, one on the root.
MoxFile TwoNodeModel() {
  MoxFile f;
  // The box corners fix the sizes checked later. The body reaches (2, 1, 4) from its node, a
  // radius of sqrt(4 + 1 + 16). The roof spans y from 1 to 2, so its farthest corner is (1, 2, 1)
  // and its radius sqrt(6).
  const float bodyCentre[3] = {0, 0, 0}, bodyHalf[3] = {2, 1, 4};
  const float roofCentre[3] = {0, 1.5f, 0}, roofHalf[3] = {1, 0.5f, 1};
  // Each box adds 24 vertices and 12 triangles. The body therefore owns vertices 0 to 23 and the
  // roof 24 to 47; tests that pick vertex 5, 23, 24 or 30 rely on this order.
  AppendBox(f, bodyCentre, bodyHalf, 0);
  AppendBox(f, roofCentre, roofHalf, 1);
  f.materialIds = {10, 20};
  f.nodes.push_back(MakeNode("Root", 0, 1));
  const float up[3] = {0, 2, 0};
  f.nodes.push_back(MakeNode("Roof", 1, 1, up));
  // Both directions of the link are written by hand: the parent's firstChild and the child's
  // parent index. Tests that damage the hierarchy start from this consistent pair.
  f.nodes[0].firstChild = 1;
  f.nodes[1].parent = 0;
  f.nodes[1].words[3] = 5;
  f.nodes[1].flags = 6;
  // Markers a and c share owner 1 with b between them in the file, so a node's marker list has to
  // skip over a record that belongs to another node.
  MoxMarkerRecord a, b, c;
  a.kind = 7;
  a.owner = 1;
  a.colour = 0x00FF0000;  // alpha 0 is read as 255
  a.matrix[12] = 1;
  a.matrix[13] = 2;
  a.matrix[14] = 3;
  b.kind = 8;
  b.owner = 0;
  c.kind = 9;
  c.owner = 1;
  c.colour = 0x80123456;
  f.markers = {a, b, c};
  return f;
}

MtlFile TwoNodeMaterials() {
  MtlFile m;
  MtlMaterial body;
  body.id = 10;
  body.diffuse = {0x112233};
  MtlMaterial roof;
  roof.id = 20;
  // The third value is what makes the roof count as transparent; the body keeps the default class
  // and stays opaque, so one model covers both passes.
  roof.matClass = std::array<int, 4>{0, 0, 1, 0};  // alpha-blended, untextured
  m.materials = {body, roof};
  return m;
}

// Returns a copy of the whole buffer: offset 0 with size 0 locks all of it, and the length comes
// from the buffer's own description. Because the bytes are copied before Unlock, the result stays
// valid after the model is freed.
std::vector<uint8_t> LockedBytes(gfx::VertexBuffer* vb) {
  void* p = nullptr;
  gfx::D3DVERTEXBUFFER_DESC d;
  vb->GetDesc(&d);
  EXPECT_TRUE(SUCCEEDED(vb->Lock(0, 0, &p, gfx::D3DLOCK_READONLY)));
  std::vector<uint8_t> out(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + d.Size);
  vb->Unlock();
  return out;
}

std::vector<uint8_t> LockedBytes(gfx::IndexBuffer* ib) {
  void* p = nullptr;
  gfx::D3DINDEXBUFFER_DESC d;
  ib->GetDesc(&d);
  EXPECT_TRUE(SUCCEEDED(ib->Lock(0, 0, &p, gfx::D3DLOCK_READONLY)));
  std::vector<uint8_t> out(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + d.Size);
  ib->Unlock();
  return out;
}

std::vector<uint8_t> FileVertexBytes(const MoxFile& f) {
  std::string all = testsupport::BuildMox(f);
  // The vertex block starts right after the 32-byte header and holds 40 bytes for each vertex, so
  // 48 vertices fill bytes 32 to 1951. The expected bytes are cut from the built file rather than
  // assembled a second time here.
  return std::vector<uint8_t>(all.begin() + 32, all.begin() + 32 + 40 * long(f.vertices.size()));
}

class MoxLoadTest : public ModelTest {};

// Loads one complete model and follows each block from the file to its place in the record. The
// expected numbers come from TwoNodeModel and TwoNodeMaterials, so a change to either helper must
// be carried over here.
TEST_F(MoxLoadTest, ModelRecordHoldsEveryBlockOfTheFile) {
  MoxFile f = TwoNodeModel();
  WriteMox("Models/car.mox", f);
  WriteMtl("Models/car.MTL", TwoNodeMaterials());
  // The path differs from the written names in letter case and in its separator, so this load also
  // depends on a lookup that ignores both. The material file is found beside the model without
  // being named.
  int slot = Load("Models\\CAR.MOX");
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(ModelCount, 1);
  const MoxModel& m = *ModelTable[slot];
  EXPECT_EQ(m.VertexCount, 48);
  EXPECT_EQ(m.TriangleCount, 24);
  EXPECT_EQ(m.GroupCount, 2);
  EXPECT_EQ(m.MaterialCount, 2);
  EXPECT_EQ(m.NodeCount, 2);
  EXPECT_EQ(m.MarkerCount, 3);
  EXPECT_EQ(m.VertexDataSize, 48u * 40u);
  EXPECT_FALSE(m.Index32);
  EXPECT_EQ(m.Stage2Owner, -1);
  EXPECT_EQ(AltModelTable[slot], nullptr);
  EXPECT_EQ(ModelHullTable[slot], nullptr);

  // Buffers: the file's vertices and indices as they stand.
  EXPECT_EQ(LockedBytes(m.VertexBuffer), FileVertexBytes(f));
  std::vector<uint8_t> ib = LockedBytes(m.IndexBuffer);
  // This must be an ASSERT: the loop below reads two bytes for each index of the file and would
  // run past a shorter buffer.
  ASSERT_EQ(ib.size(), f.indices.size() * 2);
  for (size_t i = 0; i < f.indices.size(); ++i) {
    uint16_t v;
    std::memcpy(&v, &ib[i * 2], 2);
    EXPECT_EQ(v, f.indices[i]);
  }

  // Groups, materials.
  EXPECT_EQ(m.Groups[1].FirstTriangle, 12);
  EXPECT_EQ(m.Groups[1].TriangleCount, 12);
  EXPECT_EQ(m.Groups[1].FirstVertex, 24);
  EXPECT_EQ(m.Groups[1].LastVertex, 47);
  // Material is a position in the material table, not an id: the roof's group holds 1, which leads
  // to the material with id 20.
  EXPECT_EQ(m.Groups[1].Material, 1);
  EXPECT_EQ(m.Materials[0].Id, 10);
  EXPECT_EQ(m.Materials[0].Diffuse, 0x112233u);
  EXPECT_STREQ(m.Materials[0].TexFolder, "Tex");
  // The roof's section sets neither of these two values, so 79 and 80 are the defaults that a
  // material has before its file is read.
  EXPECT_EQ(m.Materials[1].SpecSize[0], 79);
  EXPECT_EQ(m.Materials[1].Fresnel[2], 80);
  EXPECT_EQ(m.Materials[1].TexScale[0], 1.0f);  // 0 becomes 1 and is stored back
  EXPECT_EQ(m.OpaqueGroups, 1);
  EXPECT_EQ(m.TransparentGroups, 1);

  // Nodes: links, pass flags, bounds, world transforms.
  const MoxNode& root = m.Nodes[0];
  const MoxNode& roof = m.Nodes[1];
  EXPECT_STREQ(roof.Name, "Roof");
  EXPECT_EQ(root.FirstChild, 1);
  EXPECT_EQ(roof.Parent, 0);
  EXPECT_EQ(ControlKind(roof), 5);
  EXPECT_EQ(roof.Flags, 6u);
  EXPECT_EQ(roof.CollisionGroup, -1);
  EXPECT_EQ(root.PassFlags, kPassOpaque);
  EXPECT_EQ(roof.PassFlags, kPassTransparent);
  // Both radii are measured from the node's own origin, not from the centre of its box. The roof's
  // box centre lies at y = 1.5, yet its radius is the distance from (0, 0, 0) to (1, 2, 1).
  EXPECT_FLOAT_EQ(NodeRadius(root), std::sqrt(21.0f));
  EXPECT_FLOAT_EQ(NodeRadius(roof), std::sqrt(6.0f));
  // A node's box stays in its own space: y runs from 1 to 2 here although the node itself is
  // raised by 2. Only the model's box further down includes that shift.
  EXPECT_EQ(roof.BoxMin[1], 1.0f);
  EXPECT_EQ(roof.BoxMax[1], 2.0f);
  EXPECT_FLOAT_EQ(m.Radius, std::sqrt(21.0f));  // above 2 + sqrt(6)
  EXPECT_EQ(roof.WorldPosition[1], 2.0f);
  // Elements 12 to 14 of a matrix hold the translation, so the roof's height stands in element 13
  // and equals WorldPosition[1].
  EXPECT_EQ(roof.World[13], 2.0f);
  // The model box joins the node boxes after moving them by their world transforms. The roof's 1
  // to 2 becomes 3 to 4 in y, which lifts the top to 4; the body decides the other limits.
  const float boxMin[3] = {-2, -1, -4}, boxMax[3] = {2, 4, 4};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(m.BoxMin[k], boxMin[k]);
    EXPECT_EQ(m.BoxMax[k], boxMax[k]);
  }

  // Markers: alpha forced, each node's list in ascending order.
  EXPECT_EQ(m.Markers[0].Colour, 0xFFFF0000u);
  EXPECT_EQ(m.Markers[2].Colour, 0x80123456u);
  EXPECT_EQ(m.Markers[0].Position[2], 3.0f);
  // Marker lists are chained by index: FirstMarker gives the head, NextMarker the following one,
  // and -1 ends the list. The roof's list runs 0, 2, -1 and the root's 1, -1.
  EXPECT_EQ(root.FirstMarker, 1);
  EXPECT_EQ(m.Markers[1].NextMarker, -1);
  EXPECT_EQ(roof.FirstMarker, 0);
  EXPECT_EQ(m.Markers[0].NextMarker, 2);
  EXPECT_EQ(m.Markers[2].NextMarker, -1);
}

struct FormCase {
  const char* name;
  // The upper 16 bits carry the version and bit 0 asks for 32-bit indices, so 0x02020001 is
  // version 0x202 with wide indices. The old form 0x0001 takes no notice of that bit.
  uint32_t versionWord;
  int32_t nodes, markers;  // expected
  bool index32;
};

// Writes the same model in each form and checks what survives. Forms without node records give one
// node instead of two, and forms before 0x202 give no markers, although the source model has both.
TEST_F(MoxLoadTest, VersionWordSelectsTheFileForm) {
  const FormCase cases[] = {
      {"old form: 12-byte groups, synthesized root", 0x00010000, 1, 0, false},
      {"old form ignores the index bit", 0x00010001, 1, 0, false},
      {"0x100 with node records, 12-byte groups", 0x01000000, 2, 0, false},
      {"0x201: no markers", 0x02010000, 2, 0, false},
      {"0x202: markers", 0x02020000, 2, 3, false},
      {"0x202 with 32-bit indices", 0x02020001, 2, 3, true},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    MoxFile f = TwoNodeModel();
    f.versionWord = c.versionWord;
    WriteMox("m.mox", f);
    int slot = Load("m.mox");
    ASSERT_GE(slot, 0) << log_;
    const MoxModel& m = *ModelTable[slot];
    EXPECT_EQ(m.NodeCount, c.nodes);
    EXPECT_EQ(m.MarkerCount, c.markers);
    EXPECT_EQ(m.Index32, c.index32);
    // The vertex range must come out as 24 to 47 in every form, whether the file uses the 12-byte
    // group records or the longer ones.
    EXPECT_EQ(m.Groups[1].FirstVertex, 24);
    EXPECT_EQ(m.Groups[1].LastVertex, 47);
    if (c.nodes == 1) {
      // The synthesized root owns every group.
      EXPECT_STREQ(m.Nodes[0].Name, "Root");
      // One root has to cover both groups, since the old form offers no other node that could draw
      // them: first group 0, count 2, no child.
      EXPECT_EQ(m.Nodes[0].FirstGroup, 0);
      EXPECT_EQ(m.Nodes[0].GroupCount, 2);
      EXPECT_EQ(m.Nodes[0].FirstChild, -1);
      EXPECT_FLOAT_EQ(m.Nodes[0].Swing[5], 6.2831855f);
    }
    if (c.index32) {
      std::vector<uint8_t> ib = LockedBytes(m.IndexBuffer);
      ASSERT_EQ(ib.size(), f.indices.size() * 4);
      uint32_t last;
      // The last index is read as four bytes from the end of the buffer, which shows that the wide
      // form keeps its width on the way into the index buffer instead of being narrowed.
      std::memcpy(&last, &ib[ib.size() - 4], 4);
      EXPECT_EQ(last, f.indices.back());
    }
    FreeModel(slot, false);
  }
}

// The name field holds 23 characters and a terminator. Of the 26 letters, A to W remain; the
// string comparison also proves that the cut name is still terminated.
TEST_F(MoxLoadTest, NodeNamesAreCutTo23Characters) {
  MoxFile f = TwoNodeModel();
  f.nodes[1].name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  WriteMox("m.mox", f);
  int slot = Load("m.mox");
  ASSERT_GE(slot, 0);
  EXPECT_STREQ(ModelTable[slot]->Nodes[1].Name, "ABCDEFGHIJKLMNOPQRSTUVW");
}

// A bad marker owner is tolerated, unlike a bad node link, which makes the load fail. Owner 2 is
// the first index past the two nodes and -1 lies below them, so both ends of the range are tried.
TEST_F(MoxLoadTest, MarkerOfAMissingNodeJoinsNoList) {
  MoxFile f = TwoNodeModel();
  f.markers[0].owner = 2;   // the node count
  f.markers[2].owner = -1;  // none
  WriteMox("m.mox", f);
  int slot = Load("m.mox");
  ASSERT_GE(slot, 0);
  const MoxModel& m = *ModelTable[slot];
  // Markers 0 and 2 were the roof's only ones, so its list becomes empty, while the root's marker
  // 1 is still linked. The stray records keep their places in the marker table.
  EXPECT_EQ(m.Markers[0].NextMarker, -1);
  EXPECT_EQ(m.Markers[2].NextMarker, -1);
  EXPECT_EQ(m.Nodes[1].FirstMarker, -1);
  EXPECT_EQ(m.Nodes[0].FirstMarker, 1);
}

// Loads one file with baking off and on. Baking moves a top-level node's transform into its own
// vertices and into its children's matrices, then leaves the node with an identity matrix, so the
// picture as a whole must not move.
TEST_F(MoxLoadTest, TopLevelNodesAreBakedIntoTheVertices) {
  MoxFile f = TwoNodeModel();
  // Root turned a quarter about y (x -> -z, z -> x) and moved by (10, 0, 0);
  // a second top-level node without groups follows it.
  float turn[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 10, 0, 0, 1};
  std::memcpy(f.nodes[0].local, turn, sizeof turn);
  f.nodes[0].nextSibling = 2;
  const float far[3] = {0, 0, 7};
  // This node has neither vertices nor children to take up its shift of 7 in z, yet its matrix is
  // expected to become the identity like the root's.
  f.nodes.push_back(MakeNode("Second", -1, 0, far));
  WriteMox("m.mox", f);

  BakeTopLevelNodes = false;
  int plain = Load("m.mox");
  BakeTopLevelNodes = true;
  int baked = Load("m.mox");
  ASSERT_GE(plain, 0);
  ASSERT_GE(baked, 0);
  const MoxModel& p = *ModelTable[plain];
  const MoxModel& b = *ModelTable[baked];
  EXPECT_EQ(LockedBytes(p.VertexBuffer), FileVertexBytes(f));
  EXPECT_EQ(p.Nodes[0].Local[12], 10.0f);

  std::vector<uint8_t> bytes = LockedBytes(b.VertexBuffer);
  MoxVertex v0, v30;
  std::memcpy(&v0, &bytes[0], 40);
  std::memcpy(&v30, &bytes[30 * 40], 40);
  const auto& fv0 = f.vertices[0];
  // With row vectors, the first row sends x to -z and the third sends z to x. A vertex (x, y, z)
  // thus lands at (z + 10, y, -x); normals take the turn but not the shift of 10.
  EXPECT_FLOAT_EQ(v0.Position[0], fv0.position[2] + 10.0f);
  EXPECT_FLOAT_EQ(v0.Position[2], -fv0.position[0]);
  EXPECT_FLOAT_EQ(v0.Normal[0], fv0.normal[2]);
  EXPECT_FLOAT_EQ(v0.Normal[2], -fv0.normal[0]);
  // The roof's vertices belong to the child: unchanged; its matrix carries the turn.
  EXPECT_EQ(std::memcmp(&v30, &f.vertices[30], 40), 0);
  const float* roof = b.Nodes[1].Local;
  // The child's matrix is multiplied by the root's: its own (0, 2, 0) is unchanged by the turn
  // about y and then moves by (10, 0, 0), giving (10, 2, 0). Element 2 holds the -1 of the turn.
  EXPECT_FLOAT_EQ(roof[12], 10.0f);
  EXPECT_FLOAT_EQ(roof[13], 2.0f);
  EXPECT_FLOAT_EQ(roof[2], -1.0f);
  // Elements 0, 5, 10 and 15 form the diagonal, the multiples of 5, so this compares all 16
  // elements with the identity matrix.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b.Nodes[0].Local[i], i % 5 == 0 ? 1.0f : 0.0f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b.Nodes[2].Local[i], i % 5 == 0 ? 1.0f : 0.0f);
  // The roof's world position is the same either way.
  EXPECT_FLOAT_EQ(b.Nodes[1].WorldPosition[0], p.Nodes[1].WorldPosition[0]);
  EXPECT_FLOAT_EQ(b.Nodes[1].WorldPosition[1], p.Nodes[1].WorldPosition[1]);
}

// The copy in memory is made only on request, through the third argument of Load. The first and
// the last vertex are compared, which would expose a wrong stride or a copy that ends early.
TEST_F(MoxLoadTest, VertexCopyKeepsPositionsAndNormals) {
  MoxFile f = TwoNodeModel();
  WriteMox("m.mox", f);
  int without = Load("m.mox");
  int with = Load("m.mox", "Tex", true);
  ASSERT_GE(with, 0);
  EXPECT_EQ(ModelTable[without]->VertexCopy, nullptr);
  const MoxModel& m = *ModelTable[with];
  ASSERT_NE(m.VertexCopy, nullptr);
  for (int i : {0, 47}) {
    EXPECT_EQ(m.VertexCopy[i].Position[1], f.vertices[size_t(i)].position[1]);
    EXPECT_EQ(m.VertexCopy[i].Normal[2], f.vertices[size_t(i)].normal[2]);
  }
}

TEST_F(MoxLoadTest, TextureCoordinatesFollowTheMaterialTransform) {
  MoxFile f = TwoNodeModel();
  WriteMox("m.mox", f);
  MtlFile mtl = TwoNodeMaterials();
  mtl.materials[0].texScale = std::array<float, 2>{2, 3};
  mtl.materials[0].texOffset = std::array<float, 2>{0.5f, 0.25f};
  // A quarter turn makes cos a nearly 0 and sin a nearly 1, so u' becomes 2v + 0.5 and v' becomes
  // -3u + 0.25. The small remainder of the cosine is why these checks use a tolerance.
  mtl.materials[0].texAngle = 1.5707964f;
  WriteMtl("m.MTL", mtl);
  int slot = Load("m.mox");
  ASSERT_GE(slot, 0);
  std::vector<uint8_t> bytes = LockedBytes(ModelTable[slot]->VertexBuffer);
  // Vertices 0, 5 and 23 belong to the body, whose material has the transform; 24 is the first
  // roof vertex. The pair 23 and 24 shows that the change stops exactly at the group's border.
  for (int i : {0, 5, 23, 24}) {
    MoxVertex v;
    std::memcpy(&v, &bytes[size_t(i) * 40], 40);
    float u = f.vertices[size_t(i)].uv0[0], w = f.vertices[size_t(i)].uv0[1];
    if (i < 24) {  // u' = 2 (cos a u + sin a v) + 0.5, v' = 3 (cos a v - sin a u) + 0.25
      EXPECT_NEAR(v.Uv0[0], 2 * w + 0.5f, 1e-4f);
      EXPECT_NEAR(v.Uv0[1], -3 * u + 0.25f, 1e-4f);
    } else {
      EXPECT_EQ(v.Uv0[0], u);
      EXPECT_EQ(v.Uv0[1], w);
    }
    EXPECT_EQ(v.Uv1[0], f.vertices[size_t(i)].uv1[0]);  // the second pair is left alone
  }
}

// ---- Damaged files -----------------------------------------------------------------

// The smallest file with every block: one triangle, one group, one
// material, one node, one marker.
MoxFile OneTriangle() {
  MoxFile f;
  // The corners lie at (0, 0, 0), (1, 0, 0) and (0, 0, 1). The group below sets just a count of 1
  // and a last vertex of 2 and leaves its other fields at their defaults.
  f.vertices.resize(3);
  f.vertices[1].position[0] = 1;
  f.vertices[2].position[2] = 1;
  f.indices = {0, 1, 2};
  testsupport::MoxGroupRecord g;
  g.triangleCount = 1;
  g.lastVertex = 2;
  f.groups = {g};
  f.materialIds = {1};
  f.nodes = {MakeNode("Root", 0, 1)};
  f.markers = {MoxMarkerRecord{}};
  return f;
}

// Cuts the file at each possible length, from empty to one byte short. After each failure no slot
// may be taken and no texture may stay loaded, wherever in the file the cut falls.
TEST_F(MoxLoadTest, EveryTruncationFailsCleanly) {
  WriteTexture("Tex/t.PTX");
  MtlFile mtl;
  mtl.materials = {TexturedMaterial(1, "t.tga")};
  WriteMtl("m.MTL", mtl);
  const std::string whole = testsupport::BuildMox(OneTriangle());
  Write("m.mox", whole);
  // The whole file must load first; otherwise the failures below could have a cause other than the
  // cut. Its slot is freed at once so that the counts in the loop start from zero.
  int slot = Load("m.mox");
  ASSERT_EQ(slot, 0);
  FreeModel(slot, false);
  for (size_t n = 0; n < whole.size(); ++n) {
    Write("m.mox", whole.substr(0, n));
    ASSERT_EQ(Load("m.mox"), -1) << "cut at " << n;
    ASSERT_EQ(ModelCount, 0);
    ASSERT_EQ(ModelTable[0], nullptr);
    ASSERT_EQ(LiveTextures(), 0);
  }
  EXPECT_TRUE(LogHas("shorter than its counts say"));
}

struct CorruptCase {
  const char* name;
  // Changes a fresh copy of TwoNodeModel just before it is written, so one case's damage cannot
  // reach the next.
  std::function<void(MoxFile&)> damage;
  const char* logged;
};

TEST_F(MoxLoadTest, CorruptCountsAndIndicesFailWithALogLine) {
  // Most bad values sit just past a limit. With 48 vertices the highest index is 47, so 48 must
  // fail; the roof's triangles start at 12, and 12 + 13 = 25 exceeds the 24 present; its groups
  // start at 1, and 1 + 2 = 3 exceeds the 2 present.
  const CorruptCase cases[] = {
      {"wrong magic", [](MoxFile& f) { f.magic = 0x4D4F5822; }, "not a model file"},
      {"vertex count beyond the file", [](MoxFile& f) { f.vertexCount = 0xFFFFFFFF; }, "shorter than"},
      {"material count beyond the file", [](MoxFile& f) { f.materialCount = 0x10000000; }, "shorter than"},
      {"marker count beyond the file", [](MoxFile& f) { f.markerCount = 0x7FFFFFFF; }, "shorter than"},
      {"no vertices",
       [](MoxFile& f) {
         // Groups and node group counts are emptied along with the vertices. Otherwise the group
         // checks would reject the file, and the refusal to create an empty vertex buffer would go
         // untested.
         f.vertices.clear(), f.indices.clear(), f.groups.clear();
         f.nodes[0].groupCount = f.nodes[1].groupCount = 0;
       },
       "vertex buffer"},
      {"group material beyond the materials", [](MoxFile& f) { f.groups[0].material = 2; },
       "missing material"},
      {"group triangles beyond the indices", [](MoxFile& f) { f.groups[1].triangleCount = 13; },
       "triangles lie outside"},
      {"group's last vertex is the vertex count", [](MoxFile& f) { f.groups[1].lastVertex = 48; },
       "vertex range"},
      {"group's vertex range reversed",
       [](MoxFile& f) { f.groups[0].firstVertex = 5, f.groups[0].lastVertex = 4; }, "vertex range"},
      {"16-bit index beyond the vertices", [](MoxFile& f) { f.indices[7] = 48; }, "triangle index"},
      {"32-bit index beyond the vertices",
       [](MoxFile& f) {
         f.versionWord |= testsupport::kMoxIndex32;
         // As a signed number this index is -1, so comparing it as signed with the upper limit
         // alone would let it through.
         f.indices[70] = 0xFFFFFFFF;
       },
       "triangle index"},
      {"first child beyond the nodes", [](MoxFile& f) { f.nodes[0].firstChild = 2; }, "missing node"},
      {"next sibling beyond the nodes", [](MoxFile& f) { f.nodes[1].nextSibling = 300; }, "missing node"},
      {"parent beyond the nodes", [](MoxFile& f) { f.nodes[1].parent = 2; }, "missing node"},
      {"node groups beyond the groups", [](MoxFile& f) { f.nodes[1].groupCount = 2; }, "group list"},
      {"node with groups but no first group", [](MoxFile& f) { f.nodes[1].firstGroup = -1; }, "group list"},
      {"node linked twice", [](MoxFile& f) { f.nodes[0].nextSibling = 1; }, "linked twice"},
      {"node hierarchy cycle", [](MoxFile& f) { f.nodes[1].nextSibling = 0; }, "cycle"},
  };
  // Textures, so that a failure after they were loaded shows whether they
  // are given back.
  WriteTexture("Tex/t.PTX");
  MtlFile mtl;
  mtl.materials = {TexturedMaterial(10, "t.tga"), TexturedMaterial(20, "t.tga")};
  WriteMtl("m.MTL", mtl);
  for (const CorruptCase& c : cases) {
    SCOPED_TRACE(c.name);
    MoxFile f = TwoNodeModel();
    c.damage(f);
    WriteMox("m.mox", f);
    // Without this, a message left by an earlier case could satisfy the check for this one.
    log_.clear();
    EXPECT_EQ(Load("m.mox"), -1);
    EXPECT_TRUE(LogHas(c.logged)) << log_;
    EXPECT_EQ(ModelCount, 0);
    EXPECT_EQ(LiveTextures(), 0);
  }
}

// Builds a single chain in which each node is the only child of the one before it. The limit
// itself must load and one level more must fail, which pins the exact boundary.
TEST_F(MoxLoadTest, NodeNestingIsBounded) {
  for (int depth : {kMaxNodeDepth, kMaxNodeDepth + 1}) {
    MoxFile f = OneTriangle();
    f.nodes.clear();
    for (int i = 0; i < depth; ++i) {
      // Only the first node owns the group. The others pass -1 with a count of 0, the valid way to
      // say that a node has no groups.
      f.nodes.push_back(MakeNode("n", i == 0 ? 0 : -1, i == 0 ? 1 : 0));
      f.nodes.back().firstChild = int16_t(i + 1 < depth ? i + 1 : -1);
      f.nodes.back().parent = int16_t(i - 1);
    }
    f.markers.clear();
    WriteMox("m.mox", f);
    int slot = Load("m.mox");
    if (depth == kMaxNodeDepth) {
      ASSERT_GE(slot, 0);
      EXPECT_EQ(ModelTable[slot]->NodeCount, depth);
      FreeModel(slot, false);
    } else {
      EXPECT_EQ(slot, -1);
      EXPECT_TRUE(LogHas("nests too deep"));
    }
  }
}

TEST_F(MoxLoadTest, LinkFieldsThatCannotHoldTheCountsAreRefused) {
  // 32768 markers cannot be linked through 16-bit node lists.
  MoxFile f = OneTriangle();
  f.markers.assign(32768, MoxMarkerRecord{});
  WriteMox("m.mox", f);
  EXPECT_EQ(Load("m.mox"), -1);
  EXPECT_TRUE(LogHas("more markers"));
  // 32767 is the largest signed 16-bit number, so this is the highest count accepted. All markers
  // belong to node 0, and its list runs from marker 0 to 32766 before it ends with -1.
  f.markers.resize(32767);
  WriteMox("m.mox", f);
  int slot = Load("m.mox");
  ASSERT_GE(slot, 0);
  EXPECT_EQ(ModelTable[slot]->Nodes[0].FirstMarker, 0);
  EXPECT_EQ(ModelTable[slot]->Markers[32766].NextMarker, -1);
  FreeModel(slot, false);

  // A synthesized root counts its groups in 16 signed bits.
  MoxFile old = OneTriangle();
  old.versionWord = 0x00010000;
  old.groups.assign(32768, old.groups[0]);
  WriteMox("m.mox", old);
  EXPECT_EQ(Load("m.mox"), -1);
  EXPECT_TRUE(LogHas("root node"));
}

// ---- Slots ---------------------------------------------------------------------------

TEST_F(MoxLoadTest, FreedSlotsAreReusedLowestFirst) {
  WriteMox("m.mox", OneTriangle());
  EXPECT_EQ(Load("m.mox"), 0);
  EXPECT_EQ(Load("m.mox"), 1);
  EXPECT_EQ(Load("m.mox"), 2);
  FreeModel(1, false);
  FreeModel(0, false);
  // ModelCount is not the number of live models: only slot 2 is in use here, yet it remains 3.
  // Code that walks the table up to ModelCount has to expect empty slots.
  EXPECT_EQ(ModelCount, 3);
  EXPECT_EQ(Load("m.mox"), 0);
  EXPECT_EQ(Load("m.mox"), 1);
  // Slots 0 and 1 have been refilled and 2 was never freed, so the next load must extend the
  // table.
  EXPECT_EQ(Load("m.mox"), 3);
  EXPECT_EQ(ModelCount, 4);
}

TEST_F(MoxLoadTest, The4097thModelFails) {
  WriteMox("m.mox", OneTriangle());
  for (int i = 0; i < kModelTableSize; ++i) ASSERT_EQ(Load("m.mox"), i);
  EXPECT_EQ(ModelCount, kModelTableSize);
  EXPECT_EQ(Load("m.mox"), -1);
  EXPECT_TRUE(LogHas("no free model slot"));
  // A load that fails because the table is full must leave the count as it was. Freeing one slot
  // is then enough for the next load to succeed in exactly that place.
  EXPECT_EQ(ModelCount, kModelTableSize);
  FreeModel(kModelTableSize - 1, false);
  EXPECT_EQ(Load("m.mox"), kModelTableSize - 1);
}

TEST_F(MoxLoadTest, MissingFileAndShortHeaderGiveMinusOne) {
  EXPECT_EQ(Load("none.mox"), -1);
  // These four bytes are the right magic, so the file is refused for ending before the 32-byte
  // header is complete, not for being of another kind.
  Write("short.mox", "!XOM");
  EXPECT_EQ(Load("short.mox"), -1);
  EXPECT_EQ(ModelCount, 0);
}

// A model without materials sorts no texture names: the bare 32-byte header
// once aborted the sanitized game at start-up.
TEST_F(MoxLoadTest, ModelsWithoutMaterialsLoadOrFailCleanly) {
  // The material file names a texture for id 1, but a model without materials has nothing to match
  // that section, so no texture may be loaded.
  MtlFile mtl;
  mtl.materials = {TexturedMaterial(1, "t.tga")};
  WriteMtl("m.MTL", mtl);

  const std::string header = testsupport::BuildMox(MoxFile{});
  ASSERT_EQ(header.size(), 32u);
  Write("m.mox", header);
  EXPECT_EQ(Load("m.mox"), -1);
  EXPECT_TRUE(LogHas("vertex buffer")) << log_;
  EXPECT_EQ(ModelCount, 0);

  // Groups and materials go together, and the node's group count drops to 0 with them, because a
  // node that still claimed a group would be refused. The triangle itself stays, so both buffers
  // can be created.
  MoxFile bare = OneTriangle();
  bare.groups.clear();
  bare.materialIds.clear();
  bare.nodes[0].groupCount = 0;
  WriteMox("m.mox", bare);
  const int slot = Load("m.mox");
  ASSERT_GE(slot, 0) << log_;
  EXPECT_EQ(ModelTable[slot]->MaterialCount, 0);
  EXPECT_EQ(LiveTextures(), 0);
  FreeModel(slot, false);
}

// ---- Pose variants -------------------------------------------------------------------

TEST_F(MoxLoadTest, PoseVariantsComeFromTheNumberedFiles) {
  MoxFile base = TwoNodeModel();
  MoxFile second = base, third = base;
  // Each variant differs from the base in another field, positions in one and normals in the
  // other, so mixed-up streams would be noticed.
  for (auto& v : second.vertices) v.position[1] += 1.0f;
  for (auto& v : third.vertices) v.normal[0] = 0.5f;
  WriteMox("Driver/drv_1.MOX", base);
  WriteMox("Driver/drv_2.MOX", second);
  WriteMox("Driver/drv_3.MOX", third);
  MtlFile mtl = TwoNodeMaterials();
  mtl.materials[0].diffuse = {0x445566};
  WriteMtl("Driver/drv_1.MTL", mtl);

  PoseVariantFiles = true;
  // The path carries neither number nor extension; the loader adds both. The model and its
  // materials come from the files numbered 1, and the pose streams from those numbered 2 and 3.
  int slot = Load("Driver\\drv");
  ASSERT_GE(slot, 0) << log_;
  const MoxModel& m = *ModelTable[slot];
  EXPECT_EQ(m.Materials[0].Diffuse, 0x445566u);
  ASSERT_TRUE(m.HasPoseVariants);
  for (int k = 0; k < 2; ++k) {
    std::vector<uint8_t> bytes = LockedBytes(m.PoseStreams[k]);
    // A pose stream keeps only position and normal, six floats or 24 bytes for each vertex, so 48
    // vertices take 1152 bytes. The last vertex starts at 47 * 24 = 1128.
    ASSERT_EQ(bytes.size(), 48u * 24u);
    const MoxFile& src = k == 0 ? second : third;
    float p[6];
    std::memcpy(p, &bytes[47 * 24], 24);
    EXPECT_EQ(p[1], src.vertices[47].position[1]);
    EXPECT_EQ(p[3], src.vertices[47].normal[0]);
  }
  FreeModel(slot, false);

  // A variant of other counts is skipped; one variant alone is not enough.
  third.vertices.pop_back();
  WriteMox("Driver/drv_3.MOX", third);
  slot = Load("Driver\\drv");
  ASSERT_GE(slot, 0);
  EXPECT_FALSE(ModelTable[slot]->HasPoseVariants);
  // The stream that did load stays in the record even though HasPoseVariants is false. That flag,
  // not a non-null stream, tells whether the poses can be used.
  EXPECT_NE(ModelTable[slot]->PoseStreams[0], nullptr);
  EXPECT_EQ(ModelTable[slot]->PoseStreams[1], nullptr);
  EXPECT_TRUE(LogHas("does not match"));
  FreeModel(slot, false);

  // A truncated variant is skipped too.
  Write("Driver/drv_3.MOX", testsupport::BuildMox(base).substr(0, 32 + 40 * 47));
  // The file just written has its header and 47 of the 48 vertices that the header promises. The
  // base model must still load, since a bad variant only costs the poses.
  slot = Load("Driver\\drv");
  ASSERT_GE(slot, 0);
  EXPECT_FALSE(ModelTable[slot]->HasPoseVariants);
}

}  // namespace

// Model textures: loading by folder and name, sharing between materials,
// models and trees, private and vinyl names, texture lists, tyre fitting.
#include <cmath>
#include <cstring>

#include "model_fixture.h"
#include "world/tree_models.h"

namespace {

using namespace model_fixture;
using testsupport::AppendBox;
using testsupport::MakeNode;

// One box per material, each owned by the root.
MoxFile Boxes(int materials) {
  // Box i is centred at x = 3i with half extents 1, so neighbours stay one unit apart: box 0 spans
  // -1 to 1, box 1 spans 2 to 4. AppendBox gets the material's index from 0, while the ids stored
  // in the file count from 1.
  MoxFile f;
  for (int i = 0; i < materials; ++i) {
    const float c[3] = {float(i) * 3, 0, 0}, h[3] = {1, 1, 1};
    AppendBox(f, c, h, uint32_t(i));
    f.materialIds.push_back(i + 1);
  }
  f.nodes.push_back(MakeNode("Root", 0, int16_t(materials)));
  return f;
}

// Each test writes textures, loads small models that name them, and compares texture pointers and
// the live count. Equal pointers mean a shared texture.
class ModelTextureTest : public ModelTest {
 protected:
  // Writes a MOX and an MTL of the same base name and returns the slot from Load. Boxes numbers
  // its material ids 1, 2, 3 and so on, so callers give the materials those ids in that order.
  int LoadModelFile(const std::string& name, const std::vector<MtlMaterial>& materials,
                    const char* folder = "Tex") {
    MtlFile mtl;
    mtl.materials = materials;
    WriteMox(name + ".mox", Boxes(int(materials.size())));
    WriteMtl(name + ".MTL", mtl);
    return Load((name + ".mox").c_str(), folder);
  }
};

TEST_F(ModelTextureTest, MaterialsOfOneModelShareTextures) {
  WriteTexture("Tex/wood.PTX");
  WriteTexture("Tex/detail.PTX");
  MtlMaterial a = TexturedMaterial(1, "wood.tga");
  a.tex2Name = "detail.tga";
  MtlMaterial b = TexturedMaterial(2, "WOOD.TGA");  // any case
  MtlMaterial c = TexturedMaterial(3, "missing.tga");
  c.tex3Name = "detail.tga";
  MtlMaterial d = TexturedMaterial(4, "wood.tga");
  // The class is set by hand because TexturedMaterial makes shader class 1.
  d.matClass = std::array<int, 4>{0, 0, 0, 0};  // untextured: its first name is not loaded
  d.tex2Name = "WOOD.tga";
  int slot = LoadModelFile("m", {a, b, c, d});
  ASSERT_GE(slot, 0);
  const MoxModel& m = *ModelTable[slot];
  // Five texture slots are filled, but only wood and detail are live; missing.tga adds nothing to
  // the count.
  EXPECT_EQ(LiveTextures(), 2);
  ASSERT_NE(m.Materials[0].Texture[0], nullptr);
  EXPECT_EQ(m.Materials[1].Texture[0], m.Materials[0].Texture[0]);
  // Sharing also crosses slots: the third name of one material finds what the second name of
  // another loaded.
  EXPECT_EQ(m.Materials[2].Texture[2], m.Materials[0].Texture[1]);
  EXPECT_EQ(m.Materials[3].Texture[1], m.Materials[0].Texture[0]);  // slot 2 shares a slot 1
  // A failed first texture makes the material untextured.
  EXPECT_EQ(m.Materials[2].Texture[0], nullptr);
  EXPECT_EQ(ShaderClass(m.Materials[2]), 0);
  EXPECT_EQ(m.Materials[3].Texture[0], nullptr);
}

TEST_F(ModelTextureTest, ModelsShareTexturesOfTheSameFolderAndName) {
  WriteTexture("Tex/wood.PTX");
  WriteTexture("Other/wood.PTX");
  int first = LoadModelFile("a", {TexturedMaterial(1, "wood.tga")});
  int second = LoadModelFile("b", {TexturedMaterial(1, "wood.tga")});
  // Same file name but another folder, so this model must get a texture of its own.
  int other = LoadModelFile("c", {TexturedMaterial(1, "wood.tga")}, "Other");
  ASSERT_GE(other, 0);
  EXPECT_EQ(LiveTextures(), 2);
  gfx::Texture* t = ModelTable[first]->Materials[0].Texture[0];
  EXPECT_EQ(ModelTable[second]->Materials[0].Texture[0], t);
  EXPECT_NE(ModelTable[other]->Materials[0].Texture[0], t);
  // The shared texture lives until its last model goes.
  FreeModel(first, false);
  // The second model still holds Tex/wood, and the third holds Other/wood.
  EXPECT_EQ(LiveTextures(), 2);
  FreeModel(second, false);
  EXPECT_EQ(LiveTextures(), 1);
}

TEST_F(ModelTextureTest, PrivateNamesAreNotSharedWithOtherModels) {
  std::strcpy(PrivateTextureFolder, "Priv");
  WriteTexture("Priv/skin.PTX");
  WriteTexture("Tex/Sub/deep.PTX");
  // The skin exists only below Priv, so a '|' name that loads was looked up in
  // PrivateTextureFolder and not in the folder passed to the load.
  int first = LoadModelFile("a", {TexturedMaterial(1, "|skin.tga"), TexturedMaterial(2, "|SKIN.tga")});
  int second = LoadModelFile("b", {TexturedMaterial(1, "|skin.tga"), TexturedMaterial(2, "~Sub\\deep.tga")});
  ASSERT_GE(second, 0);
  const MoxModel& a = *ModelTable[first];
  const MoxModel& b = *ModelTable[second];
  ASSERT_NE(a.Materials[0].Texture[0], nullptr);
  EXPECT_EQ(a.Materials[1].Texture[0], a.Materials[0].Texture[0]);  // within the model
  ASSERT_NE(b.Materials[0].Texture[0], nullptr);
  EXPECT_NE(b.Materials[0].Texture[0], a.Materials[0].Texture[0]);  // not across models
  EXPECT_NE(b.Materials[1].Texture[0], nullptr);                    // '~': below the folder
  // One skin for each model, plus the deep texture.
  EXPECT_EQ(LiveTextures(), 3);
}

TEST_F(ModelTextureTest, ShatteredGlassIsFlagged) {
  WriteTexture("Tex/Shattglass.PTX");
  int slot = LoadModelFile("m", {TexturedMaterial(1, "SHATTGLASS.TGA", 1), TexturedMaterial(2, "glass.tga")});
  ASSERT_GE(slot, 0);
  // Masked, so other flag bits may be set here; the plain material below must have none.
  EXPECT_EQ(ModelTable[slot]->Materials[0].MaterialFlags & kMaterialShatteredGlass, kMaterialShatteredGlass);
  EXPECT_EQ(ModelTable[slot]->Materials[1].MaterialFlags, 0);
}

TEST_F(ModelTextureTest, TreeMaterialsLendTheirTextures) {
  WriteTexture("Tex/leaf.PTX");
  TreeModel tree{};
  // Folder and name differ in case from those the model asks for, and material 1 is filled instead
  // of 0, so the search has to ignore case and look past the first material.
  std::strcpy(tree.Materials[1].TexFolder, "TEX");
  std::strcpy(tree.Materials[1].TexName[0], "Leaf.tga");
  tree.Materials[1].Texture[0] = LoadTexture("leaf.tga", "Tex", nullptr);
  ASSERT_NE(tree.Materials[1].Texture[0], nullptr);
  TreeModelTable[0] = &tree;
  TreeModelCount = 1;
  int slot = LoadModelFile("m", {TexturedMaterial(1, "leaf.tga")});
  // The table points at a local variable. It is cleared before the assertion, which returns from
  // the test on failure and would otherwise leave a dangling pointer behind.
  TreeModelTable[0] = nullptr;
  TreeModelCount = 0;
  ASSERT_GE(slot, 0);
  EXPECT_EQ(ModelTable[slot]->Materials[0].Texture[0], tree.Materials[1].Texture[0]);
  EXPECT_EQ(LiveTextures(), 1);
  FreeModel(slot, false);
  // The tree is no model slot, so nothing else gives back the reference taken by LoadTexture, and
  // the tear-down would report it.
  ReleaseTexture(tree.Materials[1].Texture[0]);
}

TEST_F(ModelTextureTest, VinylReplacesTheCarriersTexture) {
  WriteTexture("Tex/paint.PTX");
  WriteTexture("Tex/Vinyls/Flames.PTX", 0xFFFF0000);
  WriteTexture("Priv/Flames.PTX", 0xFF00FF00);
  MtlMaterial carrier = TexturedMaterial(1, "paint.tga");
  // The last number marks this material as the vinyl carrier. The second material follows it
  // because it names the same texture in another case; the third has a different name and keeps
  // it.
  carrier.matClass = std::array<int, 4>{0, 1, 0, 1};
  MtlMaterial same = TexturedMaterial(2, "PAINT.tga");
  MtlMaterial other = TexturedMaterial(3, "paint2.tga");
  for (const char* priv : {"", "Priv"}) {
    SCOPED_TRACE(priv);
    std::strcpy(PrivateTextureFolder, priv);
    VinylCount = 1;
    std::strcpy(VinylName, "Flames");
    int slot = LoadModelFile("car", {carrier, same, other});
    ASSERT_GE(slot, 0);
    const MoxModel& m = *ModelTable[slot];
    // With a private folder set, the vinyl gets a '|' name; otherwise it gets a '~' name in Vinyls
    // below the texture folder.
    const char* expected = priv[0] ? "|Flames.TGA" : "~Vinyls\\Flames.TGA";
    EXPECT_STREQ(m.Materials[0].TexName[0], expected);
    EXPECT_STREQ(m.Materials[1].TexName[0], expected);
    EXPECT_STREQ(m.Materials[2].TexName[0], "paint2.tga");
    EXPECT_NE(m.Materials[0].Texture[0], nullptr);
    EXPECT_EQ(m.Materials[1].Texture[0], m.Materials[0].Texture[0]);
    FreeModel(slot, false);
  }
}

TEST_F(ModelTextureTest, TextureListReplacesLoading) {
  WriteTexture("Tex/body.PTX");
  gfx::Texture* held = LoadTexture("body.tga", "Tex", nullptr);
  ASSERT_NE(held, nullptr);
  // The list's names carry no extension and match in any case: BODY serves body.tga.
  const char names[1][32] = {"BODY"};
  TextureList list;
  list.Count = 1;
  list.Textures = &held;
  list.Names = names;
  MtlFile mtl;
  mtl.materials = {TexturedMaterial(1, "body.tga"), TexturedMaterial(2, "wheel.tga")};
  WriteMox("m.mox", Boxes(2));
  WriteMtl("m.MTL", mtl);
  int slot = LoadMox("m.mox", "Tex", false, &list, nullptr);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(ModelTable[slot]->Materials[0].Texture[0], held);
  // A name that is not in the list gets no texture, and its material drops to the untextured
  // class.
  EXPECT_EQ(ModelTable[slot]->Materials[1].Texture[0], nullptr);
  EXPECT_EQ(ShaderClass(ModelTable[slot]->Materials[1]), 0);
  // The model took its own reference to the listed texture, so freeing it must leave the one held
  // here.
  FreeModel(slot, false);
  EXPECT_EQ(LiveTextures(), 1);  // the list's own reference
  ReleaseTexture(held);
}

// A wheel: a tyre tube (outer radius 1.0, inner 0.6, x from -0.5 to 0.5) of a
// tyre material and a rim ring at radius 0.3.
MoxFile Wheel() {
  MoxFile f;
  // Adds four vertices a quarter turn apart around the x axis. The first lies on +y and the second
  // on +z, which the direction checks rely on.
  auto ring = [&f](float x, float r) {
    for (int i = 0; i < 4; ++i) {
      testsupport::MoxVertexRecord v;
      float a = 1.5707964f * float(i);
      v.position[0] = x;
      v.position[1] = r * std::cos(a);
      v.position[2] = r * std::sin(a);
      f.vertices.push_back(v);
    }
  };
  // Vertex numbers by ring: 0-3 and 4-7 outer, 8-11 and 12-15 inner, 16-19 rim.
  ring(-0.5f, 1.0f);
  ring(0.5f, 1.0f);
  ring(-0.5f, 0.6f);
  ring(0.5f, 0.6f);
  ring(0.25f, 0.3f);
  // Eight triangles that together touch all 16 tyre vertices; the modulo turns the last one into
  // 14, 15, 0.
  for (uint32_t i = 0; i < 16; i += 2) f.indices.insert(f.indices.end(), {i, i + 1, (i + 2) % 16});
  f.indices.insert(f.indices.end(), {16, 17, 18});
  // The last four numbers are first triangle, triangle count, first vertex and last vertex:
  // triangles 0-7 over vertices 0-15, then triangle 8 over 16-19.
  f.groups = {{0, 0, 0, 8, 0, 15}, {1, 0, 8, 1, 16, 19}};
  f.materialIds = {1, 2};
  f.nodes.push_back(MakeNode("Root", 0, 2));
  return f;
}

TEST_F(ModelTextureTest, TyreFitScalesTheTyreAndTheRim) {
  WriteTexture("Tex/reifen_seite1.PTX");
  WriteTexture("Tex/rim.PTX");
  WriteMox("w.mox", Wheel());
  MtlFile mtl;
  mtl.materials = {TexturedMaterial(1, "Reifen_Seite1.tga"), TexturedMaterial(2, "rim.tga")};
  WriteMtl("w.MTL", mtl);
  // Target width 2, rim radius 3 and outer radius 4.
  TyreFit fit{2.0f, 3.0f, 4.0f};
  // The copy is requested because the checks read the fitted positions from VertexCopy.
  int slot = LoadMox("w.mox", "Tex", true, nullptr, &fit);
  ASSERT_GE(slot, 0);
  const MoxModel& m = *ModelTable[slot];
  auto radius = [&m](int i) { return std::hypot(m.VertexCopy[i].Position[1], m.VertexCopy[i].Position[2]); };
  EXPECT_FLOAT_EQ(m.VertexCopy[0].Position[0], -1.0f);  // width 1 -> 2
  EXPECT_FLOAT_EQ(m.VertexCopy[4].Position[0], 1.0f);
  EXPECT_NEAR(radius(0), 4.0f, 1e-5f);   // outer -> target outer
  EXPECT_NEAR(radius(9), 3.0f, 1e-5f);   // inner -> target rim
  EXPECT_NEAR(radius(16), 1.5f, 1e-5f);  // rim: 0.3 x 3 / 0.6
  // The rim is widened by the same factor as the tyre: 0.25 x 2.
  EXPECT_FLOAT_EQ(m.VertexCopy[16].Position[0], 0.5f);
  // Directions in the y-z plane are kept.
  EXPECT_NEAR(m.VertexCopy[1].Position[1], 0.0f, 1e-5f);
  EXPECT_NEAR(m.VertexCopy[1].Position[2], 4.0f, 1e-5f);
  FreeModel(slot, false);

  // Without the tyre texture the tyre group is untextured and not a tyre:
  // nothing is fitted.
  mtl.materials[0].tex1Name = "gone.tga";
  WriteMtl("w.MTL", mtl);
  slot = LoadMox("w.mox", "Tex", true, nullptr, &fit);
  ASSERT_GE(slot, 0);
  // Vertex 0 keeps the x it has in the file.
  EXPECT_FLOAT_EQ(ModelTable[slot]->VertexCopy[0].Position[0], -0.5f);
}

}  // namespace

// The model registry: LoadModel, kickable variants, FreeModel and the
// ModelCount rule, hulls, car damage overlays, node value shares.
#include <cstring>

#include "model_fixture.h"
#include "physics/shapes.h"

namespace {

using namespace model_fixture;
using testsupport::AppendBox;
using testsupport::MakeNode;

// Two nodes with boxes of volume 1 (half extents 0.5) and 3 (1.5 x 1 x 2 full).
MoxFile TwoVolumes() {
  MoxFile f;
  const float c0[3] = {0, 0, 0}, h0[3] = {0.5f, 0.5f, 0.5f};
  const float c1[3] = {0, 0, 0}, h1[3] = {0.75f, 0.5f, 1.0f};
  AppendBox(f, c0, h0, 0);
  AppendBox(f, c1, h1, 0);
  f.materialIds = {1};
  f.nodes = {MakeNode("A", 0, 1), MakeNode("B", 1, 1)};
  f.nodes[0].nextSibling = 1;
  return f;
}

class RegistryTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    WriteMox("Objects/Bank.mox", TwoVolumes());
    WriteMox("Objects/Box.mox", testsupport::MakeBoxMox(1, 1, 1));
    Write("stdstuff/ObjValues.lc", "Bank = 100\nBox = 9\n");
  }
};

TEST_F(RegistryTest, LoadModelSetsTheValueAndResetsTheOneLoadSettings) {
  ColourSetRequest = 3;
  VinylCount = 2;
  RandomColourSets = true;
  PoseVariantFiles = false;
  int slot = LoadModel("Objects\\Bank.mox", "Tex", false);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(ModelTable[slot]->ObjValue, 100);
  // Volumes 1 and 3: f = 100 / 4 x 0.8.
  EXPECT_EQ(ModelTable[slot]->Nodes[0].ValueShare, 20);
  EXPECT_EQ(ModelTable[slot]->Nodes[1].ValueShare, 60);
  EXPECT_EQ(ColourSetRequest, 0);
  EXPECT_EQ(VinylCount, 0);
  EXPECT_FALSE(RandomColourSets);

  // A failed load resets them too.
  ColourSetRequest = 5;
  PoseVariantFiles = true;
  EXPECT_EQ(LoadModel("Objects\\none.mox", "Tex", false), -1);
  EXPECT_EQ(ColourSetRequest, 0);
  EXPECT_FALSE(PoseVariantFiles);
}

TEST_F(RegistryTest, NodeSharesOfOneNodeAndOfNoValue) {
  int box = LoadModel("Objects\\Box.mox", "Tex", false);
  ASSERT_GE(box, 0);
  EXPECT_EQ(ModelTable[box]->ObjValue, 9);
  EXPECT_EQ(ModelTable[box]->Nodes[0].ValueShare, 9);  // a single node takes it all
  ModelTable[box]->ObjValue = 0;
  ComputeNodeVolumeShares(ModelTable[box]);
  EXPECT_EQ(ModelTable[box]->Nodes[0].ValueShare, 0);

  // More than 256 nodes: every node gets its share.
  MoxFile many = testsupport::MakeBoxMox(0.5f, 0.5f, 0.5f);
  many.nodes.clear();
  for (int i = 0; i < 300; ++i) {
    many.nodes.push_back(MakeNode("n", 0, 1));
    many.nodes.back().nextSibling = int16_t(i + 1 < 300 ? i + 1 : -1);
  }
  WriteMox("Objects/Many.mox", many);
  BakeTopLevelNodes = false;
  int slot = LoadModel("Objects\\Many.mox", "Tex", false);
  ASSERT_GE(slot, 0);
  ModelTable[slot]->ObjValue = 3000;
  ComputeNodeVolumeShares(ModelTable[slot]);
  EXPECT_EQ(ModelTable[slot]->Nodes[0].ValueShare, 8);  // floor(3000 / 300 x 0.8)
  EXPECT_EQ(ModelTable[slot]->Nodes[299].ValueShare, 8);
}

TEST_F(RegistryTest, FreeModelShrinksModelCountPastEmptySlots) {
  for (int i = 0; i < 4; ++i) ASSERT_EQ(LoadModel("Objects\\Box.mox", "Tex", false), i);
  FreeModel(1, false);  // in the middle: unchanged
  EXPECT_EQ(ModelCount, 4);
  FreeModel(2, false);
  EXPECT_EQ(ModelCount, 4);
  FreeModel(3, false);  // the highest: down past 2 and 1
  EXPECT_EQ(ModelCount, 1);
  FreeModel(3, false);  // empty: nothing
  FreeModel(-1, true);
  FreeModel(kModelTableSize, true);
  EXPECT_EQ(ModelCount, 1);
  FreeModel(0, false);
  EXPECT_EQ(ModelCount, 0);
}

TEST_F(RegistryTest, HullsAreDestroyedOnlyWhenAsked) {
  int a = LoadModel("Objects\\Box.mox", "Tex", false);
  int b = LoadModel("Objects\\Box.mox", "Tex", false);
  Ball* kept = new Ball();
  ModelHullTable[a] = kept;
  ModelHullTable[b] = new Ball();  // destroyed below (the leak checker would see it otherwise)
  FreeModel(a, false);
  EXPECT_EQ(ModelHullTable[a], nullptr);
  delete kept;
  FreeModel(b, true);
  EXPECT_EQ(ModelHullTable[b], nullptr);

  // On an empty slot the hull stays.
  Ball* orphan = new Ball();
  ModelHullTable[7] = orphan;
  FreeModel(7, true);
  EXPECT_EQ(ModelHullTable[7], orphan);
  ModelHullTable[7] = nullptr;
  delete orphan;
}

TEST_F(RegistryTest, KickableVariantLivesAndDiesWithItsSlot) {
  WriteTexture("Tex/crate.PTX");
  MtlFile mtl;
  mtl.materials = {TexturedMaterial(1, "crate.tga")};
  WriteMtl("Objects/Bank_kp.MTL", mtl);
  WriteMox("Objects/Bank_kp.mox", TwoVolumes());
  int bank = LoadModel("Objects\\Bank.mox", "Tex", false);
  ASSERT_EQ(LoadModel("Objects\\Box.mox", "Tex", false), 1);
  ASSERT_EQ(LoadModel("Objects\\Box.mox", "Tex", false), 2);
  FreeModel(1, false);  // a hole below ModelCount takes the temporary load
  ASSERT_EQ(bank, 0);
  LoadKickableModel("Objects\\Bank_kp.mox", bank, "Tex", nullptr);
  EXPECT_EQ(ModelCount, 3);
  ASSERT_NE(AltModelTable[bank], nullptr);
  EXPECT_EQ(AltModelTable[bank]->ObjValue, 100);
  EXPECT_EQ(AltModelTable[bank]->Nodes[1].ValueShare, 60);
  EXPECT_EQ(LiveTextures(), 1);
  // The variant's temporary slot is free again.
  EXPECT_EQ(ModelTable[1], nullptr);
  EXPECT_EQ(AltModelTable[1], nullptr);
  FreeModel(bank, false);
  EXPECT_EQ(AltModelTable[bank], nullptr);
  EXPECT_EQ(LiveTextures(), 0);

  // Nothing for a negative or out-of-range target.
  LoadKickableModel("Objects\\Bank_kp.mox", -1, "Tex", nullptr);
  LoadKickableModel("Objects\\Bank_kp.mox", kModelTableSize, "Tex", nullptr);
  EXPECT_EQ(ModelCount, 3);
  EXPECT_EQ(LiveTextures(), 0);
}

TEST_F(RegistryTest, KickableVariantOfAnEmptySlot) {
  WriteMox("Objects/Bank_kp.mox", TwoVolumes());
  LoadKickableModel("Objects\\Bank_kp.mox", 5, "Tex", nullptr);
  ASSERT_NE(AltModelTable[5], nullptr);
  EXPECT_EQ(AltModelTable[5]->ObjValue, 0);
  EXPECT_EQ(AltModelTable[5]->Nodes[0].ValueShare, 0);
  EXPECT_EQ(ModelCount, 0);
  // A second variant for the same slot replaces the first (released, logged).
  LoadKickableModel("Objects\\Bank_kp.mox", 5, "Tex", nullptr);
  EXPECT_TRUE(LogHas("already had a kickable variant"));
  // A model loaded into a slot that holds such a stray variant releases it.
  for (int i = 0; i < 6; ++i) ASSERT_EQ(LoadModel("Objects\\Box.mox", "Tex", false), i);
  EXPECT_EQ(AltModelTable[5], nullptr);
  EXPECT_TRUE(LogHas("still held a kickable variant"));
}

TEST_F(RegistryTest, CarDamageOverlays) {
  WriteTexture("Autos/Car/Textures/Dirt.PTX");
  WriteTexture("Autos/Car/Textures/Scratch.PTX");
  int car = LoadModel("Objects\\Box.mox", "Tex", false);
  MoxModel& m = *ModelTable[car];
  m.DirtAmount = 0.7f;
  m.Scratched = 1;
  LoadCarDamageTextures(car, "Autos\\Car\\Textures", false);
  EXPECT_EQ(m.DirtAmount, 0.0f);
  EXPECT_NE(m.DirtTexture, nullptr);
  EXPECT_NE(m.ScratchTexture, nullptr);
  ASSERT_TRUE(m.HasDamageStream);
  EXPECT_EQ(m.Scratched, 0);
  void* p = nullptr;
  ASSERT_TRUE(SUCCEEDED(m.DamageStream->Lock(0, 0, &p, gfx::D3DLOCK_READONLY)));
  gfx::D3DVERTEXBUFFER_DESC d;
  m.DamageStream->GetDesc(&d);
  EXPECT_EQ(d.Size, uint32_t(m.VertexCount) * 4);
  std::vector<float> zeros(size_t(m.VertexCount), 0.0f);
  EXPECT_EQ(std::memcmp(p, zeros.data(), d.Size), 0);
  m.DamageStream->Unlock();
  EXPECT_EQ(LiveTextures(), 2);

  // Shared: no overlays, no stream.
  int second = LoadModel("Objects\\Box.mox", "Tex", false);
  LoadCarDamageTextures(second, "Autos\\Car\\Textures", true);
  EXPECT_EQ(ModelTable[second]->DirtTexture, nullptr);
  EXPECT_FALSE(ModelTable[second]->HasDamageStream);

  // A folder without a scratch texture: neither overlay is kept.
  int third = LoadModel("Objects\\Box.mox", "Tex", false);
  WriteTexture("Autos/Other/Dirt.PTX");
  LoadCarDamageTextures(third, "Autos\\Other", false);
  EXPECT_EQ(ModelTable[third]->DirtTexture, nullptr);
  EXPECT_FALSE(ModelTable[third]->HasDamageStream);
  EXPECT_EQ(LiveTextures(), 2);

  // No folder: the renderer's global dirt and scratch textures, with a reference.
  gfx::Texture* saved[2] = {GlobalTextures[kTexDirt], GlobalTextures[kTexScratch]};
  GlobalTextures[kTexDirt] = LoadTexture("Dirt.tga", "Autos\\Car\\Textures", nullptr);
  GlobalTextures[kTexScratch] = LoadTexture("Scratch.tga", "Autos\\Car\\Textures", nullptr);
  LoadCarDamageTextures(third, nullptr, false);
  EXPECT_EQ(ModelTable[third]->DirtTexture, GlobalTextures[kTexDirt]);
  EXPECT_EQ(ModelTable[third]->ScratchTexture, GlobalTextures[kTexScratch]);
  EXPECT_TRUE(ModelTable[third]->HasDamageStream);
  FreeModel(third, false);
  ReleaseTexture(GlobalTextures[kTexDirt]);
  ReleaseTexture(GlobalTextures[kTexScratch]);
  GlobalTextures[kTexDirt] = saved[0];
  GlobalTextures[kTexScratch] = saved[1];

  LoadCarDamageTextures(-1, nullptr, false);
  LoadCarDamageTextures(99, nullptr, false);
  FreeModel(car, false);
  EXPECT_EQ(LiveTextures(), 0);
}

}  // namespace

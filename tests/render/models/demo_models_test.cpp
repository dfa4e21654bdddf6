// The models of the demo tree load with every texture and the ObjValues of
// the demo script.
#include <memory>

#include "demo_tree.h"
#include "model_fixture.h"

namespace {

using namespace model_fixture;

class DemoModelsTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    if (DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
    demoCwd_ = std::make_unique<testsupport::ScopedCurrentDir>(DemoTree());
  }
  void TearDown() override {
    ModelTest::TearDown();
    demoCwd_.reset();
  }

  // Every named texture slot of every material holds a texture.
  void ExpectTextured(int slot) {
    ASSERT_GE(slot, 0) << log_;
    const MoxModel& m = *ModelTable[slot];
    for (int i = 0; i < m.MaterialCount; ++i) {
      EXPECT_NE(ShaderClass(m.Materials[i]), 0) << m.Materials[i].TexName[0];
      EXPECT_NE(m.Materials[i].Texture[0], nullptr) << m.Materials[i].TexName[0];
    }
  }

  std::unique_ptr<testsupport::ScopedCurrentDir> demoCwd_;
};

TEST_F(DemoModelsTest, EveryModelLoads) {
  int car = LoadModel("Autos\\Demo\\Demo.mox", "Autos\\Demo\\Textures", true);
  ExpectTextured(car);
  // Body, cabin, three bumper parts and four axle chains of five.
  EXPECT_EQ(ModelTable[car]->NodeCount, 25);
  // Head, brake, reverse and indicator lights, the exhaust and the siren flash.
  EXPECT_EQ(ModelTable[car]->MarkerCount, 11);
  EXPECT_EQ(ModelTable[car]->TransparentGroups, 1);
  LoadCarDamageTextures(car, "Autos\\Demo\\Textures", false);
  EXPECT_TRUE(ModelTable[car]->HasDamageStream);

  TyreFit fit{8.0f, 5.0f, 8.0f};
  int wheel = LoadMox("Autos\\Demo\\Demo_r_hl.mox", "Autos\\Demo\\Textures", true, nullptr, &fit);
  ExpectTextured(wheel);
  EXPECT_NEAR(ModelTable[wheel]->BoxMax[0] - ModelTable[wheel]->BoxMin[0], 8.0f, 1e-4f);
  EXPECT_NEAR(ModelTable[wheel]->BoxMax[1], 8.0f, 1e-4f);

  ExpectTextured(LoadModel("stdstuff\\flame.mox", "stdstuff\\Textures", false));
  ExpectTextured(LoadModel("stdstuff\\truemmer.mox", "stdstuff\\Textures", false));
  int crate = LoadModel("stdstuff\\Models\\Crate.mox", "stdstuff\\Models", false);
  ExpectTextured(crate);
  EXPECT_EQ(ModelTable[crate]->ObjValue, 25);
  EXPECT_EQ(ModelTable[crate]->BoxMin[1], 0.0f);
  LoadKickableModel("stdstuff\\Models\\Crate_kp.mox", crate, "stdstuff\\Models", nullptr);
  ASSERT_NE(AltModelTable[crate], nullptr);
  EXPECT_EQ(AltModelTable[crate]->Nodes[0].ValueShare, 25);
}

}  // namespace

// The glow sprite lists: adding, robbing lower-priority lists when the pool
// is used up, one-frame sprites and the clearing at the start of a frame.

#include <gtest/gtest.h>

#include "state/views.h"
#include "world/effects/glow_sprites.h"

namespace {

class GlowSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlowSprites();
    saved_ = CurrentView;
    CurrentView = &view_;  // camera at the origin
  }
  void TearDown() override {
    CurrentView = saved_;
    ResetGlowSprites();
  }
  // A sprite at x on the z axis 10 units ahead, facing the camera.
  void Add(float x, int kind, int list) {
    const float at[3] = {x, 0, 10}, facing[3] = {0, 0, -1};
    AddGlowSprite(at, facing, 1.0f, 0xFFFFFFFF, kind, list);
  }
  std::vector<float> Xs(int list) const {
    std::vector<float> xs;
    for (int16_t i = GlowSpriteLists[list].Head; i >= 0; i = GlowSprites[i].Next)
      xs.push_back(GlowSprites[i].Position[0]);
    return xs;
  }
  ViewRecord view_;
  ViewRecord* saved_ = nullptr;
};

TEST_F(GlowSpriteTest, FullPoolRobsOnlyLowerPriorityLists) {
  EXPECT_EQ(GlowSpriteListLength(0), kGlowSpriteCount);
  for (int i = 0; i < kGlowSpriteCount - 2; ++i) Add(float(i), 5, 3);
  Add(1000, 5, 2);
  Add(1001, 5, 2);
  EXPECT_EQ(GlowSpriteListLength(0), 0);
  Add(2000, 5, 3);  // list 3 has nothing below it to rob
  EXPECT_EQ(GlowSpriteListLength(3), kGlowSpriteCount - 2);
  Add(3000, 5, 1);  // the oldest sprite of list 3 goes
  EXPECT_EQ(Xs(1), std::vector<float>({3000}));
  EXPECT_EQ(Xs(3).front(), 1.0f);
  EXPECT_EQ(GlowSpriteListLength(3), kGlowSpriteCount - 3);
  Add(4000, 5, 2);
  EXPECT_EQ(Xs(2), std::vector<float>({1000, 1001, 4000}));
  // With list 3 empty, list 2 is robbed for list 1 but never for itself.
  for (int i = 0; i < kGlowSpriteCount; ++i) Add(5000, 5, 1);
  EXPECT_EQ(GlowSpriteListLength(3), 0);
  EXPECT_EQ(GlowSpriteListLength(2), 0);
  EXPECT_EQ(GlowSpriteListLength(1), kGlowSpriteCount);
  Add(6000, 5, 2);
  EXPECT_EQ(GlowSpriteListLength(2), 0);
  // Lists outside 1..3 are refused.
  ResetGlowSprites();
  Add(1, 5, 0);
  Add(1, 5, 4);
  EXPECT_EQ(GlowSpriteListLength(0), kGlowSpriteCount);
}

TEST_F(GlowSpriteTest, OneFrameSpritesFaceTheCameraAndLastOnePass) {
  const float at[3] = {0, 0, 10}, away[3] = {0, 0, 1}, facing[3] = {0, 0, -1};
  AddGlowSprite(at, away, 1.0f, 0xFFFFFFFF, kGlowOneFrame, 3);  // the camera is behind its light
  EXPECT_EQ(GlowSpriteListLength(3), 0);
  AddGlowSprite(at, away, 1.0f, 0xFFFFFFFF, 2, 3);  // kept for every view
  AddGlowSprite(at, facing, 1.0f, 0xFFFFFFFF, kGlowOneFrame, 3);
  Add(7, kGlowOneFrame, 1);
  Add(8, 0, 1);
  EXPECT_EQ(GlowSpriteListLength(3), 2);
  DropOneFrameSprites();
  EXPECT_EQ(Xs(1), std::vector<float>({8}));
  EXPECT_EQ(GlowSpriteListLength(3), 1);
  EXPECT_EQ(GlowSpriteListLength(0), kGlowSpriteCount - 2);
  Add(9, 0, 1);  // the list's tail was kept right
  EXPECT_EQ(Xs(1), std::vector<float>({8, 9}));

  ClearGlowSprites();
  for (int l = 1; l <= 3; ++l) EXPECT_EQ(GlowSpriteListLength(l), 0);
  EXPECT_EQ(GlowSpriteListLength(0), kGlowSpriteCount);
  Add(10, 0, 2);
  EXPECT_EQ(Xs(2), std::vector<float>({10}));
}

}  // namespace

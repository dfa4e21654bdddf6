// The view layouts of SetupViews: the single view with its mirror, two split
// views stacked or side by side, quarters for three or four players, and the
// overview view.
#include <array>

#include "frame/settings.h"
#include "hud/hud_element.h"
#include "race/view_layout.h"
#include "race_fixture.h"

namespace {

class ViewLayoutTest : public race_fixture::RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    for (ViewRecord& v : Views) v = ViewRecord{};
    OverviewView = ViewRecord{};
    // The screen as the renderer leaves view 0: 1024 x 768, safe rectangle 4
    // pixels in.
    ViewRecord& v0 = Views[0];
    v0.Viewport = {0, 0, 1024, 768, 0, 1};
    const float rect[4] = {0, 0, 1024, 768};
    std::copy(rect, rect + 4, v0.ViewportRect);
    v0.ScreenW = 1024;
    v0.ScreenH = 768;
    v0.WindowParam = 2.0f;
    const int32_t safe[4] = {4, 4, 1020, 764};
    std::copy(safe, safe + 4, SafeRect);
    Projection.StartProj = 2.0f;
  }
  void TearDown() override {
    FreeViewRecords();
    for (ViewRecord& v : Views) v = ViewRecord{};
    OverviewView = ViewRecord{};
    CurrentView = &Views[0];
    ViewCount = 1;
    RaceTest::TearDown();
  }

  // x, y, width, height of view i.
  static std::array<uint32_t, 4> Port(int i) {
    const auto& p = Views[i].Viewport;
    return {p.X, p.Y, p.Width, p.Height};
  }
};

using Rect4 = std::array<uint32_t, 4>;

TEST_F(ViewLayoutTest, SingleViewWithItsMirror) {
  RaceInfo.CarCount = 3;
  PlayerCarIndex = 2;
  Views[1].ViewHud.Insert(new HUDElement, nullptr);  // the last race's mirror HUD goes with the copy
  SetupViews();
  EXPECT_EQ(ViewCount, 1);
  EXPECT_EQ(CurrentView, &Views[0]);
  EXPECT_EQ(Views[0].WatchedCar, 2);
  EXPECT_FLOAT_EQ(Views[0].ProjDist, 2.0f);
  EXPECT_EQ(Port(0), (Rect4{0, 0, 1024, 768}));
  const ViewRecord& m = Views[1];
  EXPECT_EQ(Port(1), (Rect4{384, 4, 256, 96}));
  EXPECT_FLOAT_EQ(m.ViewportRect[0], 384);
  EXPECT_FLOAT_EQ(m.ViewportRect[3], 96);
  EXPECT_EQ(m.Mirror, 1);
  EXPECT_FLOAT_EQ(m.ProjDist, 2.5f);
  EXPECT_FLOAT_EQ(m.WindowH, 1.5f);  // from view 0's window parameter
  EXPECT_FLOAT_EQ(m.WindowW, 4.0f);  // 1.5 x 256 / 96
  EXPECT_EQ(m.ViewHud.Head, nullptr);
  EXPECT_EQ(m.ClipRect[1], 8);  // the mirror's own inset, within the safe rectangle
  for (int32_t mode : PrevCameraMode) EXPECT_EQ(mode, -1);
}

TEST_F(ViewLayoutTest, TwoPlayers) {
  RaceInfo.SplitScreen = 1;
  RaceInfo.CarCount = 2;
  struct Case {
    uint8_t sideBySide;
    Rect4 first, second;
    float windowParam;
  };
  const Case cases[] = {{1, {0, 0, 512, 768}, {512, 0, 512, 768}, 3.0f},
                        {0, {0, 0, 1024, 384}, {0, 384, 1024, 384}, 1.5f}};
  for (const Case& c : cases) {
    GameSwitches.SplitSideBySide = c.sideBySide;
    SetupViews();
    EXPECT_EQ(ViewCount, 2);
    EXPECT_EQ(Port(1), c.first);
    EXPECT_EQ(Port(2), c.second);
    for (int i = 1; i <= 2; ++i) {
      EXPECT_FLOAT_EQ(Views[i].WindowParam, c.windowParam);
      EXPECT_FLOAT_EQ(Views[i].ProjDist, 1.25f);
      EXPECT_EQ(Views[i].WatchedCar, i - 1);
      EXPECT_EQ(Views[i].Mirror, 0);
      EXPECT_FLOAT_EQ(Views[i].ScreenW, 1024);
    }
  }
}

TEST_F(ViewLayoutTest, ThreeAndMorePlayersGetQuarters) {
  RaceInfo.SplitScreen = 1;
  struct Case {
    int32_t cars;
    int32_t control[3];
    Rect4 views[4];
  };
  const Rect4 q0{0, 0, 512, 384}, q1{512, 0, 512, 384}, q2{0, 384, 512, 384}, q3{512, 384, 512, 384};
  const Case cases[] = {
      {5, {1, 2, 3}, {q0, q1, q2, q3}},  // five cars: four views in order
      {3, {3, 1, 4}, {q2, q0, q3, q1}},  // each player's quarter by its port
      {3, {2, 2, 9}, {q1, q0, q2, q3}},  // a taken or unknown quarter: the next free one
  };
  for (const Case& c : cases) {
    RaceInfo.CarCount = c.cars;
    for (int j = 0; j < 3; ++j) RaceInfo.ControlPlayer[j] = c.control[j];
    SetupViews();
    EXPECT_EQ(ViewCount, c.cars > 4 ? 4 : c.cars);
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(Port(i), c.views[i - 1]) << c.cars << " view " << i;
      EXPECT_FLOAT_EQ(Views[i].WindowParam, 2.0f);
    }
  }
}

TEST_F(ViewLayoutTest, EveryViewStartsCutAndTheOverviewCopiesView0) {
  Views[0].MeanCamVel[0] = 5;
  Views[0].ShadowPass = 1;
  Views[0].LevelDrawState[3] = 7;
  SetupViews();
  for (const ViewRecord& v : Views) {
    EXPECT_EQ(v.BlurKind, 1);
    EXPECT_EQ(v.CameraCut, 1);
    EXPECT_EQ(v.ShadowPass, 0);
    EXPECT_FLOAT_EQ(v.LevelDrawState[3], 0);
  }
  EXPECT_EQ(OverviewView.OverviewFlag, 1);
  EXPECT_EQ(OverviewView.BlurKind, 0);
  EXPECT_EQ(OverviewView.CameraCut, 0);
  EXPECT_FLOAT_EQ(OverviewView.MeanCamVel[0], 0);
  EXPECT_EQ(OverviewView.Viewport.Width, 1024u);
}

}  // namespace

// An event text drawn on the null device: its background maps from the
// layout's reference rectangle onto the element's; a layout without a
// reference rectangle (no "event.lua") draws nothing rather than quads at
// infinite or undefined places.
#include <algorithm>

#include "../render/render_fixture.h"
#include "hud/event_text.h"
#include "hud/hud_startup.h"
#include "render/batch2d.h"
#include "render/frame.h"
#include "state/views.h"

namespace {

class EventDrawTest : public render_fixture::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_TRUE(Init());
    CreateAllHUDDeviceObjects();
    CurrentView = &Views[0];
    HUDList& list = Views[0].ViewHud;
    list.UnitsWidth = 800;
    list.UnitsHeight = 600;
    list.Visible = 1;
    list.Alpha = 1;
    EventLayout = EventLayoutRecord{};
    BeginSceneFrame();
  }
  void TearDown() override {
    Views[0].ViewHud = HUDList{};
    EventLayout = EventLayoutRecord{};
    ReleaseAllHUDDeviceObjects();
    RendererTest::TearDown();
  }
  // The batch vertices one holding event of rectangle (100, 100)-(300, 150)
  // queues.
  uint32_t DrawnVertices() {
    auto* e = new HUDElement_Event;
    e->X0 = 100, e->Y0 = 100, e->X1 = 300, e->Y1 = 150;
    e->SetText("GO!");
    EXPECT_TRUE(Views[0].ViewHud.Insert(e, nullptr));
    e->Phase = kEventHold;
    e->Alpha = 1;
    const uint32_t before = Batch2D.vertexEnd;
    e->Draw();
    const uint32_t drawn = Batch2D.vertexEnd - before;
    delete e;
    return drawn;
  }
};

TEST_F(EventDrawTest, ABackgroundIsDrawnOnlyWithAReferenceRectangle) {
  const float background[4] = {0, 0, 40, 10};
  std::copy_n(background, 4, EventLayout.Background.Position);
  const float reference[4] = {0, 0, 40, 10};
  std::copy_n(reference, 4, EventLayout.ReferenceRect);
  EXPECT_EQ(DrawnVertices(), 4u) << "the background quad";

  const float noArea[2][4] = {{0, 0, 0, 0}, {5, 0, 5, 10}};
  for (const float* none : noArea) {
    std::copy_n(none, 4, EventLayout.ReferenceRect);
    EXPECT_EQ(DrawnVertices(), 0u);
  }
}

}  // namespace

// The factory of a race's HUD per race kind (single view, mission, split
// screen of two to four views, with and without nitro), the mirror's place
// between the top panel and the minimap, the map screen's panels, and the
// device-object passes over every list.
#include <typeinfo>

#include "frame/settings.h"
#include "hud/countdown.h"
#include "hud/gauges/combi.h"
#include "hud/gauges/split_gauges.h"
#include "hud/hud_startup.h"
#include "hud/info_panels.h"
#include "hud/map/map_screen.h"
#include "hud/map/minimap.h"
#include "hud/mirror.h"
#include "hud/race_hud.h"
#include "hud/waypoint_arrow.h"
#include "hud_fixture.h"

namespace {

using hud_fixture::HudTest;
using hud_fixture::Probe;
using Log = std::vector<std::string>;

// The classes of a list, head first.
std::vector<const std::type_info*> Classes(const HUDList& list) {
  std::vector<const std::type_info*> out;
  // Dereferencing e makes typeid report the element's runtime class, since HUDElement is
  // polymorphic. The vector holds pointers because type_info objects can't be copied.
  for (HUDElement* e = list.Head; e; e = e->Next) out.push_back(&typeid(*e));
  return out;
}

template <typename T>
T* First(const HUDList& list) {
  // The cast also matches classes derived from T, and the match nearest the head wins. An absent
  // element gives null, which the split-screen test uses to check that a nitro gauge is missing.
  for (HUDElement* e = list.Head; e; e = e->Next)
    if (auto* t = dynamic_cast<T*>(e)) return t;
  return nullptr;
}

class HudSetupTest : public HudTest {
 protected:
  void SetUp() override {
    // The base set-up must come first: it assigns a fresh list to each view, which would overwrite
    // metrics set earlier. The layouts and WideWindow below are not among the things it resets.
    HudTest::SetUp();
    CombiLayout = CombiLayoutRecord{};
    MapLayout = MapLayoutRecord{};
    WideWindow = false;
    Metrics(Views[0], 0, 0, 800, 600);
    Metrics(OverviewView, 0, 0, 800, 600);
  }
  void TearDown() override {
    CombiLayout = CombiLayoutRecord{};
    MapLayout = MapLayoutRecord{};
    WideWindow = false;
    HudTest::TearDown();
  }
  // Split screen of n views: side by side (two) or stacked, or quarters.
  void Split(int n, bool sideBySide) {
    RaceInfo.SplitScreen = 1;
    ViewCount = n;
    GameSwitches.SplitSideBySide = sideBySide;
    // Player views are slots 1 to n; slot 0 keeps the 800 x 600 metrics from SetUp. Three or four
    // views get quarters whatever sideBySide says. The rectangles all start at 0, 0 because
    // Metrics uses only their widths and heights.
    for (int i = 1; i <= n; ++i) {
      if (n == 2 && sideBySide)
        Metrics(Views[i], 0, 0, 400, 600);
      else if (n == 2)
        Metrics(Views[i], 0, 0, 800, 300);
      else
        Metrics(Views[i], 0, 0, 400, 300);
    }
  }
};

TEST_F(HudSetupTest, SingleViewOrderFromTheCountdownOnTopToTheTopPanel) {
  CreateHUDElements();
  const HUDList& list = Views[0].ViewHud;
  // Insertion without an anchor links at the head, so this is the reverse of the order of
  // creation. Drawing runs from tail to head, which puts the countdown over the rest.
  EXPECT_EQ(Classes(list),
            (std::vector<const std::type_info*>{&typeid(HUDElement_Countdown), &typeid(HUDElement_Combi),
                                                &typeid(HUDElement_SpeedMarker), &typeid(HUDElement_Map2),
                                                &typeid(HUDElement_Waypoint), &typeid(HUDElement_Mirror),
                                                &typeid(HUDElement_Info1)}));
  EXPECT_EQ(list.Head->Kind, kHudKindCountdown);
  EXPECT_EQ(list.Tail->Kind, kHudKindInfoTop);
  EXPECT_EQ(list.Visible, 1);
  EXPECT_EQ(list.CountdownHold, 1) << "the countdown's start holds the list";

  // The rectangles in the units of the view (safe rectangle 5..795, 5..595).
  const auto* countdown = static_cast<HUDElement_Countdown*>(list.Head);
  // Centred on the view: 800 / 2 - 75 = 325.
  EXPECT_EQ(countdown->X0, 325.0f);
  EXPECT_EQ(countdown->Y0, 100.0f);
  EXPECT_EQ(countdown->Y1, 250.0f);
  const auto* combi = First<HUDElement_Combi>(list);
  EXPECT_EQ(combi->X0, 150.0f);
  // Measured up from the lower safe edge, 595, while the minimap below hangs from the upper right
  // safe corner: its left edge is 795 - 270 = 525.
  EXPECT_FLOAT_EQ(combi->Y0, 595.0f - 86.43617f);
  EXPECT_EQ(combi->MarkerDisplay, First<HUDElement_SpeedMarker>(list));
  const auto* map = First<HUDElement_Map2>(list);
  EXPECT_EQ(map->X0, 795.0f - 270.0f);
  EXPECT_FLOAT_EQ(map->Y1, 5.0f + 222.42563f);
  EXPECT_EQ(map->ZoomSlow, 1250.0f);
  EXPECT_EQ(map->ZoomFast, 5000.0f);
  // The mirror's lower edge is also 85, so the arrow starts right beneath it.
  EXPECT_EQ(First<HUDElement_Waypoint>(list)->Y0, 85.0f);
  EXPECT_EQ(First<HUDElement_Info1>(list)->Scale, 1.0f);
  for (int v = 1; v < kViewSlots; ++v) EXPECT_EQ(Views[v].ViewHud.Head, nullptr);

  // The map screen: the legend at the head.
  EXPECT_EQ(Classes(MapScreenHUD), (std::vector<const std::type_info*>{&typeid(HUDElement_MapButtons),
                                                                       &typeid(HUDElement_MapInfos)}));
  EXPECT_EQ(MapScreenHUD.Head->Kind, kHudKindMapButtons);
  EXPECT_EQ(MapScreenHUD.Tail->Kind, kHudKindMapInfos);
  // With the legend closed, its left edge lies on the right safe edge, 800 - 5 = 795.
  EXPECT_EQ(MapScreenHUD.Head->X0, 795.0f);
  EXPECT_EQ(MapScreenHUD.Tail->X1, 795.0f);
  const auto* infos = static_cast<HUDElement_MapInfos*>(MapScreenHUD.Tail);
  EXPECT_EQ(infos->ShowMarkers, 1);
  EXPECT_EQ(infos->ShowLabels, 1);
  EXPECT_EQ(infos->MarkersFade, 1.0f);
  EXPECT_EQ(infos->LabelsFade, 1.0f);
  EXPECT_EQ(static_cast<HUDElement_MapButtons*>(MapScreenHUD.Head)->LegendOpen, 0);
}

TEST_F(HudSetupTest, AMissionAddsTheBottomPanel) {
  RaceInfo.Mission = 1;
  CreateHUDElements();
  const HUDList& list = Views[0].ViewHud;
  // The seven elements of the single view plus the bottom panel.
  EXPECT_EQ(Count(list), 8);
  const HUDElement* panel = FindHudElement(list, kHudKindInfoBottom);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Next->Kind, kHudKindInfoTop);
  // The panel reaches 100 units in from the lower left safe corner: 595 - 100 = 495 and 5 + 100 =
  // 105.
  EXPECT_EQ(panel->Y0, 495.0f);
  EXPECT_EQ(panel->X1, 105.0f);
}

// The mirror stays between the top panel and the minimap. The top panel
// of a two-car race shows its position and damage panels side by side,
// `panel` units wide each (0: an empty group at the safe rectangle's edge).
TEST_F(HudSetupTest, TheMirrorKeepsClearOfTheMinimap) {
  struct Case {
    const char* name;
    float viewWidth, mapWidth, panel;
    float x0, x1;
  };
  // The mirror is 320 wide and starts centred, 240 to 560 in an 800 view. If it crosses the
  // minimap's left edge it shifts left, but no further than the top panel's right edge, and what
  // still overlaps the map is cut. Fourth case: the map starts at 795 - 270 = 525, which would
  // shift the mirror to 205; the panel ends at 5 + 2 * 150 = 305, so it spans 305 to 525.
  for (const Case& c :
       {Case{"room", 800, 200, 0, 240, 560}, Case{"narrow view moves left", 600, 200, 0, 75, 395},
        Case{"left edge at the panel, cut at the map", 400, 270, 0, 5, 125},
        Case{"a wide top panel pushes it right, cut at the map", 800, 270, 150, 305, 525},
        Case{"a panel left of it leaves it be", 800, 270, 50, 205, 525}}) {
    SCOPED_TRACE(c.name);
    Metrics(Views[0], 0, 0, c.viewWidth, 600);
    MapLayout.ElementWidth = c.mapWidth;
    CarCount = 2;
    InfoTopLayout = InfoTopLayoutRecord{};
    for (InfoPanelLayout& p : InfoTopLayout.Panels) {
      p.ElementWidth = c.panel, p.ElementHeight = 40;
      p.OffsetDir[0] = 1;
    }
    // Each run deletes the elements of the run before, so the pointers below have to be looked up
    // anew for each case.
    CreateHUDElements();
    const auto* top = First<HUDElement_Info1>(Views[0].ViewHud);
    EXPECT_EQ(top->X1, 5.0f + 2.0f * c.panel) << "position and damage";
    const auto* mirror = First<HUDElement_Mirror>(Views[0].ViewHud);
    EXPECT_EQ(mirror->X0, c.x0);
    EXPECT_EQ(mirror->X1, c.x1);
    EXPECT_EQ(mirror->Y1, 85.0f);
  }
  InfoTopLayout = InfoTopLayoutRecord{};
  CarCount = 0;
}

TEST_F(HudSetupTest, SplitScreenPlayerViewsAndTheSharedCountdown) {
  struct Case {
    const char* name;
    int views;
    bool sideBySide, wide, nitro;
    int perView;
    float scale;
    float countdownY0;
  };
  // Four elements per view are the top panel, minimap, tacho and speed marker; nitro adds a fifth.
  // The scale is 0.85 for two views, but 0.7 when they stand side by side without a wide window,
  // and 0.7 for three or four views even in a wide one.
  for (const Case& c : {Case{"two stacked", 2, false, false, false, 4, 0.85f, 225},
                        Case{"two side by side", 2, true, false, true, 5, 0.7f, 100},
                        Case{"two side by side in a wide window", 2, true, true, false, 4, 0.85f, 100},
                        Case{"three", 3, false, false, true, 5, 0.7f, 225},
                        Case{"four in a wide window", 4, false, true, false, 4, 0.7f, 225}}) {
    SCOPED_TRACE(c.name);
    Split(c.views, c.sideBySide);
    WideWindow = c.wide;
    RaceInfo.NitroAllowed = c.nitro;
    CreateHUDElements();
    for (int i = 1; i <= c.views; ++i) {
      const HUDList& list = Views[i].ViewHud;
      EXPECT_EQ(Count(list), c.perView);
      // The countdown sits in view 0's list, so its start holds that list and not the players'.
      EXPECT_EQ(list.CountdownHold, 0) << "the players' lists are not held back";
      EXPECT_EQ(First<HUDElement_Info1>(list)->Scale, c.scale);
      const auto* map = First<HUDElement_Map2>(list);
      EXPECT_FLOAT_EQ(map->ZoomSlow, 1250.0f * c.scale);
      // At scale 0.7 the map is 270 * 0.7 = 189 units wide and the slow zoom 1250 * 0.7 = 875.
      EXPECT_FLOAT_EQ(map->X1 - map->X0, 270.0f * c.scale);
      const auto* tacho = First<HUDElement_MiniTacho>(list);
      // Without nitro the tacho stays in the list but has no height.
      EXPECT_EQ(tacho->Y1 - tacho->Y0, c.nitro ? 60.0f : 0.0f);
      const auto* marker = First<HUDElement_MiniSpeedMarker>(list);
      EXPECT_EQ(marker->Y1, marker->Y0);
      EXPECT_EQ(First<HUDElement_Nitro>(list) != nullptr, c.nitro);
      // Head first: the last made.
      EXPECT_EQ(typeid(*list.Tail), typeid(HUDElement_Info1));
    }
    const HUDList& whole = Views[0].ViewHud;
    // Fatal on a mismatch, because the lines below dereference Head.
    ASSERT_EQ(Count(whole), 1);
    EXPECT_EQ(whole.Head->Kind, kHudKindCountdown);
    EXPECT_EQ(whole.Head->Y0, c.countdownY0);
    EXPECT_EQ(static_cast<HUDElement_Countdown*>(whole.Head)->CountdownCar, &CarArray[0]);
  }
}

TEST_F(HudSetupTest, EachRunEmptiesEveryListFirst) {
  Log calls;
  Views[3].ViewHud.Insert(new Probe(&calls, "old"), nullptr);
  MapScreenHUD.Insert(new Probe(&calls, "map"), nullptr);
  Views[0].ViewHud.UpdateCounter = 12;
  Views[3].ViewHud.Visible = 0;
  // Drops the "start" notes from the insertions, so that only the deletions are compared.
  calls.clear();
  CreateHUDElements();
  EXPECT_EQ(calls, (Log{"gone old", "gone map"}));
  EXPECT_EQ(Views[0].ViewHud.UpdateCounter, 0);
  EXPECT_EQ(Views[3].ViewHud.Visible, 1);
  CreateHUDElements();
  // Still 7 and 2 after the second run: its elements replace those of the first instead of joining
  // them.
  EXPECT_EQ(Count(Views[0].ViewHud), 7);
  EXPECT_EQ(Count(MapScreenHUD), 2);
}

TEST_F(HudSetupTest, DeviceObjectPassesReachEveryListInTheirOrder) {
  Log calls;
  for (const char* name : {"a1", "a2"}) Views[0].ViewHud.Insert(new Probe(&calls, name), nullptr);
  Views[4].ViewHud.Insert(new Probe(&calls, "b"), nullptr);
  MapScreenHUD.Insert(new Probe(&calls, "map"), nullptr);
  calls.clear();
  CreateAllHUDDeviceObjects();
  ReleaseAllHUDDeviceObjects();
  // a2 was inserted last and is the head. Creation walks a list from head to tail and release from
  // tail to head, while both passes take the lists in the same order, views first and the map
  // screen last.
  EXPECT_EQ(calls, (Log{"create a2", "create a1", "create b", "create map", "release a1", "release a2",
                        "release b", "release map"}));
  // The probes note "gone" through a pointer to the local log. Left to TearDown, their deletion
  // would write to a vector already destroyed.
  ClearViews();  // before the log goes
}

}  // namespace

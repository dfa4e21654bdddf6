// "stdstuff\map.lua" read by the real loader from scripts written into a
// temporary game folder: the defaults, the derived size, the road styles of
// SplineDefs, the items, the overlay, the segment count kept within the
// strips' index table and a damaged script.
#include <gtest/gtest.h>

#include <string>

#include "frame/debug_log.h"
#include "hud/hud_startup.h"
#include "hud/map/map_layout.h"
#include "support/temp_dir.h"

namespace {

class MapLayoutTest : public testing::Test {
 protected:
  void SetUp() override {
    MapLayout = MapLayoutRecord{};
    DebugLogSetCapture([this](std::string_view line) { log_.append(line); });
  }
  void TearDown() override {
    DebugLogSetCapture(nullptr);
    MapLayout = MapLayoutRecord{};
  }
  void Load(const std::string& source) {
    dir_.Write("stdstuff/map.lc", source);
    LoadMapLayout();
  }
  bool LogHas(const std::string& text) const { return log_.find(text) != std::string::npos; }

  std::string log_;
  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(MapLayoutTest, WithoutTheScriptTheDefaultsHold) {
  LoadMapLayout();
  const MapLayoutRecord& l = MapLayout;
  EXPECT_EQ(l.ElementWidth, 270.0f);
  EXPECT_FLOAT_EQ(l.ElementHeight, 222.42563f);
  EXPECT_EQ(l.MinZoom, 1250.0f);
  EXPECT_EQ(l.MaxZoom, 5000.0f);
  EXPECT_FLOAT_EQ(l.MinZoomSpeed, 13.888889f);
  EXPECT_FLOAT_EQ(l.MaxZoomSpeed, 55.555557f);
  EXPECT_EQ(l.Segments, 16);
  EXPECT_EQ(l.Background, 0u);
  EXPECT_EQ(l.HasOverlay, 0);
  // The race line and the route share the strip 324..356, 140 wide.
  EXPECT_FLOAT_EQ(l.StripStyles[kMapStyleTrackMarker].U0, 324.0f / 512);
  EXPECT_EQ(l.StripStyles[kMapStylePathHint].Width, 140.0f);
  // Streets of profiles 0 to 5 use styles 1 to 6, trams 7, rails 8.
  EXPECT_EQ(l.StyleOf[kMapStreet][0], 1);
  EXPECT_EQ(l.StyleOf[kMapStreet][5], 6);
  EXPECT_EQ(l.StyleOf[kMapStreet][6], -1);
  EXPECT_EQ(l.StyleOf[kMapTram][0], 7);
  EXPECT_EQ(l.StyleOf[kMapRail][0], 8);
  EXPECT_EQ(l.StyleOf[kMapRiver][0], -1);
  EXPECT_EQ(l.StripStyles[9].Width, 160.0f);
  EXPECT_EQ(l.StripStyles[10].Width, 0.0f);
  EXPECT_EQ(l.Items[kMapWaypointArrow].Size, 100.0f);
  EXPECT_EQ(l.Items[kMapTrafficCar].Colour, 0xFFD1B649u);
  EXPECT_TRUE(log_.empty()) << log_;
}

TEST_F(MapLayoutTest, OneSizeKeepsTheLayoutSpacesProportions) {
  Load("ElementHeight = 200");
  EXPECT_FLOAT_EQ(MapLayout.ElementWidth, 242.77778f);  // 200 x 437 / 360
  EXPECT_EQ(MapLayout.ElementHeight, 200.0f);
  MapLayout = MapLayoutRecord{};
  Load("ElementWidth = 300\nElementHeight = 100\nBackgroundCoords = {0, 0, 0.5, 0.25}");
  EXPECT_EQ(MapLayout.ElementWidth, 300.0f) << "both given: both kept";
  EXPECT_EQ(MapLayout.ElementHeight, 100.0f);
  EXPECT_EQ(MapLayout.BgCoords[2], 0.5f) << "BackgroundCoords stands in for BgCoords";
  EXPECT_EQ(MapLayout.BgPosition[0], 75.0f) << "the background follows the layout space";
}

// SplineDefs clears every road's style first; a kind's table of tables
// gives its profiles styles from 2 on, a flat table one style for profile 0.
TEST_F(MapLayoutTest, SplineDefsNestedAndFlat) {
  Load("RenderMap = {SplineDefs = {Street = {{0, 0.1, 12}, nil, {0.2, 0.3, 8}}, Rail = {0.5, 0.6, 3}}}");
  const MapLayoutRecord& l = MapLayout;
  EXPECT_EQ(l.StyleOf[kMapStreet][0], 2);
  EXPECT_EQ(l.StyleOf[kMapStreet][1], -1);
  EXPECT_EQ(l.StyleOf[kMapStreet][2], 3);
  EXPECT_EQ(l.StripStyles[2].Width, 120.0f);
  EXPECT_EQ(l.StripStyles[3].Width, 80.0f);
  EXPECT_FLOAT_EQ(l.StripStyles[3].U1, 0.3f);
  EXPECT_EQ(l.StyleOf[kMapRail][0], 4);
  EXPECT_FLOAT_EQ(l.StripStyles[4].U0, 0.5f);
  EXPECT_EQ(l.StripStyles[4].Width, 30.0f);
  EXPECT_EQ(l.StyleOf[kMapTram][0], -1) << "the old mapping is gone";

  MapLayout = MapLayoutRecord{};
  Load("RenderMap = {SplineDefs = {Street = {0, 0.1, 12}}}");
  EXPECT_EQ(MapLayout.StyleOf[kMapStreet][0], 2);
  EXPECT_EQ(MapLayout.StyleOf[kMapStreet][1], -1);
  EXPECT_EQ(MapLayout.StripStyles[2].Width, 120.0f);

  MapLayout = MapLayoutRecord{};
  Load("RenderMap = {SplineDefs = {Roads = {0, 0.1, 12}}}");
  for (const auto& kind : MapLayout.StyleOf)
    for (int32_t style : kind) EXPECT_EQ(style, -1) << "no kind named: no road has a style";
}

// An item's elements each replace their own value; the clear colour's
// missing components are 0, an item colour's 255.
TEST_F(MapLayoutTest, ItemsAndColours) {
  Load(
      "RenderMap = {Background = {0, 0, 0},\n"
      "  Items = {PlayerCar = {2, 2, {0, 0, 255}}, OpponentCar = {2, 2, {0, 0, 0, 0}},\n"
      "           TrafficCar = {nil, nil, {0, 0, 0}, false, 30, {0.5, 0.5}}}}");
  const MapLayoutRecord& l = MapLayout;
  EXPECT_EQ(l.Background, 0x00000000u);
  const MapItem& player = l.Items[kMapPlayerCar];
  EXPECT_EQ(player.Colour, 0xFF0000FFu) << "blue, alpha 255";
  EXPECT_EQ(player.ScaleMinZoom, 2.0f);
  EXPECT_EQ(player.Oriented, 1);
  EXPECT_FLOAT_EQ(player.U0, 438.0f / 512) << "the picture kept";
  EXPECT_EQ(l.Items[kMapOpponentCar].Colour, 0u) << "hidden";
  const MapItem& traffic = l.Items[kMapTrafficCar];
  EXPECT_EQ(traffic.Colour, 0xFF000000u) << "opaque black";
  EXPECT_EQ(traffic.ScaleMinZoom, 1.5f);
  EXPECT_EQ(traffic.Oriented, 0);
  EXPECT_EQ(traffic.Size, 300.0f);
  EXPECT_EQ(traffic.U0, 0.5f);
  EXPECT_FLOAT_EQ(traffic.U1, 460.0f / 512);
}

// The overlay is on only where the script gives its picture; without it
// a DrawMap group turns it off and puts it over the mask.
TEST_F(MapLayoutTest, TheOverlayFollowsTheDrawMapGroup) {
  Load("DrawMap = {MaskPosition = {0, 0, 100, 100}, OverlayCoords = {0, 0, 0.1, 0.1}}");
  EXPECT_EQ(MapLayout.HasOverlay, 1);
  EXPECT_EQ(MapLayout.OverlayPosition[2], 100.0f);
  MapLayout.HasOverlay = 1;
  Load("DrawMap = {MaskPosition = {10, 20, 30, 40}}");
  EXPECT_EQ(MapLayout.HasOverlay, 0);
  EXPECT_EQ(MapLayout.OverlayPosition[0], 10.0f);
  EXPECT_EQ(MapLayout.OverlayPosition[3], 40.0f);
  MapLayout = MapLayoutRecord{};
  Load("DrawMap = 5");
  EXPECT_EQ(MapLayout.OverlayPosition[0], 239.0f) << "no group: its own default";
}

// The strips' index table holds 16 quads: a count outside 1..16 is kept
// within it, with a log line.
TEST_F(MapLayoutTest, SegmentsStayWithinTheStripTable) {
  const struct {
    const char* value;
    int32_t segments;
    bool logged;
  } cases[] = {{"12", 12, false}, {"16.9", 16, false}, {"40", 16, true},
               {"0", 1, true},    {"-3", 1, true},     {"'8'", 8, false}};
  for (const auto& c : cases) {
    MapLayout = MapLayoutRecord{};
    log_.clear();
    Load(std::string("RenderMap = {Segments = ") + c.value + "}");
    EXPECT_EQ(MapLayout.Segments, c.segments) << c.value;
    EXPECT_EQ(LogHas("Segments"), c.logged) << c.value << ": " << log_;
  }
}

// A script that does not compile runs nothing: every value keeps its
// default and the log says why; one that fails midway keeps what it set.
TEST_F(MapLayoutTest, ADamagedScriptKeepsTheDefaults) {
  Load("RenderMap = {MinZoom = 100,\n  MaxZoom = ");
  EXPECT_EQ(MapLayout.MinZoom, 1250.0f);
  EXPECT_TRUE(LogHas("map.lua")) << log_;
  log_.clear();
  Load("ElementWidth = 300\nerror('broken')\nElementHeight = 10");
  EXPECT_EQ(MapLayout.ElementWidth, 300.0f);
  EXPECT_FLOAT_EQ(MapLayout.ElementHeight, 300.0f * 360 / 437);
  EXPECT_TRUE(LogHas("broken")) << log_;
}

TEST_F(MapLayoutTest, DistancesAndSpeedsInTheirUnits) {
  Load(
      "RenderMap = {MinZoom = 100, MinZoomSpeed = 36, DrawMargin = 2, RoadDrawDist = 30,\n"
      "  TrackMarker = {0.25, 0.5, 7}, CarPosInMap = {0.4}}\n"
      "InfoMap = {TextAlign = 'LEFT', LapColor2 = {1, 2, 3}, LapBlendTime = 2}");
  const MapLayoutRecord& l = MapLayout;
  EXPECT_EQ(l.MinZoom, 1000.0f);
  EXPECT_FLOAT_EQ(l.MinZoomSpeed, 10.0f);
  EXPECT_EQ(l.DrawMargin, 20.0f);
  EXPECT_EQ(l.RoadDrawDist, 300.0f);
  EXPECT_EQ(l.StripStyles[kMapStyleTrackMarker].Width, 70.0f);
  EXPECT_EQ(l.StripStyles[kMapStylePathHint].Width, 70.0f) << "the route takes the race line's strip";
  EXPECT_EQ(l.CarPosInMap[0], 0.4f);
  EXPECT_EQ(l.CarPosInMap[1], 0.75f);
  EXPECT_EQ(l.InfoMap.TextAlign, 0);
  EXPECT_EQ(l.InfoMap.LapColor2, 0xFF010203u);
  EXPECT_EQ(l.InfoMap.LapBlendTime, 2.0f);
}

}  // namespace

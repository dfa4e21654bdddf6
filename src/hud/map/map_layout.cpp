// "stdstuff\map.lua": its keys in the order the script frame reads them,
// the defaults some keys take from others just before they are read, and
// the road styles of SplineDefs.
#include "hud/map/map_layout.h"

#include <lua.h>

#include <algorithm>
#include <cmath>

#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "hud/hud_startup.h"
#include "hud/layout_script.h"

// The record gets its constructor's defaults when it is built, and LoadMapLayout then writes the
// script's values over them. A key the script leaves out, or a script file that cannot be opened,
// therefore leaves the default in place.
MapLayoutRecord MapLayout;

// The order must match MapItemId, because ItemsKey uses one index for both the name here and the
// slot in MapLayout.Items. A name moved on its own would hand one marker's look to another.
const char* const kMapItemNames[kMapItemCount] = {
    "PlayerCar",      "PlayerDrone",     "PlayerBigCar",  "PlayerTruck1",    "PlayerTruck2",
    "PlayerTrailer",  "OpponentCar",     "OpponentDrone", "OpponentBigCar",  "OpponentTruck1",
    "OpponentTruck2", "OpponentTrailer", "TrafficCar",    "TrafficBigCar",   "TrafficTruck1",
    "TrafficTruck2",  "TrafficTrailer",  "TrainStart",    "TrainMiddle",     "TrainEnd",
    "Helicopter",     "WaypointMarker",  "WaypointArrow", "ObjectiveMarker", "ObjectiveArrow",
    "StartFinish",
};

namespace {

constexpr const char kMapScript[] = "stdstuff\\map.lua";
// Factor from the script's distances to the stored ones: a MinZoom of 125 in the script is kept as
// 1250. The constructor's distances are stored values already and do not pass through it.
constexpr float kBodyToWorld = 10.0f;
// 1 / 3.6, from km/h to metres per second: 90 km/h becomes 25.
constexpr float kKmhToSpeed = 0.2777778f;
// In the order of the road kind enum, since the loop index in SplineDefsKey picks both the name
// and the row of StyleOf.
constexpr const char* kKindNames[kMapRoadKinds] = {"Street", "Tram", "Rail", "River", "Misc"};

void Set(float* r, float x0, float y0, float x1, float y1) {
  r[0] = x0, r[1] = y0, r[2] = x1, r[3] = y1;
}

// Pixels of a 512 x 512 picture.
void Px(float* r, float x0, float y0, float x1, float y1) {
  Set(r, x0 / 512.0f, y0 / 512.0f, x1 / 512.0f, y1 / 512.0f);
}

// Nothing is masked, so each component has to be within 0..255; a larger one would spill into its
// neighbour. Rgba(255, 0, 0, 255) gives 0xFFFF0000.
uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return a << 24 | r << 16 | g << 8 | b;
}

// The columns come in pixels of a 512 pixel wide picture and are stored as 0..1; the width is
// stored as given, in world units.
void Strip(MapStripStyle& s, float u0Px, float u1Px, float width) {
  s.U0 = u0Px / 512.0f;
  s.U1 = u1Px / 512.0f;
  s.Width = width;
}

void Item(MapItem& item, float scaleMin, float scaleMax, uint32_t colour, bool oriented, float size, float x0,
          float y0, float x1, float y1) {
  item.ScaleMinZoom = scaleMin;
  item.ScaleMaxZoom = scaleMax;
  item.Colour = colour;
  item.Oriented = oriented ? 1 : 0;
  item.Size = size;
  item.U0 = x0 / 512.0f, item.V0 = y0 / 512.0f, item.U1 = x1 / 512.0f, item.V1 = y1 / 512.0f;
  // Left at 0 because the extents depend on Size and the picture, and the script may still replace
  // both.
  item.ExtentX = item.ExtentZ = 0;
}

}  // namespace

// Values are set in their stored units, as they would be after the script's conversions. That is
// why the speeds are multiplied here while the distances are written out in world units.
MapLayoutRecord::MapLayoutRecord() {
  Set(ReferenceRect, 75, 0, 512, 360);
  ElementWidth = 270;
  // Keeps the proportions of the default space, which is 437 wide and 360 high: 270 * 360 / 437 =
  // 222.42563.
  ElementHeight = 222.42563f;
  Px(BgCoords, 75, 0, 512, 360);
  Set(BgPosition, 75, 0, 512, 360);

  Background = 0;
  MinZoom = 1250, MaxZoom = 5000;
  MinZoomSpeed = 50 * kKmhToSpeed, MaxZoomSpeed = 200 * kKmhToSpeed;
  ZoomErrMul = AngleErrMul = 0.1f;
  CarPosInMap[0] = 0.5f, CarPosInMap[1] = 0.75f;
  DrawMargin = 100;
  Segments = 16;
  RoadFadeIn = RoadDrawBehind = 500;
  RoadDrawDist = 4000;
  RoadFadeOut = 500;

  for (MapStripStyle& s : StripStyles) s = MapStripStyle{0, 0, 0};
  Strip(StripStyles[kMapStyleTrackMarker], 324, 356, 140);
  StripStyles[kMapStylePathHint] = StripStyles[kMapStyleTrackMarker];
  // Widths of styles 2..9. Their texture columns are 32 pixels wide and 40 apart: k = 0 covers
  // 4..36 and k = 7 covers 284..316, which ends just before the track marker's 324..356.
  const float widths[8] = {200, 160, 120, 100, 80, 80, 60, 160};
  for (int k = 0; k < 8; ++k)
    Strip(StripStyles[2 + k], 4.0f + 40.0f * float(k), 36.0f + 40.0f * float(k), widths[k]);
  // -1 has to be written out, since 0 would name the track marker's style. River and Misc have no
  // other default, so they stay without a style unless SplineDefs gives them one.
  for (auto& kind : StyleOf)
    for (int32_t& style : kind) style = -1;
  for (int p = 0; p < 6; ++p) StyleOf[kMapStreet][p] = 1 + p;
  StyleOf[kMapTram][0] = 7;
  StyleOf[kMapRail][0] = 8;

  const uint32_t green = Rgba(0, 255, 0, 255), red = Rgba(255, 0, 0, 255), traffic = Rgba(209, 182, 73, 255);
  MapItem* it = Items;
  // The three groups share their pictures and differ in colour and scale: opponents are 1.1 times
  // and the player 1.2 times the traffic's 1.5 and 2.75, and drones are twice the car of their
  // group. Size 0 leaves the size to the object's model.
  Item(it[kMapPlayerCar], 1.8f, 3.3f, green, true, 0, 438, 4, 460, 42);
  Item(it[kMapPlayerDrone], 3.6f, 6.6f, green, true, 0, 438, 4, 460, 42);
  Item(it[kMapPlayerBigCar], 1.8f, 3.3f, green, true, 0, 436, 50, 462, 100);
  Item(it[kMapPlayerTruck1], 1.8f, 3.3f, green, true, 0, 474, 4, 508, 94);
  Item(it[kMapPlayerTruck2], 1.8f, 3.3f, green, true, 0, 478, 102, 504, 148);
  Item(it[kMapPlayerTrailer], 1.8f, 3.3f, green, true, 0, 474, 156, 508, 244);
  Item(it[kMapOpponentCar], 1.65f, 3.025f, red, true, 0, 438, 4, 460, 42);
  Item(it[kMapOpponentDrone], 3.3f, 6.05f, red, true, 0, 438, 4, 460, 42);
  Item(it[kMapOpponentBigCar], 1.65f, 3.025f, red, true, 0, 436, 50, 462, 100);
  Item(it[kMapOpponentTruck1], 1.65f, 3.025f, red, true, 0, 474, 4, 508, 94);
  Item(it[kMapOpponentTruck2], 1.65f, 3.025f, red, true, 0, 478, 102, 504, 148);
  Item(it[kMapOpponentTrailer], 1.65f, 3.025f, red, true, 0, 474, 156, 508, 244);
  Item(it[kMapTrafficCar], 1.5f, 2.75f, traffic, true, 0, 438, 4, 460, 42);
  Item(it[kMapTrafficBigCar], 1.5f, 2.75f, traffic, true, 0, 436, 50, 462, 100);
  Item(it[kMapTrafficTruck1], 1.5f, 2.75f, traffic, true, 0, 474, 4, 508, 94);
  Item(it[kMapTrafficTruck2], 1.5f, 2.75f, traffic, true, 0, 478, 102, 504, 148);
  Item(it[kMapTrafficTrailer], 1.5f, 2.75f, traffic, true, 0, 474, 156, 508, 244);
  Item(it[kMapTrainStart], 1.5f, 2.75f, traffic, true, 0, 438, 4, 460, 42);
  Item(it[kMapTrainMiddle], 1.5f, 2.75f, traffic, true, 0, 438, 4, 460, 42);
  Item(it[kMapTrainEnd], 1.5f, 2.75f, traffic, true, 0, 438, 4, 460, 42);
  Item(it[kMapHelicopter], 1.5f, 2.75f, traffic, true, 0, 432, 206, 466, 240);
  Item(it[kMapWaypointMarker], 1, 3, red, false, 200, 360, 428, 440, 508);
  Item(it[kMapWaypointArrow], 1, 3, red, true, 100, 362, 2, 420, 60);
  Item(it[kMapObjectiveMarker], 1, 3, red, false, 200, 360, 428, 440, 508);
  Item(it[kMapObjectiveArrow], 1, 3, red, true, 150, 362, 2, 420, 60);
  // The u range runs backwards here, from 508 to 444 pixels, so U1 - U0 is -0.125 and not a
  // positive width.
  Item(it[kMapStartFinish], 1, 1, 0xFFFFFFFFu, true, 160, 508, 252, 444, 508);

  Px(MaskCoords, 1, 447, 65, 511);
  Set(MaskPosition, 239, 12, 509, 283);
  Set(OverlayCoords, 0, 0, 0, 0);
  Set(OverlayPosition, 239, 12, 509, 283);
  HasOverlay = 0;

  MapInfoLayout& i = InfoMap;
  Set(i.BgCoords, 0, 0, 0, 0);
  Set(i.BgPosition, 239, 12, 509, 283);
  i.TextPosition[0] = i.TextPosition[1] = 0;
  // Alignment 2 is "right" in the script's terms, as in the two alignments below.
  i.TextAlign = 2, i.TextSize = 20, i.TextColor = 0xFFFFFFFFu;
  i.PercentPosition[0] = i.PercentPosition[1] = 0;
  i.PercentAlign = 2, i.PercentSize = 20, i.PercentColor = 0xFFFFFFFFu;
  i.LapCountPosition[0] = i.LapCountPosition[1] = 0;
  i.LapCountAlign = 2, i.LapCountSize = 20, i.LapCountColor = 0xFFFFFFFFu;
  i.LapBlendTime = 0.5f;
  i.LapOffset[0] = 0, i.LapOffset[1] = 5;
  i.LapSize1 = 30, i.LapSize2 = 40;
  i.LapColor1 = i.LapColor2 = 0xFFFFFFFFu;
}

namespace {

// ---- Values inside tables ---------------------------------------------------------
// Each works on the table at the top of the stack and leaves the stack as
// it was.

void PushElement(lua_State* L, int i) {
  // The pushed index lies above the table, hence -2; lua_gettable then replaces the index with the
  // entry. The stack ends one higher, with nil for a missing entry, so each caller must pop once
  // before it reads the next element.
  lua_pushinteger(L, i);
  lua_gettable(L, -2);
}

// Returns whether the entry was a number, so that callers convert units only for a value that came
// from the script. As lua_isnumber also accepts strings that convert, "0.5" counts as 0.5.
bool ElementNumber(lua_State* L, int i, float* value) {
  PushElement(L, i);
  const bool taken = lua_isnumber(L, -1) != 0;
  if (taken) *value = float(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return taken;
}

// Components {r, g, b, a}; a missing or non-numeric one is `missing`.
uint32_t TableColour(lua_State* L, double missing) {
  // The fallback shows in short tables: {10, 20} gives 0x000A1400 when `missing` is 0 and
  // 0xFF0A14FF when it is 255.
  double c[4] = {missing, missing, missing, missing};
  for (int k = 0; k < 4; ++k) {
    PushElement(L, k + 1);
    if (lua_isnumber(L, -1)) c[k] = lua_tonumber(L, -1);
    lua_pop(L, 1);
  }
  return LayoutColour(c[0], c[1], c[2], c[3]);
}

// {u0, u1, width}: each number replaces its own value; the width is a
// distance.
void TableStrip(lua_State* L, MapStripStyle& s) {
  ElementNumber(L, 1, &s.U0);
  ElementNumber(L, 2, &s.U1);
  // Scaled only when the script gave it. Otherwise Width still holds a world distance from the
  // defaults, and multiplying it again would make the strip ten times too wide.
  if (ElementNumber(L, 3, &s.Width)) s.Width *= kBodyToWorld;
}

// ---- Keys of the current scope -------------------------------------------------------

bool Distance(LayoutReader& r, const char* key, float* value) {
  // The early return protects the default, which is in world units already and must not be scaled.
  if (!r.Number(key, value)) return false;
  *value *= kBodyToWorld;
  return true;
}

// Works like Distance: a default in metres per second stays untouched when the key gives no
// number.
bool Speed(LayoutReader& r, const char* key, float* value) {
  if (!r.Number(key, value)) return false;
  *value *= kKmhToSpeed;
  return true;
}

// Strip style {u0, u1, width}; false when the key holds no table.
bool StripKey(LayoutReader& r, const char* key, MapStripStyle& s) {
  // In a missing group Push gives nil, which is no table, so the style keeps its values. The pop
  // is needed in either case, because a value left behind would lie above the group's table.
  lua_State* L = r.State();
  r.Push(key);
  const bool taken = lua_istable(L, -1);
  if (taken) TableStrip(L, s);
  lua_pop(L, 1);
  return taken;
}

// The clear colour: read only as a table, missing components 0.
void ClearColourKey(LayoutReader& r, const char* key, uint32_t* argb) {
  lua_State* L = r.State();
  r.Push(key);
  // With 0 as the fallback {0, 0, 0} clears to fully transparent, where the reader's Colour would
  // make it opaque.
  if (lua_istable(L, -1)) *argb = TableColour(L, 0);
  lua_pop(L, 1);
}

// The most tessellation steps, kept within what the strips' index table
// holds (a larger count would index past it, 0 would divide by zero).
void SegmentsKey(LayoutReader& r) {
  float value = 0;
  // Without a number the default of 16 stays and nothing is logged.
  if (!r.Number("Segments", &value)) return;
  // The range is tested on the truncated double before the conversion to int32_t, so a huge number
  // cannot overflow it. 8.9 gives 8, 0.5 gives 1 and 40 gives 16; the last two are logged.
  const double d = std::trunc(double(value));
  int32_t n = d >= 1.0 ? (d <= double(kMapMaxSegments) ? int32_t(d) : kMapMaxSegments) : 1;
  if (!(d >= 1.0 && d <= double(kMapMaxSegments)))
    DebugLog("Layout script %s: Segments %g is outside 1..%d; %d is used\n", kMapScript, double(value),
             kMapMaxSegments, n);
  MapLayout.Segments = n;
}

// SplineDefs: the road kinds' styles from style 2 on. Every kind's mapping
// is cleared first, so a table naming none of the kinds leaves every road
// without a style.
void SplineDefsKey(LayoutReader& r) {
  MapLayoutRecord& l = MapLayout;
  r.EnterGroup("SplineDefs");
  // The clearing belongs to a group that is present. Without SplineDefs the default mapping and
  // styles stay as they are.
  if (!r.InGroupThatIsMissing()) {
    lua_State* L = r.State();
    for (auto& kind : l.StyleOf)
      for (int32_t& style : kind) style = -1;
    // Styles 0 and 1 belong to TrackMarker and PathHint. Numbers are handed out in reading order:
    // a Street with two profile tables takes 2 and 3, and a Tram after it starts at 4.
    int next = 2;
    for (int kind = 0; kind < kMapRoadKinds; ++kind) {
      r.Push(kKindNames[kind]);
      if (lua_istable(L, -1)) {
        bool any = false;
        for (int p = 0; p < kMapProfiles; ++p) {
          PushElement(L, p + 1);
          // An entry that is no table keeps its profile at -1 and uses up no number. The bound on
          // `next` keeps the write inside StripStyles.
          if (lua_istable(L, -1) && next < kMapStripStyles) {
            // A number missing from the entry keeps what this style slot held before, so the
            // fallback goes by the style number and not by the road kind.
            TableStrip(L, l.StripStyles[next]);
            l.StyleOf[kind][p] = next++;
            any = true;
          }
          lua_pop(L, 1);
        }
        // The short form: a kind that holds {u0, u1, width} directly, with no table among its
        // first eight entries, becomes profile 0. An empty table also lands here and takes a style
        // with the slot's old values.
        if (!any && next < kMapStripStyles) {
          TableStrip(L, l.StripStyles[next]);
          l.StyleOf[kind][0] = next++;
        }
      }
      lua_pop(L, 1);
    }
  }
  // Runs for a missing group too, since each EnterGroup needs its LeaveGroup for the reader's
  // depths to match.
  r.LeaveGroup();
}

// Items: per name {scale at slow zoom, scale at fast zoom, colour, oriented,
// size, picture}, each element only when present and of its kind.
void ItemsKey(LayoutReader& r) {
  // No test for a missing group is needed: each Push then gives nil and the item is passed over.
  r.EnterGroup("Items");
  lua_State* L = r.State();
  for (int k = 0; k < kMapItemCount; ++k) {
    MapItem& item = MapLayout.Items[k];
    r.Push(kMapItemNames[k]);
    if (lua_istable(L, -1)) {
      ElementNumber(L, 1, &item.ScaleMinZoom);
      ElementNumber(L, 2, &item.ScaleMaxZoom);
      PushElement(L, 3);
      // Components left out become 255, so {255, 0, 0} is an opaque red. The whole colour is
      // replaced and nothing of the default is mixed in.
      if (lua_istable(L, -1)) item.Colour = TableColour(L, 255);
      lua_pop(L, 1);
      PushElement(L, 4);
      // A number such as 0 or 1 is no boolean and keeps the default.
      if (lua_isboolean(L, -1)) item.Oriented = lua_toboolean(L, -1) ? 1 : 0;
      lua_pop(L, 1);
      if (ElementNumber(L, 5, &item.Size)) item.Size *= kBodyToWorld;
      PushElement(L, 6);
      // The picture table is on top of the stack now, so ElementNumber reads from it and not from
      // the item. Its entries are texture coordinates 0..1, unlike the pixels passed to Item.
      if (lua_istable(L, -1)) {
        ElementNumber(L, 1, &item.U0);
        ElementNumber(L, 2, &item.V0);
        ElementNumber(L, 3, &item.U1);
        ElementNumber(L, 4, &item.V1);
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  r.LeaveGroup();
}

// The order of the reads matters where one key supplies another's default: ReferenceRect before
// BgPosition, TrackMarker before PathHint, MaskPosition before OverlayPosition.
void ReadMap(LayoutReader& r) {
  MapLayoutRecord& l = MapLayout;
  ReadLayoutSpace(r, l.ReferenceRect, &l.ElementWidth, &l.ElementHeight);
  // The second name is tried only when nothing was taken from the first, so BgCoords wins when
  // both are given.
  if (!r.List("BgCoords", l.BgCoords, 4)) r.List("BackgroundCoords", l.BgCoords, 4);
  // Copied after the space was read, so a script that changes ReferenceRect alone gets a
  // background filling the new space.
  std::copy_n(l.ReferenceRect, 4, l.BgPosition);
  r.List("BgPosition", l.BgPosition, 4);

  r.EnterGroup("RenderMap");
  ClearColourKey(r, "Background", &l.Background);
  Distance(r, "MinZoom", &l.MinZoom);
  Distance(r, "MaxZoom", &l.MaxZoom);
  Speed(r, "MinZoomSpeed", &l.MinZoomSpeed);
  Speed(r, "MaxZoomSpeed", &l.MaxZoomSpeed);
  r.Number("ZoomErrMul", &l.ZoomErrMul);
  r.Number("AngleErrMul", &l.AngleErrMul);
  r.List("CarPosInMap", l.CarPosInMap, 2);
  Distance(r, "DrawMargin", &l.DrawMargin);
  SegmentsKey(r);
  Distance(r, "RoadFadeIn", &l.RoadFadeIn);
  Distance(r, "RoadDrawBehind", &l.RoadDrawBehind);
  Distance(r, "RoadDrawDist", &l.RoadDrawDist);
  Distance(r, "RoadFadeOut", &l.RoadFadeOut);
  StripKey(r, "TrackMarker", l.StripStyles[kMapStyleTrackMarker]);
  // A PathHint that gives just its two columns takes the width of the TrackMarker read above. The
  // copy has to stand between the two reads, or it would overwrite the script's PathHint.
  if (!r.InGroupThatIsMissing()) l.StripStyles[kMapStylePathHint] = l.StripStyles[kMapStyleTrackMarker];
  StripKey(r, "PathHint", l.StripStyles[kMapStylePathHint]);
  SplineDefsKey(r);
  ItemsKey(r);
  r.LeaveGroup();

  r.EnterGroup("DrawMap");
  r.List("MaskCoords", l.MaskCoords, 4);
  r.List("MaskPosition", l.MaskPosition, 4);
  // With the group present the overlay starts switched off and at the mask's place; coordinates
  // taken from the script switch it on below.
  if (!r.InGroupThatIsMissing()) {
    l.HasOverlay = 0;
    std::copy_n(l.MaskPosition, 4, l.OverlayPosition);
  }
  if (r.List("OverlayCoords", l.OverlayCoords, 4)) l.HasOverlay = 1;
  r.List("OverlayPosition", l.OverlayPosition, 4);
  r.LeaveGroup();

  MapInfoLayout& i = l.InfoMap;
  r.EnterGroup("InfoMap");
  r.List("BgCoords", i.BgCoords, 4);
  r.List("BgPosition", i.BgPosition, 4);
  r.List("TextPosition", i.TextPosition, 2);
  r.Alignment("TextAlign", &i.TextAlign);
  r.Number("TextSize", &i.TextSize);
  r.Colour("TextColor", &i.TextColor);
  r.List("PercentPosition", i.PercentPosition, 2);
  r.Alignment("PercentAlign", &i.PercentAlign);
  r.Number("PercentSize", &i.PercentSize);
  r.Colour("PercentColor", &i.PercentColor);
  r.List("LapCountPosition", i.LapCountPosition, 2);
  r.Alignment("LapCountAlign", &i.LapCountAlign);
  r.Number("LapCountSize", &i.LapCountSize);
  r.Colour("LapCountColor", &i.LapCountColor);
  r.Number("LapBlendTime", &i.LapBlendTime);
  r.List("LapOffset", i.LapOffset, 2);
  r.Number("LapSize1", &i.LapSize1);
  r.Number("LapSize2", &i.LapSize2);
  r.Colour("LapColor1", &i.LapColor1);
  r.Colour("LapColor2", &i.LapColor2);
  r.LeaveGroup();
}

}  // namespace

// The result of the run is not needed, as a script that cannot be opened leaves the defaults
// standing. Values are written over the current record, so a second call would start from the
// first one's results and not from the constructor's defaults.
void LoadMapLayout() {
  RecordSubsystemCall("LoadMapLayout");
  RunLayoutScript(kMapScript, ReadMap);
}

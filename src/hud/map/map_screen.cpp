/*
 * Draws what lies over the overview map: ribbons for the race line and the route, pictures and
 * name labels at world positions, and a legend that folds open in the corner. The key functions
 * only flip switches on the elements of MapScreenHUD; each Update moves the fades towards those
 * switches and frees the key again, and each Draw turns the fades into alpha values. World points
 * pass through Projector, which uses the current ViewProjMatrix, so that matrix must be set before
 * the panel draws. The legend also needs its texture, loaded separately for the front end's
 * language.
 */
#include "hud/map/map_screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ai/ki_road.h"
#include "ai/race_line.h"
#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "ai/waypoints.h"
#include "cars/car_record.h"
#include "frame/call_trace.h"
#include "frame/data/data_set.h"
#include "hud/hud_startup.h"
#include "hud/map/minimap.h"
#include "render/batch2d.h"
#include "render/camera.h"
#include "render/draw2d.h"
#include "render/engine_fonts.h"
#include "render/font_text.h"
#include "render/textures.h"
#include "state/engine_link.h"
#include "state/missions_cases.h"
#include "state/race_info.h"
#include "state/scenario_records.h"
#include "state/views.h"

platform::gfx::Texture* MapButtonsTexture = nullptr;
// Points at a string literal, so it is not freed; null until a texture has been chosen.
const char* MapButtonsTextureName = nullptr;

// Each picture is a cell 0.125 wide and 0.5 high of the map infos texture, followed by its two
// sizes in HUD units. The cells begin at u 0.125, because the ribbons use the columns to the left
// of that.
const MapInfoPicture MapInfoPlainPoint{0.5f, 0.5f, 0.625f, 1.0f, 30, 45};
const MapInfoPicture MapInfoTarget{0.375f, 0.0f, 0.5f, 0.5f, 40, 60};
const MapInfoPicture MapInfoCurrentPoint{0.375f, 0.5f, 0.5f, 1.0f, 40, 60};
const MapInfoPicture MapInfoChangePoint{0.25f, 0.5f, 0.375f, 1.0f, 40, 60};
const MapInfoPicture MapInfoOtherCar{0.125f, 0.0f, 0.25f, 0.5f, 20, 30};
const MapInfoPicture MapInfoCollectable{0.5f, 0.0f, 0.625f, 0.5f, 40, 60};
const MapInfoPicture MapInfoStopPoint{0.25f, 0.0f, 0.375f, 0.5f, 40, 60};
const MapInfoPicture MapInfoPlayerCar{0.125f, 0.5f, 0.25f, 1.0f, 24, 36};

namespace {

namespace gfx = platform::gfx;

constexpr int kLegendRows = 6;
// Columns of the front end's text table, one for each row. Entry i belongs to glyph i below, so
// the two lists have to be reordered together.
constexpr int kLegendTexts[kLegendRows] = {977, 978, 980, 979, 981, 982};
constexpr float kLegendGlyphs[kLegendRows][4] = {
    {0, 0.5f, 0.25f, 1},    {0, 0, 0.25f, 0.5f},    {0.5f, 0, 0.75f, 0.5f},
    {0.25f, 0, 0.5f, 0.5f}, {0.5f, 0.5f, 0.75f, 1}, {0.25f, 0.5f, 0.5f, 1},
};
constexpr size_t kTextSize = 64;  // 63 characters and the terminating zero
// Ribbons of "mapinfos.tga".
constexpr float kLineU0 = 0.0f, kLineU1 = 0.09375f, kLineHalfWidth = 80.0f;
// Starts where the race line's columns end and fills up the first 0.125 of the texture.
constexpr float kRouteU0 = 0.09375f, kRouteU1 = 0.125f, kRouteHalfWidth = 50.0f;
constexpr int kRibbonQuads = 64;
// Must not exceed kRibbonQuads, since the route draws with the same index table.
constexpr int kRouteSteps = 16;

// The strip pattern: quad q is (2q, 2q+2, 2q+1), (2q+1, 2q+2, 2q+3).
struct RibbonIndices {
  // The highest index is 2 * 63 + 3 = 129, which is why a full batch holds 130 vertices. Quad 1 is
  // 2, 4, 3, 3, 4, 5: neighbouring quads share a pair of vertices.
  uint16_t i[6 * kRibbonQuads];
  constexpr RibbonIndices() : i() {
    for (int q = 0; q < kRibbonQuads; ++q) {
      const uint16_t b = uint16_t(2 * q);
      const uint16_t v[6] = {
          b, uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)};
      for (int k = 0; k < 6; ++k) i[6 * q + k] = v[k];
    }
  }
};
constexpr RibbonIndices kRibbon;

// Rounds to the nearest step after clamping, so 0.5 gives 128 and values beyond 0..1 cannot spill
// into the colour bits.
uint32_t AlphaByte(float a) {
  const float v = std::floor(std::clamp(a, 0.0f, 1.0f) * 255.0f + 0.5f);
  return uint32_t(v);
}

// A text of the front end's data set into a 64-character buffer; a cell the
// data set lacks reads as empty.
void DataSetText(int table, int row, int column, char* out) {
  // `out` must have room for kTextSize characters. It is emptied first, so each early return
  // leaves a valid empty text; a longer text is cut at 63 characters.
  out[0] = 0;
  const KTB::CF_NDDataSet* data = EngineLink.DataSet;
  if (!data || data->GetCellAt(table, row, column).IsNull()) return;
  const std::string text = data->GetText(KTB::CF_NDRef{table, row, column});
  const size_t n = std::min(text.size(), kTextSize - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// The base fade of an element; true when the element has faded out while
// closing and deleted itself.
bool FadeOrGo(HUDElement* e, float seconds) {
  // The qualified name runs the base class's version; a virtual call would come back into the
  // derived Update that called this.
  e->HUDElement::Update(seconds);
  if (e->Closing && e->Alpha == 0.0f) {
    // After this the element is gone, so a caller that gets true has to return at once without
    // touching a member.
    delete e;
    return true;
  }
  return false;
}

// A point of the world on the map screen: the current camera's view and
// projection, in HUD units of the list. False behind the camera.
struct Projector {
  float unitsW, unitsH;
  // Multiplies (x, y, z, 1) as a row vector by the matrix; the depth column is left out because
  // the drawing is flat. Points beyond the screen's sides still give true, with positions outside
  // the list's area, and on false the outputs are not written.
  bool At(float x, float y, float z, float* hx, float* hy) const {
    const float* m = ViewProjMatrix;
    const float cx = x * m[0] + y * m[4] + z * m[8] + m[12];
    const float cy = x * m[1] + y * m[5] + z * m[9] + m[13];
    const float cw = x * m[3] + y * m[7] + z * m[11] + m[15];
    // Written as a negated comparison so that a NaN is rejected as well. It also keeps the
    // divisions below away from zero; after them -1..1 is mapped to the HUD's units with y turned
    // downwards.
    if (!(cw > 1e-6f)) return false;
    *hx = (cx / cw + 1.0f) / 2.0f * unitsW;
    *hy = (1.0f - cy / cw) / 2.0f * unitsH;
    return true;
  }
};

// ---- Ribbons ---------------------------------------------------------------------------

// Pairs of projected vertices drawn 64 quads at a time; at a full batch the
// last pair starts the next and v keeps only its fractional part.
struct RibbonBatch {
  // Room for 64 quads, which need 65 pairs. Whoever adds pairs must call Finish, or those since
  // the last full batch are not drawn.
  Vertex2D v[2 * kRibbonQuads + 2];
  int count = 0;
  float vBase = 0;  // taken off every v so far

  void Add(const Vertex2D& a, const Vertex2D& b) {
    // The full batch is drawn only when a further pair arrives, so a ribbon of exactly 65 pairs is
    // left to Finish and no batch without a quad follows it.
    if (count == 2 * kRibbonQuads + 2) {
      DrawMesh2D(v, GlobalTextures[kTexMapInfos], kRibbon.i, uint32_t(count), 6 * kRibbonQuads, true);
      v[0] = v[count - 2];
      v[1] = v[count - 1];
      // Both vertices lose the same whole number, so the picture runs on without a jump while v
      // stays small. With a last pair at v 5.3, vBase grows by 5 and the pair restarts at 0.3.
      const float whole = std::floor(v[0].v);
      vBase += whole;
      v[0].v -= whole;
      v[1].v -= whole;
      count = 2;
    }
    v[count] = a;
    v[count + 1] = b;
    // Callers pass v measured from the ribbon's start; taking off vBase brings it in line with the
    // pair carried over. After the 5.3 above, a pair at 5.5 is stored as 0.5.
    v[count].v -= vBase;
    v[count + 1].v -= vBase;
    count += 2;
  }
  void Finish() {
    // One pair alone gives 0 quads and an empty batch gives -1; neither draws anything.
    const int quads = count / 2 - 1;
    if (quads > 0)
      DrawMesh2D(v, GlobalTextures[kTexMapInfos], kRibbon.i, uint32_t(2 * quads + 2), uint32_t(6 * quads),
                 true);
    count = 0;
  }
};

// The race line ribbon: every second point, 160 units wide; on an open line
// fading in over its first four points and out over its last four.
void DrawRaceLineRibbon(const Projector& pr, uint32_t alpha) {
  if (!RaceLineLoaded()) return;
  const int32_t count = RaceLineCount;
  // Repeats of the texture per world unit: 4 * 0.09375 / 160 = 0.00234375, or one repeat in about
  // 427 units. On a closed line the rate is adjusted to a whole number of repeats, so the picture
  // meets itself at the start: a length of 10000 would hold 23.44 repeats and gets 23.
  float rate = 4.0f * kLineU1 / 160.0f;
  if (RaceLineClosed && RaceLineLength > 0.0f)
    rate = std::floor(RaceLineLength * rate + 0.5f) / RaceLineLength;
  RibbonBatch batch;
  // The distance is passed apart from the point because the closing pair uses point 0 with the
  // full length.
  auto pair = [&](int32_t i, float distance, float fade) {
    // Elements 0, 3 and 6 of Axes form the sideways direction; half the width along it to each
    // side gives the two edges. A pair with an edge behind the camera is not added.
    const RaceLinePoint& p = RaceLine[i];
    const float sx = p.Axes[0] * kLineHalfWidth, sy = p.Axes[3] * kLineHalfWidth,
                sz = p.Axes[6] * kLineHalfWidth;
    float ax, ay, bx, by;
    if (!pr.At(p.Pos[0] - sx, p.Pos[1] - sy, p.Pos[2] - sz, &ax, &ay) ||
        !pr.At(p.Pos[0] + sx, p.Pos[1] + sy, p.Pos[2] + sz, &bx, &by))
      return;
    const uint32_t colour = AlphaByte(float(alpha) / 255.0f * fade) << 24 | 0xFFFFFFu;
    const float v = distance * rate;
    batch.Add(Vertex2D{ax, ay, 0, colour, kLineU0, v, 0, 0}, Vertex2D{bx, by, 0, colour, kLineU1, v, 0, 0});
  };
  if (RaceLineClosed) {
    for (int32_t i = 0; i < count; i += 2) pair(i, RaceLine[i].Dist, 1.0f);
    // Closes the ring at point 0 again, with v at the full length and not at 0, which would run
    // the whole texture backwards over the last quad.
    pair(0, RaceLineLength, 1.0f);
  } else {
    // Fade in over points 0..4 and out over count-5..count-1; where the two
    // overlap (lines of fewer than ten points) the weaker one counts.
    auto fade = [count](int32_t i) {
      // Point 2 of a line of six gets 2 / 4 = 0.5 from the start and 3 / 4 = 0.75 from the end, so
      // 0.5 counts.
      return std::min(std::clamp(float(i) / 4.0f, 0.0f, 1.0f),
                      std::clamp(float(count - 1 - i) / 4.0f, 0.0f, 1.0f));
    };
    // Even points up to count - 5, which is always taken, then count - 3
    // and count - 1.
    const int32_t tail = count - 5;
    for (int32_t i = 0; i < tail; i += 2) pair(i, RaceLine[i].Dist, fade(i));
    // With 12 points the first loop takes 0, 2, 4, 6 and this one 7, 9, 11, so the ribbon ends on
    // the last point whether the count is odd or even. The maximum with 0 keeps the index valid on
    // lines of fewer than five points.
    for (int32_t i = std::max(tail, 0); i < count; i += 2) pair(i, RaceLine[i].Dist, fade(i));
  }
  batch.Finish();
}

// The route ribbon: every guidance edge's curve in 16 steps, 100 units
// wide, with its height; v runs on from edge to edge.
void DrawRouteRibbon(const Projector& pr, uint32_t colour) {
  // The count is limited to the slots of GuidanceEdges before it is used as a loop bound.
  const int32_t edges = std::clamp<int32_t>(GuidanceEdgeCount, 0, kGuidanceSlots);
  float v = 0.0f;
  Vertex2D vertices[2 * kRouteSteps + 2];
  for (int32_t k = 0; k < edges; ++k) {
    const int32_t edge = GuidanceEdges[k];
    // A number outside the road network is passed over, and v carries on unchanged at the next
    // edge.
    if (edge < 0 || edge >= RoadNetwork.edgeCount || !RoadNetwork.edges) continue;
    const RoadEdge& e = RoadNetwork.edges[edge];
    if (e.segment < 0 || e.segment >= RoadNetwork.segmentCount || !RoadNetwork.segments) continue;
    const RoadSegment& s = RoadNetwork.segments[e.segment];
    float curve[12];
    RouteEdgeCurve(e, s, curve);
    bool shown = true;
    // Ground direction from the curve's first point to its second, used as long as the derivative
    // has no length on the ground, as when the two points coincide.
    float nx = curve[3] - curve[0], nz = curve[5] - curve[2];
    float prevLength = 0.0f;
    for (int i = 0; i <= kRouteSteps && shown; ++i) {
      const float t = float(i) / float(kRouteSteps);
      const Vec3 p = RoadCurvePoint(curve, t);
      const Vec3 d = RoadCurveDerivative(curve, t);
      const float length = std::sqrt(d.x * d.x + d.z * d.z);
      // Where the derivative vanishes the last good direction stays, so the ribbon keeps its width
      // there.
      if (length > 1e-6f) nx = d.x, nz = d.z;
      // The mean of two neighbouring speeds times the step of 1/16 approximates the length of the
      // step on the ground. Together with the 100 units of width and the 0.03125 of texture this
      // makes 0.00125 per unit, one repeat in 800 units; v counts downwards along the route.
      if (i > 0) v -= (prevLength + length) / 2.0f / 1600.0f * 0.03125f * 4.0f;
      prevLength = length;
      const float n = std::sqrt(nx * nx + nz * nz);
      // Scales the sideways vector to 50 units. With no direction at all it becomes 0 and both
      // edges fall on the centre line.
      const float k2 = n > 0.0f ? kRouteHalfWidth / n : 0.0f;
      float ax = 0, ay = 0, bx = 0, by = 0;
      // One edge point behind the camera ends the loop and drops this whole edge of the route,
      // since the vertices after it would be unset.
      shown = pr.At(p.x - nz * k2, p.y, p.z + nx * k2, &ax, &ay) &&
              pr.At(p.x + nz * k2, p.y, p.z - nx * k2, &bx, &by);
      vertices[2 * i] = Vertex2D{ax, ay, 0, colour, kRouteU0, v, 0, 0};
      vertices[2 * i + 1] = Vertex2D{bx, by, 0, colour, kRouteU1, v, 0, 0};
    }
    if (shown)
      DrawMesh2D(vertices, GlobalTextures[kTexMapInfos], kRibbon.i, 2 * kRouteSteps + 2, 6 * kRouteSteps,
                 true);
    // Keeps the fraction, so the next edge goes on in the same place of the texture: -0.3 becomes
    // 0.7.
    v -= std::floor(v);
  }
}

// ---- Pictures and labels ---------------------------------------------------------------

struct PictureFrame {
  Projector pr;
  float h;  // camera height fraction: 1 lowest, 0 highest
  uint32_t colour;
};

void DrawPicture(const PictureFrame& f, const MapInfoPicture& pic, const float* pos) {
  float x, y;
  if (!f.pr.At(pos[0], pos[1], pos[2], &x, &y)) return;
  // Half the side length, blended by camera height: f.h = 0 gives SizeHigh and f.h = 1 gives
  // SizeLow. MapInfoPlainPoint with its 30 and 45 is 37.5 units wide at 0.5. The size is in HUD
  // units, so distance does not shrink it.
  const float half = (pic.SizeHigh * (1.0f - f.h) + pic.SizeLow * f.h) / 2.0f;
  DrawQuad2D(f.colour, GlobalTextures[kTexMapInfos], x - half, y - half, x + half, y + half, pic.U0, pic.V0,
             pic.U1, pic.V1, true);
}

// The first waypoint of waypoint route `route`; null for a route the
// tables do not hold.
const float* RouteStart(int32_t route) {
  // The route number and its first waypoint come from data, so both are checked against the
  // tables. The result points into the waypoint table and is not a copy.
  const WaypointTablesRecord& t = WaypointTables;
  if (route < 0 || route >= t.routeCount || !t.routes || !t.waypoints) return nullptr;
  const int32_t first = t.routes[route].FirstWaypoint;
  return first >= 0 && first < t.waypointCount ? t.waypoints[first].Pos : nullptr;
}

bool IsPlayerDriven(const AutoStruct& car) {
  return (car.Flags & CF_Computer) == 0;
}

void DrawMarkers(const PictureFrame& f, const HUDElement_MapInfos& panel) {
  // The race line needs just the alpha, as it mixes its own fade into it; the route takes the
  // colour whole.
  DrawRaceLineRibbon(f.pr, f.colour >> 24);
  if (GuidanceEdgeCount > 0) DrawRouteRibbon(f.pr, f.colour);
  // Waypoints of the race route.
  if (ActiveRoute) {
    const int32_t set = RaceInfo.WaypointObj;
    // Kind 2 shows stop pictures throughout, while kinds 1, 4 and 5 do so when the race sets a
    // stop time. Otherwise each waypoint's own marker model decides.
    const bool stops = set == 2 || ((set == 1 || set == 4 || set == 5) && RaceInfo.StopTime > 0.0f);
    // Without the hook the model is -1, and the test for >= 0 below then keeps a waypoint whose
    // Marker is also -1 from being taken for a stop.
    const int32_t stopModel = g_HudHooks.stopMarkerModel ? g_HudHooks.stopMarkerModel() : -1;
    // Counts down, so the waypoint at index 0 is drawn last of them.
    for (int32_t k = ActiveRouteCount - 1; k >= 0; --k) {
      const RouteWaypoint& wp = ActiveRoute[k];
      if (!wp.Active) continue;
      const bool stop = stops || (stopModel >= 0 && wp.Marker == stopModel);
      DrawPicture(f, stop ? MapInfoStopPoint : MapInfoTarget, wp.Pos);
    }
  }
  // The objective's target.
  float target[3];
  if (g_HudHooks.objectiveTargetPos && g_HudHooks.objectiveTargetPos(target))
    DrawPicture(f, MapInfoTarget, target);
  // The career's current map point, and in a free-roam case the others.
  const MissionsCasesData* career = CurrentCareer;
  if (career) {
    const int32_t selected = career->SelectedMapPoint;
    const size_t points = career->MapPoints.size();
    // A negative selection means none; it is tested before the cast, which would turn it into a
    // huge index.
    if (selected >= 0 && size_t(selected) < points)
      if (const float* at = RouteStart(career->MapPoints[size_t(selected)].Route))
        DrawPicture(f, MapInfoCurrentPoint, at);
    if (RaceInfo.CareerMission) {
      for (size_t i = 0; i < points; ++i) {
        // The selected point has its picture already, drawn above without regard to its Fade.
        if (int32_t(i) == selected) continue;
        const MapPoint& p = career->MapPoints[i];
        const float* at = RouteStart(p.Route);
        if (!(p.Fade > 0.0f) || !at) continue;
        // Kind 0 changes its picture when marked, kind 1 has a single one, and kind 2 appears once
        // the panel's CareerComplete is set. Other kinds draw nothing.
        if (p.Kind == 0)
          DrawPicture(f, p.Marked ? MapInfoCurrentPoint : MapInfoPlainPoint, at);
        else if (p.Kind == 1)
          DrawPicture(f, MapInfoChangePoint, at);
        else if (p.Kind == 2 && panel.CareerComplete)
          DrawPicture(f, MapInfoCollectable, at);
      }
    }
  }
  // The cars.
  for (int32_t i = std::min(CarCount, kCarSlots) - 1; i >= 0; --i) {
    const AutoStruct& c = CarArray[i];
    if (!c.Present) continue;
    // The loop runs down to slot 0, so the first car is drawn after the others.
    DrawPicture(f, IsPlayerDriven(c) ? MapInfoPlayerCar : MapInfoOtherCar, c.Pos);
  }
}

void DrawLabels(const PictureFrame& f, uint32_t alpha) {
  // Static to keep the array off the stack. It is filled anew on each call, so its contents mean
  // nothing between calls.
  static MapLabel labels[kMaxMapLabels];
  const int32_t count = CollectMapScreenLabels(labels, kMaxMapLabels);
  // 12 units from the highest camera position and 18 from the lowest; halfway it is 15.
  const float size = 12.0f * (1.0f - f.h) + 18.0f * f.h;
  const VecFont& font = EngineFonts[kVecFont_BI];
  for (int32_t k = count - 1; k >= 0; --k) {
    float x, y;
    if (!f.pr.At(labels[k].Pos[0], labels[k].Pos[1], labels[k].Pos[2], &x, &y)) continue;
    DrawShadowedFontText(font, kTextAlignCentre | kTextAlignMiddle, labels[k].Text, x, y, size,
                         alpha << 24 | 0xFFFFFFu, true);
  }
}

}  // namespace

// Writes at most `capacity` labels and returns how many. Cars come first and career points after
// them, so the points are the first to be dropped when space runs out. DrawLabels goes through the
// result backwards.
int32_t CollectMapScreenLabels(MapLabel* out, int32_t capacity) {
  int32_t count = 0;
  // At most 63 characters of `text` (which need not end within `size`);
  // an empty one is dropped.
  auto add = [&](const float* pos, const char* text, size_t size) {
    // The search for the end stops at `size`, so a name that fills its field without a zero is not
    // read past its end.
    const size_t n = std::min(strnlen(text, size), kTextSize - 1);
    if (count >= capacity || n == 0) return;
    MapLabel& l = out[count++];
    std::copy_n(pos, 3, l.Pos);
    std::memcpy(l.Text, text, n);
    l.Text[n] = 0;
  };
  char text[kTextSize];
  for (int32_t i = 0; i < std::min(CarCount, kCarSlots); ++i) {
    const AutoStruct& c = CarArray[i];
    // Cars driven by the computer get a picture but no label.
    if (!c.Present || !IsPlayerDriven(c)) continue;
    // In a mission each such car carries the same text from the data set; otherwise the driver's
    // name comes from the entry with the car's own index.
    if (RaceInfo.Mission) {
      DataSetText(0, 1, 25, text);
      add(c.Pos, text, sizeof text);
    } else {
      add(c.Pos, RaceInfo.Entries[i].DriverName, sizeof RaceInfo.Entries[i].DriverName);
    }
  }
  const MissionsCasesData* career = CurrentCareer;
  if (RaceInfo.CareerMission && career) {
    for (const MapPoint& p : career->MapPoints) {
      // Kind 2 points stay without a name even when their picture is shown.
      if (p.Kind == 2 || !(p.Fade > 0.0f)) continue;
      const float* at = RouteStart(p.Route);
      if (!at) continue;
      DataSetText(113, 4, p.Location, text);
      add(at, text, sizeof text);
    }
  }
  return count;
}

float OverviewHeightFraction(float cameraHeight, float nearPlane) {
  // The low end lies just above the highest terrain plus the near plane, the high end just under
  // 16384 above the lowest. With terrain from 0 to 100 and a near plane of 1 the range is
  // 102..16383, and a camera at 8242.5 gives 0.5.
  const float low = TerrainMaxY + nearPlane + 1.0f;
  const float high = TerrainMinY + 16384.0f - 1.0f;
  // Without a usable range the division would fail, so the camera counts as lowest.
  if (!(high > low)) return 1.0f;
  return std::clamp(1.0f - (cameraHeight - low) / (high - low), 0.0f, 1.0f);
}

// ---- The information panel ------------------------------------------------------------

HUDElement_MapInfos::HUDElement_MapInfos() {
  // PressMapInfoKey finds the panel by this value and casts to this class on the strength of it.
  Kind = kHudKindMapInfos;
}

void HUDElement_MapInfos::Update(float seconds) {
  if (FadeOrGo(this, seconds)) return;
  // Two per second, so a full fade takes half a second; the clamp in `follow` stops it at the
  // ends.
  const float step = 2.0f * seconds;
  auto follow = [step](float fade, uint8_t on) {
    return std::clamp(on ? fade + step : fade - step, 0.0f, 1.0f);
  };
  MarkersFade = follow(MarkersFade, ShowMarkers);
  LabelsFade = follow(LabelsFade, ShowLabels);
  // Lets the next key press through; until an Update has run, further presses are ignored.
  KeyPressed = 0;
}

void HUDElement_MapInfos::Draw() {
  if (!Owner || !(Alpha > 0.0f)) return;
  // Without a current view the height is taken from the overview's own record.
  const ViewRecord* view = CurrentView ? CurrentView : &OverviewView;
  PictureFrame f;
  f.pr = Projector{Owner->UnitsWidth, Owner->UnitsHeight};
  f.h = OverviewHeightFraction(view->CamPos[1], view->ProjDist);
  if (MarkersFade > 0.0f) {
    f.colour = AlphaByte(Alpha * MarkersFade) << 24 | 0xFFFFFFu;
    DrawMarkers(f, *this);
  }
  if (LabelsFade > 0.0f) DrawLabels(f, AlphaByte(Alpha * LabelsFade));
  Flush2DBatch();
}

// ---- The legend -----------------------------------------------------------------------

HUDElement_MapButtons::HUDElement_MapButtons() {
  Kind = kHudKindMapButtons;
}

void HUDElement_MapButtons::Update(float seconds) {
  if (FadeOrGo(this, seconds)) return;
  // The share of the way still left after this step: 0.01 after one second, 0.1 after half a
  // second. As a power of the time it gives the same result for one long step as for several short
  // ones.
  const float k = std::pow(0.01f, seconds);
  // Closes in on 1 or 0 without a fixed duration: opening from 0 reaches 0.9 after half a second.
  LegendFade = LegendOpen ? 1.0f - k * (1.0f - LegendFade) : k * LegendFade;
  KeyPressed = 0;
}

void HUDElement_MapButtons::Draw() {
  if (!Owner || !(Alpha > 0.0f)) return;
  const HUDList& list = *Owner;
  // 1. Slide in from the view's centre while fading in.
  float x1 = X1, y1 = Y1;
  if (Alpha < 1.0f) {
    // Vector from the view's centre to the element's. The corner is pushed outwards along it while
    // the element is faint and settles as Alpha nears 1.
    const float dx = (X0 + X1) / 2 - list.UnitsWidth / 2, dy = (Y0 + Y1) / 2 - list.UnitsHeight / 2;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Guards the division for an element that sits exactly in the centre, which then does not
    // move.
    if (length > 0.000001f) {
      // 50 units at the faintest, falling with the square: 12.5 at Alpha 0.5.
      const float move = 50.0f * (1.0f - Alpha) * (1.0f - Alpha) / length;
      x1 += dx * move, y1 += dy * move;
    }
  }
  // 2. The texts and their widths.
  const VecFont& font = EngineFonts[kVecFont_BI];
  // All the rows are measured even while the legend is closed, because the widest one sets how far
  // the box has to open.
  char texts[kLegendRows][kTextSize];
  float w0 = 0, wmax = 0;
  for (int i = 0; i < kLegendRows; ++i) {
    DataSetText(0, 1, kLegendTexts[i], texts[i]);
    const float w = GetFontTextWidth(texts[i], font, 20.0f);
    if (i == 0) w0 = w;
    wmax = std::max(wmax, w);
  }
  // 3. and 4. The anchor and the box behind the rows.
  const float x = x1 - 10.0f - (w0 + 40.0f) - (wmax - w0) * LegendFade;
  // The 180 are the five further rows at 36 units each, so the box grows upwards and the last row
  // comes to rest where the title was.
  const float y = y1 - 42.0f - 180.0f * LegendFade;
  // Reaches 115 of 255 at Alpha 1, so the map still shows through the box.
  const uint32_t box = uint32_t(std::floor(Alpha * 115.2f + 0.5f)) << 24;
  // The box runs to the list's right and lower borders, hence the rounding on the left and top
  // edges alone.
  DrawRoundedRect2D(x - 20.0f, y - 20.0f, list.UnitsWidth, list.UnitsHeight, kEdgeLeft | kEdgeTop, 30.0f,
                    10.0f, 8, box, true);
  // 5. and 6. The rows.
  const uint32_t title = AlphaByte(Alpha), rows = AlphaByte(Alpha * LegendFade);
  // While the rows are invisible just the title is drawn.
  const int shown = rows == 0 ? 1 : kLegendRows;
  for (int i = 0; i < shown; ++i) {
    const uint32_t a = i == 0 ? title : rows;
    const float ry = y + 36.0f * float(i);
    const float* g = kLegendGlyphs[i];
    DrawQuad2D(a << 24 | 0xFFFFFFu, MapButtonsTexture, x, ry, x + 32.0f, ry + 32.0f, g[0], g[1], g[2], g[3],
               true);
    // The same text in black goes first, a quarter of a unit to the right and down, as a shadow
    // under the white one.
    DrawFontText(font, texts[i], x + 40.25f, ry + 16.25f, 20.0f, a << 24, 0.5f, kTextAlignMiddle, true);
    DrawFontText(font, texts[i], x + 40.0f, ry + 16.0f, 20.0f, a << 24 | 0xFFFFFFu, 0.0f, kTextAlignMiddle,
                 true);
  }
  // 7.
  Flush2DBatch();
}

// ---- The keys and the texture -------------------------------------------------------------

void PressMapLegendKey() {
  auto* legend = static_cast<HUDElement_MapButtons*>(FindHudElement(MapScreenHUD, kHudKindMapButtons));
  // One press counts until the element's next Update clears KeyPressed, so a repeated call before
  // that does not toggle the legend back.
  if (!legend || legend->KeyPressed) return;
  legend->KeyPressed = 1;
  legend->LegendOpen = !legend->LegendOpen;
}

void PressMapInfoKey() {
  auto* infos = static_cast<HUDElement_MapInfos*>(FindHudElement(MapScreenHUD, kHudKindMapInfos));
  if (!infos || infos->KeyPressed) return;
  // The key steps through three states: nothing, markers, markers with labels, then nothing again.
  if (infos->ShowLabels) {
    infos->ShowMarkers = infos->ShowLabels = 0;
  } else {
    // Must come before the next line: it copies the old marker state, so labels follow only when
    // markers were on already. The other way round the first press would show both.
    infos->ShowLabels = infos->ShowMarkers;
    infos->ShowMarkers = 1;
  }
  infos->KeyPressed = 1;
}

void LoadMapButtonsTexture() {
  RecordSubsystemCall("LoadMapButtonsTexture");
  // Without the hook, or with no language known yet, the function leaves the present texture and
  // its name alone.
  const int language = g_HudHooks.frontEndLanguage ? g_HudHooks.frontEndLanguage() : -1;
  if (language < 0) return;
  // The old texture goes before the new one is loaded, so calling this again after a change of
  // language does not keep both.
  ReleaseTexture(MapButtonsTexture);
  switch (language) {
    case 2:
      MapButtonsTextureName = "stdstuff\\mapbuttons_de.tga";
      break;
    case 4:
      MapButtonsTextureName = "stdstuff\\mapbuttons_fr.tga";
      break;
    // Languages without a picture of their own use the English one.
    default:
      MapButtonsTextureName = "stdstuff\\mapbuttons_en.tga";
      break;
  }
  // The folder is passed on its own, so the name is advanced past its "stdstuff\" part. Each name
  // chosen above must therefore begin with that prefix.
  MapButtonsTexture = LoadTexture(MapButtonsTextureName + std::strlen("stdstuff\\"), "stdstuff", nullptr);
}

// MapButtonsTextureName keeps its last value here, so it does not tell whether a texture is
// loaded.
void ReleaseMapButtonsTexture() {
  ReleaseTexture(MapButtonsTexture);
}

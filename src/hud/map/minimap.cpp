/*
 * Draws a round-the-car map into an off-screen target at twice the screen's resolution, then lays
 * that picture through a mask onto the HUD, with a lap or progress text over it. Start prepares
 * what stays fixed: segment bounds, the sorted road list, the target and the item extents. Update
 * then eases fade, zoom, rotation and info values, and Draw turns them into a view window and a
 * matrix from world to target. Roads, route and race line go first; the collectors then fill the
 * shared marker array, which Draw empties at its start and paints in order. Start must therefore
 * come before Update and Draw.
 */
#include "hud/map/minimap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ai/ki_road.h"
#include "ai/race_line.h"
#include "ai/road_curve.h"
#include "ai/road_net.h"
#include "ai/waypoints.h"
#include "cars/car_record.h"
#include "cars/trailers.h"
#include "frame/data/data_set.h"
#include "frame/debug_log.h"
#include "hud/hud_element.h"
#include "hud/hud_startup.h"
#include "physics/world.h"
#include "render/batch2d.h"
#include "render/draw2d.h"
#include "render/engine_fonts.h"
#include "render/font_text.h"
#include "render/models/mox_model.h"
#include "render/renderer.h"
#include "render/textures.h"
#include "state/engine_link.h"
#include "state/missions_cases.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "traffic/helis.h"
#include "traffic/race_traffic.h"
#include "traffic/rail_paths.h"
#include "traffic/trains.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
constexpr int kStripQuads = kMapMaxSegments;         // quads of one strip draw
constexpr int kStripVertices = 2 * kStripQuads + 2;  // 34
// AddMarker drops what comes after this many markers in one frame, so the collectors that run last
// lose theirs first.
constexpr int kMaxMarkers = 1024;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// The strip pattern for 16 quads: quad q is (2q, 2q+2, 2q+1), (2q+1, 2q+2, 2q+3).
struct StripIndices {
  uint16_t i[6 * kStripQuads];
  constexpr StripIndices() : i() {
    for (int q = 0; q < kStripQuads; ++q) {
      const uint16_t b = uint16_t(2 * q);
      i[6 * q + 0] = b;
      i[6 * q + 1] = uint16_t(b + 2);
      i[6 * q + 2] = uint16_t(b + 1);
      i[6 * q + 3] = uint16_t(b + 1);
      i[6 * q + 4] = uint16_t(b + 2);
      i[6 * q + 5] = uint16_t(b + 3);
    }
  }
};
constexpr StripIndices kStrip;
// Two triangles for four corners given in ring order. The quad at the end of Draw lists its
// corners row by row and brings its own indices.
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// Refilled by the collectors during Draw. The contents stay readable through LastMinimapMarkers
// until the next Draw resets the count.
MapMarker g_Markers[kMaxMarkers];
int32_t g_MarkerCount = 0;

// The layout space mapped onto a rectangle.
struct Mapping {
  // One scale and one offset per axis. Sizes are multiplied by sx or sy alone, while positions go
  // through X and Y, which add the offset too.
  float sx, ox, sy, oy;
  float X(float x) const { return x * sx + ox; }
  float Y(float y) const { return y * sy + oy; }
  void Rect(const float* in, float* out) const {
    out[0] = X(in[0]), out[1] = Y(in[1]), out[2] = X(in[2]), out[3] = Y(in[3]);
  }
};

// Solves scale and offset so that the layout's reference rectangle lands on the given one. With a
// reference from 0 to 200 and a rectangle from 100 to 200, sx is 0.5 and ox is 100, so layout x 50
// becomes 125. A reference side of length 0 gives scale 0, which puts all positions of that axis
// on x0 or y0.
Mapping MapOnto(float x0, float y0, float x1, float y1) {
  const float* r = MapLayout.ReferenceRect;
  Mapping m;
  const float w = r[2] - r[0], h = r[3] - r[1];
  m.sx = w != 0.0f ? (x1 - x0) / w : 0.0f;
  m.sy = h != 0.0f ? (y1 - y0) / h : 0.0f;
  m.ox = x0 - r[0] * m.sx;
  m.oy = y0 - r[1] * m.sy;
  return m;
}

// A whole number of pixels from a float that may be anything: within 0..4096.
int32_t WholePixels(float value, bool up) {
  // The limits are applied before the cast because converting a float outside the integer's range
  // is undefined. The negated test also sends NaN to 0.
  const float v = up ? std::ceil(value) : std::floor(value);
  if (!(v > 0.0f)) return 0;
  return v < 4096.0f ? int32_t(v) : 4096;
}

float Clamp01(float f) {
  // Written as a negated comparison so that NaN ends up at 0; Update relies on this when its zoom
  // speed limits are equal.
  if (!(f > 0.0f)) return 0.0f;
  return f < 1.0f ? f : 1.0f;
}

// floor(x) within 0..100 (NaN 0).
int32_t Percent(float x) {
  // Rounding down keeps 100 for a distance that has really been covered: 99.9 still reads 99.
  const float v = std::floor(x);
  if (!(v > 0.0f)) return 0;
  return v < 100.0f ? int32_t(v) : 100;
}

uint32_t AlphaByte(float a) {
  // Rounds to the nearest byte: 0.5 gives 127.5 + 0.5, thus 128.
  return uint32_t(std::floor(Clamp01(a) * 255.0f + 0.5f));
}

float ItemScale(const MapItem& item, float zoomFraction) {
  // A linear blend by the zoom fraction, with ScaleMinZoom at 0 and ScaleMaxZoom at 1. With scales
  // 2 and 1, a fraction of 0.25 gives 1.75.
  return item.ScaleMinZoom * (1.0f - zoomFraction) + item.ScaleMaxZoom * zoomFraction;
}

// The x and z bounds of a model of the model table (min x, min z, max x,
// max z); false for a slot without a model.
bool ModelBounds(int32_t model, float* out) {
  // On failure `out` is left untouched, so callers must look at the result before they use the
  // bounds.
  if (model < 0 || model >= kModelTableSize || !ModelTable[model]) return false;
  const MoxModel& m = *ModelTable[model];
  out[0] = m.BoxMin[0], out[1] = m.BoxMin[2], out[2] = m.BoxMax[0], out[3] = m.BoxMax[2];
  return true;
}

// ---- The info (laps or progress) --------------------------------------------------------

struct WantedInfo {
  // 0 is no info, 1 a lap count, 2 the percentage of a single lap on a closed line, 3 the
  // percentage between start and finish of an open line.
  int32_t kind = 0;
  int32_t lap = 0, laps = 0, percent = 0;
};

float PointDistance(int32_t index) {
  // Needs at least one point, since the upper limit would otherwise lie below the lower one.
  // InfoFor calls it after RaceLineLoaded has answered yes.
  return RaceLine[std::clamp(index, 0, RaceLineCount - 1)].Dist;
}

// Works out what the info should show now, without touching the element. Update passes testWon so
// that the info fades out once RaceWinnerFlag is set; Start passes false. Without a car, lap and
// distance count as 0.
WantedInfo InfoFor(const AutoStruct* car, bool testWon) {
  WantedInfo w;
  if (!RaceLineLoaded() || (testWon && RaceWinnerFlag)) return w;
  const int32_t lap = car ? car->Race.Lap : 0;
  const float dist = car ? car->Track.Dist : 0.0f;
  if (RaceLineClosed) {
    if (RaceInfo.TotalLaps > 1) {
      w.kind = 1;
      w.laps = RaceInfo.TotalLaps;
      // The lap shown stops at the total: lap 4 of 3 reads 3.
      w.lap = std::min(lap, w.laps);
    } else {
      w.kind = 2;
      // The distance counts during lap 1 alone. Lap 0 reads 0 percent and later laps 100, because
      // the distance along a closed line starts over with each round. At 300 of 1200 the result is
      // 25.
      if (lap == 1)
        w.percent = RaceLineLength > 0.0f ? Percent(dist / RaceLineLength * 100.0f) : 0;
      else
        w.percent = lap != 0 ? 100 : 0;
    }
  } else {
    // Measures between the start and finish points, not over the whole line; a point number
    // outside the line falls back to its first or last point. With start at 200, finish at 1200
    // and the car at 700 this gives 50. A finish that does not lie beyond the start gives 0.
    w.kind = 3;
    const int32_t last = RaceLineCount - 1;
    const int32_t start = RaceStartPoint >= 0 && RaceStartPoint <= last ? RaceStartPoint : 0;
    const int32_t finish = RaceFinishPoint >= 0 && RaceFinishPoint <= last ? RaceFinishPoint : last;
    const float span = PointDistance(finish) - PointDistance(start);
    w.percent = span > 0.0f ? Percent((dist - PointDistance(start)) * 100.0f / span) : 0;
  }
  return w;
}

// ---- Drawing in the target ----------------------------------------------------------------

Vertex2D MapVertex(float x, float z, uint32_t colour, float u, float v) {
  // The height is 0 because the matrix Draw sets has no term for it: only x and z decide where a
  // vertex lands.
  return Vertex2D{x, 0.0f, z, colour, u, v, 0.0f, 0.0f};
}

// The corners must follow the outline of the quad, as kQuadIndices splits it along the line from
// corner 0 to corner 2.
void DrawMapQuad(const float corners[4][2], const float uvs[4][2], uint32_t colour) {
  Vertex2D v[4];
  for (int k = 0; k < 4; ++k) v[k] = MapVertex(corners[k][0], corners[k][1], colour, uvs[k][0], uvs[k][1]);
  DrawMesh2D(v, MapTexture(), kQuadIndices, 4, 6, true);
}

// A strip of pairs of vertices drawn 16 quads at a time: a full batch is
// drawn and its last pair starts the next.
struct StripBatch {
  Vertex2D v[kStripVertices];
  int count = 0;  // vertices

  // A full batch is drawn when the next pair arrives, not when the last place is taken, so there
  // is no leftover pair to draw twice at the end. Both vertices of a pair must keep the same side
  // order throughout a strip, or it would twist.
  void Add(const Vertex2D& a, const Vertex2D& b) {
    if (count == kStripVertices) {
      DrawMesh2D(v, MapTexture(), kStrip.i, kStripVertices, 6 * kStripQuads, true);
      // Vertices 32 and 33 become 0 and 1, which lets the next batch continue from the same edge
      // without a gap.
      v[0] = v[kStripVertices - 2];
      v[1] = v[kStripVertices - 1];
      count = 2;
    }
    v[count++] = a;
    v[count++] = b;
  }
  void Finish() {
    // Two vertices make no quad and none give -1, so an empty or single-pair strip draws nothing.
    // A full array of 34 gives 16 quads.
    const int quads = count / 2 - 1;
    if (quads > 0) DrawMesh2D(v, MapTexture(), kStrip.i, uint32_t(2 * quads + 2), uint32_t(6 * quads), true);
    count = 0;
  }
};

// A road strip along a curve (twelve floats: P0, P1, T0, T1) in n steps
// (1..16), v starting at `v` and left at its last value. The strip's sides
// lie w / 2 to either side of the curve on the ground plane; where the
// curve's ground-plane derivative vanishes the sides keep the direction of
// the step before (else of the chord from P0 to P1).
void DrawCurveStrip(const float* curve, const MapStripStyle& style, int n, float* v) {
  Vertex2D vertices[kStripVertices];
  const float w = style.Width;
  // The texture should advance by the distance travelled divided by the width, times the u span.
  // Each step adds the lengths of the derivative at both its ends, so the 2 and the n here make
  // that sum an average times the step size. With width 20, u span 0.5, one step and derivative
  // length 40, v changes by 80 x 0.0125 = 1. The width must not be 0.
  const float dv = (style.U1 - style.U0) / (2.0f * w * float(n));
  float nx = curve[3] - curve[0], nz = curve[5] - curve[2];  // the fallback direction
  float prevLength = 0.0f;
  // n quads need n + 1 pairs, hence the inclusive end; n = 16 fills the array exactly.
  for (int i = 0; i <= n; ++i) {
    const float t = float(i) / float(n);
    const Vec3 p = RoadCurvePoint(curve, t);
    const Vec3 d = RoadCurveDerivative(curve, t);
    const float length = std::sqrt(d.x * d.x + d.z * d.z);
    if (length > 1e-6f) nx = d.x, nz = d.z;
    // v falls along the curve. The caller's value is changed in place, which is how DrawRoute
    // carries the pattern from one edge to the next.
    if (i > 0) *v -= (prevLength + length) * dv;
    prevLength = length;
    const float dirLength = std::sqrt(nx * nx + nz * nz);
    // Half the width divided by the direction's length, so the unnormalised (nz, nx) offsets below
    // come out w / 2 long. If even the chord has no length, both sides fall onto the curve.
    const float k = dirLength > 0.0f ? w / (2.0f * dirLength) : 0.0f;
    vertices[2 * i] = MapVertex(p.x - nz * k, p.z + nx * k, kOpaqueWhite, style.U0, *v);
    vertices[2 * i + 1] = MapVertex(p.x + nz * k, p.z - nx * k, kOpaqueWhite, style.U1, *v);
  }
  DrawMesh2D(vertices, MapTexture(), kStrip.i, uint32_t(2 * n + 2), uint32_t(6 * n), true);
}

// The culling box: C +- e +- DrawMargin.
struct CullBox {
  float minX, maxX, minZ, maxZ;
  // Whether a box overlaps it (merely touching does not count).
  bool Overlaps(float bMinX, float bMaxX, float bMinZ, float bMaxZ) const {
    // The largest of the four separations is negative only if the boxes overlap on both axes.
    // Spans 0..10 and 10..20 give 0, which counts as apart.
    const float gap = std::max(std::max(bMinX - maxX, minX - bMaxX), std::max(bMinZ - maxZ, minZ - bMaxZ));
    return gap < 0.0f;
  }
};

bool ValidSegment(int32_t s) {
  return s >= 0 && s < RoadNetwork.segmentCount && RoadNetwork.segments;
}

// Draws in the order of the list Start sorted, so later roads cover earlier ones. An entry whose
// kind, profile or style number is out of range is passed over before it can index a table.
void DrawRoads(const HUDElement_Map2& map, const CullBox& box) {
  const MapLayoutRecord& l = MapLayout;
  for (int32_t k = 0; k < map.DrawListCount; ++k) {
    const MapDrawEntry& e = map.DrawList[k];
    if (!ValidSegment(e.Segment) || !box.Overlaps(e.MinX, e.MaxX, e.MinZ, e.MaxZ)) continue;
    const RoadSegment& s = RoadNetwork.segments[e.Segment];
    if (s.kind < 0 || s.kind >= kMapRoadKinds || s.subkind < 0 || s.subkind >= kMapProfiles) continue;
    const int32_t styleNumber = l.StyleOf[s.kind][s.subkind];
    if (styleNumber < 0 || styleNumber >= kMapStripStyles) continue;
    const MapStripStyle& style = l.StripStyles[styleNumber];
    if (!(style.Width > 0.0f)) continue;  // no strip to draw, and v would divide by its width
    // Longer roads get more steps, up to the layout's Segments. With 16 segments, a length of 100
    // gives (0.15 + 0.25) x 16 = 6.4, thus 6, and from 500 on all 16 are used.
    const float steps = std::floor((s.length * 0.0015f + 0.25f) * float(l.Segments));
    const int n = steps >= float(l.Segments) ? l.Segments : (steps >= 1.0f ? int(steps) : 0);
    if (n < 1) continue;
    float v = 1.0f;
    // `s.start` is read as twelve floats, so RoadSegment must keep start, end, start tangent and
    // end tangent next to each other in this order.
    DrawCurveStrip(s.start, style, n, &v);
  }
}

// Follows the guidance edges in travel order and turns each segment's curve to the direction of
// its edge, so that v runs on through the junctions.
void DrawRoute(const CullBox& box) {
  const MapLayoutRecord& l = MapLayout;
  const MapStripStyle& style = l.StripStyles[kMapStylePathHint];
  if (!(style.Width > 0.0f)) return;
  const int32_t count = std::clamp<int32_t>(GuidanceEdgeCount, 0, kGuidanceSlots);
  float v = 0.0f;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t edge = GuidanceEdges[k];
    if (edge < 0 || edge >= RoadNetwork.edgeCount || !RoadNetwork.edges) continue;
    const RoadEdge& e = RoadNetwork.edges[edge];
    if (!ValidSegment(e.segment)) continue;
    const RoadSegment& s = RoadNetwork.segments[e.segment];
    if (!box.Overlaps(s.boundsMin[0], s.boundsMax[0], s.boundsMin[2], s.boundsMax[2])) {
      // An edge outside the view breaks the visible strip, so the pattern starts afresh at the
      // next one drawn.
      v = 0.0f;
      continue;
    }
    float curve[12];
    RouteEdgeCurve(e, s, curve);
    DrawCurveStrip(curve, style, l.Segments, &v);
    // Keeps the fraction, which is the same place in a pattern repeating at whole v, so v does not
    // grow along a long route: -2.25 becomes 0.75.
    v -= std::floor(v);
  }
}

// ---- The race line strip --------------------------------------------------------------

// One step of the walk along the race line from point i, two points back or
// ahead: false when an open line's walk ends. d is the distance covered.
bool StepRaceLine(int32_t* i, bool ahead, float* d) {
  // On a closed line the index wraps and the line's length makes up for the jump in Dist. With 10
  // points, length 1000 and Dist 800 at point 8, a step ahead reaches point 0 and covers 0 - 800 +
  // 1000 = 200. On an open line the last step is shortened to the end point and the following call
  // returns false, leaving *i and *d as they were.
  const int32_t n = RaceLineCount, last = n - 1;
  int32_t j = ahead ? *i + 2 : *i - 2;
  bool wrapped = false;
  if (ahead && j > last) {
    if (RaceLineClosed) {
      j -= n;
      wrapped = true;
    } else {
      if (*i == last) return false;
      j = last;
    }
  } else if (!ahead && j < 0) {
    if (RaceLineClosed) {
      j += n;
      wrapped = true;
    } else {
      if (*i == 0) return false;
      j = 0;
    }
  }
  j = std::clamp(j, 0, last);  // a line of fewer than three points wraps past itself
  const float from = RaceLine[*i].Dist, to = RaceLine[j].Dist;
  *d = (ahead ? to - from : from - to) + (wrapped ? RaceLineLength : 0.0f);
  *i = j;
  return true;
}

// The pair of edge vertices at point i: its left edge (position + sideways
// x w/2) with U1 and its right edge with U0, in walk order.
void AddRaceLinePair(StripBatch& batch, int32_t i, bool ahead, float v, uint32_t colour) {
  const MapStripStyle& st = MapLayout.StripStyles[kMapStyleTrackMarker];
  const RaceLinePoint& p = RaceLine[i];
  // Axes[0] and Axes[6] are the ground-plane parts of the point's sideways axis.
  const float hx = p.Axes[0] * st.Width * 0.5f, hz = p.Axes[6] * st.Width * 0.5f;
  const Vertex2D left = MapVertex(p.Pos[0] + hx, p.Pos[2] + hz, colour, st.U1, v);
  const Vertex2D right = MapVertex(p.Pos[0] - hx, p.Pos[2] - hz, colour, st.U0, v);
  // Walking the other way swaps the pair, which keeps the triangles of both walks turning the same
  // way round.
  if (ahead)
    batch.Add(right, left);
  else
    batch.Add(left, right);
}

// The walk behind or ahead of point s: the stretch at full strength, then
// the fade. Each phase takes at most one lap of steps, so no length from
// the script can keep it going.
void WalkRaceLine(int32_t s, bool ahead) {
  const MapLayoutRecord& l = MapLayout;
  const MapStripStyle& st = l.StripStyles[kMapStyleTrackMarker];
  // The sign makes v rise ahead and fall behind. Both walks start with v = 0 at the same point, so
  // the pattern passes through it without a seam.
  const float dv = (st.U1 - st.U0) / st.Width * (ahead ? 1.0f : -1.0f);
  const float full = ahead ? l.RoadDrawDist : l.RoadDrawBehind;
  const float fade = ahead ? l.RoadFadeOut : l.RoadFadeIn;
  StripBatch batch;
  float v = 0.0f, d = 0.0f;
  int32_t i = s;
  AddRaceLinePair(batch, i, ahead, v, kOpaqueWhite);
  bool going = true;
  if (full > 0.0f) {
    float covered = 0.0f;
    // The length is checked before each step, so the full stretch ends at the first pair at or
    // beyond it, not exactly on it.
    for (int32_t steps = 0; steps < RaceLineCount && covered < full; ++steps) {
      if (!StepRaceLine(&i, ahead, &d)) {
        going = false;
        break;
      }
      v += d * dv;
      AddRaceLinePair(batch, i, ahead, v, kOpaqueWhite);
      covered += d;
    }
  }
  float a = 1.0f;
  for (int32_t steps = 0; going && steps < RaceLineCount && a > 0.0f; ++steps) {
    if (!StepRaceLine(&i, ahead, &d)) break;
    // Strength drops by the share of the fade length covered: with a fade of 100 and steps of 20
    // it goes 0.8, 0.6, 0.4. A fade length of 0 reaches transparent at the next pair.
    a = std::max(0.0f, a - d / fade);
    v += d * dv;
    // The pair that reaches alpha 0 is still added, so the strip runs out smoothly instead of
    // being cut at its last visible pair.
    AddRaceLinePair(batch, i, ahead, v, uint32_t(a * 255.0f) << 24 | 0xFFFFFFu);
  }
  batch.Finish();
}

void DrawRaceLine(const AutoStruct& car) {
  if (!RaceLineLoaded() || !(MapLayout.StripStyles[kMapStyleTrackMarker].Width > 0.0f)) return;
  // Rounded down to an even point (7 gives 6). As the walks go two points at a time, this keeps
  // the strip's corners from shifting with each single point the car passes.
  const int32_t s = std::clamp(car.Track.Point, 0, RaceLineCount - 1) & ~1;
  WalkRaceLine(s, false);
  WalkRaceLine(s, true);
}

// ---- Markers ------------------------------------------------------------------------------

struct MarkerFrame {
  float f;       // zoom fraction
  float ux, uz;  // the map's up direction
};

// A marker of `item` at (x, z): along the forward axis (fx, fz) when the
// item is oriented (the map's up direction when that axis has no length),
// else up the map, times the scale; its rectangle the item's extents or,
// for an item without a size, the model bounds (none: no marker).
void AddMarker(const MarkerFrame& fr, int item, float x, float z, float fx, float fz,
               const float* modelBounds, float scale) {
  // Reserves its slot only at the end by raising the count, so an item with neither size nor
  // bounds leaves the slot for the next marker.
  if (g_MarkerCount >= kMaxMarkers) return;
  const MapItem& it = MapLayout.Items[item];
  float dx = fr.ux, dz = fr.uz;
  if (it.Oriented) {
    const float length = std::sqrt(fx * fx + fz * fz);
    if (length > 1e-6f) dx = fx / length, dz = fz / length;
  }
  MapMarker& m = g_Markers[g_MarkerCount];
  // The direction's length carries the scale. DrawMarker multiplies the rectangle by it, so MinX
  // to MaxZ stay unscaled.
  m.X = x, m.Z = z, m.DirX = dx * scale, m.DirZ = dz * scale, m.Item = &it;
  if (it.Size > 0.0f) {
    m.MinX = -it.ExtentX / 2, m.MinZ = -it.ExtentZ / 2, m.MaxX = it.ExtentX / 2, m.MaxZ = it.ExtentZ / 2;
  } else if (modelBounds) {
    m.MinX = modelBounds[0], m.MinZ = modelBounds[1], m.MaxX = modelBounds[2], m.MaxZ = modelBounds[3];
  } else {
    return;
  }
  ++g_MarkerCount;
}

// A vehicle and the trailer it tows: with a trailer both markers move apart
// from their middle by their scales, so enlarged markers do not overlap.
struct Towed {
  // Position and forward axis on the ground plane. `bounds` has meaning only while hasBounds is
  // set.
  float x, z, fx, fz;
  float bounds[4];
  bool hasBounds;
};
// `trailer` may be null, and the vehicle then stays at its true place.
void AddVehicle(const MarkerFrame& fr, int item, const Towed& car, int trailerItem, const Towed* trailer) {
  const float s = ItemScale(MapLayout.Items[item], fr.f);
  if (!trailer) {
    AddMarker(fr, item, car.x, car.z, car.fx, car.fz, car.hasBounds ? car.bounds : nullptr, s);
    return;
  }
  // Distances from the middle grow like the pictures. A car at x = 0 and a trailer at x = 10, both
  // at scale 2, are drawn at -5 and 15, so their gap doubles along with their size.
  const float mx = (car.x + trailer->x) / 2, mz = (car.z + trailer->z) / 2;
  AddMarker(fr, item, mx + (car.x - mx) * s, mz + (car.z - mz) * s, car.fx, car.fz,
            car.hasBounds ? car.bounds : nullptr, s);
  const float st = ItemScale(MapLayout.Items[trailerItem], fr.f);
  AddMarker(fr, trailerItem, mx + (trailer->x - mx) * st, mz + (trailer->z - mz) * st, trailer->fx,
            trailer->fz, trailer->hasBounds ? trailer->bounds : nullptr, st);
}

Towed TrailerPlace(const Haenger& t) {
  Towed w{};
  // Body positions are a tenth of the map's units. The cars' Pos is already in map units and is
  // used unscaled.
  w.x = t.Body.position.x * 10.0f, w.z = t.Body.position.z * 10.0f;
  w.fx = t.Body.rotation(2, 0), w.fz = t.Body.rotation(2, 2);
  const int32_t type = t.Type;
  // The range test comes first in the chain because the type indexes the table right after it.
  w.hasBounds = type >= 0 && type < kTrailerSlots && ModelBounds(TrailerTypeArray[type].Model, w.bounds);
  return w;
}

// Each vehicle in use becomes a marker, with the bounds of its model if there is one and otherwise
// the box of its type.
void CollectTraffic(const MarkerFrame& fr) {
  if (!TrafficCarArray) return;
  for (int32_t i = 0; i < TrafficCarCount; ++i) {
    const TrafficCar& t = TrafficCarArray[i];
    if (!t.InUse) continue;
    const Vec3 p = t.GetPosition();
    Towed car{};
    car.x = p.x, car.z = p.z;
    car.fx = t.rotation(2, 0), car.fz = t.rotation(2, 2);
    float travel[2];
    int32_t model = -1;
    car.hasBounds = t.TypeIndex >= 0 && TrafficTypeReplayFacts(t.TypeIndex, &travel[0], &travel[1], &model) &&
                    ModelBounds(model, car.bounds);
    if (!car.hasBounds) {
      float box[6];
      t.GetTypeBounds(box);
      // The box holds the three minima, then the three maxima; indices 1 and 4 are heights, which
      // the map does not use.
      car.bounds[0] = box[0], car.bounds[1] = box[2];
      car.bounds[2] = box[3], car.bounds[3] = box[5];
      car.hasBounds = true;
    }
    const float mass = t.Mass;
    // The limits themselves belong to the smaller class: a mass of exactly 7500 is a big car and
    // 2500 a car.
    int item = mass > 7500.0f ? kMapTrafficTruck1 : mass > 2500.0f ? kMapTrafficBigCar : kMapTrafficCar;
    const Haenger* trailer = TrailerInSlot(t.TrailerIndex);
    Towed towed{};
    if (trailer) {
      // A trailer over 3000 decides the picture whatever the towing vehicle's own mass.
      if (trailer->Body.mass > 3000.0f) item = kMapTrafficTruck2;
      towed = TrailerPlace(*trailer);
    }
    AddVehicle(fr, item, car, kMapTrafficTrailer, trailer ? &towed : nullptr);
  }
}

// Without a watched car, watchedIndex and owner stay at -1, which matches no slot, and the cars
// are then drawn as opponents.
void CollectCars(const MarkerFrame& fr, const AutoStruct* watched) {
  const int32_t watchedIndex = watched ? watched->SlotIndex : -1;
  // A watched car that is a launched drone also makes its owner the player's.
  const int32_t owner =
      watched && watched->Models.IsDrone && watched->Models.DroneActive ? watched->Drone.Owner : -1;
  // While paused or in a replay the blink is ignored, so a car cannot stay hidden because its
  // timer stands still.
  const bool blinks = !EngineLink.Paused && !ReplayMode;
  // Runs from the last slot down, so cars in lower slots are added later and painted over the
  // others.
  for (int32_t i = std::min(CarCount, kCarSlots) - 1; i >= 0; --i) {
    const AutoStruct& c = CarArray[i];
    if (c.Models.BodyModel < 0 || !c.Present || (c.Models.IsDrone && !c.Models.DroneActive)) continue;
    const float blink = c.Race.ResetBlinkTime;
    // Hidden during 0.2 of every 0.5 seconds: with 1.1 left the remainder is 0.1 and the car is
    // skipped, with 1.3 left it is 0.3 and the car shows.
    if (blink > 0.0f && blinks && std::fmod(blink, 0.5f) < 0.2f) continue;
    const bool player = i == watchedIndex || i == owner;
    int item;
    if (c.Models.IsDrone)
      item = player ? kMapPlayerDrone : kMapOpponentDrone;
    else if (c.Handling.CarMass > 2500.0f)
      item = player ? kMapPlayerBigCar : kMapOpponentBigCar;
    else
      item = player ? kMapPlayerCar : kMapOpponentCar;
    Towed car{};
    car.x = c.Pos[0], car.z = c.Pos[2];
    car.fx = c.Rot[2], car.fz = c.Rot[8];
    car.hasBounds = ModelBounds(c.Models.BodyModel, car.bounds);
    const Haenger* trailer = TrailerInSlot(c.Identity.TrailerIndex);
    Towed towed{};
    if (trailer) {
      if (trailer->Body.mass > 3000.0f) item = player ? kMapPlayerTruck2 : kMapOpponentTruck2;
      towed = TrailerPlace(*trailer);
    }
    AddVehicle(fr, item, car, player ? kMapPlayerTrailer : kMapOpponentTrailer, trailer ? &towed : nullptr);
  }
}

// Whether the rail path's edge at parameter u (rounded down, at most the
// last edge) runs on a road segment the map shows.
bool RailEdgeShown(const RailPath& path, float u) {
  if (path.EdgeCount < 1 || !RoadNetwork.edges) return false;
  const float last = float(path.EdgeCount - 1);
  // Parameter 2.7 means edge 2. Limiting the float before the cast keeps a huge parameter within
  // the path.
  const int32_t k = u > 0.0f ? int32_t(std::min(u, last)) : 0;  // (a NaN gives 0)
  const int32_t edge = path.EdgeList[k];
  if (edge < 0 || edge >= RoadNetwork.edgeCount) return false;
  const int32_t segment = RoadNetwork.edges[edge].segment;
  // A negative subkind is the same test by which Start leaves a segment off the road list.
  return ValidSegment(segment) && RoadNetwork.segments[segment].subkind >= 0;
}

void CollectTrains(const MarkerFrame& fr) {
  for (int32_t i = 0; i < std::min(TrainWagonCount, kTrainWagonSlots); ++i) {
    const TrainBody& w = TrainWagonArray[i];
    if (!w.enabled || !w.Path || !w.WagonType) continue;
    // A wagon is dropped if both its ends run on hidden track; with one end on a shown segment it
    // stays.
    if (!RailEdgeShown(*w.Path, w.FrontParam) && !RailEdgeShown(*w.Path, w.RearParam)) continue;
    // The missing previous wagon is tested first, so a wagon running alone gets the start picture.
    const int item = !w.PrevWagon ? kMapTrainStart : !w.NextWagon ? kMapTrainEnd : kMapTrainMiddle;
    float bounds[4];
    if (!ModelBounds(w.WagonType->Model, bounds)) {
      const float* box = w.WagonType->Box;
      bounds[0] = box[0], bounds[1] = box[2], bounds[2] = box[3], bounds[3] = box[5];
    }
    AddMarker(fr, item, w.position.x * 10.0f, w.position.z * 10.0f, w.rotation(2, 0), w.rotation(2, 2),
              bounds, ItemScale(MapLayout.Items[item], fr.f));
  }
}

void CollectHelis(const MarkerFrame& fr) {
  // The scale depends on the item and the zoom alone, so it is worked out once for the whole loop.
  const float s = ItemScale(MapLayout.Items[kMapHelicopter], fr.f);
  for (int32_t i = 0; i < std::min(HeliCount, kHeliSlots); ++i) {
    const AniXBody& h = HeliArray[i];
    if (!h.enabled) continue;
    const float bounds[4] = {h.Box[0], h.Box[2], h.Box[3], h.Box[5]};
    AddMarker(fr, kMapHelicopter, h.position.x * 10.0f, h.position.z * 10.0f, h.rotation(2, 0),
              h.rotation(2, 2), bounds, s);
  }
}

void CollectStartFinish(const MarkerFrame& fr) {
  if (!RaceLineLoaded()) return;
  const float s = ItemScale(MapLayout.Items[kMapStartFinish], fr.f);
  auto at = [&](int32_t i) {
    if (i < 0 || i >= RaceLineCount) return;
    const RaceLinePoint& p = RaceLine[i];
    // Empty bounds instead of none: an item without a size then yields a marker without area,
    // where a null pointer would yield no marker.
    const float none[4] = {0, 0, 0, 0};
    AddMarker(fr, kMapStartFinish, p.Pos[0], p.Pos[2], p.Axes[2], p.Axes[8], none, s);
  };
  // On a closed line start and finish are both at point 0, so one marker is enough. A point number
  // outside the line is passed over by the lambda.
  if (RaceLineClosed) {
    at(0);
  } else {
    at(RaceStartPoint);
    at(RaceFinishPoint);
  }
}

// One marker as a quad of the map texture in `colour`.
void DrawMarker(const MapMarker& m, uint32_t colour) {
  // Colour 0 has alpha 0 and would leave nothing visible.
  if (colour == 0) return;
  const MapItem& it = *m.Item;
  const float lx[4] = {m.MinX, m.MinX, m.MaxX, m.MaxX};
  const float lz[4] = {m.MinZ, m.MaxZ, m.MaxZ, m.MinZ};
  float corners[4][2];
  for (int k = 0; k < 4; ++k) {
    // Turns the rectangle so that its z side runs along Dir and its x side along (DirZ, -DirX).
    // With Dir (0, 1) the corners are simply added to the position; with Dir (1, 0) a local z of
    // 10 becomes 10 along world x.
    corners[k][0] = m.X + lx[k] * m.DirZ + lz[k] * m.DirX;
    corners[k][1] = m.Z - lx[k] * m.DirX + lz[k] * m.DirZ;
  }
  // Opposite signs of the u and v spans mark a picture stored turned by a quarter; Start swaps the
  // extents by the same test, so the two must stay in step.
  const bool upright = (it.U1 - it.U0) * (it.V1 - it.V0) >= 0.0f;
  const float straight[4][2] = {{it.U0, it.V1}, {it.U0, it.V0}, {it.U1, it.V0}, {it.U1, it.V1}};
  const float turned[4][2] = {{it.U1, it.V0}, {it.U0, it.V0}, {it.U0, it.V1}, {it.U1, it.V1}};
  DrawMapQuad(corners, upright ? straight : turned, colour);
}

// A marker of `item` with its extents and the scale s, along (dx, dz) (a
// unit vector) at (x, z).
MapMarker ExtentMarker(int item, float x, float z, float dx, float dz, float s) {
  const MapItem& it = MapLayout.Items[item];
  return MapMarker{x,  z, dx * s, dz * s, -it.ExtentX / 2, -it.ExtentZ / 2, it.ExtentX / 2, it.ExtentZ / 2,
                   &it};
}

uint32_t ScaledAlpha(uint32_t colour, float factor) {
  // Rounds to the nearest byte and keeps the colour bits: alpha 0x80 times 0.5 gives 0x40.
  const float a = std::floor(float(colour >> 24) * factor + 0.5f);
  const uint32_t byte = a > 0.0f ? (a < 255.0f ? uint32_t(a) : 255u) : 0u;
  return byte << 24 | (colour & 0xFFFFFFu);
}

struct ViewWindow {
  float cx, cz;  // the map centre C
  float zoom;
  float f;  // zoom fraction
};

void DrawWaypoints(const ViewWindow& w, const AutoStruct& car) {
  if (!ActiveRoute) return;
  const MapItem& marker = MapLayout.Items[kMapWaypointMarker];
  const MapItem& arrow = MapLayout.Items[kMapWaypointArrow];
  // Runs backwards so that the first waypoint of the route is painted last, over the others.
  for (int32_t k = ActiveRouteCount - 1; k >= 0; --k) {
    const RouteWaypoint& wp = ActiveRoute[k];
    if (!(wp.Anim > 0.0f)) continue;
    const float px = wp.Pos[0] - w.cx, pz = wp.Pos[2] - w.cz;
    const float r = std::sqrt(px * px + pz * pz);
    const float s = ItemScale(marker, w.f);
    // Zoom is the stretch of world across the mask's longer side, so the waypoint itself is drawn
    // up to 80 percent of the way from the centre to that edge. Further out, an arrow points to
    // it.
    if (r < 0.4f * w.zoom) {
      DrawMarker(ExtentMarker(kMapWaypointMarker, wp.Pos[0], wp.Pos[2], 0, 1, s),
                 ScaledAlpha(marker.Colour, wp.Anim));
      continue;
    }
    const float ex = wp.Pos[0] - car.Pos[0], ey = wp.Pos[1] - car.Pos[1], ez = wp.Pos[2] - car.Pos[2];
    const float dist = std::sqrt(ex * ex + ey * ey + ez * ez) / 10.0f;
    // 0 up to a distance of 100 and 1 from 1000 on; 550 gives 0.5. The distance is taken from the
    // car, while the arrow's direction is taken from the map centre.
    const float g = Clamp01((dist - 100.0f) / 900.0f);
    // Arrows of far waypoints sit further out, between 0.3 and 0.45 x Zoom, and are smaller: their
    // scale factor goes from 1.5 down to 1.
    const float reach = w.zoom * (0.3f + 0.15f * g);
    // r is at least 0.4 x Zoom here, so with a positive Zoom this does not divide by 0.
    const float ux = px / r, uz = pz / r;
    const float sa = ItemScale(arrow, w.f) * (1.5f - 0.5f * g);
    // Full strength up to 250, 0.6 at 1250 and held at 0.3 from 2000 on, so distant arrows remain
    // visible.
    const float fade = std::clamp(1.0f - (dist - 250.0f) * 0.0004f, 0.3f, 1.0f);
    DrawMarker(ExtentMarker(kMapWaypointArrow, w.cx + ux * reach, w.cz + uz * reach, ux, uz, sa),
               ScaledAlpha(arrow.Colour, wp.Anim * fade));
  }
}

// The objective's marker near the centre, else its arrow at 0.4 x Zoom.
void DrawTarget(const ViewWindow& w, float x, float z) {
  const float px = x - w.cx, pz = z - w.cz;
  const float r = std::sqrt(px * px + pz * pz);
  if (r < 0.4f * w.zoom) {
    const MapItem& it = MapLayout.Items[kMapObjectiveMarker];
    DrawMarker(ExtentMarker(kMapObjectiveMarker, x, z, 0, 1, ItemScale(it, w.f)), it.Colour);
    return;
  }
  const MapItem& it = MapLayout.Items[kMapObjectiveArrow];
  const float ux = px / r, uz = pz / r;
  DrawMarker(ExtentMarker(kMapObjectiveArrow, w.cx + ux * 0.4f * w.zoom, w.cz + uz * 0.4f * w.zoom, ux, uz,
                          ItemScale(it, w.f)),
             it.Colour);
}

void DrawObjectiveAndMapPoint(const ViewWindow& w) {
  float target[3];
  // The objective and the career's map point are independent: a missing hook, or one that returns
  // false, skips only the first.
  if (g_HudHooks.objectiveTargetPos && g_HudHooks.objectiveTargetPos(target))
    DrawTarget(w, target[0], target[2]);
  const MissionsCasesData* career = CurrentCareer;
  if (!career || career->SelectedMapPoint < 0 || size_t(career->SelectedMapPoint) >= career->MapPoints.size())
    return;
  // Goes from map point to route to the route's first waypoint, checking each index against its
  // table before the next lookup.
  const int32_t route = career->MapPoints[size_t(career->SelectedMapPoint)].Route;
  const WaypointTablesRecord& t = WaypointTables;
  if (route < 0 || route >= t.routeCount || !t.routes) return;
  const int32_t first = t.routes[route].FirstWaypoint;
  if (first < 0 || first >= t.waypointCount || !t.waypoints) return;
  DrawTarget(w, t.waypoints[first].Pos[0], t.waypoints[first].Pos[2]);
}

// ---- The info texts ---------------------------------------------------------------------

// The colour with its alpha times A2 / 256.
uint32_t Faded(uint32_t colour, uint32_t a2) {
  // a2 runs to 256, not 255, so that full strength leaves the alpha unchanged: 200 x 256 / 256 is
  // 200, and a2 = 128 gives 100.
  return ((colour >> 24) * a2 / 256) << 24 | (colour & 0xFFFFFFu);
}

uint32_t BlendColour(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  // The four bytes are blended separately, alpha included, so that no carry runs from one into the
  // next.
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
    const float c = std::floor(ca * (1.0f - t) + cb * t + 0.5f);
    out |= uint32_t(std::clamp(c, 0.0f, 255.0f)) << shift;
  }
  return out;
}

void DrawInfo(const HUDElement_Map2& map, const Mapping& m) {
  const MapInfoLayout& l = MapLayout.InfoMap;
  const float a = map.InfoFade * map.Alpha;
  const uint32_t a1 = AlphaByte(a);
  // The same strength on two scales: a1 up to 255 as the alpha of the quad, a2 up to 256 as the
  // factor for Faded.
  const uint32_t a2 = uint32_t(std::floor(Clamp01(a) * 256.0f + 0.5f));
  const VecFont& font = EngineFonts[kVecFont_BI];
  float r[4];
  m.Rect(l.BgPosition, r);
  DrawQuad2D(a1 << 24 | 0xFFFFFFu, MapFrameTexture(), r[0], r[1], r[2], r[3], l.BgCoords[0], l.BgCoords[1],
             l.BgCoords[2], l.BgCoords[3], true);
  std::string label;
  if (EngineLink.DataSet)
    label = EngineLink.DataSet->GetText(KTB::CF_NDRef{0, 1, map.InfoKind == 1 ? 542 : 543});
  DrawShadowedFontText(font, uint32_t(l.TextAlign), label.c_str(), m.X(l.TextPosition[0]),
                       m.Y(l.TextPosition[1]), l.TextSize * m.sy, Faded(l.TextColor, a2), true);
  char text[32];
  if (map.InfoKind == 1) {
    char total[32];
    std::snprintf(text, sizeof text, "%i", map.InfoLap);
    std::snprintf(total, sizeof total, "/%i", map.InfoLaps);
    const float px = m.X(l.LapCountPosition[0]), py = m.Y(l.LapCountPosition[1]);
    // Measured at LapSize1 and in layout units, even while the number is drawn larger, so the
    // total beside it does not move during the blend. wb is measured at its final size and needs
    // no further scale.
    const float wa = GetFontTextWidth(text, font, l.LapSize1);
    const float wb = GetFontTextWidth(total, font, l.LapCountSize * m.sy);
    float bx = px;
    // bx is the left edge of the total. Case 0 puts the number at px with the total after it, case
    // 2 ends the total at px, and case 1 centres the two together: half of their joint width is
    // taken off px and the number's share is added again.
    switch (l.LapCountAlign) {
      case 0:
        bx = px + (wa - l.LapOffset[0]) * m.sx;
        break;
      case 1:
        bx = px + (wa - l.LapOffset[0]) * m.sx / 2 - wb / 2;
        break;
      case 2:
        bx = px - wb;
        break;
      default:
        break;
    }
    DrawShadowedFontText(font, kTextAlignLeft, total, bx, py, l.LapCountSize * m.sy,
                         Faded(l.LapCountColor, a2), true);
    // 1 right after a lap change, when Update fills the timer, and back to 0 as it runs out, so
    // the number starts in LapSize2 and LapColor2 and settles into LapSize1 and LapColor1.
    const float t = l.LapBlendTime > 0.0f ? Clamp01(map.LapBlendTimer / l.LapBlendTime) : 0.0f;
    const float size = (l.LapSize1 * (1.0f - t) + l.LapSize2 * t) * m.sy;
    // Anchored by its centre, so the number grows and shrinks around its middle instead of from
    // one corner.
    DrawShadowedFontText(font, kTextAlignCentre | kTextAlignMiddle, text,
                         bx + (l.LapOffset[0] - wa / 2) * m.sx, py + (l.LapOffset[1] - l.LapSize1 / 2) * m.sy,
                         size, Faded(BlendColour(l.LapColor1, l.LapColor2, t), a2), true);
  } else {
    std::snprintf(text, sizeof text, "%i%%", map.InfoPercent);
    DrawShadowedFontText(font, uint32_t(l.PercentAlign), text, m.X(l.PercentPosition[0]),
                         m.Y(l.PercentPosition[1]), l.PercentSize * m.sy, Faded(l.PercentColor, a2), true);
  }
  Flush2DBatch();
}

}  // namespace

// ---- Free functions -----------------------------------------------------------------------

void GetSplineSegmentBounds(const RoadSegment& segment, float* min, float* max) {
  // Handles each axis alone: the curve is a t^3 + b t^2 + c t + p0, and its extremes lie at the
  // ends or where the derivative is 0. The work is done in double and rounded to float at the end.
  for (int i = 0; i < 3; ++i) {
    const double p0 = segment.start[i], p1 = segment.end[i];
    const double t0 = segment.startTangent[i], t1 = segment.endTangent[i];
    const double a = 2.0 * (p0 - p1) + t0 + t1;
    const double b = 3.0 * (p1 - p0) - 2.0 * t0 - t1;
    const double c = t0;
    double lo = std::min(p0, p1), hi = std::max(p0, p1);
    auto widen = [&](double t) {
      // Roots outside the curve's stretch do not belong to it, and the ends are already in lo and
      // hi.
      if (!(t > 0.0 && t < 1.0)) return;
      const double v = ((a * t + b) * t + c) * t + p0;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    };
    // The roots of the derivative 3a t^2 + 2b t + c, taken in the form that
    // keeps its precision when a is small against b.
    if (std::fabs(3.0 * a) > 0.000001) {
      const double disc = b * b - 3.0 * a * c;
      if (disc >= 0.0) {
        // The root is added with b's own sign, so two nearly equal numbers are not subtracted. The
        // second solution then comes from c / q.
        const double q = -(b + std::copysign(std::sqrt(disc), b));
        if (q != 0.0) {
          widen(q / (3.0 * a));
          widen(c / q);
        } else {
          widen(0.0);  // b and the discriminant both 0: a double root at 0
        }
      }
    } else if (std::fabs(2.0 * b) > 0.000001) {
      // With a about 0 the derivative is a straight line. Both ends at 0 with tangents 4 and -4
      // give b = -4 and c = 4, hence t = 0.5 and the value 1, so the bounds are 0 to 1.
      widen(-c / (2.0 * b));
    }
    min[i] = float(lo);
    max[i] = float(hi);
  }
}

void RouteEdgeCurve(const RoadEdge& edge, const RoadSegment& segment, float* curve) {
  // An edge that leaves from nodeB runs against its segment. The ends then change places and the
  // tangents are swapped and negated, which gives the same curve travelled backwards.
  const bool along = edge.fromNode == segment.nodeA;
  for (int i = 0; i < 3; ++i) {
    if (along) {
      curve[i] = segment.start[i];
      curve[3 + i] = segment.end[i];
      curve[6 + i] = segment.startTangent[i];
      curve[9 + i] = segment.endTangent[i];
      continue;
    }
    curve[i] = segment.end[i];
    curve[3 + i] = segment.start[i];
    curve[6 + i] = -segment.endTangent[i];
    curve[9 + i] = -segment.startTangent[i];
  }
}

int32_t MinimapTargetSide(float pixels) {
  const int32_t n = WholePixels(pixels, true);
  // Twice the pixels plus 4, rounded up to a multiple of 16. The 4 spare pixels are the one-pixel
  // border Draw adds on both sides, at double resolution: 100 pixels need 204 and get 208.
  return (2 * n + 19) & ~15;
}

float MapHeading(float x, float z) {
  // Also catches the zero vector, which would otherwise divide by 0 below, and returns 0 for it.
  if (std::fabs(x) < 0.0001f) return z >= 0.0f ? 0.0f : kPi;
  const float c = std::clamp(z / std::sqrt(x * x + z * z), -1.0f, 1.0f);
  // The angle counts from +z towards +x in 0..2 pi: (1, 0) gives pi / 2 and (-1, 0) gives 3 pi /
  // 2. Draw's forward vector (sin, cos) is its inverse.
  const float h = std::acos(c);
  return x >= 0.0f ? h : kTwoPi - h;
}

int32_t LastMinimapMarkerCount() {
  return g_MarkerCount;
}

const MapMarker* LastMinimapMarkers() {
  return g_Markers;
}

gfx::Texture* MapTexture() {
  return GlobalTextures[kTexMap];
}

gfx::Texture* MapFrameTexture() {
  return GlobalTextures[kTexMap2];
}

// ---- The element --------------------------------------------------------------------------

HUDElement_Map2::~HUDElement_Map2() {
  ReleaseDeviceObjects();
  delete[] DrawList;
  DrawList = nullptr;
}

void HUDElement_Map2::CreateDeviceObjects() {
  // Releasing first allows repeated calls without leaking the earlier target.
  ReleaseDeviceObjects();
  const HUDList* list = Owner;
  const Mapping m = MapOnto(X0, Y0, X1, Y1);
  const float* mask = MapLayout.MaskPosition;
  const float ppx = list ? list->PixelsPerUnitX : 0.0f, ppy = list ? list->PixelsPerUnitY : 0.0f;
  // Sized from the element's resting rectangle. The slide in Draw moves the mask without changing
  // its size, so the target still fits.
  TargetWidth = MinimapTargetSide(std::fabs(mask[2] - mask[0]) * m.sx * ppx);
  TargetHeight = MinimapTargetSide(std::fabs(mask[3] - mask[1]) * m.sy * ppy);
  if (!DeviceD3D) return;
  if (FAILED(DeviceD3D->CreateTexture(uint32_t(TargetWidth), uint32_t(TargetHeight), 1,
                                      gfx::D3DUSAGE_RENDERTARGET, gfx::D3DFMT_A8R8G8B8, gfx::D3DPOOL_DEFAULT,
                                      &Target, nullptr)) ||
      !Target || FAILED(Target->GetSurfaceLevel(0, &TargetSurface))) {
    DebugLog("Minimap: no %d x %d render target; the minimap is not drawn\n", TargetWidth, TargetHeight);
    // Leaves both pointers null, which is the sign for WarmUp and Draw to do nothing with the
    // target.
    ReleaseDeviceObjects();
  }
}

void HUDElement_Map2::WarmUp() {
  if (!TargetSurface || !DeviceD3D) return;
  gfx::Surface* target = nullptr;
  gfx::Surface* depth = nullptr;
  // The Get calls hand out references, which are released at the end once the old surfaces are set
  // again.
  DeviceD3D->GetRenderTarget(0, &target);
  DeviceD3D->GetDepthStencilSurface(&depth);
  DeviceD3D->SetRenderTarget(0, TargetSurface);
  DeviceD3D->SetDepthStencilSurface(nullptr);
  DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
  DeviceD3D->SetRenderTarget(0, target);
  DeviceD3D->SetDepthStencilSurface(depth);
  gfx::SafeRelease(target);
  gfx::SafeRelease(depth);
  WarmUpTexture(Target);
}

void HUDElement_Map2::ReleaseDeviceObjects() {
  gfx::SafeRelease(TargetSurface);
  gfx::SafeRelease(Target);
}

void HUDElement_Map2::Start() {
  HUDElement::Start();
  // 2. Every segment's bounds.
  RoadNet& net = RoadNetwork;
  // A missing table counts as no segments, so neither loop below touches it.
  const int32_t segments = net.segments ? net.segmentCount : 0;
  for (int32_t s = 0; s < segments; ++s)
    GetSplineSegmentBounds(net.segments[s], net.segments[s].boundsMin, net.segments[s].boundsMax);
  // 3. The draw list: lower roads first; at equal height streets of a lower
  // profile number over those of a higher one.
  delete[] DrawList;
  DrawList = nullptr;
  // Cleared before the allocations, so a failure leaves an empty list and DrawRoads draws nothing.
  DrawListCount = 0;
  int32_t shown = 0;
  for (int32_t s = 0; s < segments; ++s) shown += net.segments[s].subkind >= 0;
  if (shown > 0) {
    SortFloatPair* pairs = new (std::nothrow) SortFloatPair[size_t(shown)];
    DrawList = new (std::nothrow) MapDrawEntry[size_t(shown)];
    if (pairs && DrawList) {
      int32_t n = 0;
      for (int32_t s = 0; s < segments; ++s) {
        const RoadSegment& seg = net.segments[s];
        if (seg.subkind < 0) continue;
        // The key is the height at the middle of the curve, and the lowest key is drawn first.
        float key = RoadCurvePoint(seg.start, 0.5f).y;
        // One unit of height per profile number: at height 10, profile 2 gets key 8 and profile 0
        // keeps 10, so profile 0 ends on top. This also outweighs small real differences: profile
        // 2 at height 11 has key 9 and still lies below.
        if (seg.kind == kMapStreet) key -= float(seg.subkind);
        pairs[n++] = SortFloatPair{key, s};
      }
      HeapSortKeyPairs(pairs, n);
      for (int32_t k = 0; k < n; ++k) {
        const RoadSegment& seg = net.segments[pairs[k].value];
        // The ground bounds are copied so that DrawRoads can cull from the list alone. They must
        // have been computed in the first loop.
        DrawList[k] = MapDrawEntry{pairs[k].value, seg.boundsMin[0], seg.boundsMax[0], seg.boundsMin[2],
                                   seg.boundsMax[2]};
      }
      DrawListCount = n;
    } else {
      delete[] DrawList;
      DrawList = nullptr;
    }
    delete[] pairs;
  }
  // 4. and 5.
  CreateDeviceObjects();
  // Starts at the wide end; Update eases it towards the value for the car's speed.
  Zoom = ZoomFast;
  Rotation = 0;
  InfoKind = InfoLap = InfoLaps = InfoPercent = 0;
  InfoFade = LapBlendTimer = 0;
  // 6. The info at once.
  if (RaceLineLoaded()) {
    const WantedInfo w = InfoFor(WatchedCarOfList(Owner), false);
    InfoKind = w.kind, InfoLap = w.lap, InfoLaps = w.laps, InfoPercent = w.percent;
    // Skips the fade-in that Update would otherwise run.
    InfoFade = 1;
  }
  // 7. The items' extents: the longer side of the picture is Size long; a
  // picture whose axes run opposite ways is stored turned by a quarter turn.
  for (MapItem& it : MapLayout.Items) {
    // Writes the extents into the shared layout, from Size and the picture's coordinates alone, so
    // starting again gives the same result. Items without a size are left to model bounds.
    if (!(it.Size > 0.0f)) continue;
    float e1 = std::fabs(it.U1 - it.U0), e2 = std::fabs(it.V1 - it.V0);
    if ((it.U1 - it.U0) * (it.V1 - it.V0) < 0.0f) std::swap(e1, e2);
    const float longer = std::max(e1, e2);
    // With Size 40, a u span of 0.25 and a v span of 0.5, the extents are 20 and 40, or 40 and 20
    // if the picture is stored turned.
    it.ExtentX = longer > 0.0f ? it.Size * e1 / longer : 0.0f;
    it.ExtentZ = longer > 0.0f ? it.Size * e2 / longer : 0.0f;
  }
}

void HUDElement_Map2::Update(float s) {
  if (!Owner) return;
  // 1. Fade.
  if (Owner->Visible && GameSwitches.MinimapOn && !Closing)
    Alpha = std::min(Alpha + s, 1.0f);
  else
    Alpha = std::max(Alpha - s, 0.0f);
  // The list's own alpha is an upper limit, so the map fades out at least as fast as the list it
  // belongs to.
  Alpha = std::min(Alpha, Owner->Alpha);
  if (Closing && Alpha == 0.0f) {
    // The element frees itself here, so it must have been made with new, nothing may touch a
    // member afterwards, and the caller must not use its pointer again.
    delete this;
    return;
  }
  // 2. The watched car.
  const AutoStruct* car = WatchedCarOfList(Owner);
  if (!car) return;
  const MapLayoutRecord& l = MapLayout;
  // 3. Zoom with speed.
  const float f = Clamp01((car->State.Speed - l.MinZoomSpeed) / (l.MaxZoomSpeed - l.MinZoomSpeed));
  const float zoomTarget = ZoomSlow + (ZoomFast - ZoomSlow) * f;
  // The remaining error is multiplied by ZoomErrMul per second, whatever the frame rate: with 0.1,
  // one step of a second leaves a tenth, and two half-second steps leave the same.
  Zoom = zoomTarget + (Zoom - zoomTarget) * std::pow(l.ZoomErrMul, s);
  // 4. and 5. Turn with the heading, the short way round.
  const float h = MapHeading(car->Rot[2], car->Rot[8]);
  // Moves Rotation by a full turn when the heading has crossed 0. From 6.2 to a heading of 0.1 it
  // becomes about -0.08 and turns on by 0.18 instead of almost all the way back. It may thus leave
  // 0..2 pi, which does no harm since Draw takes only its sine and cosine.
  if (Rotation > h + kPi)
    Rotation -= kTwoPi;
  else if (Rotation < h - kPi)
    Rotation += kTwoPi;
  Rotation = h + (Rotation - h) * std::pow(l.AngleErrMul, s);
  // 6. The wanted info.
  LapBlendTimer = std::max(LapBlendTimer - s, 0.0f);
  const WantedInfo w = InfoFor(car, true);
  if (w.kind == 1) {
    InfoLaps = w.laps;
    // A change of lap restarts the blend in which DrawInfo highlights the number.
    if (w.lap != InfoLap) {
      InfoLap = w.lap;
      LapBlendTimer = l.InfoMap.LapBlendTime;
    }
  } else if (w.kind != 0) {
    // For kind 0 the old values stay, so the info keeps its last text while it fades out.
    InfoPercent = w.percent;
  }
  // 7. Cross-fade: the new kind fades in once the old one has faded out.
  if (InfoKind == 0) InfoKind = w.kind;
  if (w.kind == InfoKind) {
    InfoFade = std::min(InfoFade + s, 1.0f);
  } else {
    InfoFade = std::max(InfoFade - s, 0.0f);
    // Dropping the kind at 0 lets the next Update take over the new one, so two kinds are not on
    // screen together.
    if (InfoFade == 0.0f) InfoKind = 0;
  }
}

void HUDElement_Map2::Draw() {
  // Comes before the early returns, so a frame without a map also reports no markers.
  g_MarkerCount = 0;
  if (!(Alpha > 0.0f) || !Owner) return;
  const HUDList& list = *Owner;
  // 1. This frame's rectangle slides in from the screen edge while it fades in.
  float rect[4] = {X0, Y0, X1, Y1};
  if (Alpha < 1.0f) {
    // The vector from the screen's centre to the element's centre gives the direction of the
    // slide: outwards to the nearest side or corner.
    const float dx = (X0 + X1) / 2 - list.UnitsWidth / 2, dy = (Y0 + Y1) / 2 - list.UnitsHeight / 2;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.000001f) {
      const float k = RaceInfo.SplitScreen ? 0.75f : 1.0f;
      // Dividing by the length makes (dx, dy) a unit vector. At alpha 0.5 the shift is 50 x 0.25 =
      // 12.5 units, and the square lets the motion slow down as the map arrives.
      const float move = 50.0f * k * (1.0f - Alpha) * (1.0f - Alpha) / length;
      rect[0] += dx * move, rect[2] += dx * move;
      rect[1] += dy * move, rect[3] += dy * move;
    }
  }
  const uint32_t white = AlphaByte(Alpha) << 24 | 0xFFFFFFu;
  const Mapping m = MapOnto(rect[0], rect[1], rect[2], rect[3]);
  const MapLayoutRecord& l = MapLayout;
  // 2. The markers' scale.
  const float f = ZoomFast > ZoomSlow ? (Zoom - ZoomSlow) / (ZoomFast - ZoomSlow) : 1.0f;
  // 3. The pixel window of the mask, held at twice the resolution.
  const AutoStruct* car = WatchedCarOfList(Owner);
  if (!TargetSurface || !DeviceD3D || !car) return;
  float mask[4];
  m.Rect(l.MaskPosition, mask);
  // The layout may give the mask's corners in either order, so the pixel window uses sorted ones.
  // `mask` itself keeps its order to match the mask's texture coordinates.
  const float mx0 = std::min(mask[0], mask[2]), mx1 = std::max(mask[0], mask[2]);
  const float my0 = std::min(mask[1], mask[3]), my1 = std::max(mask[1], mask[3]);
  const float ppx = list.PixelsPerUnitX, ppy = list.PixelsPerUnitY;
  // Whole pixels with a border of one: a mask from 10.4 to 110.2 gives 9 to 112, a width of 103
  // and a viewport of 206.
  const float left = std::floor(mx0 * ppx) - 1, top = std::floor(my0 * ppy) - 1;
  const float right = std::ceil(mx1 * ppx) + 1, bottom = std::ceil(my1 * ppy) + 1;
  const float width = right - left, height = bottom - top;
  gfx::D3DVIEWPORT9 viewport{0,
                             0,
                             uint32_t(std::min(WholePixels(2.0f * width, false), TargetWidth)),
                             uint32_t(std::min(WholePixels(2.0f * height, false), TargetHeight)),
                             0.0f,
                             1.0f};
  // The matrix below divides by both sides.
  if (viewport.Width == 0 || viewport.Height == 0) return;
  // 4. The view window: F points up, C falls on the mask's centre.
  const float r = Rotation;
  const float fx = std::sin(r), fz = std::cos(r);   // forward F
  const float rx = std::cos(r), rz = -std::sin(r);  // right R
  // CarPosInMap counts from the left and the top. At (0.5, 0.75) ax is 0.25 and ar 0, so the
  // centre lies a quarter of Zoom ahead of the car, which then appears below the middle.
  const float ax = l.CarPosInMap[1] - 0.5f, ar = 0.5f - l.CarPosInMap[0];
  const float cx = car->Pos[0] + Zoom * (ax * fx + ar * rx);
  const float cz = car->Pos[2] + Zoom * (ax * fz + ar * rz);
  const float longer = std::max(mx1 - mx0, my1 - my0);
  // Target pixels per world unit; the 2 is the double resolution. A longer side of 100 units at 2
  // pixels each and a Zoom of 800 give 0.5.
  const float kx = 2.0f * longer * ppx / Zoom, ky = 2.0f * longer * ppy / Zoom;
  const float centreX = 2.0f * ((mx0 + mx1) / 2 * ppx - left), centreY = 2.0f * ((my0 + my1) / 2 * ppy - top);
  // Half the side of the upright box around a square of side Zoom turned by r: 0.5 x Zoom when
  // straight, about 0.71 x Zoom at 45 degrees.
  const float e = (std::fabs(std::cos(r)) + std::fabs(std::sin(r))) * Zoom / 2;
  const CullBox box{cx - e - l.DrawMargin, cx + e + l.DrawMargin, cz - e - l.DrawMargin,
                    cz + e + l.DrawMargin};

  // 5. The render pass into the target.
  Flush2DBatch();
  gfx::Surface* savedTarget = nullptr;
  gfx::Surface* savedDepth = nullptr;
  gfx::D3DVIEWPORT9 savedViewport{};
  // Taken before the target changes, because in Direct3D 9 SetRenderTarget resets the viewport to
  // the whole new target.
  DeviceD3D->GetViewport(&savedViewport);
  DeviceD3D->GetRenderTarget(0, &savedTarget);
  DeviceD3D->GetDepthStencilSurface(&savedDepth);
  DeviceD3D->SetRenderTarget(0, TargetSurface);
  DeviceD3D->SetDepthStencilSurface(nullptr);
  // Clearing before the viewport is narrowed covers the whole target, including the part beyond
  // the window.
  DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, l.Background, 1.0f, 0);
  DeviceD3D->SetViewport(&viewport);
  // Colours blend as usual, but the target's alpha becomes the greater of old and new, so a
  // half-transparent picture edge cannot make holes in the map when it is laid on the screen.
  DeviceD3D->SetRenderState(gfx::D3DRS_SEPARATEALPHABLENDENABLE, 1);
  DeviceD3D->SetRenderState(gfx::D3DRS_SRCBLENDALPHA, gfx::D3DBLEND_ONE);
  DeviceD3D->SetRenderState(gfx::D3DRS_DESTBLENDALPHA, gfx::D3DBLEND_ONE);
  DeviceD3D->SetRenderState(gfx::D3DRS_BLENDOPALPHA, gfx::D3DBLENDOP_MAX);
  // World (x, 0, z) to target pixels, then to clip space with the half-pixel
  // offset the HUD projection has.
  const float vw = float(viewport.Width), vh = float(viewport.Height);
  // Each row is the dot product with the right or forward vector, relative to the map centre, in
  // target pixels. The forward row is negative because pixel rows count downwards while forward
  // points up.
  const float px[4] = {kx * rx, 0.0f, kx * rz, centreX - kx * (rx * cx + rz * cz)};
  const float py[4] = {-ky * fx, 0.0f, -ky * fz, centreY + ky * (fx * cx + fz * cz)};
  float rows[4][4] = {};
  for (int k = 0; k < 4; ++k) {
    rows[0][k] = 2.0f / vw * px[k];
    rows[1][k] = -2.0f / vh * py[k];
  }
  // One pixel is 2 / vw wide in clip space, so 1 / vw is half of one. With vw = 200, pixel 100
  // lands at -0.005.
  rows[0][3] += -1.0f - 1.0f / vw;
  rows[1][3] += 1.0f + 1.0f / vh;
  rows[3][3] = 1.0f;
  DeviceD3D->SetVertexShaderConstantF(0, &rows[0][0], 4);

  // 6. to 8. Roads, the route, the race line.
  DrawRoads(*this, box);
  // Drawn over the roads and under the race line.
  if (GuidanceEdgeCount > 0) DrawRoute(box);
  DrawRaceLine(*car);
  // 9. The markers, later ones on top.
  const MarkerFrame fr{f, fx, fz};
  // The order of these calls is the order of painting: start and finish lie lowest, helicopters on
  // top. It also decides who gets the places if the array fills up.
  CollectStartFinish(fr);
  CollectTraffic(fr);
  CollectTrains(fr);
  CollectCars(fr, car);
  CollectHelis(fr);
  for (int32_t k = 0; k < g_MarkerCount; ++k) DrawMarker(g_Markers[k], g_Markers[k].Item->Colour);
  // 10. and 11. Waypoints, the objective and the career's map point.
  const ViewWindow w{cx, cz, Zoom, f};
  DrawWaypoints(w, *car);
  DrawObjectiveAndMapPoint(w);
  // 12. End of the pass.
  Flush2DBatch();
  DeviceD3D->SetRenderState(gfx::D3DRS_SEPARATEALPHABLENDENABLE, 0);
  // The target goes back before the viewport, since setting it would overwrite the viewport again.
  DeviceD3D->SetRenderTarget(0, savedTarget);
  DeviceD3D->SetDepthStencilSurface(savedDepth);
  DeviceD3D->SetViewport(&savedViewport);
  gfx::SafeRelease(savedTarget);
  gfx::SafeRelease(savedDepth);
  // Replaces the world matrix of the map pass; what follows is in HUD units again.
  Set2DVirtualProjection();

  // 13. On screen: the background, the map through the mask, the overlay.
  float r4[4];
  m.Rect(l.BgPosition, r4);
  DrawQuad2D(white, MapFrameTexture(), r4[0], r4[1], r4[2], r4[3], l.BgCoords[0], l.BgCoords[1],
             l.BgCoords[2], l.BgCoords[3], true);
  Set2DMaskTexture(MapFrameTexture(), mask[0], mask[1], mask[2], mask[3], l.MaskCoords[0], l.MaskCoords[1],
                   l.MaskCoords[2], l.MaskCoords[3]);
  // Turns screen pixels inside the window into texture coordinates at double resolution. With left
  // at 9 and a target 208 wide, an edge at pixel 10.4 reads at 1.4 x 2 / 208, about 0.013.
  const float tw = 2.0f / float(TargetWidth), th = 2.0f / float(TargetHeight);
  auto corner = [&](float x, float y) {
    return Vertex2D{x, y, 0.0f, white, (x * ppx - left) * tw, (y * ppy - top) * th, 0.0f, 0.0f};
  };
  // The quad is the mask's exact rectangle, not the whole-pixel window, so the border pixels
  // remain outside it.
  const Vertex2D quad[4] = {corner(mx0, my0), corner(mx1, my0), corner(mx0, my1), corner(mx1, my1)};
  static constexpr uint16_t kMaskQuad[6] = {0, 1, 2, 2, 1, 3};
  DrawMesh2D(quad, Target, kMaskQuad, 4, 6, true);
  // Taken off again so that the overlay and the info are not cut by the map's mask.
  Set2DMaskTexture(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
  if (l.HasOverlay) {
    m.Rect(l.OverlayPosition, r4);
    DrawQuad2D(white, MapFrameTexture(), r4[0], r4[1], r4[2], r4[3], l.OverlayCoords[0], l.OverlayCoords[1],
               l.OverlayCoords[2], l.OverlayCoords[3], true);
  }
  // 14. The lap counter or the progress.
  if (InfoKind != 0) DrawInfo(*this, m);
  Flush2DBatch();
}

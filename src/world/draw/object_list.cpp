#include "world/draw/object_list.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "frame/math3d.h"
#include "frame/settings.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/models/flame_banner.h"
#include "render/models/instance_queue.h"
#include "render/models/model_draw.h"
#include "render/models/tree_table.h"
#include "state/active_route.h"
#include "state/car_record.h"
#include "state/dyn_props.h"
#include "state/engine_frame.h"
#include "state/missions_cases.h"
#include "state/race_drawing.h"
#include "state/race_info.h"
#include "state/race_marker_models.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/show_counts.h"
#include "state/track_objects.h"
#include "state/views.h"
#include "world/draw/level_draw.h"
#include "world/draw/placed_sprites.h"
#include "world/draw/vegetation_draw.h"
#include "world/effects/glow_sprites.h"
#include "world/object_types.h"

SortPair ObjectDrawList[kObjectDrawListSize];
int32_t ObjectDrawCount = 0;
SortPair ImpostorBatchList[kImpostorBatchListSize];
int32_t ImpostorBatchCount = 0;

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr int kEnvFaceItemLimit = 400;
constexpr float kEnvFaceFarLimit = 1000.0f;
constexpr float kImpostorReach = 10000.0f;
constexpr int kIdealLineMarkers = 48;
constexpr uint32_t kCarFinished = 0x1000;
constexpr int kRaceTypeCheckpointArrow = 5;
constexpr int kRaceTypeIdealLine = 2;
constexpr int kRaceTypeJumpZone = 17;

// Queue entries collected in pass 0: the queue is empty by then, its
// entries stay in place for pass 1.
int32_t g_CollectedInstances = 0;
// Node controls of the animated objects (kind 7), grown to the largest model.
std::vector<NodeControl> g_NodeControls;

// The race clock, or the playback clock while a replay plays.
float MarkerClock() {
  return ReplayMode ? ReplayTime : RaceClock;
}

float Distance(const float* eye, const float* p) {
  const float dx = p[0] - eye[0], dy = p[1] - eye[1], dz = p[2] - eye[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
float Distance(const float* eye, const Vec3& p) {
  const float q[3] = {p.x, p.y, p.z};
  return Distance(eye, q);
}

int32_t DistanceKey(float d) {
  return !(d >= 0.0f) ? 0 : d >= 2147483520.0f ? 2147483647 : int32_t(d);
}

void Append(int32_t key, int32_t value) {
  if (ObjectDrawCount >= kObjectDrawListSize) return;
  ObjectDrawList[ObjectDrawCount++] = SortPair{key, value};
}

// The column-vector rotation of a placement's quaternion (the quaternion
// turns row vectors).
void RotationOf(const Quat& q, float* rotation) {
  QuatToColumnRotation3(rotation, q);
}

// Column-vector rotation turning about the vertical by `a`.
void TurnY(float a, float* out) {
  float rows[9];
  RotationY3(rows, a);
  TransposeMatrix3(rows, out);
}

bool RaceLinePoint(int32_t i, RaceLinePointView* out) {
  return g_LevelDrawHooks.raceLinePoint && g_LevelDrawHooks.raceLinePoint(i, out);
}

int32_t RaceLineCount(bool* closed) {
  *closed = false;
  return g_LevelDrawHooks.raceLineCount ? g_LevelDrawHooks.raceLineCount(closed) : 0;
}

// The race-line point of a car of the race, -1 for none.
int32_t CarLinePoint(int32_t car) {
  return car >= 0 && car < CarCount ? CarArray[car].Track.Point : -1;
}

// ---- Collection ----------------------------------------------------------------------------

struct Collector {
  ViewRecord& view;
  float heightFactor;  // the overview's: hf
  int32_t cellItems = 0;
  int32_t limit;
  bool shadow;
};

// The tests every cell item passes: height (overview), model, view
// distance, the far limits of kind 5 and of cube faces. The distance, or a
// negative value when the item is dropped.
float CellItemDistance(const Collector& c, const ObjectType& type, const Vec3& position, float scale) {
  const ViewRecord& v = c.view;
  // Only the overview's camera climbs above the ground: there small things
  // give way as it rises.
  if (c.heightFactor > 0.0f && c.heightFactor > float(type.parameter) * scale) return -1.0f;
  if (type.modelSlot < 0 && type.kind != kObjectRoadSide) return -1.0f;
  const float dx = position.x - v.CamPos[0], dy = position.y - v.CamPos[1], dz = position.z - v.CamPos[2];
  const float d2 = dx * dx + dy * dy + dz * dz;
  const float reach = (c.shadow ? type.secondDistance : type.viewDistance) * scale;
  if (d2 > reach * reach) return -1.0f;
  const float d = std::sqrt(d2);
  if (type.kind == 5 && d > (type.KickClass < 0 ? 700.0f : 1200.0f)) return -1.0f;
  if (v.EnvPass && d > kEnvFaceFarLimit) return -1.0f;
  return d;
}

// An item of the cells while the limit allows; indices past 16 bits do not
// fit the list's values and are left out.
void AppendCellItem(Collector& c, float d, int32_t kind, int32_t index) {
  if (index > 0xFFFF) return;
  Append(DistanceKey(d), kind | index);
  ++c.cellItems;
}

// The direction-arrow signs stay away unless the player wants them (the
// section display, 2 when on).
bool ArrowHidden(const ObjectType& type) {
  const int16_t arrow = SpecialModelSlots[kSpecialRichtungspfeil];
  return arrow >= 0 && type.modelSlot == arrow && GameSwitches.SectionDisplayMode != 2;
}

bool CellsFull(const Collector& c) {
  return c.cellItems >= c.limit || ObjectDrawCount >= kObjectDrawListSize;
}

void CollectPlaced(Collector& c, const Quad& q) {
  for (int k = 0; k < q.placedObjectCount && !CellsFull(c); ++k) {
    const int32_t index = q.firstPlacedObject + k;
    if (index >= PlacedObjectCount) break;
    const PlacedObject& p = PlacedObjects[index];
    const ObjectType* type = ObjectTypeAt(p.objectType);
    if (!type || p.inUse || ArrowHidden(*type)) continue;
    const float d = CellItemDistance(c, *type, p.position, p.scale);
    if (d < 0.0f) continue;
    if (type->kind == kObjectTreeImpostor) {
      if (d >= kImpostorReach || ImpostorBatchCount >= kImpostorBatchListSize || index > 0xFFFF) continue;
      float rotation[9];
      RotationOf(p.orientation, rotation);
      const int row =
          DrawTreeImpostor(rotation, type->modelSlot, p.position.x, p.position.y, p.position.z, p.scale);
      if (row < 0) continue;
      const int32_t pair = (type->modelSlot | row << 9) << 16;
      ImpostorBatchList[ImpostorBatchCount++] = SortPair{DistanceKey(d) | pair, index};
      continue;
    }
    AppendCellItem(c, d, kDrawPlacedObject, index);
  }
}

// The track-object window of the view: follows the watched car along the
// race line, from 20 points behind it to 60 ahead, easing over frames. The
// shadow and cube passes, whose views last one pass, draw the track objects
// of the view they serve: its window as it stands, handed to them by the
// renderer.
void UpdateTrackWindow(ViewRecord& v, int32_t* start, int32_t* end) {
  bool closed = false;
  const int32_t n = RaceLineCount(&closed);
  float* window = &v.LevelDrawState[kLevelDrawTrackWindowStart];
  const int32_t point = CarLinePoint(v.WatchedCar);
  if (n > 0 && point >= 0 && !v.ShadowPass && !v.EnvPass) {
    auto target = [&](int32_t p) {
      if (closed) return float(((p % n) + n) % n);
      return float(p < 0 ? 0 : p >= n ? n - 1 : p);
    };
    const float targets[2] = {target(point - 20), target(point + 60)};
    const float k = std::pow(0.01f, FrameTime);
    for (int e = 0; e < 2; ++e) {
      float diff = window[e] - targets[e];
      if (closed && std::fabs(diff) > float(n) * 0.5f) diff += diff > 0.0f ? -float(n) : float(n);
      float w = targets[e] + k * diff;
      if (closed) {
        w = std::fmod(w, float(n));
        if (w < 0.0f) w += float(n);
      } else {
        w = w < 0.0f ? 0.0f : w > float(n - 1) ? float(n - 1) : w;
      }
      window[e] = w;
    }
  }
  *start = int32_t(std::floor(window[0]));
  *end = int32_t(std::ceil(window[1]));
}

bool InsideWindow(int32_t i, int32_t start, int32_t end) {
  if (i < 0) return true;
  return start <= end ? i >= start && i <= end : i >= start || i <= end;
}

void CollectTrack(Collector& c, const Quad& q, int32_t start, int32_t end) {
  for (int k = 0; k < q.trackObjectCount && !CellsFull(c); ++k) {
    const int32_t index = q.firstTrackObject + k;
    if (index >= TrackObjectCount) break;
    const TrackObject& t = TrackObjects[index];
    const ObjectType* type = ObjectTypeAt(t.Type);
    if (!type || t.Touched || ArrowHidden(*type)) continue;
    if (!InsideWindow(t.LinePoint, start, end)) continue;
    const float d = CellItemDistance(c, *type, t.Pos, t.Scale);
    if (d >= 0.0f) AppendCellItem(c, d, kDrawTrackObject, index);
  }
}

void CollectDynamic(Collector& c, const Quad& q) {
  int32_t guard = DynPropCount;
  for (int32_t i = q.dynHead; i >= 0 && i < DynPropCount && guard-- > 0 && !CellsFull(c);
       i = DynProps[i].next) {
    const DynProp& p = DynProps[i];
    const ObjectType* type = ObjectTypeAt(p.objectType);
    if (!type || p.inUse || ArrowHidden(*type)) continue;
    // A grouped prop shows while its group's count is above 0 (two hides
    // take two shows).
    if (p.group >= 0 && p.group < kShowCountSlots && GroupShowCounts[p.group] <= 0) continue;
    const float d = CellItemDistance(c, *type, p.position, p.scale);
    if (d >= 0.0f) AppendCellItem(c, d, kDrawDynamicProp, i);
  }
}

void CollectCells(Collector& c) {
  int32_t start = 0, end = -1;
  UpdateTrackWindow(c.view, &start, &end);
  for (int32_t i = 0; i < VisibleQuadCount && !CellsFull(c); ++i) {
    const uint32_t slot = uint32_t(VisibleQuads[i].value) >> 16,
                   cell = uint32_t(VisibleQuads[i].value) & 0xFFFF;
    if (cell >= uint32_t(QuadGrid.cellCount)) continue;
    // An edge cell standing in for a cell outside the grid repeats its
    // ground, not its objects: they stand where they are, once.
    if (QuadWrapOffset[slot].x != 0.0f || QuadWrapOffset[slot].z != 0.0f) continue;
    const Quad& q = QuadGrid.cells[cell];
    CollectPlaced(c, q);
    if (TrackObjects) CollectTrack(c, q, start, end);
    if (DynProps) CollectDynamic(c, q);
  }
}

// The ideal line, drawn at once: markers on the 48 points ahead of the car
// the frame draws for; none in the test centre.
void DrawIdealLineMarkers(const ViewRecord& v) {
  const int32_t model = RaceMarkerModels[kMarkerIdealLine];
  if (ReplayMode || RaceStartSwitches.TestCentre || RaceType != kRaceTypeIdealLine || !IdealLineOption ||
      model < 0 || v.Mirror || v.EnvPass)
    return;
  bool closed = false;
  const int32_t n = RaceLineCount(&closed);
  const int32_t from = CarLinePoint(ViewedCarIndex);
  if (n <= 0 || from < 0) return;
  for (int k = 1; k <= kIdealLineMarkers; ++k) {
    int32_t i = from + k;
    if (i >= n) {
      if (!closed) break;
      i %= n;
    }
    RaceLinePointView p;
    if (!RaceLinePoint(i, &p)) continue;
    const float at[3] = {p.pos[0] + p.axes[0] * p.kiOffset, p.pos[1] + p.axes[3] * p.kiOffset,
                         p.pos[2] + p.axes[6] * p.kiOffset};
    DrawModel(model, p.axes, at[0], at[1], at[2], 1.0f, 0.0f, nullptr, nullptr, -1, 3, false, 1.0f, false,
              false);
  }
}

// The glows of the scenario's lights in the visible cells.
void AddLightGlows(const ViewRecord& v) {
  if (!LightObjects) return;
  const float t = MarkerClock();
  for (int32_t i = 0; i < VisibleQuadCount; ++i) {
    const uint32_t slot = uint32_t(VisibleQuads[i].value) >> 16,
                   cell = uint32_t(VisibleQuads[i].value) & 0xFFFF;
    if (cell >= uint32_t(QuadGrid.cellCount)) continue;
    if (QuadWrapOffset[slot].x != 0.0f || QuadWrapOffset[slot].z != 0.0f) continue;
    const Quad& q = QuadGrid.cells[cell];
    for (int k = 0; k < q.lightObjectCount; ++k) {
      const int32_t index = q.firstLightObject + k;
      if (index >= LightObjectCount) break;
      const LightObject& l = LightObjects[index];
      const float* row0 = l.transform;
      const float* row2 = l.transform + 8;
      float direction[3];
      if (l.kind == 7) {
        if (l.params[2] > 0.5f) {
          std::memcpy(direction, row2, sizeof direction);
        } else {
          const Vec3 toCamera = NormalizeSafe(
              Vec3{v.CamPos[0] - l.position.x, v.CamPos[1] - l.position.y, v.CamPos[2] - l.position.z});
          direction[0] = toCamera.x, direction[1] = toCamera.y, direction[2] = toCamera.z;
        }
      } else if (l.kind == 8) {
        const float phase = t - l.params[1];
        if (phase - std::floor(phase) - l.params[2] >= 0.0f) continue;
        std::memcpy(direction, row2, sizeof direction);
      } else if (l.kind == 9) {
        const float a = l.params[1] * 0.0174533f - t * 12.5664f;  // two turns a second
        const float ca = std::cos(a), sa = std::sin(a);
        for (int j = 0; j < 3; ++j) direction[j] = ca * row2[j] + sa * row0[j];
      } else {
        continue;
      }
      const float at[3] = {l.position.x, l.position.y, l.position.z};
      AddGlowSprite(at, direction, l.params[0], l.colour, kGlowOneFrame, 3);
    }
  }
}

// The career's map points, drawn at the first waypoint of their routes.
const std::vector<MapPoint>* CareerMapPoints() {
  return CurrentCareer ? &CurrentCareer->MapPoints : nullptr;
}

void CollectCareerMarkers(const ViewRecord& v) {
  const std::vector<MapPoint>* points = CareerMapPoints();
  if (!g_LevelDrawHooks.routeStart || !points) return;
  // The draw list's index field holds at most this many.
  const int32_t count = int32_t(std::min<size_t>(points->size(), 0xFFFF));
  for (int32_t i = 0; i < count; ++i) {
    const MapPoint& m = (*points)[size_t(i)];
    float at[3];
    if (!(m.Fade > 0.0f) || m.Route < 0 || !g_LevelDrawHooks.routeStart(m.Route, at)) continue;
    Append(DistanceKey(Distance(v.CamPos, at)), kDrawCareerMarker | i);
  }
}

// The gates of the race's active route, as many as the list's index field
// holds.
int32_t CheckpointCount() {
  return ActiveRoute ? std::clamp(ActiveRouteCount, int32_t(0), int32_t(0xFFFF)) : 0;
}

void CollectCheckpoints(const ViewRecord& v) {
  const int32_t n = CheckpointCount();
  for (int32_t i = 0; i < n; ++i)
    Append(DistanceKey(Distance(v.CamPos, ActiveRoute[i].Pos)), kDrawCheckpoint | i);
}

// Race type 5: the arrow over the watched car's next checkpoint.
void QueueNextCheckpointArrow(const ViewRecord& v) {
  const int32_t arrow = RaceMarkerModels[kMarkerArrow2];
  const int32_t car = v.WatchedCar;
  if (arrow < 0 || car < 0 || car >= CarCount) return;
  const int32_t next = CarArray[car].Race.LastGate + 1;
  if (next < 0 || next >= CheckpointCount()) return;
  const RouteWaypoint& c = ActiveRoute[next];
  if ((CarArray[car].Flags & kCarFinished) || !RaceRunning || !c.Active) return;
  const float t = MarkerClock();
  const MoxModel* model = ModelAt(c.WaypointModel);
  const float lift = model ? std::fmax(50.0f, model->Radius * c.Axes[4]) : 50.0f;
  float turn[9];
  TurnY(2.0f * t, turn);
  QueueModelInstance(c.Pos[0], c.Pos[1] + lift + std::sin(4.0f * t) * 25.0f, c.Pos[2], 10.0f, 0.0f, 0.0f,
                     arrow, turn, nullptr, nullptr, -1, 3, false);
}

// The start-line banner, when the scenario has no start-line object.
void CollectStartBanner(const ViewRecord& v) {
  if (SpecialModelSlots[kSpecialStartz] >= 0 || RaceType == kRaceTypeJumpZone || v.ShadowPass ||
      RaceInfo.StartSwitch)
    return;
  for (const int32_t point : {RaceStartPoint, RaceFinishPoint}) {
    if (point < 0) continue;
    RaceLinePointView p;
    if (!RaceLinePoint(point, &p)) return;
    Append(DistanceKey(Distance(v.CamPos, p.pos)), kDrawStartBanner);
    return;
  }
}

// ---- Drawing -----------------------------------------------------------------------------

struct Drawer {
  const ViewRecord& view;
  int pass;
  int lampMode;
  int lastSprite = 0;  // the item before was a sprite (its state is still set)
};

// The swaying of bushes (kind 4) and hedges (kind 6): a small turn about a
// horizontal axis in the object's own rhythm.
void SwayRotation(const PlacedObject& p, int kind, float* rotation) {
  const float T = WorldAnimTime;
  const float weight = kind == 6 ? 0.3f : 0.5f;
  const float a =
      std::sin(std::fmod((std::fmod(p.position.x, 1.0f) + 3.0f) * T * 0.7f, kTwoPi)) * 0.06f * weight;
  const float b = std::sin(std::fmod((std::fmod(p.position.z, 1.0f) + 3.0f) * T, kTwoPi)) * 0.08f * weight;
  const Quat sway = QuatFromRotationVector(Vec3{a, 0.0f, b});
  RotationOf(QuatMulNormalized(sway, p.orientation), rotation);
}

// Objects of kind 7 whose model has two animated nodes (its first animated
// node of control kind 2): the first swings, the second turns.
const NodeControl* AnimatedNodes(int slot, const Vec3& position) {
  const MoxModel* m = ModelAt(slot);
  if (!m || m->NodeCount < 3 || ControlKind(m->Nodes[1]) != 2) return nullptr;
  if (g_NodeControls.size() < size_t(m->NodeCount)) g_NodeControls.resize(size_t(m->NodeCount));
  std::memset(g_NodeControls.data(), 0, g_NodeControls.size() * sizeof(NodeControl));
  const float T = WorldAnimTime;
  g_NodeControls[1].Angles[1] =
      std::sin(std::fmod((std::fmod(std::fabs(position.z), 2.0f) + 2.0f) * T * 0.1f, kTwoPi)) * 0.3f;
  g_NodeControls[2].Angles[2] = -std::fmod((std::fmod(std::fabs(position.x), 2.0f) + 2.0f) * T, 6.2832f);
  return g_NodeControls.data();
}

// Kind 8: a card turned to the camera, swaying.
bool SwayingCard(const ViewRecord& v, const Vec3& p, float* rotation) {
  const float T = WorldAnimTime;
  const float tilt = std::sin(std::fmod((std::fmod(p.x + p.z, 1.5f) + 3.0f) * T, kTwoPi)) * 0.24f;
  return BillboardMatrix(rotation, &v, p.x, p.z, tilt);
}

// Kind 3 of the track objects and dynamic props: turned about the vertical
// to the point 100 units behind the camera.
bool FacingCamera(const ViewRecord& v, const Vec3& p, float* rotation) {
  const float dx = p.x - (v.CamPos[0] - 100.0f * v.ViewForward[0]);
  const float dz = p.z - (v.CamPos[2] - 100.0f * v.ViewForward[2]);
  const float d = std::sqrt(dx * dx + dz * dz);
  if (d < 0.01f) return false;
  const float x = dx / d, z = dz / d;
  const float m[9] = {z, 0.0f, x, 0.0f, 1.0f, 0.0f, -x, 0.0f, z};  // columns (z, 0, -x), (0, 1, 0), (x, 0, z)
  std::memcpy(rotation, m, sizeof m);
  return true;
}

// The view's second fade band: gone between its start and end.
float BandFade(const ViewRecord& v, float d) {
  const float start = v.LevelDrawState[kLevelDrawFadeBands + 2],
              end = v.LevelDrawState[kLevelDrawFadeBands + 3];
  if (d <= start || end <= start) return 1.0f;
  return 1.0f - (d - start) / (end - start);
}

// The markers' models: whole, without node controls or animation.
void DrawModelAt(int slot, const float* rotation, const Vec3& p, float scale, int lampMode, float fade) {
  DrawModel(slot, rotation, p.x, p.y, p.z, scale, 0.0f, nullptr, nullptr, -1, lampMode, false, fade, false,
            false);
}

// A cell item as the drawing takes it: its type, place, column-vector
// rotation, scale and leaf variant.
struct Placement {
  const ObjectType* type;
  Vec3 position;
  float rotation[9];
  float scale;
  int variant;
};

// The placement of a list value of a placed object, track object or
// dynamic prop; false for other items and for indices past their arrays.
bool PlacementOf(int32_t value, Placement* out) {
  const int32_t index = value & 0xFFFF;
  switch (value & ~0xFFFF) {
    case kDrawPlacedObject:
      if (index >= PlacedObjectCount) return false;
      *out = Placement{ObjectTypeAt(PlacedObjects[index].objectType),
                       PlacedObjects[index].position,
                       {},
                       PlacedObjects[index].scale,
                       0};
      RotationOf(PlacedObjects[index].orientation, out->rotation);
      break;
    case kDrawTrackObject:
      if (index >= TrackObjectCount) return false;
      *out = Placement{ObjectTypeAt(TrackObjects[index].Type),
                       TrackObjects[index].Pos,
                       {},
                       TrackObjects[index].Scale,
                       TrackObjects[index].ParamWord};
      std::memcpy(out->rotation, TrackObjects[index].Axes.m, sizeof out->rotation);
      break;
    case kDrawDynamicProp:
      if (index >= DynPropCount) return false;
      *out = Placement{
          ObjectTypeAt(DynProps[index].objectType), DynProps[index].position, {}, DynProps[index].scale, 0};
      RotationOf(DynProps[index].orientation, out->rotation);
      break;
    default:
      return false;
  }
  return out->type != nullptr;
}

// The kinds every list draws alike: 3 (not of the placed objects, whose
// sprites were merged) turned to the camera, 8 a swaying card, 16 the
// tree's leaf cards (its trunk went with the vegetation), 17 nothing (its
// impostor is batched), the others with `rotation`.
void DrawScenery(Drawer& w, const ObjectType& type, const Vec3& p, const float* rotation, float scale,
                 int variant, int lampMode, float fade, const NodeControl* controls = nullptr) {
  float turned[9];
  bool autoAnimate = false;
  switch (type.kind) {
    case kObjectRoadSide:
      if (!FacingCamera(w.view, p, turned)) return;
      rotation = turned;
      autoAnimate = true;
      break;
    case 8:
      if (!SwayingCard(w.view, p, turned)) return;
      rotation = turned;
      break;
    case kObjectTree:
      if (w.pass == 0) DrawTreeImpostorRow(type.modelSlot, rotation, p.x, p.y, p.z, scale, variant);
      return;
    case kObjectTreeImpostor:
      return;
    default:
      break;
  }
  ForgetLeafCardState();
  DrawModel(type.modelSlot, rotation, p.x, p.y, p.z, scale, 0.0f, nullptr, controls, -1, lampMode,
            autoAnimate, fade, false, false);
}

void DrawPlaced(Drawer& w, int32_t index) {
  Placement p;
  if (!PlacementOf(kDrawPlacedObject | index, &p)) return;
  if (p.type->kind == kObjectRoadSide) {
    w.lastSprite = DrawPlacedObject(index, w.lastSprite) ? 1 : 0;
    return;
  }
  w.lastSprite = 0;
  float fade = 1.0f;
  const NodeControl* controls = nullptr;
  if (p.type->kind == 4 || p.type->kind == 6) {
    SwayRotation(PlacedObjects[index], p.type->kind, p.rotation);
    fade = BandFade(w.view, Distance(w.view.CamPos, p.position));
  } else if (p.type->kind == 7) {
    controls = AnimatedNodes(p.type->modelSlot, p.position);
  }
  DrawScenery(w, *p.type, p.position, p.rotation, p.scale, p.variant, w.lampMode, fade, controls);
}

void DrawTrack(Drawer& w, int32_t index) {
  Placement p;
  if (!PlacementOf(kDrawTrackObject | index, &p)) return;
  w.lastSprite = 0;
  float fade = 1.0f;
  const int32_t point = TrackObjects[index].LinePoint;
  if (point >= 0) {
    const float start = w.view.LevelDrawState[kLevelDrawTrackWindowStart];
    const float end = w.view.LevelDrawState[kLevelDrawTrackWindowEnd];
    const float a = float(point) - start, b = end - float(point);
    const float f = 0.1f * (end >= start ? std::fmin(a, b) : std::fmax(a, b));
    fade = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
  }
  DrawScenery(w, *p.type, p.position, p.rotation, p.scale, p.variant, w.lampMode, fade);
}

void DrawDynamic(Drawer& w, int32_t index) {
  Placement p;
  if (!PlacementOf(kDrawDynamicProp | index, &p)) return;
  w.lastSprite = 0;
  const int32_t group = DynProps[index].group;
  int lampMode = w.lampMode;
  if (group >= 0 && group < kShowCountSlots) lampMode = MarkerShowCounts[group] > 0 ? 1 : -1;
  DrawScenery(w, *p.type, p.position, p.rotation, p.scale, p.variant, lampMode, 1.0f);
}

void DrawInstance(Drawer& w, int32_t index) {
  if (index >= g_CollectedInstances) return;
  const ModelInstance& m = ModelInstanceQueue.Entries[index];
  w.lastSprite = 0;
  if (m.Slot < 0) return;
  ForgetLeafCardState();
  const bool lit =
      m.Light.Colour != 0 || m.Light.Position[0] != 0 || m.Light.Position[1] != 0 || m.Light.Position[2] != 0;
  const int lampMode = w.lampMode == 3 && m.Level > 2 ? 3 : -1;
  DrawModel(m.Slot, m.Rotation, m.Position[0], m.Position[1], m.Position[2], m.Scale, m.PoseBlend,
            lit ? &m.Light : nullptr, m.Controls, m.StartNode, lampMode, false, 1.0f,
            m.GlassBroken || m.StartNode >= 0, m.Level == 4);
}

// Scales the columns of a column-vector rotation.
void ScaleColumns(const float* in, float sx, float sy, float sz, float* out) {
  for (int r = 0; r < 3; ++r) {
    out[r * 3] = in[r * 3] * sx;
    out[r * 3 + 1] = in[r * 3 + 1] * sy;
    out[r * 3 + 2] = in[r * 3 + 2] * sz;
  }
}

// The flag models made from "stdstuff\waypoint1.mox" (the race loads it
// twice, as the waypoint gate and as the waypoint marker).
bool IsWaypointFlag(int32_t model) {
  return model >= 0 &&
         (model == RaceMarkerModels[kMarkerWaypoint] || model == RaceMarkerModels[kMarkerWaypointGate]);
}

void DrawCheckpoint(Drawer& w, int32_t index) {
  w.lastSprite = 0;
  if (index >= CheckpointCount()) return;
  const RouteWaypoint& c = ActiveRoute[index];
  if (!c.Active || c.WaypointModel < 0) return;
  ForgetLeafCardState();
  const int32_t style = RaceInfo.WaypointObj;
  const float scale = style == 1 ? RaceInfo.ContactSize : 1.0f;
  const Vec3 at{c.Pos[0], c.Pos[1], c.Pos[2]};
  if (RaceType == 5 || RaceType == 9) {
    if (style == 2) {
      DrawModelAt(c.WaypointModel, c.Axes, at, scale, w.lampMode, c.Anim);
      return;
    }
    // The gate fitted to the road at its race-line point.
    RaceLinePointView p;
    if (index >= kCheckpointSlots || !RaceLinePoint(RaceInfo.Checkpoints[index].Point, &p)) return;
    const float width = float(p.rightLimit - p.leftLimit) * 0.1f * 0.0243902f;
    float rotation[9];
    ScaleColumns(c.Axes, width, 4.0f, 4.0f, rotation);
    const float side = float(p.leftLimit + p.rightLimit) * 0.05f;
    const Vec3 gate{p.pos[0] + c.Axes[0] * side, p.pos[1] + c.Axes[3] * side + 1.0f,
                    p.pos[2] + c.Axes[6] * side};
    DrawModelAt(c.WaypointModel, rotation, gate, scale, w.lampMode, c.Anim);
    return;
  }
  if (!(c.Anim > 0.0f)) return;
  if (style != 4 && style != 5) DrawModelAt(c.WaypointModel, c.Axes, at, scale, w.lampMode, c.Anim);
  const float t = MarkerClock();
  float turn[9];
  TurnY(t, turn);
  DrawModelAt(c.Marker, turn, at, 10.0f, w.lampMode, c.Anim);
  const int32_t arrow = RaceMarkerModels[kMarkerWaypointArrow];
  if (!IsWaypointFlag(c.Marker) || arrow < 0) return;
  const Vec3 above{at.x, at.y + 75.0f, at.z};
  float rotation[9];
  if (c.HasNext) {
    const float toward[3] = {c.NextPos[0] - above.x, c.NextPos[1] - above.y, c.NextPos[2] - above.z};
    MatrixLookDir3(rotation, toward);
  } else {
    // Turning with the flag, its forward axis straight down.
    const float s = std::sin(t), co = std::cos(t);
    const float m[9] = {co, s, 0.0f, 0.0f, 0.0f, -1.0f, -s, co, 0.0f};
    std::memcpy(rotation, m, sizeof m);
  }
  DrawModelAt(arrow, rotation, above, 10.0f, w.lampMode, c.Anim);
}

void DrawCareerMarker(Drawer& w, int32_t index) {
  w.lastSprite = 0;
  const std::vector<MapPoint>* points = CareerMapPoints();
  if (!points || index < 0 || size_t(index) >= points->size() || !g_LevelDrawHooks.routeStart) return;
  const MapPoint& m = (*points)[size_t(index)];
  float at[3];
  if (!g_LevelDrawHooks.routeStart(m.Route, at)) return;
  int32_t model;
  switch (m.Kind) {
    case kMapPointLocation:
      model = RaceMarkerModels[index == CurrentCareer->SelectedMapPoint || m.Marked ? kMarkerLocation
                                                                                    : kMarkerRepair];
      break;
    case kMapPointChange:
      model = RaceMarkerModels[kMarkerExchange];
      break;
    case kMapPointCollectable:
      model = RaceMarkerModels[kMarkerCollectable];
      break;
    default:
      return;  // a marker of another mode has no model
  }
  if (model < 0) return;
  ForgetLeafCardState();
  const float t = MarkerClock();
  float turn[9];
  TurnY(t, turn);
  const Vec3 p{at[0], at[1], at[2]};
  DrawModelAt(model, turn, p, 10.0f, w.lampMode, m.Fade);
  // Places get an arrow above them from 500 to 5000 units away.
  const int32_t arrow = RaceMarkerModels[kMarkerArrow2];
  const float d = Distance(w.view.CamPos, at);
  if (model != RaceMarkerModels[kMarkerLocation] || arrow < 0 || d < 500.0f || d > 5000.0f) return;
  const float s = (d - 500.0f) * 0.0166667f + 5.0f;
  const MoxModel* mox = ModelAt(model);
  const float height =
      at[1] + std::fmax(50.0f, 10.0f * (mox ? mox->Radius : 0.0f)) + (std::sin(2.0f * t) + 1.2f) * 5.0f * s;
  const float alpha = std::fmin(1.0f, (std::fmin(d, 800.0f) - 500.0f) * m.Fade * 0.00333333f *
                                          (1.0f - (std::fmax(d, 4000.0f) - 4000.0f) * 0.001f));
  TurnY(2.0f * t, turn);
  DrawModelAt(arrow, turn, Vec3{at[0], height, at[2]}, s, w.lampMode, alpha);
}

void DrawStartBanner(Drawer& w) {
  w.lastSprite = 0;
  if (w.pass != 1) return;
  for (const int32_t point : {RaceStartPoint, RaceFinishPoint}) {
    if (point < 0) continue;
    RaceLinePointView p;
    if (!RaceLinePoint(point, &p)) return;
    ForgetLeafCardState();
    DrawBillboardQuad(p.axes, p.pos[0], p.pos[1], p.pos[2], float(p.leftLimit) * 0.1f - 12.5f,
                      float(p.rightLimit) * 0.1f + 12.5f);
    return;
  }
}

// Pass 0 first: the trunks of every tree, so that the tree state is set
// once for all of them.
void DrawTrunks() {
  for (int32_t i = 0; i < ObjectDrawCount; ++i) {
    Placement p;
    if (!PlacementOf(ObjectDrawList[i].value, &p) || p.type->kind != kObjectTree) continue;
    if (!DrawTreeModel(p.rotation, p.position.x, p.position.y, p.position.z, p.scale, p.type->modelSlot,
                       p.variant))
      ObjectDrawList[i].key = 1;
  }
  EndTreeModels();
}

// The impostor trees: one instance record each, then one batch per type
// and row (the sort keeps each pair's entries together).
void DrawImpostorBatches() {
  const uint32_t n =
      uint32_t(ImpostorBatchCount) < InstanceCapacity() ? uint32_t(ImpostorBatchCount) : InstanceCapacity();
  if (n == 0 || !LockInstanceData(n)) return;
  int32_t first[kTreeLevels][kTreeImpostorTableSize], count[kTreeLevels][kTreeImpostorTableSize];
  std::memset(count, 0, sizeof count);
  auto* records = reinterpret_cast<float*>(InstanceRecords.write);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t pair = uint32_t(ImpostorBatchList[i].key) >> 16;
    const int type = int(pair & 0x1FF), row = int(pair >> 9);
    const PlacedObject& p = PlacedObjects[ImpostorBatchList[i].value];
    const TreeImpostor* impostor = type < kTreeImpostorTableSize ? TreeImpostorTable[type] : nullptr;
    const float s = (impostor ? impostor->Size : 1.0f) * p.scale;
    float rotation[9];
    RotationOf(p.orientation, rotation);
    float* r = records + size_t(i) * 12;
    const float position[3] = {p.position.x, p.position.y, p.position.z};
    for (int k = 0; k < 3; ++k) {
      r[k * 4] = rotation[k * 3] * s;
      r[k * 4 + 1] = rotation[k * 3 + 1] * s;
      r[k * 4 + 2] = rotation[k * 3 + 2] * s;
      r[k * 4 + 3] = position[k];
    }
    if (type < kTreeImpostorTableSize && row < kTreeLevels) {
      if (count[row][type]++ == 0) first[row][type] = int32_t(i);
    }
  }
  InstanceRecords.count = n;
  UnlockInstanceData();
  LevelDrawCounters.ImpostorInstances += n;
  for (int row = 0; row < kTreeLevels; ++row)
    for (int type = 0; type < kTreeImpostorTableSize; ++type)
      if (count[row][type] > 0) DrawVegetationBatch(type, row, first[row][type], count[row][type]);
}

}  // namespace

int32_t CellItemLimit(const ViewRecord& v) {
  if (v.EnvPass) return kEnvFaceItemLimit;
  if (ViewDistanceLevel == 2) return 1000;
  if (ViewDistanceLevel == 1 || strcasecmp(ScenarioName, "Stadt") == 0) return 1500;
  return 3000;
}

void CollectLevelObjects(bool firstView) {
  ViewRecord* view = CurrentView;
  ObjectDrawCount = 0;
  ImpostorBatchCount = 0;
  g_CollectedInstances = 0;
  if (!view) return;
  ViewRecord& v = *view;
  const bool shadow = v.ShadowPass != 0, overview = v.OverviewFlag != 0;
  Collector c{v, overview ? (v.CamPos[1] - TerrainMinY) * 0.01f : 0.0f, 0, CellItemLimit(v), shadow};

  DrawIdealLineMarkers(v);
  if (firstView && !shadow && !overview) AddLightGlows(v);
  if (RaceInfo.CareerMission && !overview) CollectCareerMarkers(v);
  if (!overview) CollectCheckpoints(v);
  if (RaceType == kRaceTypeCheckpointArrow) QueueNextCheckpointArrow(v);
  if (RaceType == kRaceTypeJumpZone && !shadow && !overview && g_LevelDrawHooks.drawJumpZoneMarker)
    g_LevelDrawHooks.drawJumpZoneMarker();
  if (PlacedObjectCount > 0 && QuadGrid.cells) CollectCells(c);
  CollectStartBanner(v);

  g_CollectedInstances = ModelInstanceQueue.Count;
  for (int32_t i = 0; i < g_CollectedInstances; ++i)
    Append(ModelInstanceQueue.Entries[i].CameraDistance, kDrawModelInstance | i);
  ModelInstanceQueue.Count = 0;

  HeapSortPairs(ObjectDrawList, ObjectDrawCount);
  HeapSortPairs(ImpostorBatchList, ImpostorBatchCount);
  if (ObjectDrawCount > 0) {
    for (int band = 0; band < 2; ++band) {
      v.LevelDrawState[kLevelDrawFadeBands + 2 * band] = 15350.0f;
      v.LevelDrawState[kLevelDrawFadeBands + 2 * band + 1] = 15360.0f;
    }
    for (int32_t i = 0; i < ObjectDrawCount; ++i) ObjectDrawList[i].key = 0;
  }
  LevelDrawCounters.ObjectListLength += uint32_t(ObjectDrawCount);
}

void DrawLevelObjects(int pass, bool firstView) {
  const ViewRecord* view = CurrentView;
  if (!view) return;
  Drawer w{*view, pass, firstView ? 3 : -1};
  if (pass == 0) DrawTrunks();
  // From the farthest to the nearest; the model drawing picks the opaque or
  // the transparent groups by the pass.
  for (int32_t i = ObjectDrawCount - 1; i >= 0; --i) {
    if (ObjectDrawList[i].key != 0) continue;
    const int32_t value = ObjectDrawList[i].value;
    const int32_t index = value & 0xFFFF;
    switch (value & ~0xFFFF) {
      case kDrawPlacedObject:
        DrawPlaced(w, index);
        break;
      case kDrawTrackObject:
        DrawTrack(w, index);
        break;
      case kDrawDynamicProp:
        DrawDynamic(w, index);
        break;
      case kDrawModelInstance:
        DrawInstance(w, index);
        break;
      case kDrawCheckpoint:
        DrawCheckpoint(w, index);
        break;
      case kDrawCareerMarker:
        DrawCareerMarker(w, index);
        break;
      case kDrawStartBanner:
        DrawStartBanner(w);
        break;
      default:
        break;
    }
  }
  if (pass == 0) DrawImpostorBatches();
}

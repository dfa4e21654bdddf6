/*
 * Turns the current view into draw calls: a range in cells, then the visible cells, then their
 * draw groups, then the passes that draw them. The steps hand over through globals (VisibleQuads
 * with QuadWrapOffset, then SortList) which every view overwrites, so they must run in this order
 * and finish before the next view starts. DrawLevel is the driver; features owned by other
 * subsystems are reached through g_LevelDrawHooks and skipped when their pointer is null. Time is
 * charged to the counters in laps, each one covering everything since the previous lap.
 */
#include "world/draw/level_draw.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "frame/call_trace.h"
#include "frame/settings.h"
#include "platform/clock.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/lighting_params.h"
#include "render/models/instance_queue.h"
#include "render/models/model_draw.h"
#include "render/renderer.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/scenario_light.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/draw/object_list.h"
#include "world/draw/path_objects.h"
#include "world/draw/sky_dome.h"
#include "world/draw/terrain_draw.h"
#include "world/effects/debris_bursts.h"
#include "world/effects/skid_marks.h"
#include "world/scenario_loader.h"

const int32_t ViewRangeCells[3] = {15, 11, 8};
SortPair VisibleQuads[kMaxVisibleQuads];
QuadWrapOffsetRecord QuadWrapOffset[kMaxVisibleQuads];
int32_t VisibleQuadCount = 0;
int32_t SortListCount = 0;
LevelDrawCountersRecord LevelDrawCounters;
LevelDrawHooks g_LevelDrawHooks;

namespace {

// The steps of a call report themselves to the call trace (nothing is kept
// unless a test listens); the pass labels are the ones a profiler would show.
void Mark(const char* step) {
  RecordSubsystemCall(step);
}

// Adds the time since the last reading to `accumulator`.
void Lap(uint32_t* accumulator) {
  // The unsigned subtraction stays right when the millisecond clock wraps past its maximum, and
  // moving Stamp on keeps laps from overlapping.
  const uint32_t now = platform::TimeGetTime();
  *accumulator += now - LevelDrawCounters.Stamp;
  LevelDrawCounters.Stamp = now;
}

bool IsShadow(const ViewRecord& v) {
  return v.ShadowPass != 0;
}
// A view of the race itself: not a mirror, cube face, overview or shadow.
bool IsMainView(const ViewRecord& v) {
  return !v.Mirror && !v.EnvPass && !v.OverviewFlag && !v.ShadowPass;
}

void ClearView(const ViewRecord& v) {
  DeviceD3D->SetRenderTarget(1, nullptr);
  const float* r = v.ViewportRect;
  const gfx::RECT rect = {int32_t(r[0]), int32_t(r[1]), int32_t(r[0] + r[2]), int32_t(r[1] + r[3])};
  // A mirror keeps the colour already in its rectangle and clears only depth, plus stencil where
  // there is one.
  gfx::DWORD flags = v.Mirror ? gfx::D3DCLEAR_ZBUFFER : gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER;
  if (StencilAvailable) flags |= gfx::D3DCLEAR_STENCIL;
  const uint32_t colour = DenseFogClear ? kDenseFogClearColour : FogCol;
  DeviceD3D->Clear(1, &rect, flags, colour, 1.0f, 0);
}

// The view's window at its near plane and the projection of it.
void SetProjection(ViewRecord& v) {
  const float n = v.ProjDist, f = v.WindowParam;
  const float w = v.ViewportRect[2], h = v.ViewportRect[3];
  // An empty viewport would divide by zero below; the view's window and ProjectionMatrix then keep
  // their previous values.
  if (w <= 0.0f || h <= 0.0f) return;
  float width, height;
  if (v.EnvPass) {
    width = f;
    height = f * h / w;
  } else if (AspectFromView) {
    height = 0.75f * f;
    width = height * w / h;
  } else {
    height = f * 3.0f * 0.25f;
    const float tw = v.ScreenW > 0.0f ? v.ScreenW : w, th = v.ScreenH > 0.0f ? v.ScreenH : h;
    // The divisor corrects for a viewport that covers only part of the screen. With f = 1,
    // WideWindow and a full 1600x900 screen the window is 1.333 by 0.75, which is 16:9. A viewport
    // of 1600x450 on that screen has the divisor 0.5, so the width doubles to 2.667 and the
    // picture is not stretched.
    width = (WideWindow ? f * 4.0f * 0.3333333f : f) / ((tw / w) / (th / h));
  }
  v.WindowW = width;
  v.WindowH = height;
  v.PixelsPerUnitX = width != 0.0f ? w / width : 0.0f;
  v.PixelsPerUnitY = height != 0.0f ? h / height : 0.0f;
  BuildWindowPerspective(n, width, height, ProjectionMatrix);
}

// Moves a column (or row) outside the grid's `size` onto the nearest edge
// one; returns the shift in world units that puts the edge cell where the
// outside one would be.
float WrapIntoGrid(int32_t* index, int32_t size) {
  // Index -2 gives a shift of -2 cells and index 0: cell 0 moved by two cells lies where cell -2
  // would.
  if (*index < 0) {
    const float shift = float(*index) * kQuadCellSize;
    *index = 0;
    return shift;
  }
  if (*index >= size) {
    // With size 10, index 12 becomes 9 and the shift is 3 cells.
    const float shift = float(*index - size + 1) * kQuadCellSize;
    *index = size - 1;
    return shift;
  }
  return 0.0f;
}

void SendPassConstants(const ViewRecord& v) {
  const float fog[4] = {2.718282f, 0.0f, 0.0f, v.OverviewFlag ? 0.0f : FogDensity};
  DeviceD3D->SetVertexShaderConstantF(31, fog, 1);
  const float fogColour[4] = {FogColR, FogColG, FogColB, FogLevel};
  DeviceD3D->SetPixelShaderConstantF(29, fogColour, 1);
  const float n = v.ProjDist > 0.0f ? v.ProjDist : 1.0f;
  // With a depth buffer value d, x * d + y is the reciprocal of the view distance: 1/n at d = 0
  // and 1/kFarPlane at d = 1.
  const float depth[4] = {(n - kFarPlane) / (n * kFarPlane), 1.0f / n, 0.0f, 0.0f};
  DeviceD3D->SetPixelShaderConstantF(34, depth, 1);
}

}  // namespace

// The reductions are integer divisions applied one after another, so their order matters. At level
// 0, a mirror in a split screen with ViewCount 2 in "Stadt" goes 15, 10, 6, 2. The overview is
// tested last and so overrides the dense fog limit too.
int32_t LevelViewRange(const ViewRecord& v) {
  int32_t range;
  if (v.EnvPass) {
    range = 3;
  } else {
    const int level = ViewDistanceLevel < 0 ? 0 : ViewDistanceLevel > 2 ? 2 : ViewDistanceLevel;
    range = ViewRangeCells[level];
    if (RaceInfo.SplitScreen) range = (6 - ViewCount) * range / 6;
    if (strcasecmp(ScenarioName, "Stadt") == 0) range = range * 2 / 3;
    if (v.Mirror) range = (range + 2) / 4;
    // Keeps the disc from shrinking to the camera cell or to nothing after the divisions.
    if (range < 2) range = 2;
  }
  if (DenseFogRangeLimit && range > 5) range = 5;
  if (v.OverviewFlag) range = 15;
  return range;
}

int32_t CollectVisibleQuads(int32_t range) {
  VisibleQuadCount = 0;
  const ViewRecord* view = CurrentView;
  const QuadGridRecord& g = QuadGrid;
  if (!view || !g.cells || g.width <= 0 || g.height <= 0) return 0;
  const ViewRecord& v = *view;
  // The world origin lies at the middle of the grid. floor is needed because a plain cast rounds
  // toward zero: half a cell left of the origin must give -1, not 0, so with width 10 the column
  // is 4.
  const int32_t camCol = int32_t(std::floor(v.CamPos[0] / kQuadCellSize)) + g.width / 2;
  const int32_t camRow = int32_t(std::floor(v.CamPos[2] / kQuadCellSize)) + g.height / 2;
  // The test against this limit is strict. For the overview it leaves out just the four corners of
  // the square, whose key is exactly 2 * range * range. Range 15 scans 31 * 31 = 961 cells, which
  // is kMaxVisibleQuads.
  const int32_t limit = v.OverviewFlag ? 2 * range * range : range * range;
  // DrawLevel copies CamPos here for every view but the shadow one, whose cells are therefore
  // culled from its own stored origin although the disc is centred on CamPos.
  const float* origin = v.CamPrevPos;
  const bool shadow = IsShadow(v);
  for (int32_t dz = -range; dz <= range && VisibleQuadCount < kMaxVisibleQuads; ++dz) {
    for (int32_t dx = -range; dx <= range && VisibleQuadCount < kMaxVisibleQuads; ++dx) {
      const int32_t key = dx * dx + dz * dz;
      if (key >= limit) continue;
      // Outside the grid the nearest edge cell stands in, moved by whole cells.
      int32_t col = camCol + dx, row = camRow + dz;
      const float ox = WrapIntoGrid(&col, g.width), oz = WrapIntoGrid(&row, g.height);
      const int32_t cell = row * g.width + col;
      const float* sphere = g.cells[cell].sphere;
      const float c[3] = {sphere[0] - origin[0] + ox, sphere[1] - origin[1], sphere[2] - origin[2] + oz};
      const float radius = sphere[3];
      bool visible = true;
      // The five planes pass through the origin, with normals pointing into the view. A cell is
      // dropped once its bounding sphere lies wholly behind one of them; the forward plane removes
      // what is behind the camera.
      if (!shadow) {
        const float* planes[5] = {v.ViewForward, v.SidePlanes[0], v.SidePlanes[1], v.SidePlanes[2],
                                  v.SidePlanes[3]};
        for (const float* n : planes)
          if (n[0] * c[0] + n[1] * c[1] + n[2] * c[2] < -radius) visible = false;
      } else {
        // The shadow view is bounded by a box, not a pyramid: each side plane is moved out by half
        // the window, the first two by its width and the last two by its height. No forward test
        // is made.
        for (int p = 0; p < 4; ++p) {
          const float* n = v.SidePlanes[p];
          const float e = p < 2 ? v.WindowW : v.WindowH;
          if (n[0] * c[0] + n[1] * c[1] + n[2] * c[2] + e * 0.5f < -radius) visible = false;
        }
      }
      if (!visible) continue;
      const int32_t slot = VisibleQuadCount;
      // Sorting moves the pairs but not QuadWrapOffset, so the slot travels in the value to find
      // its offset again. Slot 3 with cell 517 packs to 197125. One edge cell can fill several
      // slots, each with a different offset.
      VisibleQuads[slot] = SortPair{key, slot << 16 | cell};
      QuadWrapOffset[slot] = QuadWrapOffsetRecord{ox, oz};
      ++VisibleQuadCount;
    }
  }
  HeapSortPairs(VisibleQuads, VisibleQuadCount);
  return VisibleQuadCount;
}

int32_t CollectDrawGroups() {
  SortListCount = 0;
  const ViewRecord* view = CurrentView;
  if (!view || !SortList || !QuadChunks || !QuadGrid.cells) return 0;
  const bool shadow = IsShadow(*view);
  // Repeated edge cells can list more groups than the scenario has, so both loops stop at
  // QuadChunkCount. The cells come near to far, which means the farthest lose their groups first.
  for (int32_t i = 0; i < VisibleQuadCount && SortListCount < QuadChunkCount; ++i) {
    const uint32_t value = uint32_t(VisibleQuads[i].value);
    const int32_t slot = int32_t(value >> 16), cell = int32_t(value & 0xFFFF);
    const Quad& q = QuadGrid.cells[cell];
    for (int32_t k = 0; k < q.quadChunkCount && SortListCount < QuadChunkCount; ++k) {
      const int32_t group = q.firstQuadChunk + k;
      // Only the material's first texture decides. A texture without a valid surface material
      // still casts a shadow.
      if (shadow) {
        const TexChunk& material = TexChunks[QuadChunks[group].texChunk];
        const int16_t surface = TextureMaterialMap[material.textures[0]];
        if (surface >= 0 && surface < SurfaceMaterialCount && SurfaceMaterials[surface].noShadow) continue;
      }
      // The low 18 bits hold the group, so its index must stay below 262144; the slot above them
      // leads back to the wrap offset. The key is the group alone, so repeats of an edge cell's
      // group end up side by side.
      SortList[SortListCount++] = SortPair{group, slot << 18 | group};
    }
  }
  // File order, which keeps the groups of a material together.
  HeapSortPairs(SortList, SortListCount);
  return SortListCount;
}

void DrawLevel(bool firstView, float* viewDistance) {
  ViewRecord* view = CurrentView;
  if (!view || !DeviceD3D || !QuadGrid.cells) return;
  ViewRecord& v = *view;
  const bool shadow = IsShadow(v);
  LevelDrawCounters.Stamp = platform::TimeGetTime();
  if (firstView) {
    // The reset would zero Stamp too, and the next lap would then count from clock value 0.
    const uint32_t stamp = LevelDrawCounters.Stamp;
    LevelDrawCounters = LevelDrawCountersRecord{};
    LevelDrawCounters.Stamp = stamp;
    // FrameTriangleCount has been adding up since the last first view, so the figure shown is that
    // of the finished frame.
    LevelDrawCounters.ModelTriangles = FrameTriangleCount;
    FrameTriangleCount = 0;
  }

  // At entry: the culling origin, the key-path objects, the race-line markers.
  if (!shadow) std::memcpy(v.CamPrevPos, v.CamPos, sizeof v.CamPrevPos);
  if (!v.EnvPass && !v.OverviewFlag) {
    Mark("QueuePathObjects");
    QueuePathObjects();
  }
  if (!v.OverviewFlag && SpecialModelSlots[kSpecialStartz] >= 0 && g_LevelDrawHooks.drawRaceLineMarkers) {
    for (const int32_t point : {RaceStartPoint, RaceFinishPoint}) {
      if (point < 0) continue;
      Mark("DrawRaceLineMarkers");
      g_LevelDrawHooks.drawRaceLineMarkers(point, firstView);
    }
  }

  // How far the view reaches; the visible cells and their draw groups.
  const int32_t range = LevelViewRange(v);
  if (viewDistance) *viewDistance = float(range) * kQuadCellSize;
  CollectVisibleQuads(range);
  Lap(&LevelDrawCounters.VisibilityMs);
  Lap(&LevelDrawCounters.ClockMs);
  // No lap follows until the terrain is drawn, so this step and the clear count as DrawingMs.
  CollectDrawGroups();

  if (!shadow) {
    Mark("Clear");
    ClearView(v);
  }
  const int passes = shadow ? 1 : 2;
  for (int pass = 0; pass < passes; ++pass) {
    Mark(pass == 0 ? "TerrainNonAlpha" : "TerrainAlpha");
    gfx::Device* d = DeviceD3D;
    ModelDrawPass = 0;
    // Set again in both passes, because the objects and cars drawn in between may leave other
    // states behind.
    d->SetRenderState(gfx::D3DRS_ZFUNC, gfx::D3DCMP_LESSEQUAL);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::D3DRS_STENCILENABLE, 0);
    SendPassConstants(v);
    // The shadow view keeps the WindowW and WindowH it came with, the same ones
    // CollectVisibleQuads culls by.
    if (!shadow) SetProjection(v);
    Mark("SetupCameraPass");
    SetupCameraPass(&v);
    // A mirrored image reverses the winding of its triangles, so the culled side is swapped.
    d->SetRenderState(gfx::D3DRS_CULLMODE, shadow     ? gfx::D3DCULL_NONE
                                           : v.Mirror ? gfx::D3DCULL_CW
                                                      : gfx::D3DCULL_CCW);
    DrawTerrain(pass, SortListCount);
    if (pass == 0 && !shadow && !v.OverviewFlag) {
      Mark("DrawSkyDome");
      DrawSkyDome();
    }
    Lap(&LevelDrawCounters.DrawingMs);
    SetSamplerSrgbMask(0x1000F);
    if (pass == 0 && IsMainView(v) && g_LevelDrawHooks.drawGrass) {
      Mark("DrawGrass");
      g_LevelDrawHooks.drawGrass();
    }
    Lap(&LevelDrawCounters.RestMs);
    Mark(pass == 0 ? "RsoNonAlpha" : "RsoAlpha");
    BeginModelDrawing();
    ModelDrawPass = pass + 1;
    if (pass == 0) {
      // Objects are collected once per view; the second pass draws without collecting again.
      Mark("CollectObjects");
      CollectLevelObjects(firstView);
      Lap(&LevelDrawCounters.VisibilityMs);
    }
    Mark("Objects");
    DrawLevelObjects(pass, firstView);
    if (pass == 0 && !v.OverviewFlag) {
      Mark("DrawDebrisBursts");
      DrawDebrisBursts();
    }
    EndModelDrawing();
    ModelDrawPass = 0;
    Lap(&LevelDrawCounters.DrawingMs);
    // The cars come at the end of the first pass so that the alpha terrain and objects of the
    // second can blend over them. Mirrors get them too, unlike the grass. The camera is set up
    // again because the model drawing has run since.
    if (pass == 0 && !shadow && !v.EnvPass && !v.OverviewFlag) {
      Mark("SetupCameraPass");
      SetupCameraPass(&v);
      Mark("DrawSkidMarks");
      DrawSkidMarks(!firstView);
      Mark("DrawCars");
      if (g_LevelDrawHooks.drawCars) g_LevelDrawHooks.drawCars();
      Mark("DrawNearTrafficCarShadows");
      if (g_LevelDrawHooks.drawNearTrafficCarShadows) g_LevelDrawHooks.drawNearTrafficCarShadows();
      Mark("DrawTrailers");
      if (g_LevelDrawHooks.drawTrailers) g_LevelDrawHooks.drawTrailers();
      Lap(&LevelDrawCounters.RestMs);
    }
  }
  ModelDrawPass = 0;
  // Emptied here so that no queued instance carries over into the next view.
  ModelInstanceQueue.Count = 0;
}

// Zeroing the counts is enough to retire the lists, since their readers go by the counts.
// g_LevelDrawHooks is left alone, so the functions filled in at start-up stay connected.
void ResetLevelDrawState() {
  VisibleQuadCount = 0;
  SortListCount = 0;
  LevelDrawCounters = LevelDrawCountersRecord{};
  ObjectDrawCount = 0;
  ImpostorBatchCount = 0;
  TerrainDrawState = TerrainDrawStateRecord{};
}

/*
 * Lays out the screen for a race: one full view with a mirror, two halves, or four quarters.
 * SetupViews takes the screen size from Views[0], which must hold it beforehand, and fills
 * Views[1] as the mirror in single view or the records from Views[1] on as split views. The
 * overview record is then made from a copy of Views[0]. FreeViewRecords deletes the HUD elements
 * of all these records.
 */
#include "race/view_layout.h"

#include <cstring>

#include "frame/debug_log.h"
#include "frame/math3d.h"
#include "frame/settings.h"
#include "render/camera.h"
#include "render/view_setup.h"
#include "state/car_record.h"
#include "state/race_info.h"
#include "state/views.h"

namespace {

// The integer viewport and the float rectangle describe the same area and must be changed
// together.
void SetViewport(ViewRecord& v, int x, int y, int w, int h) {
  v.Viewport.X = uint32_t(x);
  v.Viewport.Y = uint32_t(y);
  v.Viewport.Width = uint32_t(w);
  v.Viewport.Height = uint32_t(h);
  v.Viewport.MinZ = 0.0f;
  v.Viewport.MaxZ = 1.0f;
  v.ViewportRect[0] = float(x);
  v.ViewportRect[1] = float(y);
  v.ViewportRect[2] = float(w);
  v.ViewportRect[3] = float(h);
}

// The rear-view mirror of single-view play.
void SetupMirror(int W, int H) {
  ViewRecord& m = Views[1];
  // Copied first because it replaces the whole record; the mirror's differences follow. At 1920 x
  // 1080 the mirror is 480 x 135 with its left edge at 960 - 240 = 720.
  CopyViewRecord(Views[0], &m);
  const int w = W / 4, h = H / 8;
  SetViewport(m, W / 2 - w / 2, SafeRect[1], w, h);
  m.Mirror = 1;
  m.ProjDist = 2.5f;
  BuildViewProjection(&m, ProjectionMatrix, false);
  SetViewClipRect(&m, SafeRect);
}

}  // namespace

void CopyViewRecord(const ViewRecord& from, ViewRecord* to) {
  if (&from == to) return;
  *to = from;  // the target's HUD elements go, the list's metrics are copied
}

void SetupViews() {
  ViewRecord& v0 = Views[0];
  v0.ProjDist = Projection.StartProj;
  for (int32_t& mode : PrevCameraMode) mode = -1;
  CurrentView = &v0;

  const int32_t cars = RaceInfo.CarCount < 1 ? 1 : RaceInfo.CarCount;
  // Six cars in split screen give 4 views; a car count of 0 still gives one.
  ViewCount = RaceInfo.SplitScreen ? (cars > 4 ? 4 : cars) : 1;
  const int W = int(v0.ScreenW), H = int(v0.ScreenH);

  int split = 0;  // split views set up below
  if (ViewCount == 1) {
    v0.WatchedCar = PlayerCarIndex;
    SetupMirror(W, H);
  } else if (ViewCount == 2) {
    split = 2;
    if (GameSwitches.SplitSideBySide) {
      SetViewport(Views[1], 0, 0, W / 2, H);
      SetViewport(Views[2], W / 2, 0, W / 2, H);
    } else {
      SetViewport(Views[1], 0, 0, W, H / 2);
      SetViewport(Views[2], 0, H / 2, W, H / 2);
    }
    Views[1].WindowParam = Views[2].WindowParam = GameSwitches.SplitSideBySide ? 3.0f : 1.5f;
  } else {
    // Three cars also get four quarters laid out, though ViewCount stays 3.
    split = 4;
    const int quarters[4][2] = {{0, 0}, {W / 2, 0}, {0, H / 2}, {W / 2, H / 2}};
    int quarterOf[5] = {-1, -1, -1, -1, -1};  // per view 1..4
    bool taken[4] = {};
    if (ViewCount == 3) {
      // Each player's view takes the quarter of its input port (record 1..4).
      for (int j = 0; j < 3; ++j) {
        // Players count from 1. With players 3, 1, 3, view 1 takes quarter 2 and view 2 quarter 0;
        // view 3 finds its quarter taken and gets quarter 1 below, which leaves 3 for view 4.
        const int q = RaceInfo.ControlPlayer[j] - 1;
        if (q >= 0 && q <= 3 && !taken[q]) {
          quarterOf[j + 1] = q;
          taken[q] = true;
        } else {
          DebugLog("SetupViews: car %d has no quarter of its own (controlling player %d)\n", j,
                   RaceInfo.ControlPlayer[j]);
        }
      }
    }
    // The rest, view 4 among them, take the free quarters in order.
    for (int i = 1; i <= 4; ++i) {
      if (quarterOf[i] >= 0) continue;
      // The search ends because four views share four quarters, so one is free whenever a view
      // still lacks one.
      int q = 0;
      while (taken[q]) ++q;
      quarterOf[i] = q;
      taken[q] = true;
    }
    for (int i = 1; i <= 4; ++i) {
      SetViewport(Views[i], quarters[quarterOf[i]][0], quarters[quarterOf[i]][1], W / 2, H / 2);
      Views[i].WindowParam = 2.0f;
    }
  }

  // Does nothing in single view, where split is 0.
  for (int i = 1; i <= split; ++i) {
    ViewRecord& v = Views[i];
    v.ScreenW = v0.ScreenW;
    v.ScreenH = v0.ScreenH;
    v.Mirror = v.EnvPass = v.OverviewFlag = 0;
    v.WatchedCar = i - 1;
    std::memset(v.CamPos, 0, sizeof v.CamPos);
    std::memset(v.CamAltPos, 0, sizeof v.CamAltPos);
    const float ahead[3] = {0, 0, 0};
    MatrixLookDir3(v.CamRot, ahead);
    v.ProjDist = 1.25f;
    BuildViewProjection(&v, ProjectionMatrix, false);
    SetViewClipRect(&v, SafeRect);
  }

  for (ViewRecord& v : Views) {
    v.BlurKind = 1;
    v.CameraCut = 1;
    std::memset(v.LevelDrawState, 0, sizeof v.LevelDrawState);
    v.ShadowPass = 0;
  }

  // Copied after the loop so that its resets are included; the lines below then change what
  // differs for the overview.
  CopyViewRecord(v0, &OverviewView);
  std::memset(OverviewView.MeanCamVel, 0, sizeof OverviewView.MeanCamVel);
  std::memset(OverviewView.CamVelSamples, 0, sizeof OverviewView.CamVelSamples);
  OverviewView.BlurKind = 0;
  OverviewView.CameraCut = OverviewView.Mirror = OverviewView.EnvPass = OverviewView.ShadowPass = 0;
  OverviewView.OverviewFlag = 1;
  OverviewView.AlwaysShowHUD = 1;
}

void FreeViewRecords() {
  for (ViewRecord& v : Views) v.ViewHud.DeleteElements();
  OverviewView.ViewHud.DeleteElements();
}

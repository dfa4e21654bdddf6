#include "race/race_frame.h"

#include <algorithm>

#include "cars/car_lamps.h"
#include "hud/hud_element.h"
#include "race/race_hooks.h"
#include "race/race_rules.h"
#include "race/race_rules_start.h"
#include "render/frame.h"
#include "render/renderer.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/views.h"
#include "world/draw/path_objects.h"
#include "world/effects/car_explosion.h"
#include "world/effects/particles.h"
#include "world/effects/pool_particles.h"
#include "world/effects/tex_anim.h"
#include "world/props.h"

std::thread LoaderThread;

namespace {

// The HUD of one view in its 2D pass, in the view's viewport: hidden again
// after a replay frame (so it fades in anew), updated, and drawn while the
// HUD is shown.
void ViewHudPass(ViewRecord& view) {
  CurrentView = &view;
  if (DeviceD3D && view.Viewport.Width && view.Viewport.Height) {
    const gfx::D3DVIEWPORT9 vp{view.Viewport.X,      view.Viewport.Y,    view.Viewport.Width,
                               view.Viewport.Height, view.Viewport.MinZ, view.Viewport.MaxZ};
    DeviceD3D->SetViewport(&vp);
  }
  HUDList& list = view.ViewHud;
  if (LastFrameWasReplay) {
    list.Visible = 0;
    list.Alpha = 0;
  }
  list.Update();
  if (HUDShown) list.Draw();
}

}  // namespace

void OverviewFrame() {
  if (g_RaceHooks.overviewFrame) return g_RaceHooks.overviewFrame();
  BeginSceneFrame();
  CurrentView = &OverviewView;
  if (HUDShown) MapScreenHUD.PreDraw();
  ViewHudPass(OverviewView);
}

void RaceFrame() {
  if (g_RaceHooks.raceFrame) return g_RaceHooks.raceFrame();
  // Without the game's frame order: the simulation step runs while the race
  // is not paused.
  if (!EngineLink.Paused && g_RaceHooks.simulationStep) g_RaceHooks.simulationStep();
  // The world's animations (the replay frame leaves them standing).
  UpdateTexAnims();
  // The key-path objects travel in the race and the replay alike.
  UpdatePathObjects();
  // The cars' lamps and flames, then their glow sprites for the frame.
  UpdateBrakeLights();
  UpdateCarExhaustFlames();
  UpdateCarLampStates();
  BeginSceneFrame();
  DrawCarLightFlares();
  DrawRaceHuds();
}

void DrawRaceHuds() {
  // The rendered views: view 0 alone, or the split-screen views 1 to n.
  const int32_t first = RaceInfo.SplitScreen ? 1 : 0;
  const int32_t last = RaceInfo.SplitScreen ? std::min<int32_t>(ViewCount, kViewSlots - 1) : 0;
  // Their 3D passes end with the HUD's pre-draw...
  for (int32_t v = first; v <= last; ++v) {
    CurrentView = &Views[v];
    // The next checkpoint gate section of the car the view watches.
    UpdateCheckpointGateColours();
    if (HUDShown) Views[v].ViewHud.PreDraw();
  }
  // ...their 2D passes update and draw it; in split screen view 0's list
  // (the countdown over the whole screen) comes last.
  for (int32_t v = first; v <= last; ++v) ViewHudPass(Views[v]);
  if (RaceInfo.SplitScreen) ViewHudPass(Views[0]);
  CurrentView = &Views[0];
}

void StepRaceEffects() {
  for (int32_t c = 0; c < CarCount && c < kCarSlots; ++c) UpdateCarExplosion(&CarArray[c]);
  UpdateSmokeAndParticles();
  UpdatePoolParticles();
}

void QueueViewProps() {
  QueuePropsForDraw();
}

void DrawViewEffects(float range) {
  DrawParticlesAndSprites(range);
  if (ParticlePool.LiveCount != 0) DrawPoolParticles();
}

#include "game/scenario_preview.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/debug_log.h"
#include "frame/math3d.h"
#include "frame/settings.h"
#include "game/race_load.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/models/instance_queue.h"
#include "render/models/model_registry.h"
#include "render/post_process.h"
#include "render/render_hooks.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "render/shadows.h"
#include "render/textures.h"
#include "render/view_setup.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/draw/level_draw.h"
#include "world/draw/path_objects.h"
#include "world/effects/particles.h"
#include "world/effects/pool_particles.h"
#include "world/effects/skid_marks.h"
#include "world/effects/smoke_emitters.h"
#include "world/effects/tex_anim.h"
#include "world/terrain_height.h"

namespace {

// The backdrop's state: whether the scenario failed to load (it is not
// tried again) or was loaded by the backdrop; the car's slot and where it
// stands.
struct PreviewRecord {
  bool failed = false;
  bool loaded = false;
  int car = -1;
  float carPos[3] = {};
  float carRot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float yaw = 0.0f;
};
PreviewRecord g_Preview;

void QueuePreviewCar() {
  const float* p = g_Preview.carPos;
  QueueModelInstance(p[0], p[1], p[2], 1.0f, 0.0f, 0.0f, g_Preview.car, g_Preview.carRot, nullptr, nullptr,
                     -1, 3, false);
}

bool PreviewCarPosition(int index, float* position) {
  if (index != 0 || g_Preview.car < 0) return false;
  std::memcpy(position, g_Preview.carPos, sizeof g_Preview.carPos);
  return true;
}

bool LoadPreview() {
  RaceInfoRecord race;
  std::snprintf(race.ScenarioName, sizeof race.ScenarioName, "Demo");
  race.ScenarioVariant = 1;
  if (!LoadScenario(race, 1)) {
    DebugLog("Scenario preview: the demo scenario does not load; the placeholder is shown\n");
    UnloadScenario(false);
    g_Preview.failed = true;
    return false;
  }
  if (g_Preview.car < 0) g_Preview.car = LoadModel("Autos\\Demo\\Demo.mox", "Autos\\Demo\\Textures", false);
  // The car stands on the ground 90 units in front of the start view.
  const float* eye = StartCameraPose.position;
  const float* rot = StartCameraPose.rotation;
  float forward[3] = {rot[2], 0.0f, rot[8]};
  const float l = std::sqrt(forward[0] * forward[0] + forward[2] * forward[2]);
  if (l > 1e-4f) forward[0] /= l, forward[2] /= l;
  g_Preview.carPos[0] = eye[0] + forward[0] * 90.0f;
  g_Preview.carPos[2] = eye[2] + forward[2] * 90.0f;
  g_Preview.carPos[1] = GroundHeightAt(g_Preview.carPos[0], g_Preview.carPos[2], eye[1] - 30.0f);
  RotationY3(g_Preview.carRot, 0.6f);
  // Its effects: chimneys smoke, the asphalt scrolls.
  ResetSkidMarksAndSprites();
  CollectSmokeEmitters();
  WarmUpResources();
  g_Preview.loaded = true;
  return true;
}

}  // namespace

void DrawSingleViewFrame(void (*queueModels)(), bool (*carPosition)(int index, float* position)) {
  ViewRecord& v = Views[0];
  if (!DeviceD3D) return;
  const RenderHooks saved = g_RenderHooks;
  if (queueModels) g_RenderHooks.prepareCarModelsForView = queueModels;
  if (carPosition) g_RenderHooks.carPosition = carPosition;

  // The view's projection and frustum as its camera left them.
  CurrentView = &v;
  BuildViewProjection(&v, ProjectionMatrix, false);
  BuildViewFrustumPlanes();

  if (RaceUsesEnvMap && EnvMode > 0) UpdateDynamicEnvMap();
  CurrentView = &v;
  ShadowsFlag = false;
  SendShadowsFlag();
  ShadowCastingFlag = true;
  RenderShadowAtlas();
  CurrentView = &v;
  ShadowsFlag = true;
  SendShadowsFlag();

  SetSceneRenderTarget();
  if (queueModels) queueModels();
  float range = 0.0f;
  DrawLevel(true, &range);
  DrawParticlesAndSprites(range);
  if (ParticlePool.LiveCount != 0) DrawPoolParticles();
  RunPostProcessing(0);
  SetSamplerSrgbMask(0);
  g_RenderHooks = saved;
}

bool DrawScenarioPreview(float seconds) {
  if (!DeviceD3D || g_Preview.failed) return false;
  // Loaded the first time it is shown, and again after a race has left.
  if (!ScenarioLoaded.load() && !LoadPreview()) return false;
  // The world goes on: smoke rises, textures move, bushes and leaves
  // sway, the key-path objects travel.
  const float frameTime = FrameTime;
  FrameTime = seconds;
  ReplayRecordClock += seconds;
  RaceClock += seconds;
  WorldAnimTime += seconds;
  UpdatePathObjects();
  UpdateSmokeAndParticles();
  UpdateTexAnims();
  FrameTime = frameTime;
  // The start view, turning a little to each side and back.
  g_Preview.yaw = std::fmod(g_Preview.yaw + seconds * 0.15f, 6.2831853f);
  ViewRecord& v = Views[0];
  float turn[9], rotation[9];
  RotationY3(turn, 0.25f * std::sin(g_Preview.yaw));
  MulMatrix3(StartCameraPose.rotation, rotation, turn);
  std::memcpy(v.CamRot, rotation, sizeof rotation);
  std::memcpy(v.CamPos, StartCameraPose.position, sizeof v.CamPos);
  v.ProjDist = 1.0f;
  v.WindowParam = 2.0f;
  v.WatchedCar = g_Preview.car >= 0 ? 0 : -1;
  RaceUsesEnvMap = EnvMode > 0 ? 1 : 0;
  DrawSingleViewFrame(g_Preview.car >= 0 ? QueuePreviewCar : nullptr, PreviewCarPosition);
  RaceUsesEnvMap = 0;
  return true;
}

void UnloadScenarioPreview() {
  if (g_Preview.car >= 0) FreeModel(g_Preview.car, true);
  // The backdrop has no scripts: the mission state the front end made for
  // the coming race stays.
  if (g_Preview.loaded) UnloadScenario(true);
  g_Preview = PreviewRecord{};
}

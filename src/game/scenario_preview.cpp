/*
 * Draws one frame of view 0 by lending the caller's callbacks to the global render hooks, running
 * the shadow, scene and post passes in order, then putting the hooks back.
 */
#include "game/scenario_preview.h"

#include "frame/settings.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/post_process.h"
#include "render/render_hooks.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "render/shadows.h"
#include "render/view_setup.h"
#include "state/race_state.h"
#include "state/views.h"
#include "world/draw/level_draw.h"
#include "world/effects/particles.h"
#include "world/effects/pool_particles.h"

void DrawSingleViewFrame(void (*queueModels)(), bool (*carPosition)(int index, float* position)) {
  ViewRecord& v = Views[0];
  if (!DeviceD3D) return;
  // Copies the whole hook table so the last line undoes both overrides; the return above happens
  // before anything is changed.
  const RenderHooks saved = g_RenderHooks;
  if (queueModels) g_RenderHooks.prepareCarModelsForView = queueModels;
  if (carPosition) g_RenderHooks.carPosition = carPosition;

  // The view's projection and frustum as its camera left them.
  CurrentView = &v;
  BuildViewProjection(&v, ProjectionMatrix, false);
  BuildViewFrustumPlanes();

  if (RaceUsesEnvMap && EnvMode > 0) UpdateDynamicEnvMap();
  // Set again after the cube and atlas passes, so later steps use view 0 whatever those left here.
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
  // Takes the address of range, which the particle pass then reads, so the level goes first.
  DrawLevel(true, &range);
  DrawParticlesAndSprites(range);
  if (ParticlePool.LiveCount != 0) DrawPoolParticles();
  RunPostProcessing(0);
  SetSamplerSrgbMask(0);
  g_RenderHooks = saved;
}

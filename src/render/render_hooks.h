#pragma once

#include <cstdint>

class CollBase;

// What the renderer calls of the subsystems above it. The game fills these
// in at start-up; a hook left empty is skipped.

// The HUD's layout scripts, run while the global textures load, each after
// the texture it belongs to.
enum : int {
  kHudLayoutCombi,
  kHudLayoutMap,
  kHudLayoutInfoTop,
  kHudLayoutInfoBtm,
  kHudLayoutDistInfo,
  kHudLayoutEvent,
  kHudLayoutCount
};

struct RenderHooks {
  void (*loadHudLayout[kHudLayoutCount])() = {};
  // The device objects of the HUD and of the GUI, released before and made
  // again after a reset of the device.
  void (*releaseHudDeviceObjects)() = nullptr;
  void (*createHudDeviceObjects)() = nullptr;
  void (*releaseGuiDeviceObjects)() = nullptr;
  void (*createGuiDeviceObjects)() = nullptr;
  // Destroys a model slot's collision hull, a shape chain of the physics
  // engine.
  void (*deleteModelHull)(CollBase* hull) = nullptr;
  // Adds a glow sprite for one draw pass: a marker lamp of a drawn model, in
  // draw list `list`.
  void (*addMarkerGlow)(const float* position, const float* direction, float size, uint32_t colour,
                        int list) = nullptr;
  // The warm-up of every HUD element of the five views, after a race load
  // and a device reset.
  void (*warmUpHudElements)() = nullptr;
  // The shadow atlas and the environment cube draw the scenario through
  // these: the level renderer for the current view (first-view flag false),
  // the cars posed for the current view, and the end of a pass's one-frame
  // glow sprites.
  void (*drawScenario)() = nullptr;
  void (*prepareCarModelsForView)() = nullptr;
  void (*dropOneFrameGlows)() = nullptr;
  // The position of the race's car `index` (world units); false when there
  // is no such car.
  bool (*carPosition)(int index, float* position) = nullptr;
};
extern RenderHooks g_RenderHooks;

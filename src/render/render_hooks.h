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
};
extern RenderHooks g_RenderHooks;

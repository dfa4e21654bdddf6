#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"
#include "state/hud_list.h"
#include "state/view_record.h"

// The rear-view mirror of a single-view race: the scene behind the watched
// car, rendered during the HUD pass through a view record of its own into a
// texture (multisampled like the scene, then resolved), drawn with a dark
// frame at the top of the view. It shows while the player's mirror switch
// is on, while a script asks for it, or for a moment while an objective's
// target is close behind; it hides while the free camera is on. As it
// slides in it publishes how far it pushes what lies below it
// (MirrorSlideOffset).
class HUDElement_Mirror : public HUDElement {
 public:
  HUDElement_Mirror();
  ~HUDElement_Mirror() override;
  void CreateDeviceObjects() override;
  void WarmUp() override;
  void ReleaseDeviceObjects() override;
  void Start() override;
  void Update(float seconds) override;
  void Draw() override;

  platform::gfx::Texture* Texture = nullptr;         // A8R8G8B8, render target
  platform::gfx::Surface* ResolveSurface = nullptr;  // its level 0, while multisampled
  platform::gfx::Surface* RenderSurface = nullptr;   // its level 0, or the multisampled target
  platform::gfx::Surface* DepthSurface = nullptr;    // D24S8
  int32_t TargetWidth = 0, TargetHeight = 0;
  ViewRecord MirrorView;  // with its own empty HUD list

  // The scene behind the watched car into the mirror's target, `width` x
  // `height` pixels of it; every state of the device, the current view and
  // the renderer's camera are put back afterwards.
  void ScenePass(int32_t width, int32_t height);
};

// The render target of a mirror rectangle (HUD units) at `ppuX` x `ppuY`
// pixels per unit: each side less 20 units in pixels, rounded up, plus 17,
// cut down to a multiple of 16; 0 for a size that is not a number, at most
// 8192.
void MirrorTargetSize(float x0, float y0, float x1, float y1, float ppuX, float ppuY, int32_t* width,
                      int32_t* height);
// How far the mirror at fade `alpha` pushes what lies below it, in pixels.
float MirrorSlideFor(float alpha, float ppuY);

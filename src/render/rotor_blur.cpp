#include "render/rotor_blur.h"

#include "render/renderer.h"

platform::gfx::Texture* RotorBlurTexture = nullptr;

// The models that carry rotor materials arrive with the model loader; until
// then no material asks for the texture, so it is made and dropped at once.
void CreateRotorBlurTexture() {
  if (!DeviceD3D) return;
  gfx::SafeRelease(RotorBlurTexture);
  if (FAILED(DeviceD3D->CreateTexture(128, 128, 3, gfx::D3DUSAGE_RENDERTARGET, gfx::D3DFMT_A8R8G8B8,
                                      gfx::D3DPOOL_DEFAULT, &RotorBlurTexture)))
    RotorBlurTexture = nullptr;
  bool materialFound = false;
  if (!materialFound) gfx::SafeRelease(RotorBlurTexture);
}

void ReleaseRotorBlurTexture() {
  gfx::SafeRelease(RotorBlurTexture);
}

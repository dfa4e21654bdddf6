#pragma once

#include <atomic>
#include <cstdint>

#include "platform/gfx/gfx.h"

// PTX textures, loading by name, the renderer's global textures, the
// generated textures (environment cubes, one-colour textures, the water bump
// texture) and the warm-up that makes the driver take every texture and
// buffer before a race's first frame.
//
// PTX file (little-endian): u32 flags (bit 0 block-compressed, bits 8..31
// bit depth 16, 24 or 32), u32 width, u32 height, u32 levels (bits 0..7 the
// stored mip levels, bits 8..31 a user value); then per level, largest
// first, u32 data size, u32 alternative size (0 for a level stored plainly)
// and the level exactly as the surface lays it out.

namespace gfx = platform::gfx;

// Textures made by LoadPtx, CreateSolidColorTexture and the rotor blur and
// not yet released.
extern std::atomic<int32_t> LiveTextureCount;
// Mip levels larger than this are skipped when there are smaller ones.
extern uint32_t TextureSizeLimit;

// A managed texture, or null (missing file, unknown format, corrupt levels).
gfx::Texture* LoadPtx(const char* path, uint32_t* userValue);
// "folder\name" (or name alone without a folder) with the extension replaced
// by "PTX", then LoadPtx.
gfx::Texture* LoadTexture(const char* name, const char* folder, uint32_t* userValue);
// Releases the texture in the slot, when there is one, and clears the slot.
void ReleaseTexture(gfx::Texture*& slot);

// The smallest power of two that is at least n, and at least 2.
uint32_t NextPowerOfTwo(uint32_t n);
// 4 x 4 A8R8G8B8 managed texture of one texel value, or null.
gfx::Texture* CreateSolidColorTexture(uint32_t colour);

// ---- Global textures of "stdstuff" -----------------------------------------
enum GlobalTextureId : int {
  kTexFont1,
  kTexFont1Big,
  kTexEngineFont1,
  kTexPfeile,
  kTexZiel,
  kTexNeedles1,
  kTexHUDIcons,
  kTexCarlist,
  kTexTachoCombi,
  kTexMap,
  kTexMap2,
  kTexInfoTop,
  kTexInfoBtm,
  kTexDistInfo,
  kTexEvent,
  kTexNitro,
  kTexShifter,
  kTexMapInfos,
  kTexBlurMask,
  kTexBlurMaskMH,
  kTexBlurMaskST,
  kTexColorMask,
  kTexEscape,
  kTexWhite,
  kTexSkid1,
  kTexParticle1,
  kTexParticle2,
  kTexLensflare,
  kTexExplDeb,
  kTexExplFire,
  kTexSpark,
  kTexWDrop,
  kTexStone,
  kTexFilmstreifen,
  kTexQTVLogo,
  kTexReplayUI,
  kTexCarShadow,
  kTexLiquidSilver,
  kTexDaytonaP,
  kTexAvusGalaxy,
  kTexDSymbol,
  kTexElemente,
  kTexDirt,
  kTexScratch,
  kTexNoise,
  kGlobalTextureCount
};
extern gfx::Texture* GlobalTextures[kGlobalTextureCount];
// The two 4 x 4 one-colour textures: white, and 0x808080FF that model
// drawing binds on stage 1 in place of a missing texture.
extern gfx::Texture* SolidWhiteTexture;
extern gfx::Texture* FlatNormalTexture;
// The file name a global texture is loaded under ("Font1.tga", ...).
const char* GlobalTextureName(int id);
// The global texture of that file name (case-insensitive), or null.
gfx::Texture* FindGlobalTexture(const char* name);
// Loads them in their order, running the HUD layout scripts between them.
void LoadGlobalTextures();
void ReleaseGlobalTextures();

// ---- Environment cubes ---------------------------------------------------------
extern gfx::CubeTexture* SkyEnvCubes[6];
extern gfx::CubeTexture* StaticEnvCube;  // 64 x 64, one level, A8R8G8B8
// Edge 64, A8R8G8B8, managed; five levels when the device mip-maps cubes.
gfx::CubeTexture* CreateEnvCubeTexture();
// Fills every level of every face from SunDirection, SunCol and AmbCol:
// mode 0 the sun's diffuse light, 1 a tight highlight, 2 a wide glow, 3 the
// highlight with a sun-disc alpha. A cube of another format is cleared.
void GenerateSkyEnvCube(gfx::CubeTexture* cube, int mode, bool addAmbient);
// Replaces the colours of StaticEnvCube by a 192 x 256 cross image (TGA
// type 2, 24 or 32 bits), keeping its alpha.
void LoadEnvCubeTga(const char* path);

// ---- Water bump texture ----------------------------------------------------------
extern gfx::Texture* WaterBumpTexture;
extern float WaterAnim[4];
void LoadWaterBumpTexture();
void ReleaseWaterBumpTexture();

// ---- Warm-up -------------------------------------------------------------------
void WarmUpTexture(gfx::BaseTexture* texture);
void WarmUpVertexBuffer(gfx::VertexBuffer* buffer, uint32_t stride);
// After a race load and after a device reset.
void WarmUpResources();

/*
 * Reduces a scenario texture to one average colour and keeps the result per texture index, so the
 * texture is locked and summed again only when a different texture pointer turns up in that slot.
 */
#include "world/ground_colour.h"

#include "platform/gfx/gfx.h"
#include "state/scenario_records.h"

namespace gfx = platform::gfx;

namespace {

struct CachedColour {
  const gfx::Texture* texture = nullptr;
  uint32_t colour = 0x808080;
};
CachedColour g_Colours[kMaxScenarioTextures];

uint32_t AverageOfSmallestLevel(gfx::Texture* texture) {
  const uint32_t level = texture->GetLevelCount() - 1;
  gfx::D3DSURFACE_DESC desc{};
  if (gfx::FAILED(texture->GetLevelDesc(level, &desc))) return 0x808080;
  if (desc.Format != gfx::D3DFMT_A8R8G8B8 && desc.Format != gfx::D3DFMT_X8R8G8B8) return 0x808080;
  gfx::D3DLOCKED_RECT lr{};
  if (gfx::FAILED(texture->LockRect(level, &lr, nullptr, gfx::D3DLOCK_READONLY))) return 0x808080;
  uint64_t sum[3] = {0, 0, 0};
  for (uint32_t y = 0; y < desc.Height; ++y) {
    // Rows are stepped by Pitch, which may be larger than Width x 4.
    const uint32_t* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch);
    for (uint32_t x = 0; x < desc.Width; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += (row[x] >> (16 - 8 * c)) & 0xFF;
  }
  texture->UnlockRect(level);
  const uint64_t n = uint64_t(desc.Width) * desc.Height;
  if (n == 0) return 0x808080;
  // The division drops the remainder: two texels with red 255 and 0 give 127.
  return uint32_t(sum[0] / n) << 16 | uint32_t(sum[1] / n) << 8 | uint32_t(sum[2] / n);
}

}  // namespace

uint32_t ScenarioTextureColour(int32_t index) {
  if (index < 0 || index >= ScenarioTextureCount || index >= kMaxScenarioTextures) return 0x808080;
  gfx::Texture* texture = ScenarioTextures[index];
  if (!texture) return 0x808080;
  CachedColour& c = g_Colours[index];
  if (c.texture != texture) {
    c.colour = AverageOfSmallestLevel(texture);
    // Stored for the grey fallback too, so a texture that cannot be read is not tried again on
    // each call.
    c.texture = texture;
  }
  return c.colour;
}

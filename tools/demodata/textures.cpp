// The renderer's global textures of "stdstuff" (and the two of "Traffic"),
// painted from code as PTX files: gradients, masks, a font-sheet grid,
// noise and the particles' atlas, each with its mip chain, so that the
// renderer loads every one of them on start-up.
#include <cmath>
#include <cstdint>
#include <string>

#include "demodata.h"
#include "writers/ptx_writer.h"

namespace {

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

uint32_t Hash(uint32_t x, uint32_t y) {
  uint32_t h = x * 374761393u + y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

enum class Paint { Gradient, Radial, Font, Noise, White, Sprite, Stripes, ParticleAtlas };

struct TextureSpec {
  const char* path;  // game-tree path of the PTX file
  uint32_t size;
  Paint paint;
  uint32_t tint;  // 0xRRGGBB
};

// Sizes are small; "Font1_big" gets a sheet of 16 x 16 character cells
// (the engine's two bitmap fonts are written with the fonts, the panels'
// pictures and the arrows with the HUD's panels).
constexpr TextureSpec kTextures[] = {
    {"stdstuff/Font1_big.PTX", 512, Paint::Font, 0xFFFFFF},
    {"stdstuff/Ziel.PTX", 64, Paint::Stripes, 0xFFFFFF},
    {"stdstuff/Needles1.PTX", 128, Paint::Sprite, 0xFF3020},
    {"stdstuff/HUDIcons.PTX", 128, Paint::Sprite, 0x40C0FF},
    {"stdstuff/carlist.PTX", 128, Paint::Gradient, 0x3060A0},
    {"stdstuff/shifter.PTX", 64, Paint::Sprite, 0xC0C0C0},
    {"stdstuff/BlurMask.PTX", 64, Paint::Radial, 0xFFFFFF},
    {"stdstuff/BlurMask_MH.PTX", 64, Paint::Radial, 0xFFFFFF},
    {"stdstuff/BlurMask_ST.PTX", 64, Paint::Radial, 0xFFFFFF},
    {"stdstuff/ColorMask.PTX", 64, Paint::Gradient, 0xFFF0E0},
    {"stdstuff/Escape.PTX", 64, Paint::Sprite, 0xFFFFFF},
    {"stdstuff/White.PTX", 4, Paint::White, 0xFFFFFF},
    {"stdstuff/skid1.PTX", 64, Paint::Stripes, 0x202020},
    {"stdstuff/particle1.PTX", 64, Paint::Sprite, 0xC0C0C0},
    {"stdstuff/particle2.PTX", 128, Paint::ParticleAtlas, 0xFFFFFF},
    {"stdstuff/lensflare.PTX", 64, Paint::Radial, 0xFFE0A0},
    {"stdstuff/expldeb.PTX", 64, Paint::Noise, 0x604020},
    {"stdstuff/explfire.PTX", 64, Paint::Sprite, 0xFF8020},
    {"stdstuff/spark.PTX", 16, Paint::Sprite, 0xFFE080},
    {"stdstuff/wdrop.PTX", 16, Paint::Sprite, 0x80C0FF},
    {"stdstuff/stone.PTX", 16, Paint::Noise, 0x807060},
    {"stdstuff/Filmstreifen.PTX", 128, Paint::Stripes, 0x101010},
    {"stdstuff/QTV_logo.PTX", 64, Paint::Radial, 0xFF2040},
    {"stdstuff/ReplayUI.PTX", 128, Paint::Sprite, 0xE0E0E0},
    {"stdstuff/carshdw.PTX", 64, Paint::Radial, 0x000000},
    {"stdstuff/LiquidSilver.PTX", 128, Paint::Gradient, 0xC0C8D0},
    {"stdstuff/DaytonaP.PTX", 128, Paint::Stripes, 0xE04020},
    {"stdstuff/AvusGalaxy.PTX", 128, Paint::Noise, 0x4040A0},
    {"stdstuff/d_symbol.PTX", 32, Paint::Sprite, 0xFFFFFF},
    {"Traffic/Dirt.PTX", 128, Paint::Noise, 0x705030},
    {"Traffic/Scratch.PTX", 128, Paint::Stripes, 0xD0D0D0},
    {"stdstuff/Noise.PTX", 64, Paint::Noise, 0xFFFFFF},
    {"stdstuff/wasserbump.PTX", 64, Paint::Noise, 0x8080FF},
};

uint32_t Levels(uint32_t size) {
  uint32_t n = 1;
  while (size > 1) size >>= 1, ++n;
  return n;
}

uint32_t PaintTexel(const TextureSpec& t, uint32_t x, uint32_t y, uint32_t level) {
  uint32_t n = t.size >> level ? t.size >> level : 1;
  float fx = (float(x) + 0.5f) / float(n), fy = (float(y) + 0.5f) / float(n);
  uint32_t r = (t.tint >> 16) & 0xFF, g = (t.tint >> 8) & 0xFF, b = t.tint & 0xFF;
  auto scaled = [&](float k, uint32_t a) {
    return Argb(a, uint32_t(float(r) * k), uint32_t(float(g) * k), uint32_t(float(b) * k));
  };
  switch (t.paint) {
    case Paint::White:
      return 0xFFFFFFFFu;
    case Paint::Gradient:
      return scaled(0.35f + 0.65f * (1.0f - fy), 0xFF);
    case Paint::Radial: {
      float d = std::sqrt((fx - 0.5f) * (fx - 0.5f) + (fy - 0.5f) * (fy - 0.5f)) * 2.0f;
      float k = d < 1.0f ? 1.0f - d : 0.0f;
      return scaled(1.0f, uint32_t(k * 255.0f));
    }
    case Paint::Sprite: {
      float d = std::sqrt((fx - 0.5f) * (fx - 0.5f) + (fy - 0.5f) * (fy - 0.5f)) * 2.0f;
      float k = d < 1.0f ? 1.0f - d * d : 0.0f;
      return scaled(0.5f + 0.5f * k, uint32_t(k * 255.0f));
    }
    case Paint::Stripes:
      return scaled(((x * 8 / n + y * 8 / n) & 1) ? 1.0f : 0.3f, 0xFF);
    case Paint::Noise: {
      // The same noise at every level: each level samples the base grid.
      uint32_t h = Hash(x << level, y << level);
      return scaled(float(h & 0xFF) / 255.0f, 0xFF);
    }
    case Paint::ParticleAtlas: {
      // The particles' atlas: a smoke puff in the red channel of the cell
      // u 0..1/8, v 0..1/4; flames in the green channel of the cells
      // u 1/2..1 (explosion fire) and u 0..1/4, v 1/2..1 (fire).
      auto puff = [&](float u0, float v0, float u1, float v1, float falloff) {
        if (fx < u0 || fx >= u1 || fy < v0 || fy >= v1) return 0.0f;
        const float dx = (fx - u0) / (u1 - u0) * 2 - 1, dy = (fy - v0) / (v1 - v0) * 2 - 1;
        const float d = std::sqrt(dx * dx + dy * dy);
        const float grain = 0.75f + 0.25f * float(Hash(x << level, y << level) & 0xFF) / 255.0f;
        return d < 1.0f ? std::pow(1.0f - d, falloff) * grain : 0.0f;
      };
      const float smoke = puff(0, 0, 0.125f, 0.25f, 0.8f);
      const float flame = std::fmax(puff(0.5f, 0, 1, 1, 1.5f), puff(0, 0.5f, 0.25f, 1, 1.5f));
      return Argb(0xFF, uint32_t(smoke * 255.0f), uint32_t(flame * 255.0f), 0);
    }
    case Paint::Font: {
      // 16 x 16 cells, each with a frame and a cell-dependent bar: a stand-in
      // for glyphs that shows where every character cell lies.
      uint32_t cell = n / 16 ? n / 16 : 1;
      uint32_t cx = x % cell, cy = y % cell, code = (y / cell) * 16 + x / cell;
      bool frame = cx == 0 || cy == 0;
      bool bar =
          cy > cell / 4 && cy < cell - cell / 4 && cx > 1 && cx < 2 + (code % (cell > 2 ? cell - 2 : 1));
      return frame || bar ? 0xFFFFFFFFu : 0x00FFFFFFu;
    }
  }
  return 0;
}

void WriteTextures(const demodata::Tree& tree) {
  for (const TextureSpec& t : kTextures) {
    testsupport::PtxFile file =
        testsupport::MakeArgbPtx(t.size, t.size, Levels(t.size),
                                 [&](uint32_t x, uint32_t y, uint32_t l) { return PaintTexel(t, x, y, l); });
    demodata::WriteFile(tree.game, t.path, testsupport::BuildPtx(file));
  }
}

demodata::Registrar g_Textures(30, "textures", WriteTextures);

}  // namespace

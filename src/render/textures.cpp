/*
 * Reads PTX textures into managed device textures, keeps the table of textures the renderer
 * shares, computes sky cubes and draws once with loaded resources to warm them up. A texture name
 * goes through LoadTexture, which builds the path, to LoadPtx, which checks the file and fills the
 * levels; LoadGlobalTextures runs that for each row of one list. Sky cubes go from the sun and
 * ambient globals through SkyTerms to SkyTexel, with finished texels remembered under a mutex.
 * LiveTextureCount rises when a loader here succeeds and falls in ReleaseTexture, so textures
 * handed out by those loaders should be released there. Cubes are not counted.
 */
#include "render/textures.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/models/mox_model.h"
#include "render/models/tree_table.h"
#include "render/render_hooks.h"
#include "render/renderer.h"
#include "render/shader_tables.h"
#include "state/scenario_light.h"
#include "state/scenario_records.h"
#include "state/views.h"

std::atomic<int32_t> LiveTextureCount{0};
uint32_t TextureSizeLimit = 8192;
gfx::Texture* GlobalTextures[kGlobalTextureCount] = {};
gfx::Texture* SolidWhiteTexture = nullptr;
gfx::Texture* FlatNormalTexture = nullptr;
gfx::CubeTexture* SkyEnvCubes[6] = {};
gfx::CubeTexture* StaticEnvCube = nullptr;
gfx::Texture* WaterBumpTexture = nullptr;
float WaterAnim[4] = {0, 0, 0, 0};

namespace {

constexpr uint32_t kPtxHeaderBytes = 16;
constexpr uint32_t kPtxLevelHeaderBytes = 8;

// Flags 0x2001 mean compressed with depth 32, hence DXT5; flags 0x1800 mean plain with depth 24,
// hence X8R8G8B8. Another depth gives D3DFMT_UNKNOWN, which LoadPtx refuses before it creates
// anything.
gfx::D3DFORMAT PtxFormat(uint32_t flags) {
  bool compressed = flags & 1;
  uint32_t depth = flags >> 8;
  if (compressed)
    return depth == 16 || depth == 24 ? gfx::D3DFMT_DXT1
           : depth == 32              ? gfx::D3DFMT_DXT5
                                      : gfx::D3DFMT_UNKNOWN;
  switch (depth) {
    case 16:
      return gfx::D3DFMT_X1R5G5B5;
    case 24:
      return gfx::D3DFMT_X8R8G8B8;
    case 32:
      return gfx::D3DFMT_A8R8G8B8;
    default:
      return gfx::D3DFMT_UNKNOWN;
  }
}

// The global textures in their load order; a layout script runs after the
// entries that name one.
struct GlobalTextureEntry {
  const char* name;
  // Null when the name already carries its whole path, as the combi.tga row does.
  const char* folder;
  int layoutAfter;  // kHudLayout..., -1 none
};
// Row i fills GlobalTextures[i], so the rows must stay in the order of GlobalTextureId. Too few
// rows would still compile and leave null names at the end, which FindGlobalTexture would hand to
// strcasecmp.
constexpr GlobalTextureEntry kGlobalTextureList[kGlobalTextureCount] = {
    {"Font1.tga", "stdstuff", -1},
    {"Font1_big.tga", "stdstuff", -1},
    {"EngineFont1.tga", "stdstuff", -1},
    {"Pfeile.tga", "stdstuff", -1},
    {"Ziel.tga", "stdstuff", -1},
    {"Needles1.tga", "stdstuff", -1},
    {"HUDIcons.tga", "stdstuff", -1},
    {"carlist.tga", "stdstuff", -1},
    {"stdstuff\\tachos\\combi.tga", nullptr, kHudLayoutCombi},
    {"map.tga", "stdstuff", -1},
    {"map2.tga", "stdstuff", kHudLayoutMap},
    {"info_top.tga", "stdstuff", kHudLayoutInfoTop},
    {"info_btm.tga", "stdstuff", kHudLayoutInfoBtm},
    {"distinfo.tga", "stdstuff", kHudLayoutDistInfo},
    {"event.tga", "stdstuff", kHudLayoutEvent},
    {"nitro.tga", "stdstuff", -1},
    {"shifter.tga", "stdstuff", -1},
    {"mapinfos.tga", "stdstuff", -1},
    {"BlurMask.tga", "stdstuff", -1},
    {"BlurMask_MH.tga", "stdstuff", -1},
    {"BlurMask_ST.tga", "stdstuff", -1},
    {"ColorMask.tga", "stdstuff", -1},
    {"Escape.tga", "stdstuff", -1},
    {"White.tga", "stdstuff", -1},
    {"skid1.tga", "stdstuff", -1},
    {"particle1.tga", "stdstuff", -1},
    {"particle2.tga", "stdstuff", -1},
    {"lensflare.tga", "stdstuff", -1},
    {"expldeb.tga", "stdstuff", -1},
    {"explfire.tga", "stdstuff", -1},
    {"spark.tga", "stdstuff", -1},
    {"wdrop.tga", "stdstuff", -1},
    {"stone.tga", "stdstuff", -1},
    {"Filmstreifen.tga", "stdstuff", -1},
    {"QTV_logo.tga", "stdstuff", -1},
    {"ReplayUI.tga", "stdstuff", -1},
    {"carshdw.tga", "stdstuff", -1},
    {"LiquidSilver.tga", "stdstuff", -1},
    {"DaytonaP.tga", "stdstuff", -1},
    {"AvusGalaxy.tga", "stdstuff", -1},
    {"d_symbol.tga", "stdstuff", -1},
    {"Elemente.tga", "stdstuff", -1},
    {"Dirt.tga", "Traffic", -1},
    {"Scratch.tga", "Traffic", -1},
    {"Noise.tga", "stdstuff", -1},
};

uint8_t ToByte(float v) {
  v *= 255.0f;
  // Written as a negated comparison so that NaN also becomes 0. The upper bound is tested before
  // the cast because converting an out-of-range float to uint8_t is undefined. The cast truncates:
  // 0.5 gives 127.5 and so 127.
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : uint8_t(v);
}

// ---- Sky environment cubes ----
//
// Texel (r, c) of a face of edge n looks along the face's axis offset by
// u = (c - (n - 1) / 2) / h and v = (r - (n - 1) / 2) / h, h = n / 2:
// +X (1, -v, -u), -X (-1, -v, u), +Y (u, 1, v), -Y (u, -1, -v),
// +Z (u, -v, 1), -Z (-u, -v, -1), divided by its length. The squares of the
// length are summed in the order of the components, so the faces fall into
// three sums: (1 + v^2) + u^2 for X, (u^2 + 1) + v^2 for Y and
// (u^2 + v^2) + 1 for Z. Per sum, level and texel the table holds u / len,
// v / len and 1 / len, from which every face's direction follows by order
// and sign alone, exactly as if divided there.

struct UnitOffsets {
  float u, v, w;
};

enum LengthSum { kSumX, kSumY, kSumZ };

LengthSum SumOf(gfx::D3DCUBEMAP_FACES face) {
  switch (face) {
    case gfx::D3DCUBEMAP_FACE_POSITIVE_X:
    case gfx::D3DCUBEMAP_FACE_NEGATIVE_X:
      return kSumX;
    case gfx::D3DCUBEMAP_FACE_POSITIVE_Y:
    case gfx::D3DCUBEMAP_FACE_NEGATIVE_Y:
      return kSumY;
    default:
      return kSumZ;
  }
}

// The table of one level of edge n and one sum, row by row.
void FillUnitOffsets(int n, LengthSum sum, UnitOffsets* out) {
  const float h = float(n / 2);
  for (int r = 0; r < n; ++r) {
    // Samples texel centres, so the outermost ones stay inside the face's border. With n = 64, h
    // is 32 and the offsets run from -31.5 / 32 = -0.984375 to +0.984375.
    const float v = (float(r) - float(n - 1) / 2.0f) / h;
    for (int c = 0; c < n; ++c) {
      const float u = (float(c) - float(n - 1) / 2.0f) / h;
      float len2;
      // The three sums are equal on paper, but float addition depends on its order; folding the
      // branches into one could change the last bit of some directions.
      if (sum == kSumX)
        len2 = 1.0f + v * v + u * u;
      else if (sum == kSumY)
        len2 = u * u + 1.0f + v * v;
      else
        len2 = u * u + v * v + 1.0f;
      const float len = std::sqrt(len2);
      *out++ = UnitOffsets{u / len, v / len, 1.0f / len};
    }
  }
}

// The tables of the last edge asked for, kept: every sky cube has the same
// edge, and its levels' tables are asked for in turn, face after face.
const UnitOffsets* UnitOffsetTable(int n, LengthSum sum) {
  struct Kept {
    int n = 0;
    std::vector<UnitOffsets> t;
  };
  // One table per sum and per power-of-two range of the edge, so the levels of a mip chain do not
  // evict each other. These statics have no lock of their own: GenerateSkyEnvCube calls in while
  // it holds g_SkyCubeMemoMutex.
  static Kept kept[3][16];
  // The slot is the position of the highest set bit of n, at most 15: 64 gives 6 and 32 gives 5.
  int slot = 0;
  while (slot < 15 && (n >> slot) > 1) ++slot;
  Kept& k = kept[sum][slot];
  // Edges such as 64 and 100 share slot 6, so the stored edge decides whether the table fits. A
  // refill for another edge invalidates a pointer returned earlier for that slot.
  if (k.n != n) {
    k.t.resize(size_t(n) * size_t(n));
    FillUnitOffsets(n, sum, k.t.data());
    k.n = n;
  }
  return k.t.data();
}

// The direction of a texel of `face` from its table entry.
inline void FaceDirection(gfx::D3DCUBEMAP_FACES face, const UnitOffsets& t, float d[3]) {
  switch (face) {
    case gfx::D3DCUBEMAP_FACE_POSITIVE_X:
      d[0] = t.w, d[1] = -t.v, d[2] = -t.u;
      break;
    case gfx::D3DCUBEMAP_FACE_NEGATIVE_X:
      d[0] = -t.w, d[1] = -t.v, d[2] = t.u;
      break;
    case gfx::D3DCUBEMAP_FACE_POSITIVE_Y:
      d[0] = t.u, d[1] = t.w, d[2] = t.v;
      break;
    case gfx::D3DCUBEMAP_FACE_NEGATIVE_Y:
      d[0] = t.u, d[1] = -t.w, d[2] = -t.v;
      break;
    case gfx::D3DCUBEMAP_FACE_POSITIVE_Z:
      d[0] = t.u, d[1] = -t.v, d[2] = t.w;
      break;
    default:
      d[0] = -t.u, d[1] = -t.v, d[2] = -t.w;
      break;
  }
}

// What stays the same for every texel of one cube.
struct SkyTerms {
  float s[3];    // unit sun direction
  float sun[3];  // sun colour
  float amb[3];  // ambient colour, or 0 without it
  int mode;
  bool dimmed;
};

// The texel value of a sky environment cube for the sun term k = d . s.
uint32_t SkyTexel(const SkyTerms& sky, float k) {
  const float kp = k > 0.0f ? k : 0.0f;
  // Mode 0 cuts the light off behind the terminator, mode 2 wraps it round (k = -1, 0, 1 give 0,
  // 0.5, 1) and the others cube it (k = 0.5 gives 0.125). When dimmed, the cubed term takes 0.33
  // here and again with the whole channel below, about 0.11 in all.
  float t;
  if (sky.mode == 0)
    t = kp;
  else if (sky.mode == 2)
    t = (k + 1.0f) / 2.0f;
  else
    t = kp * kp * kp * (sky.dimmed ? 0.33f : 1.0f);
  float ch[3];
  // A channel may exceed 1, for instance (1 x 1 + 0.5) x 0.9 = 1.35. It is clamped only in ToByte,
  // so the average that modes 0 and 1 use as alpha is taken from the unclamped values.
  for (int i = 0; i < 3; ++i) {
    ch[i] = t * sky.sun[i] + sky.amb[i];
    ch[i] *= 0.9f;
    if (sky.dimmed) ch[i] *= 0.33f;
  }
  float alpha;
  if (sky.mode == 0 || sky.mode == 1) {
    alpha = (ch[0] + ch[1] + ch[2]) / 3.0f;
  } else if (sky.mode == 2) {
    // Below k = 0.15 the glow stays under one step of the byte: e^0.9 - 1
    // is 1.46 of e^6 - 1 = 402, x 0.77 x 255 = 0.71.
    if (kp < 0.15f) {
      alpha = 0.0f;
    } else {
      // Rescales the exponential so that it runs from 0 at kp = 0 to 0.77 at kp = 1, byte 196. It
      // falls off fast: kp = 0.5 gives about 0.037, byte 9. Dimming takes the peak down to 0.077,
      // byte 19.
      const float e6 = std::exp(6.0f);
      alpha = (std::exp(6.0f * kp) - 1.0f) / (e6 - 1.0f) * 0.77f * (sky.dimmed ? 0.1f : 1.0f);
    }
  } else if (kp < 0.8f) {
    // More than 36 degrees from the sun: outside the 30-degree disc.
    alpha = 0.0f;
  } else {
    // Rounding can leave the dot product of two unit vectors just above 1.
    float a = std::acos(kp < 1.0f ? kp : 1.0f) * 57.29578f;
    // The factor 1.05 with the clamp below makes a flat core: b is already 1 within about 1.4
    // degrees of the sun.
    float b = (1.0f - a / 30.0f) * 1.05f;
    b = b < 0.0f ? 0.0f : b > 1.0f ? 1.0f : b;
    // The square of 0.77 b^4 falls with the eighth power of b. The core has alpha 0.593, byte 151;
    // at 10 degrees b is 0.7 and alpha about 0.034, byte 8.
    float q = b * b * b * b * 0.77f;
    alpha = q * q;
  }
  return uint32_t(ToByte(alpha)) << 24 | uint32_t(ToByte(ch[0])) << 16 | uint32_t(ToByte(ch[1])) << 8 |
         ToByte(ch[2]);
}

// Remembered texels carry no face labels; their place in the vector follows from this order, both
// when they are made and when they are copied back.
const gfx::D3DCUBEMAP_FACES kFaceOrder[6] = {
    gfx::D3DCUBEMAP_FACE_POSITIVE_X, gfx::D3DCUBEMAP_FACE_NEGATIVE_X, gfx::D3DCUBEMAP_FACE_NEGATIVE_Y,
    gfx::D3DCUBEMAP_FACE_POSITIVE_Z, gfx::D3DCUBEMAP_FACE_NEGATIVE_Z, gfx::D3DCUBEMAP_FACE_POSITIVE_Y};

}  // namespace

// Checks the header and the space needed before it asks the device for anything, then reads the
// kept levels straight into locked texture memory. Each return after the open closes the file.
// userValue is written once the size check has passed, so it may be set although null is returned;
// after an earlier failure it is untouched.
gfx::Texture* LoadPtx(const char* path, uint32_t* userValue) {
  if (!DeviceD3D || !path) return nullptr;
  GameFile* f = OpenGameFile(path);
  if (!f) return nullptr;
  uint8_t header[kPtxHeaderBytes];
  if (ReadGameFile(f, header, kPtxHeaderBytes) != kPtxHeaderBytes) {
    DebugLog("LoadPtx: \"%s\": %u bytes cannot hold the header\n", path, f->size);
    CloseGameFile(f);
    return nullptr;
  }
  const ByteReader h(header);
  uint32_t flags = h.U32(0), width = h.U32(4), height = h.U32(8), levelWord = h.U32(12);
  // The low byte is the level count and the rest the user value: 0x0503 means 3 levels and user
  // value 5.
  uint32_t levels = levelWord & 0xFF;
  gfx::D3DFORMAT format = PtxFormat(flags);
  if (format == gfx::D3DFMT_UNKNOWN || width == 0 || height == 0 || levels == 0 || width > 16384 ||
      height > 16384 || levels > gfx::FullMipCount(width, height)) {
    DebugLog("LoadPtx: \"%s\": bad header (flags 0x%x, %ux%u, %u levels)\n", path, flags, width, height,
             levels);
    CloseGameFile(f);
    return nullptr;
  }
  // Drop the largest levels while they exceed the size limit and smaller ones remain.
  uint32_t skip = 0;
  // With the limit at 8192, a 16384 x 4096 texture of several levels becomes 8192 x 2048 with skip
  // = 1. A texture with one level keeps its size however large it is. From here on, width, height
  // and levels describe the kept part.
  while (levels > 1 && (width > TextureSizeLimit || height > TextureSizeLimit)) {
    width = width >> 1 ? width >> 1 : 1;
    height = height >> 1 ? height >> 1 : 1;
    --levels;
    ++skip;
  }
  // The kept levels must fit in what the file still holds; otherwise a tiny
  // damaged file would have the device make a huge texture before the read
  // runs short.
  uint64_t needed = uint64_t(skip) * kPtxLevelHeaderBytes;
  // Dropped levels count with their headers alone, as their data sizes are known only once those
  // headers are read. The sum is therefore a lower bound, and the reads below still check for a
  // short file.
  for (uint32_t level = 0; level < levels; ++level)
    needed += kPtxLevelHeaderBytes +
              gfx::LevelBytes(format, gfx::MipSize(width, level), gfx::MipSize(height, level));
  // A file too short for the header has already been turned away, which keeps the unsigned
  // subtraction from wrapping.
  if (needed > uint64_t(f->size) - kPtxHeaderBytes) {
    DebugLog("LoadPtx: \"%s\": %u bytes cannot hold %ux%u with %u levels\n", path, f->size, width, height,
             levels);
    CloseGameFile(f);
    return nullptr;
  }
  if (userValue) *userValue = levelWord >> 8;
  gfx::Texture* texture = nullptr;
  if (FAILED(DeviceD3D->CreateTexture(width, height, levels, 0, format, gfx::D3DPOOL_MANAGED, &texture))) {
    CloseGameFile(f);
    return nullptr;
  }
  bool ok = true;
  for (uint32_t i = 0; ok && i < skip; ++i) {
    uint8_t lh[kPtxLevelHeaderBytes];
    if (ReadGameFile(f, lh, kPtxLevelHeaderBytes) != kPtxLevelHeaderBytes) {
      ok = false;
      break;
    }
    const ByteReader levelHeader(lh);
    uint32_t size = levelHeader.U32(0), alt = levelHeader.U32(4);
    // A nonzero alternative size is the length actually stored. Dropped levels may therefore use
    // the alternative form, which the loop over the kept levels refuses.
    SkipGameFile(f, alt ? alt : size);
  }
  for (uint32_t level = 0; ok && level < levels; ++level) {
    uint8_t lh[kPtxLevelHeaderBytes];
    if (ReadGameFile(f, lh, kPtxLevelHeaderBytes) != kPtxLevelHeaderBytes) {
      ok = false;
      break;
    }
    const ByteReader levelHeader(lh);
    uint32_t size = levelHeader.U32(0), alt = levelHeader.U32(4);
    // The level index is relative to the reduced width and height, so 0 is the largest kept level,
    // not the largest in the file.
    size_t expected = gfx::LevelBytes(format, gfx::MipSize(width, level), gfx::MipSize(height, level));
    // The level must be stored plainly and hold exactly the level's bytes;
    // anything else would read past the locked memory or leave it short.
    if (alt != 0 || size != expected) {
      DebugLog("LoadPtx: \"%s\": level %u holds %u bytes (alternative %u), expected %zu\n", path,
               level + skip, size, alt, expected);
      ok = false;
      break;
    }
    gfx::D3DLOCKED_RECT lr;
    if (FAILED(texture->LockRect(level, &lr, nullptr, 0))) {
      ok = false;
      break;
    }
    // One read fills the whole level without regard to lr.Pitch, so it relies on the locked rows
    // lying back to back as LevelBytes counts them. The unlock follows a short read too, and the
    // loop then ends through ok.
    ok = ReadGameFile(f, lr.pBits, size) == size;
    texture->UnlockRect(level);
  }
  CloseGameFile(f);
  // Releases directly instead of through ReleaseTexture, because the texture has not been counted
  // yet and the counter would drop below the true number.
  if (!ok) {
    texture->Release();
    return nullptr;
  }
  LiveTextureCount.fetch_add(1);
  return texture;
}

// "Font1.tga" in "stdstuff" is opened as "stdstuff\Font1.PTX". The name check comes first, so a
// refused name never becomes a path.
gfx::Texture* LoadTexture(const char* name, const char* folder, uint32_t* userValue) {
  if (!name) return nullptr;
  if (!AcceptGameTreeName("A texture of the game data", folder ? folder : "", name)) return nullptr;
  char path[260];
  int n = folder ? std::snprintf(path, sizeof path, "%s\\%s", folder, name)
                 : std::snprintf(path, sizeof path, "%s", name);
  // snprintf returns the length it would have needed, so a value of 260 or more means a truncated
  // path, which could name a different file.
  if (n < 0 || size_t(n) >= sizeof path) return nullptr;
  if (!ReplaceExtension("PTX", path, sizeof path)) return nullptr;
  return LoadPtx(path, userValue);
}

void ReleaseTexture(gfx::Texture*& slot) {
  if (!slot) return;
  // Release returns the references left. A texture still held elsewhere stays in the count, though
  // this slot is cleared all the same.
  if (slot->Release() == 0) LiveTextureCount.fetch_sub(1);
  slot = nullptr;
}

// 0 gives 2, 5 gives 8 and 64 stays 64. The second loop condition stops at 0x80000000: one more
// shift would make p zero and the loop endless. A larger n therefore gets 0x80000000.
uint32_t NextPowerOfTwo(uint32_t n) {
  uint32_t p = 2;
  while (p < n && p < 0x80000000u) p <<= 1;
  return p;
}

gfx::Texture* CreateSolidColorTexture(uint32_t colour) {
  if (!DeviceD3D) return nullptr;
  gfx::Texture* t = nullptr;
  if (FAILED(DeviceD3D->CreateTexture(4, 4, 1, 0, gfx::D3DFMT_A8R8G8B8, gfx::D3DPOOL_MANAGED, &t)))
    return nullptr;
  gfx::D3DLOCKED_RECT lr;
  if (FAILED(t->LockRect(0, &lr, nullptr, 0))) {
    t->Release();
    return nullptr;
  }
  for (int y = 0; y < 4; ++y) {
    // Rows are lr.Pitch bytes apart, which can be more than the 16 bytes of four texels.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
    for (int x = 0; x < 4; ++x) row[x] = colour;
  }
  t->UnlockRect(0);
  LiveTextureCount.fetch_add(1);
  return t;
}

// ---- Global textures ----------------------------------------------------------------

const char* GlobalTextureName(int id) {
  return id >= 0 && id < kGlobalTextureCount ? kGlobalTextureList[id].name : nullptr;
}

// Compares with the name as listed, so an entry without a folder is found only by its full path.
// Null means an unknown name or a listed texture that is not loaded.
gfx::Texture* FindGlobalTexture(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < kGlobalTextureCount; ++i)
    if (strcasecmp(kGlobalTextureList[i].name, name) == 0) return GlobalTextures[i];
  return nullptr;
}

// Overwrites the slots without releasing what they hold, so ReleaseGlobalTextures must run before
// a second load.
void LoadGlobalTextures() {
  for (int i = 0; i < kGlobalTextureCount; ++i) {
    const GlobalTextureEntry& e = kGlobalTextureList[i];
    if (i == kTexNoise) {
      SolidWhiteTexture = CreateSolidColorTexture(0xFFFFFFFFu);
      // Red and green 0x80 with blue 0xFF read as a normal of about (0, 0, 1) once bytes are
      // expanded to -1..1, so the surface looks unperturbed.
      FlatNormalTexture = CreateSolidColorTexture(0x808080FFu);
    }
    GlobalTextures[i] = LoadTexture(e.name, e.folder, nullptr);
    if (!GlobalTextures[i]) DebugLog("LoadGlobalTextures: \"%s\" not loaded\n", e.name);
    // The layout hook runs even when its texture failed to load; an unset hook is passed over.
    if (e.layoutAfter >= 0 && g_RenderHooks.loadHudLayout[e.layoutAfter])
      g_RenderHooks.loadHudLayout[e.layoutAfter]();
  }
}

void ReleaseGlobalTextures() {
  for (gfx::Texture*& t : GlobalTextures) ReleaseTexture(t);
  ReleaseTexture(SolidWhiteTexture);
  ReleaseTexture(FlatNormalTexture);
}

// ---- Environment cubes ------------------------------------------------------------------

gfx::CubeTexture* CreateEnvCubeTexture() {
  if (!DeviceD3D) return nullptr;
  gfx::CubeTexture* cube = nullptr;
  // Five levels give edges 64, 32, 16, 8 and 4. The format is the one GenerateSkyEnvCube can
  // compute; it only clears others.
  if (FAILED(DeviceD3D->CreateCubeTexture(64, MipCubeTextures ? 5 : 1, 0, gfx::D3DFMT_A8R8G8B8,
                                          gfx::D3DPOOL_MANAGED, &cube)))
    return nullptr;
  return cube;
}

namespace {

// The texels of the last sky cubes made, by what they were made from: a race
// load makes several cubes of the same terms (five kinds), and a load of the
// same scenario makes them all again, under one of its few sun colours.
// Terms are compared bit for bit.
struct SkyCubeMemo {
  SkyTerms sky{};
  uint32_t width = 0, levels = 0;
  std::vector<uint32_t> texels;  // face after face, level after level, row after row
};
constexpr int kSkyCubeMemos = 16;  // at most 2 MB of 64-texel cubes
std::mutex g_SkyCubeMemoMutex;
SkyCubeMemo g_SkyCubeMemos[kSkyCubeMemos];
int g_SkyCubeMemoNext = 0;

// Compares field by field, since a memcmp of the whole struct would also read the padding after
// dimmed. Comparing bits makes 0.0 and -0.0 differ, which costs no more than a recomputation.
bool SameSkyTerms(const SkyTerms& a, const SkyTerms& b) {
  return std::memcmp(a.s, b.s, sizeof a.s) == 0 && std::memcmp(a.sun, b.sun, sizeof a.sun) == 0 &&
         std::memcmp(a.amb, b.amb, sizeof a.amb) == 0 && a.mode == b.mode && a.dimmed == b.dimmed;
}

// A cube of edge 64 with five levels has 6 x (4096 + 1024 + 256 + 64 + 16) = 32736 texels, or
// 130944 bytes.
size_t SkyCubeTexels(uint32_t width, uint32_t levels) {
  size_t n = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    const size_t edge = gfx::MipSize(width, level);
    n += edge * edge;
  }
  return 6 * n;
}

// Caller holds g_SkyCubeMemoMutex.
const SkyCubeMemo* FindSkyCube(const SkyTerms& sky, uint32_t width, uint32_t levels) {
  for (const SkyCubeMemo& m : g_SkyCubeMemos)
    if (m.width == width && m.levels == levels && !m.texels.empty() && SameSkyTerms(m.sky, sky)) return &m;
  return nullptr;
}

// Caller holds g_SkyCubeMemoMutex. The oldest memo makes room.
void KeepSkyCube(const SkyTerms& sky, uint32_t width, uint32_t levels, std::vector<uint32_t> texels) {
  // An incomplete set would shift the texels of later levels when copied back, so it is not
  // stored.
  if (texels.size() != SkyCubeTexels(width, levels)) return;
  SkyCubeMemo& m = g_SkyCubeMemos[g_SkyCubeMemoNext];
  // Replacement goes round the array by time of storing; a hit does not renew an entry.
  g_SkyCubeMemoNext = (g_SkyCubeMemoNext + 1) % kSkyCubeMemos;
  m.sky = sky;
  m.width = width;
  m.levels = levels;
  m.texels = std::move(texels);
}

}  // namespace

void GenerateSkyEnvCube(gfx::CubeTexture* cube, int mode, bool addAmbient) {
  if (!cube || !DeviceD3D || cube->GetLevelCount() == 0) return;
  gfx::D3DSURFACE_DESC desc;
  if (FAILED(cube->GetLevelDesc(0, &desc))) return;
  gfx::CubeTexture* target = cube;
  gfx::CubeTexture* staging = nullptr;
  // A texture in the default pool cannot be locked this way, so the texels go into a system-memory
  // cube of the same shape and are uploaded at the end.
  if (cube->GetPool() == gfx::D3DPOOL_DEFAULT) {
    if (FAILED(DeviceD3D->CreateCubeTexture(desc.Width, cube->GetLevelCount(), 0, desc.Format,
                                            gfx::D3DPOOL_SYSTEMMEM, &staging)))
      return;
    target = staging;
  }
  float s[3] = {SunDirection[0], SunDirection[1], SunDirection[2]};
  float len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  // A zero sun vector stays zero instead of dividing by zero. Each texel then gets k = 0, the same
  // colour in all directions.
  if (len > 0.0f)
    for (float& c : s) c /= len;
  const float sun[3] = {float((SunCol >> 16) & 0xFF) / 255.0f, float((SunCol >> 8) & 0xFF) / 255.0f,
                        float(SunCol & 0xFF) / 255.0f};
  const float amb[3] = {float((AmbCol >> 16) & 0xFF) / 255.0f, float((AmbCol >> 8) & 0xFF) / 255.0f,
                        float(AmbCol & 0xFF) / 255.0f};
  SkyTerms sky{{s[0], s[1], s[2]}, {sun[0], sun[1], sun[2]}, {}, mode, SunDimmed};
  // Without ambient light amb stays zero, so a change of AmbCol does not keep such a cube from
  // finding its memo.
  if (addAmbient)
    for (int i = 0; i < 3; ++i) sky.amb[i] = amb[i];
  const uint32_t levels = target->GetLevelCount();
  const bool argb = desc.Format == gfx::D3DFMT_A8R8G8B8;
  // Held over the whole fill, because kept points into the memos and UnitOffsetTable's statics
  // need the same protection. It is let go before the upload.
  std::unique_lock<std::mutex> memoLock(g_SkyCubeMemoMutex);
  const SkyCubeMemo* kept = argb ? FindSkyCube(sky, desc.Width, levels) : nullptr;
  std::vector<uint32_t> made;  // the texels of a new cube, for the memo
  if (argb && !kept) made.reserve(SkyCubeTexels(desc.Width, levels));
  bool whole = true;
  size_t at = 0;
  for (gfx::D3DCUBEMAP_FACES face : kFaceOrder) {
    for (gfx::DWORD level = 0; level < levels; ++level) {
      int n = int(gfx::MipSize(desc.Width, level));
      gfx::D3DLOCKED_RECT lr;
      if (FAILED(target->LockRect(face, level, &lr, nullptr, 0))) {
        whole = false;
        // Steps over the texels of the level that could not be locked, so that the next level
        // copies from its own place in the memo.
        at += size_t(n) * size_t(n);
        continue;
      }
      auto* bits = static_cast<uint8_t*>(lr.pBits);
      if (!argb) {
        std::memset(bits, 0, gfx::LevelBytes(desc.Format, uint32_t(n), uint32_t(n)));
      } else if (kept) {
        for (int r = 0; r < n; ++r, at += size_t(n))
          std::memcpy(bits + size_t(r) * size_t(lr.Pitch), kept->texels.data() + at, size_t(n) * 4);
      } else {
        const UnitOffsets* table = UnitOffsetTable(n, SumOf(face));
        for (int r = 0; r < n; ++r) {
          auto* row = reinterpret_cast<uint32_t*>(bits + size_t(r) * size_t(lr.Pitch));
          for (int c = 0; c < n; ++c) {
            float d[3];
            FaceDirection(face, table[size_t(r) * size_t(n) + size_t(c)], d);
            row[c] = SkyTexel(sky, d[0] * s[0] + d[1] * s[1] + d[2] * s[2]);
          }
          // Appends in the order in which the copy branch reads. After a failed lock nothing more
          // is gathered, and the set is not kept.
          if (whole) made.insert(made.end(), row, row + n);
        }
      }
      target->UnlockRect(face, level);
    }
  }
  if (argb && !kept && whole) KeepSkyCube(sky, desc.Width, levels, std::move(made));
  memoLock.unlock();
  if (staging) {
    DeviceD3D->UpdateTexture(staging, cube);
    staging->Release();
  }
}

void LoadEnvCubeTga(const char* path) {
  // Only level 0 is written below, so a cube with more levels would keep old colours in the
  // smaller ones.
  if (!StaticEnvCube || StaticEnvCube->GetLevelCount() != 1 || !path) return;
  GameFile* f = OpenGameFile(path);
  if (!f) return;
  uint8_t h[18];
  if (ReadGameFile(f, h, 18) != 18) {
    DebugLog("LoadEnvCubeTga: \"%s\": %u bytes cannot hold the header\n", path, f->size);
    CloseGameFile(f);
    return;
  }
  const ByteReader tga(h);
  int idLength = tga.U8(0), imageType = tga.U8(2), width = tga.U16(12), height = tga.U16(14),
      depth = tga.U8(16);
  // The image is a cross of 64-texel cells, three across and four down. Type 2 is uncompressed
  // true colour, so its pixels can be indexed directly.
  if (imageType != 2 || (depth != 24 && depth != 32) || width != 192 || height != 256) {
    DebugLog("LoadEnvCubeTga: \"%s\" is not a 192x256 true-colour cross\n", path);
    CloseGameFile(f);
    return;
  }
  SkipGameFile(f, uint32_t(idLength));
  const uint32_t bpp = uint32_t(depth / 8), bytes = 192u * 256u * bpp;
  std::vector<uint8_t> image(bytes);
  bool complete = ReadGameFile(f, image.data(), bytes) == bytes;
  CloseGameFile(f);
  if (!complete) {
    DebugLog("LoadEnvCubeTga: \"%s\" ends early\n", path);
    return;
  }
  // Bit 5 of the TGA descriptor byte says that the top row is stored first. Without it the file
  // starts at the bottom, and image row 0 is file row 255.
  bool topDown = (tga.U8(17) & 0x20) != 0;
  // Cells of the vertical cross (column, row from the top) per face; -Z is turned by 180 degrees.
  struct Cell {
    gfx::D3DCUBEMAP_FACES face;
    int col, row;
    bool turned;
  };
  const Cell cells[6] = {
      {gfx::D3DCUBEMAP_FACE_POSITIVE_X, 2, 1, false}, {gfx::D3DCUBEMAP_FACE_NEGATIVE_X, 0, 1, false},
      {gfx::D3DCUBEMAP_FACE_NEGATIVE_Y, 1, 2, false}, {gfx::D3DCUBEMAP_FACE_POSITIVE_Z, 1, 1, false},
      {gfx::D3DCUBEMAP_FACE_NEGATIVE_Z, 1, 3, true},  {gfx::D3DCUBEMAP_FACE_POSITIVE_Y, 1, 0, false}};
  for (const Cell& cell : cells) {
    gfx::D3DLOCKED_RECT lr;
    // A face that cannot be locked keeps its previous colours while the others are still replaced.
    if (FAILED(StaticEnvCube->LockRect(cell.face, 0, &lr, nullptr, 0))) continue;
    for (int r = 0; r < 64; ++r) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + r * lr.Pitch);
      for (int c = 0; c < 64; ++c) {
        // A turned cell is read backwards on both axes: texel (0, 0) of -Z comes from x = 64 + 63
        // = 127 and y = 192 + 63 = 255.
        int x = cell.col * 64 + (cell.turned ? 63 - c : c);
        int y = cell.row * 64 + (cell.turned ? 63 - r : r);
        int fileRow = topDown ? y : 255 - y;
        const uint8_t* p = &image[(size_t(fileRow) * 192 + size_t(x)) * bpp];
        // TGA stores blue, green, red. A fourth byte in the file is ignored, since the alpha comes
        // from the texel already in the cube.
        row[c] = (row[c] & 0xFF000000u) | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
    }
    StaticEnvCube->UnlockRect(cell.face, 0);
  }
}

// ---- Water bump texture ----------------------------------------------------------------

void LoadWaterBumpTexture() {
  // Releasing first lets a repeated call replace the texture without leaking it. When the new load
  // fails, the slot stays null and WaterAnim keeps its values.
  ReleaseWaterBumpTexture();
  char path[260] = "stdstuff\\wasserbump.tga";
  ReplaceExtension("PTX", path, sizeof path);
  WaterBumpTexture = LoadPtx(path, nullptr);
  if (WaterBumpTexture)
    for (float& v : WaterAnim) v = 0.0f;
}

void ReleaseWaterBumpTexture() {
  ReleaseTexture(WaterBumpTexture);
}

// ---- Warm-up ------------------------------------------------------------------------------

void WarmUpTexture(gfx::BaseTexture* texture) {
  if (!texture || !DeviceD3D) return;
  // The member order is dictated by the vertex format set below: position with rhw, diffuse,
  // specular, then one texture coordinate pair. XYZRHW positions are already in screen space and
  // need no matrices.
  struct Vertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
  };
  const Vertex tri[3] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0, 0},
                         {1, 0, 0, 1, 0xFFFFFFFFu, 0, 1, 0},
                         {0, 1, 0, 1, 0xFFFFFFFFu, 0, 0, 1}};
  DeviceD3D->SetVertexShader(nullptr);
  DeviceD3D->SetPixelShader(nullptr);
  DeviceD3D->SetFVF(gfx::D3DFVF_XYZRHW | gfx::D3DFVF_DIFFUSE | gfx::D3DFVF_SPECULAR | gfx::D3DFVF_TEX1);
  DeviceD3D->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  DeviceD3D->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
  DeviceD3D->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
  DeviceD3D->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
  DeviceD3D->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_DIFFUSE);
  DeviceD3D->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
  DeviceD3D->SetTexture(0, texture);
  DeviceD3D->DrawPrimitiveUP(gfx::D3DPT_TRIANGLELIST, 1, tri, sizeof(Vertex));
  // Unbinds the texture so that the device does not go on holding a reference to it.
  DeviceD3D->SetTexture(0, nullptr);
}

void WarmUpVertexBuffer(gfx::VertexBuffer* buffer, uint32_t stride) {
  // The declaration reads two floats per vertex, so a stride below 8 bytes would make neighbouring
  // vertices overlap.
  if (!buffer || !DeviceD3D || stride < 8) return;
  // A position-only program: declaration 24 reads the first two floats of
  // each vertex; vertex shader 3 and pixel shader 0 are the warm-up pair.
  if (!VertexDecls[24] || !VertexShaders[3] || !PixelShaders[0][0]) return;
  DeviceD3D->SetStreamSource(0, buffer, 0, stride);
  DeviceD3D->SetVertexDeclaration(VertexDecls[24]);
  // The matrix fills constants 0 to 3, which is why the extra vector goes into constant 4.
  DeviceD3D->SetVertexShaderConstantF(0, ViewProjMatrixT, 4);
  const float c4[4] = {2.0f, 1.0f, 0.0f, 0.5f};
  DeviceD3D->SetVertexShaderConstantF(4, c4, 1);
  DeviceD3D->SetVertexShader(VertexShaders[3]);
  DeviceD3D->SetPixelShader(PixelShaders[0][0]);
  DeviceD3D->SetTexture(0, GlobalTextures[kTexFont1]);
  DeviceD3D->DrawPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 1);
  DeviceD3D->SetStreamSource(0, nullptr, 0, 0);
  DeviceD3D->SetVertexShader(nullptr);
  DeviceD3D->SetPixelShader(nullptr);
  DeviceD3D->SetTexture(0, nullptr);
}

void WarmUpResources() {
  if (!DeviceD3D) return;
  BeginSceneFrame();
  SetupCameraPass(CurrentView);
  // Entries in these lists may be null, as both warm-up helpers return at once for them. Only the
  // ObjPosBBs pointer and the model slots need a test here, because they are dereferenced.
  for (int32_t i = 0; i < ScenarioTextureCount; ++i) WarmUpTexture(ScenarioTextures[i]);
  if (ObjPosBBs)
    for (int32_t i = 0; i < PlacedObjectCount; ++i) WarmUpTexture(ObjPosBBs[i].texture);
  for (int32_t slot = 0; slot < ModelCount; ++slot)
    if (const MoxModel* m = ModelTable[slot])
      for (int32_t i = 0; i < m->MaterialCount; ++i) WarmUpTexture(m->Materials[i].Texture[0]);
  for (int32_t i = 0; i < VegetationTextureCount; ++i) WarmUpTexture(VegetationTextures[i]);
  for (int id : {kTexParticle1, kTexParticle2, kTexExplDeb, kTexExplFire, kTexSpark, kTexWDrop, kTexStone})
    WarmUpTexture(GlobalTextures[id]);
  for (const TerrainChunk& chunk : TerrainChunks) WarmUpVertexBuffer(chunk.buffer, sizeof(TerrainVertex));
  for (int32_t slot = 0; slot < ModelCount; ++slot)
    if (const MoxModel* m = ModelTable[slot]) WarmUpVertexBuffer(m->VertexBuffer, sizeof(MoxVertex));
  WarmUpVertexBuffer(VegetationBuffers.MeshVertices, sizeof(TreeVertex));
  WarmUpVertexBuffer(VegetationBuffers.CardVertices, sizeof(TreeCardVertex));
  if (g_RenderHooks.warmUpHudElements) g_RenderHooks.warmUpHudElements();
  DeviceD3D->SetRenderState(gfx::D3DRS_POINTSPRITEENABLE, 1);
  DeviceD3D->SetRenderState(gfx::D3DRS_POINTSCALEENABLE, 1);
  DeviceD3D->SetRenderState(gfx::D3DRS_POINTSPRITEENABLE, 0);
}

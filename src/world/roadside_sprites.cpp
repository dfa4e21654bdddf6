// The road-side sprite file (".ro<n>").

#include "world/roadside_sprites.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "render/renderer.h"
#include "render/textures.h"
#include "state/radar.h"
#include "state/scenario_records.h"
#include "world/scenario_file_io.h"

using namespace scenario_io;

// Starts zeroed, so the free that opens the first load finds null array pointers to delete.
RoadSideSpritesRecord RoadSideSprites = {};

namespace {

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kNameSize = 32;
constexpr uint32_t kTypeSize = 32;
constexpr uint32_t kCellSize = 8;
constexpr gfx::DWORD kDynamicUsage = gfx::D3DUSAGE_DYNAMIC | gfx::D3DUSAGE_WRITEONLY;

// Can end a load at any stage, because FreeRoadSideSprites clears whatever part of the record is
// filled; callers return its false directly.
bool Fail(GameFile* f, const char* path, const char* why) {
  DebugLog("Road-side sprites %s: %s; no road-side sprites\n", path, why);
  CloseGameFile(f);
  FreeRoadSideSprites();
  return false;
}

// The upper limits keep the later reads inside the fixed arrays of 16 names and 16 types. Zero
// cells or sprites must be refused here, since NewArray gives null for 0 and the load would report
// missing memory.
bool HeaderValid(const RoadSideSpriteHeader& h) {
  return h.version == kRoadSideVersion && h.textureCount >= 1 && h.textureCount <= kRoadSideMaxTextures &&
         h.typeCount >= 1 && h.typeCount <= kRoadSideMaxTypes && h.cellCount > 0 && h.spriteCount > 0;
}

}  // namespace

// 1500 becomes 2048, and 4096 with detail 5. Doubling comes after the limit, so the result can
// reach 65536. The 64-bit sum keeps a budget near the int32_t maximum from overflowing when 1023
// is added.
int32_t NormaliseRoadSideBudget(int32_t budget, int32_t grassDetail) {
  int64_t b = budget <= 0 ? kRoadSideMaxBudget : budget;
  b = (b + 1023) / 1024 * 1024;
  if (b > kRoadSideMaxBudget) b = kRoadSideMaxBudget;
  if (grassDetail > 4) b *= 2;
  return int32_t(b);
}

uint8_t RoadSideSpritePhase(float x, float z) {
  const double t = (double(x) + double(z)) * 0.00159154937;
  if (!std::isfinite(t)) return 0;  // a position that is no number has no place on the diagonal
  const int phase = int(std::floor(16.0 * (t - std::floor(t))));
  return uint8_t(phase < 0 ? 0 : phase > 15 ? 15 : phase);
}

bool LoadRoadSideSprites(int32_t grassDetail) {
  char path[260], folder[260];
  // Detail 5 shares the file of detail 4; the unreduced detail is still passed on because it
  // doubles the budget.
  const int number = grassDetail < 4 ? grassDetail : 4;
  std::snprintf(path, sizeof path, "Scenarios\\%s\\V%i\\%s.ro%i", ScenarioName, ScenarioVariant, ScenarioName,
                number);
  std::snprintf(folder, sizeof folder, "Scenarios\\%s\\V%i\\Extra", ScenarioName, ScenarioVariant);
  return LoadRoadSideSpriteFile(path, folder, grassDetail);
}

bool LoadRoadSideSpriteFile(const char* path, const char* textureFolder, int32_t grassDetail) {
  FreeRoadSideSprites();
  GameFile* f = OpenGameFile(path);
  if (!f) return false;
  RoadSideSpritesRecord& s = RoadSideSprites;
  RoadSideSpriteHeader& h = s.header;
  uint8_t raw[kHeaderSize];
  if (!ReadExact(f, raw, kHeaderSize)) return Fail(f, path, "header cut short");
  std::memcpy(&h, raw, kHeaderSize);
  if (!HeaderValid(h)) return Fail(f, path, "not a road-side sprite file of this version");
  h.budget = NormaliseRoadSideBudget(h.budget, grassDetail);

  char names[kRoadSideMaxTextures][kNameSize];
  // Checking the total before allocating bounds both arrays by the real file size, whatever counts
  // the header claims.
  const uint64_t bytes = uint64_t(h.textureCount) * kNameSize + uint64_t(h.typeCount) * kTypeSize +
                         uint64_t(h.cellCount) * kCellSize +
                         uint64_t(h.spriteCount) * kRoadSideSpriteRecordSize;
  if (!Holds(f, bytes)) return Fail(f, path, "file ends before the records of its header");
  ReadExact(f, names, uint64_t(h.textureCount) * kNameSize);
  ReadExact(f, s.types, uint64_t(h.typeCount) * kTypeSize);
  s.cells = NewArray<RoadSideSpriteCell>(h.cellCount);
  s.sprites = NewArray<RoadSideSprite>(h.spriteCount);
  if (!s.cells || !s.sprites) return Fail(f, path, "no memory");
  ReadExact(f, s.cells, uint64_t(h.cellCount) * kCellSize);
  // Sprites in blocks; a type outside the file's types is taken as type 0.
  Mend badType(path, "sprites of an unknown type");
  const bool read =
      ReadRecords(f, h.spriteCount, kRoadSideSpriteRecordSize, [&](uint32_t i, const ByteReader& r) {
        RoadSideSprite& sprite = s.sprites[i];
        r.Floats(sprite.position, 0, 3);
        sprite.type = r.U8(12);
        sprite.size = r.U8(13);
        sprite.phase = RoadSideSpritePhase(sprite.position[0], sprite.position[2]);
        sprite.zero = 0;
        sprite.value1 = r.U16(14);
        sprite.value2 = r.U16(16);
        if (sprite.type >= h.typeCount) {
          badType.Note("sprite %u is of type %u of %u; type 0 taken", i, sprite.type, h.typeCount);
          sprite.type = 0;
        }
      });
  if (!read) return Fail(f, path, "sprites cut short");
  CloseGameFile(f);
  // The file is already closed; a later Fail must not be handed the old pointer.
  f = nullptr;

  for (uint32_t t = 0; t < h.textureCount; ++t) {
    // A name may fill all 32 bytes without a terminator, so the last byte is given up for one.
    names[t][kNameSize - 1] = 0;
    s.textures[t] = LoadTexture(names[t], textureFolder, nullptr);
    if (!s.textures[t]) {
      DebugLog("Road-side sprites %s: texture %s\\%s is missing\n", path, textureFolder, names[t]);
      return Fail(f, path, "a texture did not load");
    }
  }
  for (gfx::VertexBuffer*& b : RadarVertexBuffers) gfx::SafeRelease(b);
  RadarVertexCount = 0;
  for (gfx::VertexBuffer*& b : RadarVertexBuffers) {
    if (!DeviceD3D || FAILED(DeviceD3D->CreateVertexBuffer(uint32_t(h.budget) * kRadarVertexBytes,
                                                           kDynamicUsage, 0, gfx::D3DPOOL_DEFAULT, &b))) {
      // Fail releases both buffers, so a failed creation must leave null here.
      b = nullptr;
      return Fail(f, path, "vertex buffers cannot be created");
    }
  }
  // Set only once both buffers exist; until then the count stays 0.
  RadarVertexCount = uint32_t(h.budget);
  return true;
}

// Serves both a full and a partly loaded record. Nulling the array pointers makes a second call
// harmless to them, and the zeroed header leaves no counts for arrays that are gone.
void FreeRoadSideSprites() {
  RoadSideSpritesRecord& s = RoadSideSprites;
  delete[] s.cells;
  delete[] s.sprites;
  s.cells = nullptr;
  s.sprites = nullptr;
  for (gfx::Texture*& t : s.textures) ReleaseTexture(t);
  for (gfx::VertexBuffer*& b : RadarVertexBuffers) gfx::SafeRelease(b);
  RadarVertexCount = 0;
  s.header = RoadSideSpriteHeader{};
  std::memset(s.types, 0, sizeof(s.types));
}

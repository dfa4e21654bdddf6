// The grass file (".ro<n>").

#include "world/grass_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "render/renderer.h"
#include "render/textures.h"
#include "state/grass_buffers.h"
#include "state/scenario_records.h"
#include "world/scenario_file_io.h"

using namespace scenario_io;

GrassRecord Grass;

namespace {

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kNameSize = 32;
constexpr uint32_t kTypeSize = 32;
constexpr uint32_t kCellSize = 8;
constexpr gfx::DWORD kDynamicUsage = gfx::D3DUSAGE_DYNAMIC | gfx::D3DUSAGE_WRITEONLY;

// The members stand in file order, offsets 0 to 28, and LoadGrassFile fills them by position;
// moving one here would shift the values.
struct Header {
  uint32_t version, textureCount, typeCount, width, height, cellCount, instanceCount;
  int32_t budget;
};

bool Fail(GameFile* f, const char* path, const char* why) {
  DebugLog("Grass %s: %s; no grass\n", path, why);
  CloseGameFile(f);
  FreeGrass();
  return false;
}

// Returns the reason for refusing the header, or null when it passes. The limits on texture and
// type counts also keep the fixed arrays of 16 from being overrun during the load.
const char* HeaderFault(const Header& h) {
  if (h.version != kGrassVersion) return "not a grass file of this version";
  if (h.textureCount < 1 || h.textureCount > kGrassMaxTextures) return "texture count outside 1..16";
  if (h.typeCount < 1 || h.typeCount > kGrassMaxTypes) return "type count outside 1..16";
  if (h.cellCount == 0 || h.instanceCount == 0) return "no cells or no instances";
  if (h.cellCount > INT32_MAX || h.instanceCount > INT32_MAX) return "counts too large";
  // Multiplied in 64 bits, since 70000 x 70000 would wrap in 32. The file may hold more cells than
  // the grid needs, but not fewer.
  if (h.width == 0 || h.height == 0 || uint64_t(h.width) * h.height > h.cellCount)
    return "the grid needs more cells than the file holds";
  return nullptr;
}

}  // namespace

// Works in 64 bits so that adding 1023 to a large budget cannot overflow. A budget of 1500 becomes
// 2048, or 4096 at detail 5; 40000 is cut to 32768. Doubling comes after the cut, so detail 5 can
// reach 65536.
int32_t NormaliseGrassBudget(int32_t budget, int32_t grassDetail) {
  int64_t b = budget <= 0 ? kGrassMaxBudget : budget;
  b = (b + 1023) / 1024 * 1024;
  if (b > kGrassMaxBudget) b = kGrassMaxBudget;
  if (grassDetail > 4) b *= 2;
  return int32_t(b);
}

uint8_t GrassWindIndex(float x, float z) {
  const double t = (double(x) + double(z)) * 0.00159154937;
  if (!std::isfinite(t)) return 0;  // a position that is no number has no place on the diagonal
  const int wind = int(std::floor(16.0 * (t - std::floor(t))));
  // For a tiny negative t the fraction can round to exactly 1.0, which would give 16; the clamp
  // keeps the index within 0..15.
  return uint8_t(wind < 0 ? 0 : wind > 15 ? 15 : wind);
}

bool LoadScenarioGrass(int32_t grassDetail) {
  char path[260], folder[260];
  // Detail 5 reads the same file as detail 4 and differs only in the doubled quad budget, which is
  // why LoadGrassFile gets the unreduced value.
  const int number = grassDetail < 4 ? grassDetail : 4;
  std::snprintf(path, sizeof path, "Scenarios\\%s\\V%i\\%s.ro%i", ScenarioName, ScenarioVariant, ScenarioName,
                number);
  std::snprintf(folder, sizeof folder, "Scenarios\\%s\\V%i\\Extra", ScenarioName, ScenarioVariant);
  return LoadGrassFile(path, folder, grassDetail);
}

bool LoadGrassFile(const char* path, const char* textureFolder, int32_t grassDetail) {
  FreeGrass();
  GameFile* f = OpenGameFile(path);
  if (!f) return false;
  GrassRecord& g = Grass;
  uint8_t raw[kHeaderSize];
  if (!ReadExact(f, raw, kHeaderSize)) return Fail(f, path, "header cut short");
  const ByteReader r(raw, kHeaderSize);
  const Header h = {r.U32(0), r.U32(4), r.U32(8), r.U32(12), r.U32(16), r.U32(20), r.U32(24), r.S32(28)};
  if (const char* fault = HeaderFault(h)) return Fail(f, path, fault);

  const uint64_t bytes = uint64_t(h.textureCount) * kNameSize + uint64_t(h.typeCount) * kTypeSize +
                         uint64_t(h.cellCount) * kCellSize +
                         uint64_t(h.instanceCount) * kGrassInstanceRecordSize;
  // Tested before the arrays are allocated, so counts that the file cannot back up do not lead to
  // large allocations.
  if (!Holds(f, bytes)) return Fail(f, path, "file ends before the records of its header");
  char names[kGrassMaxTextures][kNameSize];
  ReadExact(f, names, uint64_t(h.textureCount) * kNameSize);
  ReadRecords(f, h.typeCount, kTypeSize, [&](uint32_t i, const ByteReader& t) {
    g.Types[i] = GrassType{t.F32(0), t.F32(4), t.F32(8), t.F32(12), t.F32(16), t.F32(20)};
  });
  g.TypeCount = int32_t(h.typeCount);
  g.GridWidth = int32_t(h.width);
  g.GridHeight = int32_t(h.height);
  // Both pointers go into the record before the test, so that when just one allocation succeeds
  // FreeGrass, called by Fail, still finds and deletes it.
  g.Cells = NewArray<GrassCell>(h.cellCount);
  g.Instances = NewArray<GrassInstance>(h.instanceCount);
  if (!g.Cells || !g.Instances) return Fail(f, path, "no memory");
  g.CellCount = int32_t(h.cellCount);
  g.InstanceCount = int32_t(h.instanceCount);

  // A cell must name instances of the file: the pass copies them unchecked.
  int64_t badCell = -1;
  ReadRecords(f, h.cellCount, kCellSize, [&](uint32_t i, const ByteReader& c) {
    GrassCell& cell = g.Cells[i];
    cell = GrassCell{c.S32(0), c.S32(4)};
    // Added in 64 bits so that First 2147483647 with Count 1 does not wrap to a negative end. With
    // 100 instances, First 90 and Count 20 end at 110 and are refused. Only the first bad cell is
    // remembered for the log.
    if (badCell < 0 &&
        (cell.First < 0 || cell.Count < 0 || int64_t(cell.First) + cell.Count > int64_t(h.instanceCount)))
      badCell = i;
  });
  if (badCell >= 0) {
    const GrassCell& c = g.Cells[badCell];
    DebugLog("Grass %s: cell %lld names instances %lld..%lld of %u\n", path, static_cast<long long>(badCell),
             static_cast<long long>(c.First), static_cast<long long>(c.First) + c.Count - 1, h.instanceCount);
    return Fail(f, path, "a cell reaches past the instances");
  }

  // A type indexes 16 groups of four shader registers.
  int64_t badInstance = -1;
  char label[300];
  std::snprintf(label, sizeof label, "Grass %s", path);
  FarValues far(label);
  const bool read =
      ReadRecords(f, h.instanceCount, kGrassInstanceRecordSize, [&](uint32_t i, const ByteReader& s) {
        // Filled field by field because the layouts differ: 18 bytes in the file, 20 in memory,
        // where WindIndex and Zero are added between the size index and the colours.
        GrassInstance& in = g.Instances[i];
        in.Pos[0] = s.F32(0);
        in.Pos[1] = s.F32(4);
        in.Pos[2] = s.F32(8);
        far.Check(in.Pos, 3, "an instance's position");
        in.Type = s.U8(12);
        in.SizeIndex = s.U8(13);
        in.WindIndex = GrassWindIndex(in.Pos[0], in.Pos[2]);
        in.Zero = 0;
        in.LitColour = s.U16(14);
        in.AmbientColour = s.U16(16);
        if (in.Type >= kGrassMaxTypes && badInstance < 0) badInstance = i;
      });
  if (!read) return Fail(f, path, "instances cut short");
  if (badInstance >= 0) {
    DebugLog("Grass %s: instance %lld is of type %u\n", path, static_cast<long long>(badInstance),
             unsigned(g.Instances[badInstance].Type));
    return Fail(f, path, "an instance names a type past 15");
  }
  CloseGameFile(f);
  // The Fail calls further down must not hand the closed file to CloseGameFile a second time.
  f = nullptr;

  for (uint32_t t = 0; t < h.textureCount; ++t) {
    // Forces an end onto a name that fills all 32 bytes; at most 31 characters count.
    names[t][kNameSize - 1] = 0;
    g.Textures[t] = LoadTexture(names[t], textureFolder, nullptr);
    if (!g.Textures[t]) {
      DebugLog("Grass %s: texture %s\\%s is missing\n", path, textureFolder, names[t]);
      return Fail(f, path, "a texture did not load");
    }
    g.TextureCount = int32_t(t + 1);
  }

  GrassBuffersRecord& b = GrassBuffers;
  for (gfx::VertexBuffer*& buffer : b.Buffers) gfx::SafeRelease(buffer);
  b.QuadBudget = NormaliseGrassBudget(h.budget, grassDetail);
  b.Current = 0;
  b.FillPosition = 0;
  for (gfx::VertexBuffer*& buffer : b.Buffers) {
    // A missing device counts as a failure and drops the whole grass. Direct3D 9 does not allow
    // dynamic buffers in the managed pool, hence D3DPOOL_DEFAULT, whose buffers have to be
    // released before a device reset.
    if (!DeviceD3D ||
        FAILED(DeviceD3D->CreateVertexBuffer(uint32_t(b.QuadBudget) * kGrassQuadBytes, kDynamicUsage, 0,
                                             gfx::D3DPOOL_DEFAULT, &buffer))) {
      buffer = nullptr;
      return Fail(f, path, "vertex buffers cannot be created");
    }
  }
  return true;
}

// Also runs at the start of each load and from Fail, with the record partly filled. Resetting
// Grass leaves null arrays and zero counts, so a repeated call has nothing left to delete.
void FreeGrass() {
  GrassRecord& g = Grass;
  delete[] g.Cells;
  delete[] g.Instances;
  for (gfx::Texture*& t : g.Textures) ReleaseTexture(t);
  g = GrassRecord{};
  GrassBuffersRecord& b = GrassBuffers;
  for (gfx::VertexBuffer*& buffer : b.Buffers) gfx::SafeRelease(buffer);
  b = GrassBuffersRecord{};
}

// The terrain geometry file (.geo): header, the vertex counts of the 64
// slots, the vertices of every non-empty slot in slot order, for format 1 a
// block of 32 bytes per vertex that is skipped, and the 16-bit indices.

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "platform/gfx/device.h"
#include "world/scenario_file_io.h"
#include "world/scenario_files.h"

using namespace scenario_io;
namespace gfx = platform::gfx;

namespace {

constexpr uint32_t kGeoMagic = 0x47454F4D;  // "MOEG"
constexpr uint32_t kGeoHeaderSize = 32;
constexpr uint32_t kFormat1ExtraPerVertex = 32;

// All slots' vertices in one block; each slot points into it.
TerrainVertex* g_VertexData = nullptr;

// The way out of ReadGeoFile once the file is open: closes it and frees what was already stored,
// so a failed load leaves no half-filled slots.
bool Fail(GameFile* f, const char* path, const char* why) {
  DebugLog("Terrain file %s: %s\n", path, why);
  CloseGameFile(f);
  FreeTerrainGeometry();
  return false;
}

}  // namespace

// The old terrain is dropped before the file is even opened, so after a false return the slots are
// empty and the index count is 0.
bool ReadGeoFile(const char* path) {
  FreeTerrainGeometry();
  GameFile* f = OpenGameFile(path);
  if (!f) {
    DebugLog("Terrain file %s: cannot be opened\n", path);
    return false;
  }
  uint8_t headerBytes[kGeoHeaderSize];
  if (!ReadExact(f, headerBytes, sizeof(headerBytes))) return Fail(f, path, "header cut short");
  // Fields in use: magic at byte 0, data version at 4, format at 8, slot count at 12, index count
  // at 16. Bytes 20 to 31 are not read.
  const ByteReader header(headerBytes);
  if (header.U32(0) != kGeoMagic) return Fail(f, path, "not a terrain file (magic)");
  const uint32_t format = header.U32(8);
  if (format != 1 && format != 2) return Fail(f, path, "format is neither 1 nor 2");
  if (header.U32(12) != uint32_t(kTerrainSlotCount)) return Fail(f, path, "slot count is not 64");
  ScenarioDataVersion = header.U32(4);
  const uint32_t indexCount = header.U32(16);

  uint8_t countBytes[kTerrainSlotCount * 4];
  if (!ReadExact(f, countBytes, sizeof(countBytes))) return Fail(f, path, "vertex counts cut short");
  const ByteReader counts(countBytes);
  // 64 bits wide because 64 counts of up to 2^32 - 1 add up to almost 2^38; a 32-bit sum could
  // wrap and slip through the size test below.
  uint64_t total = 0;
  for (int s = 0; s < kTerrainSlotCount; ++s) total += counts.U32(size_t(s) * 4);
  // Vertices, the skipped block of format 1 and the indices must all be in
  // the file before anything is allocated for them.
  const uint64_t vertexBytes = total * sizeof(TerrainVertex);
  const uint64_t extraBytes = format == 1 ? total * kFormat1ExtraPerVertex : 0;
  if (!Holds(f, vertexBytes + extraBytes + uint64_t(indexCount) * 2))
    return Fail(f, path, "file ends before the vertices and indices of its header");

  if (total > 0) {
    g_VertexData = NewArray<TerrainVertex>(total);
    if (!g_VertexData) return Fail(f, path, "no memory for the vertices");
  }
  float minY = FLT_MAX, maxY = -FLT_MAX;
  TerrainVertex* next = g_VertexData;
  for (int s = 0; s < kTerrainSlotCount; ++s) {
    const uint32_t count = counts.U32(size_t(s) * 4);
    // An empty slot has no bytes in the file and no room in the block; it keeps the count 0 and
    // null pointer that FreeTerrainGeometry gave it.
    if (count == 0) continue;
    if (!ReadExact(f, next, uint64_t(count) * sizeof(TerrainVertex)))
      return Fail(f, path, "vertex read failed");
    for (uint32_t i = 0; i < count; ++i) {
      minY = std::min(minY, next[i].y);
      maxY = std::max(maxY, next[i].y);
    }
    TerrainChunks[s].vertexCount = int32_t(count);
    // Points into the shared block and owns nothing; FreeTerrainGeometry deletes the block once as
    // a whole.
    TerrainChunks[s].vertices = next;
    next += count;
  }
  // Without vertices the two still hold their FLT_MAX start values, which must not get out as
  // heights.
  if (total == 0) minY = maxY = 0;
  TerrainMinY = minY;
  // The top is held to 2500..4000 units above the bottom: with minY 100, a maxY of 300 becomes
  // 2600 and one of 5000 becomes 4100. A terrain without vertices gets 0 and 2500.
  TerrainMaxY = std::clamp(maxY, minY + 2500.0f, minY + 4000.0f);

  if (extraBytes > 0) SkipGameFile(f, uint32_t(extraBytes));

  if (indexCount > 0) {
    TerrainIndices = NewArray<uint16_t>(indexCount);
    if (!TerrainIndices) return Fail(f, path, "no memory for the indices");
    if (!ReadExact(f, TerrainIndices, uint64_t(indexCount) * 2)) return Fail(f, path, "index read failed");
    // Set only after the read, so a count above 0 means a filled array; CreateTerrainBuffers
    // copies on the strength of it.
    TerrainIndexCount = int32_t(indexCount);
  }
  CloseGameFile(f);
  return true;
}

// Copies the arrays of ReadGeoFile into one managed vertex buffer per non-empty slot and one index
// buffer, so those arrays must still be in memory. After a failure the buffers made so far stay
// until ReleaseTerrainBuffers.
bool CreateTerrainBuffers(gfx::Device* device) {
  ReleaseTerrainBuffers();
  if (!device) return false;
  for (TerrainChunk& slot : TerrainChunks) {
    if (slot.vertexCount == 0) continue;
    const gfx::UINT bytes = gfx::UINT(slot.vertexCount) * sizeof(TerrainVertex);
    void* data = nullptr;
    if (gfx::FAILED(device->CreateVertexBuffer(bytes, 0, 0, gfx::D3DPOOL_MANAGED, &slot.buffer))) {
      slot.buffer = nullptr;
      DebugLog("Terrain: vertex buffer of %d vertices cannot be created\n", slot.vertexCount);
      return false;
    }
    if (gfx::FAILED(slot.buffer->Lock(0, 0, &data, 0))) return false;
    std::memcpy(data, slot.vertices, bytes);
    slot.buffer->Unlock();
  }
  if (TerrainIndexCount > 0) {
    const gfx::UINT bytes = gfx::UINT(TerrainIndexCount) * 2;
    void* data = nullptr;
    if (gfx::FAILED(device->CreateIndexBuffer(bytes, gfx::D3DUSAGE_WRITEONLY, gfx::D3DFMT_INDEX16,
                                              gfx::D3DPOOL_MANAGED, &TerrainIndexBuffer))) {
      TerrainIndexBuffer = nullptr;
      DebugLog("Terrain: index buffer of %d indices cannot be created\n", TerrainIndexCount);
      return false;
    }
    if (gfx::FAILED(TerrainIndexBuffer->Lock(0, 0, &data, 0))) return false;
    std::memcpy(data, TerrainIndices, bytes);
    TerrainIndexBuffer->Unlock();
  }
  return true;
}

void ReleaseTerrainBuffers() {
  for (TerrainChunk& slot : TerrainChunks) gfx::SafeRelease(slot.buffer);
  gfx::SafeRelease(TerrainIndexBuffer);
}

void FreeTerrainGeometry() {
  ReleaseTerrainBuffers();
  // Has to follow the release above: it clears the slots' buffer pointers, and a buffer still held
  // would be lost.
  for (TerrainChunk& slot : TerrainChunks) slot = TerrainChunk{0, nullptr, nullptr};
  delete[] g_VertexData;
  g_VertexData = nullptr;
  delete[] TerrainIndices;
  TerrainIndices = nullptr;
  TerrainIndexCount = 0;
  TerrainMinY = TerrainMaxY = 0;
}

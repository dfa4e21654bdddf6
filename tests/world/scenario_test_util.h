#pragma once

// Shared pieces of the scenario file tests: a temp folder for the files, a
// capture of the debug log, and the release of every scenario record.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/debug_log.h"
#include "support/temp_dir.h"
#include "world/draw/path_objects.h"
#include "world/named_objects.h"
#include "world/scenario_files.h"

namespace scenario_test {

// Lengths at which to cut a file of `size` bytes: every length up to
// `dense`, every `stride`-th after it, and each of `boundaries` with its
// neighbours (writing a file is the slow part of these tests, so a large
// file is not cut at every byte).
inline std::vector<size_t> CutPoints(size_t size, const std::vector<size_t>& boundaries, size_t dense = 256,
                                     size_t stride = 13) {
  std::vector<bool> cut(size, false);
  for (size_t i = 0; i < size; ++i) cut[i] = i < dense || i % stride == 0;
  for (size_t b : boundaries)
    for (size_t i = b > 0 ? b - 1 : 0; i <= b + 1; ++i)
      if (i < size) cut[i] = true;
  std::vector<size_t> points;
  for (size_t i = 0; i < size; ++i)
    if (cut[i]) points.push_back(i);
  return points;
}

// Frees every record the readers fill.
inline void FreeScenarioRecords() {
  FreeQadRecords();
  FreeNamedObjects();
  FreeTerrainGeometry();
  FreeShadowMap();
  FreePathObjects();
}

// Collects the debug log's lines while it lives.
class LogCapture {
 public:
  LogCapture() {
    DebugLogSetCapture([this](std::string_view line) { lines_.emplace_back(line); });
  }
  ~LogCapture() { DebugLogSetCapture(nullptr); }
  const std::vector<std::string>& lines() const { return lines_; }
  // True when some line contains `text`.
  bool Has(const std::string& text) const {
    for (const std::string& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::string All() const {
    std::string all;
    for (const std::string& l : lines_) all += l;
    return all;
  }

 private:
  std::vector<std::string> lines_;
};

// The first reference of the records that points outside what it indexes,
// or "" when every one is in range: what users of the records rely on after
// any successful read.
inline std::string ScenarioInconsistency() {
  auto fail = [](const char* what, long long i) { return std::string(what) + " " + std::to_string(i); };
  const int64_t triangles = FaceNormalCount;
  if (triangles > TerrainIndexCount / 3) return fail("face normals", triangles);
  for (int32_t i = 0; i < QuadChunkCount; ++i) {
    const QuadChunk& c = QuadChunks[i];
    if (c.triangleCount > 0 && c.texChunk >= TexChunkCount) return fail("draw group material", i);
    if (c.firstTriangle < 0 || c.triangleCount < 0 || int64_t(c.firstTriangle) + c.triangleCount > triangles)
      return fail("draw group triangles", i);
  }
  // Texture-name indices while the names are read, loaded-texture indices
  // once the scenario load has loaded them (and freed the names).
  const int32_t textures = TextureNames ? TextureLoadCount : ScenarioTextureCount;
  for (int32_t i = 0; i < TexChunkCount; ++i) {
    for (uint16_t t : TexChunks[i].textures)
      if (t >= textures && t != 0) return fail("material texture", i);
    if (TexChunks[i].texAnim < 0 || TexChunks[i].texAnim >= 16) return fail("material animation", i);
  }
  if (QuadGrid.cells || QuadChunks || TexChunks) {
    for (int i = 0; i < kTextureMaterialMapSize; ++i)
      if (TextureMaterialMap[i] < 0 || TextureMaterialMap[i] >= SurfaceMaterialCount)
        return fail("material map", i);
  }
  for (int32_t i = 0; i < QuadGrid.cellCount; ++i) {
    const Quad& q = QuadGrid.cells[i];
    if (q.terrainChunk >= kTerrainSlotCount) return fail("cell slot", i);
    if (q.firstQuadChunk < 0 || q.quadChunkCount < 0 ||
        int64_t(q.firstQuadChunk) + q.quadChunkCount > QuadChunkCount)
      return fail("cell draw groups", i);
    const int32_t vertices = TerrainChunks[q.terrainChunk].vertexCount;
    if (q.quadChunkCount > 0 && vertices == 0) return fail("cell without vertices", i);
    for (int32_t k = 0; k < q.quadChunkCount; ++k) {
      const QuadChunk& c = QuadChunks[q.firstQuadChunk + k];
      if (c.terrainChunk >= kTerrainSlotCount || TerrainChunks[c.terrainChunk].vertexCount == 0)
        return fail("draw group slot", q.firstQuadChunk + k);
      for (int64_t t = c.firstTriangle * 3LL; t < (int64_t(c.firstTriangle) + c.triangleCount) * 3; ++t)
        if (TerrainIndices[t] >= vertices) return fail("cell index", i);
    }
    if (q.firstPlacedObject + q.placedObjectCount > PlacedObjectCount) return fail("cell placed objects", i);
    if (q.firstLightObject + q.lightObjectCount > LightObjectCount) return fail("cell lights", i);
  }
  for (int32_t i = 0; i < PlacedObjectCount; ++i) {
    const PlacedObject& p = PlacedObjects[i];
    if (p.objectType < 0 || p.objectType >= ObjectTypeCount) return fail("placed object type", i);
    if (p.movedObject < -1 || p.movedObject >= MovedObjectCount) return fail("placed object name", i);
  }
  for (int32_t i = 0; i < MovedObjectCount; ++i) {
    if (MovedObjects[i].objectIndex >= PlacedObjectCount) return fail("named object", i);
    if (MovedObjects[i].nameOffset < 0 || MovedObjects[i].nameOffset >= NamedObjectNames.used)
      return fail("named object name", i);
  }
  if (QuadGrid.cellCount > 0) {
    const int64_t cells = int64_t(QuadGrid.width) * QuadGrid.height * 16;
    const int64_t limit = ((int64_t(SceneryGridDataSize) + 1) & ~1LL) + 2;
    if (cells * 4 > SceneryGridDataSize) return fail("grid table", cells);
    for (int64_t c = 0; c < cells; ++c) {
      uint32_t pos;
      std::memcpy(&pos, SceneryGridData + c * 4, 4);
      for (;;) {
        if ((pos & 1) || pos + 2 > limit) return fail("grid list", c);
        uint16_t n, quad;
        std::memcpy(&n, SceneryGridData + pos, 2);
        if (n == 0) break;
        if (pos + 4 + n * 2u + 2 > limit) return fail("grid group", c);
        std::memcpy(&quad, SceneryGridData + pos + 2, 2);
        if (quad >= QuadGrid.cellCount) return fail("grid quad", c);
        const Quad& q = QuadGrid.cells[quad];
        const int32_t vertices = TerrainChunks[q.terrainChunk].vertexCount;
        if (vertices == 0) return fail("grid quad without vertices", c);
        for (uint16_t k = 0; k < n; ++k) {
          uint16_t number;
          std::memcpy(&number, SceneryGridData + pos + 4 + k * 2, 2);
          const int64_t t = int64_t(q.firstTriangle) + number;
          if (t < 0 || t >= triangles) return fail("grid triangle", c);
          for (int v = 0; v < 3; ++v)
            if (TerrainIndices[t * 3 + v] >= vertices) return fail("grid triangle index", c);
        }
        pos += 4 + n * 2u;
      }
    }
  }
  for (int32_t i = 0; i < PathObjectCount; ++i) {
    const PathObject& p = PathObjects[i];
    if (p.keyCount == 0 || p.firstKey + p.keyCount > PathKeyCount) return fail("path object keys", i);
  }
  return "";
}

// A folder for the files of one test; every record is freed at the end.
class ScenarioFilesTest : public ::testing::Test {
 protected:
  ~ScenarioFilesTest() override { FreeScenarioRecords(); }
  // Writes `bytes` to `name` in the folder and returns its path.
  std::string Put(const std::string& name, const std::string& bytes) {
    dir_.Write(name, bytes);
    return (dir_ / name).string();
  }
  testsupport::TempDir dir_;
};

}  // namespace scenario_test

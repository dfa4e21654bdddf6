#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/scenario_records.h"
#include "support/temp_dir.h"
#include "world/named_objects.h"
#include "world/scenario_files.h"
#include "writers/scenario_terrain_writer.h"

namespace phystest {

// Materials of the test levels: texture 0 solid ground, texture 1 a surface
// without collision, texture 2 a solid kerb; draw group materials 0 ground,
// 1 ghost (no collision), 2 water (no collision, kind 20), 3 kerb.
enum : uint16_t { kGroundMaterial = 0, kGhostMaterial = 1, kWaterMaterial = 2, kKerbMaterial = 3 };

// A level's terrain as a writer pair: triangles per cell in world units,
// each with a draw-group material; the collision grid lists every triangle in
// the 256-unit cells its box touches.
struct LevelTriangle {
  Vec3 v[3];
  uint16_t material = kGroundMaterial;
};

struct LevelPlan {
  uint32_t width = 2, height = 2;                 // cells of 1024 units
  std::vector<std::vector<LevelTriangle>> cells;  // row-major, width x height
  std::vector<testsupport::QadObjectType> types;
  std::vector<std::vector<testsupport::QadPlacedObject>> placed;  // per cell

  explicit LevelPlan(uint32_t w = 2, uint32_t h = 2)
      : width(w), height(h), cells(size_t(w) * h), placed(size_t(w) * h) {}

  size_t CellIndex(float x, float z) const {
    int32_t c = std::clamp(int32_t(std::floor(x / 1024.0f)) + int32_t(width / 2), 0, int32_t(width) - 1);
    int32_t r = std::clamp(int32_t(std::floor(z / 1024.0f)) + int32_t(height / 2), 0, int32_t(height) - 1);
    return size_t(r) * width + size_t(c);
  }
  // The cell of a world point (clamped).
  std::vector<LevelTriangle>& CellAt(float x, float z) { return cells[CellIndex(x, z)]; }
  // A placed object of type `type` at p (world units), turned by `yaw`
  // about the vertical.
  void Place(uint16_t type, const Vec3& p, float yaw = 0, float scale = 1) {
    testsupport::QadPlacedObject o;
    o.type = type;
    o.position[0] = p.x, o.position[1] = p.y, o.position[2] = p.z;
    o.orientation[1] = std::sin(yaw / 2), o.orientation[3] = std::cos(yaw / 2);
    o.scale = scale;
    placed[CellIndex(p.x, p.z)].push_back(o);
  }
  // Two triangles of a flat square from (x0, z0) to (x1, z1) at height y,
  // wound to face up.
  void FlatSquare(float x0, float z0, float x1, float z1, float y, uint16_t material = kGroundMaterial) {
    auto& cell = CellAt((x0 + x1) / 2, (z0 + z1) / 2);
    cell.push_back({{{x0, y, z0}, {x0, y, z1}, {x1, y, z0}}, material});
    cell.push_back({{{x1, y, z0}, {x0, y, z1}, {x1, y, z1}}, material});
  }

  void Build(testsupport::GeoFile* geo, testsupport::QadFile* qad) const {
    using namespace testsupport;
    qad->width = width;
    qad->height = height;
    qad->textureNames = {"Gras01", "Ghost01", "Kerb01"};
    QadTexChunk ground, ghost, water, kerb;
    for (uint16_t& t : ghost.textures) t = 1;
    water = ghost;
    water.shading = 20 << 4;
    for (uint16_t& t : kerb.textures) t = 2;
    qad->texChunks = {ground, ghost, water, kerb};
    qad->materials = {QadMaterial{"Ground", {100, 100, 100, 0, 0, 1}, 0, 0, 0},
                      QadMaterial{"Ghost", {100, 100, 100, 0, 0, 1}, 0, 1, 0}};
    qad->materialMap = {};
    qad->materialMap[1] = 1;
    const int32_t subW = int32_t(width) * 4, subH = int32_t(height) * 4;
    std::vector<std::vector<GridGroup>> grid(size_t(subW) * size_t(subH));
    uint32_t triangle = 0;
    for (uint32_t cell = 0; cell < width * height; ++cell) {
      QadCell q;
      q.firstTriangle = triangle;
      q.terrainChunk = uint16_t(cell);
      q.firstQuadChunk = uint32_t(qad->quadChunks.size());
      std::vector<GeoVertex>& slot = geo->slots[cell];
      // Triangles sorted by material: one draw group per run.
      std::vector<LevelTriangle> tris = cells[cell];
      std::stable_sort(tris.begin(), tris.end(), [](const LevelTriangle& a, const LevelTriangle& b) {
        return a.material < b.material;
      });
      for (size_t i = 0; i < tris.size(); ++i) {
        const LevelTriangle& t = tris[i];
        if (i == 0 || tris[i - 1].material != t.material)
          qad->quadChunks.push_back(QadQuadChunk{triangle + uint32_t(i), 0, t.material, 0});
        ++qad->quadChunks.back().triangleCount;
        float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
        for (const Vec3& p : t.v) {
          geo->indices.push_back(uint16_t(slot.size()));
          GeoVertex gv;
          gv.x = p.x, gv.y = p.y, gv.z = p.z;
          slot.push_back(gv);
          lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
          lo[1] = std::min(lo[1], p.z), hi[1] = std::max(hi[1], p.z);
        }
        const int32_t c0 = std::max(0, int32_t(std::floor(lo[0] / 256.0f)) + subW / 2);
        const int32_t c1 = std::min(subW - 1, int32_t(std::floor(hi[0] / 256.0f)) + subW / 2);
        const int32_t r0 = std::max(0, int32_t(std::floor(lo[1] / 256.0f)) + subH / 2);
        const int32_t r1 = std::min(subH - 1, int32_t(std::floor(hi[1] / 256.0f)) + subH / 2);
        for (int32_t r = r0; r <= r1; ++r)
          for (int32_t c = c0; c <= c1; ++c) {
            auto& list = grid[size_t(r) * size_t(subW) + size_t(c)];
            if (list.empty() || list.back().quad != cell) list.push_back(GridGroup{uint16_t(cell), {}});
            list.back().triangles.push_back(uint16_t(i));
          }
      }
      q.quadChunkCount = uint32_t(qad->quadChunks.size()) - q.firstQuadChunk;
      triangle += uint32_t(tris.size());
      q.firstPlaced = uint16_t(qad->placed.size());
      q.placedCount = uint16_t(placed[cell].size());
      qad->placed.insert(qad->placed.end(), placed[cell].begin(), placed[cell].end());
      qad->cells.push_back(q);
    }
    qad->triangleCount = triangle;
    qad->types = types;
    qad->grid = BuildSceneryGrid(width, height, grid);
  }
};

// Loads a terrain pair into the scenario records through the readers, gives
// the triangles their face normals as the scenario load does and marks
// texture 2 as a kerb; frees the records when it goes away.
class TestLevel {
 public:
  TestLevel(const testsupport::GeoFile& geo, const testsupport::QadFile& qad) {
    dir_.Write("level.geo", testsupport::BuildGeo(geo));
    dir_.Write("level.qad", testsupport::BuildQad(qad));
    loaded_ = ReadGeoFile((dir_ / "level.geo").c_str()) && ReadQadFile((dir_ / "level.qad").c_str());
    if (!loaded_) return;
    for (int32_t i = 0; i < QuadGrid.cellCount; ++i) {
      const Quad& q = QuadGrid.cells[i];
      const TerrainVertex* v = TerrainChunks[q.terrainChunk].vertices;
      for (int32_t k = 0; k < q.quadChunkCount; ++k) {
        const QuadChunk& c = QuadChunks[q.firstQuadChunk + k];
        for (int32_t t = c.firstTriangle; t < c.firstTriangle + c.triangleCount; ++t) {
          const uint16_t* idx = TerrainIndices + size_t(t) * 3;
          const Vec3 a{v[idx[0]].x, v[idx[0]].y, v[idx[0]].z}, b{v[idx[1]].x, v[idx[1]].y, v[idx[1]].z},
              c2{v[idx[2]].x, v[idx[2]].y, v[idx[2]].z};
          FaceNormals[t] = NormalizeSafe(Cross(b - a, c2 - a));
        }
      }
    }
    TextureSurfaceFlags[2] = kSurfaceKerb;
  }
  explicit TestLevel(const LevelPlan& plan) : TestLevel(Make(plan)) {}
  explicit TestLevel(const std::pair<testsupport::GeoFile, testsupport::QadFile>& files)
      : TestLevel(files.first, files.second) {}
  ~TestLevel() {
    FreeQadRecords();
    FreeNamedObjects();
    FreeTerrainGeometry();
    TextureSurfaceFlags[2] = 0;
  }
  TestLevel(const TestLevel&) = delete;
  TestLevel& operator=(const TestLevel&) = delete;

  bool loaded() const { return loaded_; }

  static std::pair<testsupport::GeoFile, testsupport::QadFile> Make(const LevelPlan& plan) {
    std::pair<testsupport::GeoFile, testsupport::QadFile> files;
    plan.Build(&files.first, &files.second);
    return files;
  }

 private:
  testsupport::TempDir dir_;
  bool loaded_ = false;
};

}  // namespace phystest

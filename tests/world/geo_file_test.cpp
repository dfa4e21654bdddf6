// The terrain geometry file (.geo).

#include <gtest/gtest.h>

#include <cstring>

#include "scenario_test_util.h"
#include "writers/scenario_terrain_writer.h"

namespace {

using namespace testsupport;
using scenario_test::LogCapture;

// The tag ends up in the light field, converted to an integer. SmallGeo numbers its six vertices 1
// to 6 this way, so a vertex read into the wrong place differs in its bytes as well as its
// position.
GeoVertex Vertex(float x, float y, float z, float tag = 0) {
  GeoVertex v;
  v.x = x;
  v.y = y;
  v.z = z;
  v.light = uint32_t(tag);
  return v;
}

// Two slots (0 and 5) of three vertices and one triangle each.
GeoFile SmallGeo(uint32_t format = 2) {
  GeoFile g;
  g.format = format;
  g.dataVersion = 0x10002;
  g.slots[0] = {Vertex(0, 10, 0, 1), Vertex(1, 20, 0, 2), Vertex(0, 30, 1, 3)};
  // Slots 1 to 4 stay empty between the two filled ones, so the reader has to carry on past zero
  // counts to reach slot 5.
  g.slots[5] = {Vertex(5, -5, 5, 4), Vertex(6, 0, 5, 5), Vertex(5, 0, 6, 6)};
  g.indices = {0, 1, 2, 2, 1, 0};
  return g;
}

// Looks at the pointers as well as the counts: a slot whose count is 0 but which still holds
// vertices or a buffer does not pass as empty.
bool TerrainIsEmpty() {
  for (const TerrainChunk& slot : TerrainChunks)
    if (slot.vertexCount != 0 || slot.vertices || slot.buffer) return false;
  return TerrainIndexCount == 0 && TerrainIndices == nullptr;
}

using GeoFileTest = scenario_test::ScenarioFilesTest;

TEST_F(GeoFileTest, ReadsBothFormats) {
  // Nothing is unloaded between the rounds, so format 2 is read over the terrain that format 1
  // left.
  for (uint32_t format : {1u, 2u}) {
    SCOPED_TRACE(format);
    const GeoFile g = SmallGeo(format);
    ASSERT_TRUE(ReadGeoFile(Put("t.geo", BuildGeo(g)).c_str()));
    EXPECT_EQ(ScenarioDataVersion, 0x10002u);
    for (int s = 0; s < kTerrainSlotCount; ++s) {
      ASSERT_EQ(TerrainChunks[s].vertexCount, int32_t(g.slots[size_t(s)].size())) << s;
      for (size_t i = 0; i < g.slots[size_t(s)].size(); ++i) {
        // Compares the 40 bytes of a vertex at once, so every field in them must survive the trip,
        // not just the position.
        EXPECT_EQ(std::memcmp(&TerrainChunks[s].vertices[i], &g.slots[size_t(s)][i], 40), 0) << s << " " << i;
      }
    }
    EXPECT_EQ(TerrainChunks[1].vertices, nullptr);
    ASSERT_EQ(TerrainIndexCount, 6);
    EXPECT_EQ(std::vector<uint16_t>(TerrainIndices, TerrainIndices + 6), g.indices);
  }
}

TEST_F(GeoFileTest, HeightRangeIsKeptWithinLimits) {
  struct Case {
    float low, high;
    float minY, maxY;
  } cases[] = {
      {0, 0, 0, 2500},         // flat: at least 2500 above the lowest point
      {-10, 1000, -10, 2490},  //
      {100, 3000, 100, 3000},  // inside the limits
      {-10, 5000, -10, 3990},  // at most 4000 above the lowest point
  };
  for (const Case& c : cases) {
    GeoFile g;
    g.slots[3] = {Vertex(0, c.high, 0), Vertex(0, c.low, 0)};
    // The midpoint sits in a later slot than both extremes. For -10..1000 it is 495, so a range
    // restarted at each slot would give a lowest point of 495 instead of -10.
    g.slots[7] = {Vertex(0, (c.low + c.high) / 2, 0)};
    ASSERT_TRUE(ReadGeoFile(Put("t.geo", BuildGeo(g)).c_str()));
    // Exact comparison works because the expected heights are whole numbers that a float holds
    // without rounding.
    EXPECT_EQ(TerrainMinY, c.minY) << c.low << ".." << c.high;
    EXPECT_EQ(TerrainMaxY, c.maxY) << c.low << ".." << c.high;
  }
}

TEST_F(GeoFileTest, RejectsForeignHeaders) {
  struct Case {
    const char* name;
    void (*damage)(GeoFile&);
    const char* log;
  } cases[] = {
      {"magic", [](GeoFile& g) { g.magic = 0x4D4F4547; }, "magic"},
      {"format 0", [](GeoFile& g) { g.format = 0; }, "format"},
      {"format 3", [](GeoFile& g) { g.format = 3; }, "format"},
      {"63 slots", [](GeoFile& g) { g.slotCount = 63; }, "slot count"},
  };
  for (const Case& c : cases) {
    GeoFile g = SmallGeo();
    c.damage(g);
    LogCapture log;
    EXPECT_FALSE(ReadGeoFile(Put("t.geo", BuildGeo(g)).c_str())) << c.name;
    EXPECT_TRUE(log.Has(c.log)) << c.name << ": " << log.All();
    EXPECT_TRUE(TerrainIsEmpty()) << c.name;
  }
  // No test step writes this name, so the path fails at opening, before any header check.
  EXPECT_FALSE(ReadGeoFile((dir_.str() + "/missing.geo").c_str()));
}

// Every cut of the file fails cleanly and leaves no terrain; the whole file
// reads.
TEST_F(GeoFileTest, TruncatedAtEveryByte) {
  for (uint32_t format : {1u, 2u}) {
    const std::string bytes = BuildGeo(SmallGeo(format));
    // Starts at 0, the empty file, and stops one byte short of the whole.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      ASSERT_FALSE(ReadGeoFile(Put("t.geo", bytes.substr(0, cut)).c_str())) << format << " cut at " << cut;
      // At cut 0 of format 2 the terrain of the complete format 1 file is still loaded, so this
      // also requires a failed read to drop what was there before.
      ASSERT_TRUE(TerrainIsEmpty()) << cut;
    }
    EXPECT_TRUE(ReadGeoFile(Put("t.geo", bytes).c_str()));
  }
}

// Counts that the file cannot hold are refused before anything is allocated
// (a 4-billion-vertex count must not reserve 160 GB).
TEST_F(GeoFileTest, CorruptCountsAreRefusedBeforeAllocation) {
  struct Case {
    const char* name;
    void (*damage)(GeoFile&);
  } cases[] = {
      {"huge slot", [](GeoFile& g) { g.vertexCountOverride[5] = 0xFFFFFFFF; }},
      {"counts that wrap 32 bits",
       [](GeoFile& g) {
         // Two counts of 0x80000000 add up to 2^32, which is 0 in 32 bits. A total kept in 32 bits
         // would come to just the six real vertices and seem to fit.
         g.vertexCountOverride[1] = 0x80000000;
         g.vertexCountOverride[2] = 0x80000000;
       }},
      {"one vertex too many", [](GeoFile& g) { g.vertexCountOverride[5] = 4; }},
      {"huge index count", [](GeoFile& g) { g.indexCountOverride = 0xFFFFFFFF; }},
      {"one index too many", [](GeoFile& g) { g.indexCountOverride = 7; }},
  };
  for (const Case& c : cases) {
    GeoFile g = SmallGeo(1);
    c.damage(g);
    LogCapture log;
    EXPECT_FALSE(ReadGeoFile(Put("t.geo", BuildGeo(g)).c_str())) << c.name;
    // All five cases must end in the same message, from counts in the billions down to a single
    // element too many, such as 7 indices where 6 are stored.
    EXPECT_TRUE(log.Has("file ends before")) << c.name << ": " << log.All();
    EXPECT_TRUE(TerrainIsEmpty()) << c.name;
  }
}

TEST_F(GeoFileTest, NoTrianglesIsNoError) {
  GeoFile g = SmallGeo();
  // Only the indices go; the vertices of both slots stay and must still load.
  g.indices.clear();
  EXPECT_TRUE(ReadGeoFile(Put("t.geo", BuildGeo(g)).c_str()));
  EXPECT_EQ(TerrainIndexCount, 0);
  EXPECT_EQ(TerrainChunks[5].vertexCount, 3);
}

}  // namespace

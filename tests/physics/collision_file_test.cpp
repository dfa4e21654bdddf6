/*
 * Checks the reading of .cpo collision files and the binding of their groups to a model's nodes.
 * Tests describe records in a CpoFile, BuildCpo turns them into bytes, and Load writes those to a
 * temporary directory and returns the chain the loader builds. Shapes before the first group are
 * linked through next, and the first of them holds the groups in subGroups. Broken input comes
 * from the writer's overrides or from cutting the bytes; the tests then look at what was kept and
 * logged.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/debug_log.h"
#include "physics/collision_file.h"
#include "physics/shapes.h"
#include "render/models/mox_model.h"
#include "support/temp_dir.h"
#include "writers/cpo_writer.h"

using testsupport::BuildCpo;
using testsupport::CpoFile;
using testsupport::CpoRecord;

namespace {

struct ChainDeleter {
  void operator()(CollBase* c) const { delete c; }
};
using Chain = std::unique_ptr<CollBase, ChainDeleter>;

class CollisionFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The capture writes into this fixture's log, so TearDown removes it before the string is
    // destroyed. Load does not clear log; tests that need a fresh one for each load do so
    // themselves.
    DebugLogSetCapture([this](std::string_view l) { log.append(l); });
  }
  void TearDown() override { DebugLogSetCapture(nullptr); }

  Chain Load(const std::string& bytes) {
    dir.Write("obj_colli.cpo", bytes);
    return Chain(LoadCollisionCpo((dir / "obj_colli.cpo").c_str()));
  }

  testsupport::TempDir dir;
  std::string log;
};

int ChainLength(const CollBase* s) {
  int n = 0;
  for (; s; s = s->next) ++n;
  return n;
}

int GroupCount(const CollBase* first) {
  int n = 0;
  if (first && first->subGroups)
    for (CollBase** g = first->subGroups; *g; ++g) ++n;
  return n;
}

// Every shape of the main chain and of the kept groups.
int ShapeCount(const CollBase* first) {
  int n = ChainLength(first);
  if (first && first->subGroups)
    for (CollBase** g = first->subGroups; *g; ++g) n += ChainLength(*g);
  return n;
}

CpoFile SampleFile() {
  // Six shapes: three in the main chain, two in Door_L, one in Bonnet. The negative radius and box
  // size are there to be read as magnitudes.
  CpoFile f;
  f.groupSlots = 2;
  f.Sphere(-5, {10, 20, 30});
  f.Box({10, -20, 40}, {0, 5, 0}, {0, 1, 0, -1, 0, 0, 0, 0, 1});
  CpoRecord hull = testsupport::CpoBoxHull({10, 5, 20});
  hull.position = {0, 0, -10};
  f.records.push_back(hull);
  f.Group("Door_L");
  f.Box({4, 4, 4}, {20, 0, 0});
  f.Sphere(3, {20, 10, 0});
  f.Group("Bonnet");
  f.Sphere(2);
  return f;
}

}  // namespace

TEST_F(CollisionFile, RoundTripOfEveryRecordKind) {
  Chain c = Load(BuildCpo(SampleFile()));
  ASSERT_TRUE(c);
  ASSERT_EQ(ChainLength(c.get()), 3);

  const CollBase* s = c.get();
  // A wrong type must end the test here, because the static_cast below would read fields the shape
  // does not have.
  ASSERT_EQ(s->type, kShapeBall);
  const Ball* ball = static_cast<const Ball*>(s);
  EXPECT_FLOAT_EQ(ball->radius, 0.5f);  // |-5| x 0.1
  EXPECT_NEAR(ball->localPosition.x, 1.0f, 1e-6f);
  EXPECT_NEAR(ball->localPosition.z, 3.0f, 1e-6f);

  s = s->next;
  ASSERT_EQ(s->type, kShapeConvex);
  const Convex* box = static_cast<const Convex*>(s);
  EXPECT_TRUE(box->isBox);
  EXPECT_NEAR(box->halfExtents.x, 0.5f, 1e-6f);
  EXPECT_NEAR(box->halfExtents.y, 1.0f, 1e-6f);  // |-20| x 0.1 / 2
  EXPECT_NEAR(box->halfExtents.z, 2.0f, 1e-6f);
  EXPECT_NEAR(box->localPosition.y, 0.5f, 1e-6f);
  EXPECT_EQ(box->boundingCentre, box->localPosition);
  EXPECT_EQ(box->localRotation.m[1], 1.0f);
  EXPECT_EQ(box->localRotation.m[3], -1.0f);

  s = s->next;
  ASSERT_EQ(s->type, kShapeConvex);
  const Convex* hull = static_cast<const Convex*>(s);
  EXPECT_FALSE(hull->isBox);
  EXPECT_EQ(hull->vertexCount, 8);
  EXPECT_EQ(hull->faceCount, 6);
  EXPECT_NEAR(hull->vertices[7].z, 2.0f, 1e-6f);             // 20 x 0.1
  EXPECT_NEAR(hull->unitVolume, 2.0f * 1.0f * 4.0f, 1e-4f);  // built at scale 0.1
  EXPECT_NEAR(hull->localPosition.z, -1.0f, 1e-6f);

  // The chain's mass properties were computed.
  EXPECT_NEAR(c->unitVolume, 0.5f * 0.5f * 0.5f * 4.1887903f + 1 * 2 * 4 + 8, 1e-3f);
  // The box alone reaches sqrt(0.25 + 1 + 4), about 2.29, from its centre to a corner, so a sphere
  // round the chain must exceed 2.
  EXPECT_GT(c->boundingRadius, 2.0f);

  ASSERT_EQ(GroupCount(c.get()), 2);
  const CollBase* door = c->subGroups[0];
  EXPECT_STREQ(door->name, "Door_L");
  EXPECT_EQ(ChainLength(door), 2);
  EXPECT_NEAR(door->chainCom.x, 2.0f, 1e-5f);  // both shapes at x = 20 world units
  EXPECT_NEAR(door->localPosition.x, 2.0f, 1e-6f);
  EXPECT_STREQ(c->subGroups[1]->name, "Bonnet");
  EXPECT_EQ(ChainLength(c->subGroups[1]), 1);
  EXPECT_TRUE(log.empty()) << log;
}

TEST_F(CollisionFile, NameRecordsAreNotCounted) {
  CpoFile f;
  f.groupSlots = 4;
  f.Sphere(1).Group("Door_L").Box({1, 1, 1}).Box({2, 2, 2});
  // Three shapes but four records: were the name counted too, reading would stop before the second
  // box and Door_L would have one shape.
  f.recordCountOverride = 3;
  Chain c = Load(BuildCpo(f));
  ASSERT_TRUE(c);
  EXPECT_EQ(ChainLength(c.get()), 1);
  ASSERT_EQ(GroupCount(c.get()), 1);
  EXPECT_STREQ(c->subGroups[0]->name, "Door_L");
  EXPECT_EQ(ChainLength(c->subGroups[0]), 2);
}

TEST_F(CollisionFile, GroupsBeyondTheSlotsAreReadButNotKept) {
  struct Case {
    int32_t slots;
    int kept;
  } cases[] = {{1, 1}, {0, 0}, {-3, 0}, {INT_MAX, 2}};
  // The slot number is an upper limit: 1 keeps A, zero or less keeps none, INT_MAX keeps A and B.
  // The main chain stays at one shape, so shapes of a dropped group are not added to it.
  for (const Case& k : cases) {
    CpoFile f;
    f.groupSlots = k.slots;
    f.Sphere(1).Group("A").Box({1, 1, 1}).Sphere(1).Group("B").Sphere(2).Sphere(3).Group("C").Sphere(4);
    f.recordCountOverride = 5;  // the last group is beyond the count
    Chain c = Load(BuildCpo(f));
    ASSERT_TRUE(c) << k.slots;
    EXPECT_EQ(ChainLength(c.get()), 1) << k.slots;
    ASSERT_EQ(GroupCount(c.get()), k.kept) << k.slots;
    if (k.kept > 0) {
      EXPECT_STREQ(c->subGroups[0]->name, "A");
    }
    if (k.kept > 1) {
      EXPECT_EQ(ChainLength(c->subGroups[1]), 2);
    }
  }
}

TEST_F(CollisionFile, FilesThatGiveNoChain) {
  CpoFile foreign;
  foreign.magic = "OPC!";
  foreign.Sphere(1);
  CpoFile empty;
  // The end record comes first, so the sphere behind it is not read and no shape is left.
  empty.End().Sphere(1);
  CpoFile negative;
  negative.Sphere(1);
  negative.recordCountOverride = -4;
  CpoFile namesOnly;
  namesOnly.Group("A").Group("B");
  for (const CpoFile* f : {&foreign, &empty, &negative, &namesOnly}) EXPECT_FALSE(Load(BuildCpo(*f)));
  EXPECT_EQ(LoadCollisionCpo((dir / "missing.cpo").c_str()), nullptr);
  EXPECT_EQ(Load(""), nullptr);
}

TEST_F(CollisionFile, AnUnknownKindEndsTheRecords) {
  CpoFile f;
  f.Sphere(1).Box({1, 1, 1});
  f.records.push_back(CpoRecord{});
  f.records.back().kind = 7;
  f.Sphere(2);
  Chain c = Load(BuildCpo(f));
  ASSERT_TRUE(c);
  EXPECT_EQ(ShapeCount(c.get()), 2);
  EXPECT_NE(log.find("kind 7"), std::string::npos) << log;
}

TEST_F(CollisionFile, TruncationAtEveryCutKeepsTheWholeRecordsBeforeIt) {
  std::vector<size_t> offsets;
  const std::string bytes = BuildCpo(SampleFile(), &offsets);
  // Shape records end where the next record starts.
  std::vector<size_t> shapeEnds;
  const CpoFile f = SampleFile();
  // offsets has one entry more than there are records, so i + 1 is valid for the last one too.
  // Name records have no positive kind and are left out, as they add no shape.
  for (size_t i = 0; i < f.records.size(); ++i)
    if (f.records[i].kind > 0) shapeEnds.push_back(offsets[i + 1]);
  // Tries each prefix from 0 bytes to one short of the whole. A shape is expected just when its
  // last byte lies inside the prefix; both groups fit the two slots, so ShapeCount sees their
  // shapes as well.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    log.clear();
    Chain c = Load(bytes.substr(0, cut));
    int expected = 0;
    for (size_t end : shapeEnds)
      if (end <= cut) ++expected;
    ASSERT_EQ(ShapeCount(c.get()), expected) << "cut at " << cut;
    if (cut >= 16) {
      EXPECT_FALSE(log.empty()) << "cut at " << cut;
    }
  }
  EXPECT_EQ(ShapeCount(Load(bytes).get()), int(shapeEnds.size()));
}

TEST_F(CollisionFile, CorruptCountsStopAtTheBadRecord) {
  // Puts the damaged hull between two spheres, so that a result of 1 shows two things: the hull
  // was dropped whole, and reading did not go on to the second sphere.
  auto hullFile = [](auto change) {
    CpoFile f;
    f.groupSlots = 1;
    f.Sphere(1);
    CpoRecord hull = testsupport::CpoBoxHull({1, 1, 1});
    change(hull);
    f.records.push_back(hull);
    f.Sphere(2);
    return f;
  };
  // The box hull has 8 vertices, 0 to 7, so vertex number 8 is the first out of range, and 6
  // faces, so a count of 7 asks for one more than its bytes hold.
  struct Case {
    const char* what;
    CpoFile file;
  } cases[] = {
      {"vertex count over capacity", hullFile([](CpoRecord& h) { h.vertexCountOverride = 81; })},
      {"negative vertex count", hullFile([](CpoRecord& h) { h.vertexCountOverride = -1; })},
      {"huge vertex count", hullFile([](CpoRecord& h) { h.vertexCountOverride = INT_MAX; })},
      {"face count over capacity", hullFile([](CpoRecord& h) { h.faceCountOverride = 49; })},
      {"negative face bytes", hullFile([](CpoRecord& h) { h.faceBytesOverride = -2; })},
      {"huge face bytes", hullFile([](CpoRecord& h) { h.faceBytesOverride = 0x7FFFFFF0; })},
      {"faces past their bytes", hullFile([](CpoRecord& h) { h.faceBytesOverride = 20; })},
      {"more faces than written", hullFile([](CpoRecord& h) { h.faceCountOverride = 7; })},
      {"vertex number out of range", hullFile([](CpoRecord& h) { h.faces[2][1] = 8; })},
      {"vertex number 65535", hullFile([](CpoRecord& h) { h.faces[0][0] = 65535; })},
      {"face of two vertices", hullFile([](CpoRecord& h) {
         h.faces[3] = {0, 1};
       })},
      {"face of 13 vertices",
       hullFile([](CpoRecord& h) { h.faces[3] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4}; })},
  };
  for (const Case& k : cases) {
    log.clear();
    Chain c = Load(BuildCpo(k.file));
    ASSERT_TRUE(c) << k.what;
    EXPECT_EQ(ShapeCount(c.get()), 1) << k.what;  // the sphere before the hull
    EXPECT_FALSE(log.empty()) << k.what;
  }

  auto nameFile = [](int32_t length) {
    CpoFile f;
    f.groupSlots = 2;
    f.Sphere(1).Group(std::string(300, 'x')).Sphere(2);
    f.records[1].nameLengthOverride = length;
    return f;
  };
  // The name really is 300 bytes long, so 256 and 300 are refused for their size and not because
  // the bytes run out; 255 is still accepted, as the next check shows.
  for (int32_t length : {-1, 256, 300, INT_MAX}) {
    log.clear();
    Chain c = Load(BuildCpo(nameFile(length)));
    ASSERT_TRUE(c) << length;
    EXPECT_EQ(ShapeCount(c.get()), 1) << length;
    EXPECT_NE(log.find("group name"), std::string::npos) << length;
  }
  // The longest name there may be.
  CpoFile longest;
  longest.groupSlots = 1;
  longest.Sphere(1).Group(std::string(255, 'n')).Sphere(2);
  Chain c = Load(BuildCpo(longest));
  ASSERT_EQ(GroupCount(c.get()), 1);
  EXPECT_EQ(std::string(c->subGroups[0]->name), std::string(255, 'n'));

  // A record count far beyond the file reads what is there.
  CpoFile many;
  many.Sphere(1).Sphere(2);
  many.recordCountOverride = INT_MAX;
  EXPECT_EQ(ShapeCount(Load(BuildCpo(many)).get()), 2);
}

namespace {

// A model of nodes only: Body (root) with the children Door_L and Door_L
// again, Door_L's child Handle.
struct NodeModel {
  MoxModel model;
  NodeModel() {
    model.NodeCount = 4;
    model.Nodes = std::make_unique<MoxNode[]>(4);
    const char* names[4] = {"Body", "Door_L", "Handle", "Door_L"};
    const int16_t parents[4] = {-1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
      MoxNode& n = model.Nodes[size_t(i)];
      n = MoxNode{};
      std::snprintf(n.Name, sizeof(n.Name), "%s", names[i]);
      const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      std::memcpy(n.Local, identity, sizeof(identity));
      n.Parent = parents[i];
      n.FirstChild = n.NextSibling = -1;
      // A value that binding would not produce here, so an untouched node can be told from one set
      // to -1.
      n.CollisionGroup = 77;
    }
    model.Nodes[0].FirstChild = 1;
    model.Nodes[1].FirstChild = 2;
    model.Nodes[1].NextSibling = 3;
    // Door_L: turned a quarter about y and moved to (10, 0, 5) world units.
    float* d = model.Nodes[1].Local;
    // The door's x axis now points along -z. Handle, 2 along it, therefore lies at (10, 0, 5 - 2)
    // = (10, 0, 3) in the object, where the binding test puts its sphere.
    d[0] = 0, d[2] = -1, d[8] = 1, d[10] = 0;
    d[12] = 10, d[14] = 5;
    // Handle: 2 along its door's x.
    model.Nodes[2].Local[12] = 2;
  }
};

}  // namespace

TEST_F(CollisionFile, GroupsBindToNodePathsAndMoveIntoTheNodeFrame) {
  CpoFile f;
  f.groupSlots = 4;
  f.Sphere(1);
  // The lower-case path still finds Body.Door_L, so names are matched without regard to case.
  f.Group("body.door_l").Box({2, 2, 2}, {10, 0, 5});    // at the door's origin
  f.Group("Body.Door_L.Handle").Sphere(1, {10, 0, 3});  // 2 along the door's x, turned: -z in the object
  f.Group("Body.Hood").Sphere(1);
  Chain c = Load(BuildCpo(f));
  ASSERT_EQ(GroupCount(c.get()), 3);
  NodeModel m;
  BindCollisionGroupsToModel(c.get(), &m.model);

  // CollisionGroup holds the index into subGroups, or -1 for a node without a group; the preset 77
  // must be gone from all four nodes.
  EXPECT_EQ(m.model.Nodes[0].CollisionGroup, -1);
  EXPECT_EQ(m.model.Nodes[1].CollisionGroup, 0);
  EXPECT_EQ(m.model.Nodes[2].CollisionGroup, 1);
  EXPECT_EQ(m.model.Nodes[3].CollisionGroup, -1);  // the same path again: a group binds once

  const CollBase* door = c->subGroups[0];
  EXPECT_EQ(door->name, nullptr);
  EXPECT_NEAR(Length(door->localPosition), 0.0f, 1e-6f);
  // The box's rotation is now relative to the door: the inverse of its turn.
  EXPECT_NEAR(door->localRotation.m[2], 1.0f, 1e-6f);
  // The door's matrix has -1 at row 0, column 2 and 1 at row 2, column 0; the inverse of a
  // rotation is its transpose, so the two signs change places.
  EXPECT_NEAR(door->localRotation.m[6], -1.0f, 1e-6f);
  const CollBase* handle = c->subGroups[1];
  EXPECT_EQ(handle->name, nullptr);
  EXPECT_NEAR(handle->localPosition.x, 0.0f, 1e-5f);
  EXPECT_NEAR(handle->localPosition.y, 0.0f, 1e-5f);
  EXPECT_NEAR(handle->localPosition.z, 0.0f, 1e-5f);
  EXPECT_NEAR(Length(handle->chainCom - handle->localPosition), 0.0f, 1e-5f);
  EXPECT_STREQ(c->subGroups[2]->name, "Body.Hood");  // unmatched: keeps its name

  // Null chains and models, chains without groups.
  BindCollisionGroupsToModel(nullptr, &m.model);
  BindCollisionGroupsToModel(c.get(), nullptr);
  CpoFile plain;
  plain.Sphere(1);
  Chain p = Load(BuildCpo(plain));
  BindCollisionGroupsToModel(p.get(), &m.model);
  // After these calls nodes 1 and 2, bound to groups 0 and 1 before, must be back at -1.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m.model.Nodes[size_t(i)].CollisionGroup, -1);
}

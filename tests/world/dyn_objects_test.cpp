// Added-object files: loading placements into the cell lists, the growth of
// the table, damaged files, the script's file names, moving placements
// between cells and freeing them while props still stand in for them.

#include <functional>
#include <limits>
#include <string>

#include "frame/debug_log.h"
#include "props_fixture.h"
#include "state/dyn_props.h"
#include "state/scenario_records.h"
#include "support/temp_dir.h"
#include "writers/dyn_writer.h"

namespace {

using namespace props_fixture;
using testsupport::DynFile;
using testsupport::DynPlacement;

class DynObjects : public PropsTest {
 protected:
  void SetUp() override {
    PropsTest::SetUp();
    Load();
  }
  // Writes the file under `name` in the temporary folder and loads it.
  bool LoadFile(const DynFile& f, const std::string& name = "objects.dyn") {
    dir_.Write(name, testsupport::BuildDyn(f));
    return LoadDynObjects((dir_ / name).c_str());
  }
  static DynFile Crates(int count, float x = -900, float z = 100) {  // cell 2
    DynFile f;
    f.typeNames = {"crate"};  // any case
    for (int i = 0; i < count; ++i) f.placements.push_back(DynPlacement{0, {x + float(i), 0, z}});
    return f;
  }
  // The placements of a cell's list, in list order.
  static std::vector<int32_t> CellList(int32_t cell) {
    std::vector<int32_t> list;
    const Quad& q = QuadGrid.cells[cell];
    for (int32_t i = q.dynHead; i >= 0 && list.size() < 1000; i = DynProps[i].next) list.push_back(i);
    EXPECT_EQ(int32_t(list.size()), q.dynCount);
    EXPECT_EQ(list.empty() ? -1 : list.back(), q.dynTail);
    return list;
  }
  testsupport::TempDir dir_;
};

TEST_F(DynObjects, PlacementsJoinTheListsOfTheirCells) {
  DynFile f;
  f.typeNames = {"CRATE", "Nothing", "Fence"};
  f.placements = {DynPlacement{0, {-0.5f, 0, 100}, {0, 0, 0, 1}, 2},             // column 0, row 1
                  DynPlacement{1, {0, 0, 0}},                                    // no such type: left out
                  DynPlacement{2, {600, 0, -600}},                               // column 1, row 0
                  DynPlacement{0, {-300, 0, 700}}, DynPlacement{7, {0, 0, 0}}};  // past the names: no type
  f.trailerA = 4, f.trailerB = 2;
  ASSERT_TRUE(LoadFile(f));
  EXPECT_EQ(DynPropCount, 3);
  EXPECT_EQ(DynPropCapacity, 256);
  EXPECT_EQ(CellList(2), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(CellList(1), (std::vector<int32_t>{1}));
  const DynProp& d = DynProps[0];
  EXPECT_EQ(d.objectType, kCrate);
  EXPECT_EQ(d.value2, -1);
  EXPECT_EQ(d.group, -1);
  EXPECT_EQ(d.scale, 2.0f);
  EXPECT_EQ(d.inUse, 0);
  // Its world box in body units: the crate's 20 units, doubled.
  EXPECT_NEAR(d.boxMin.x, -0.05f - 2, 1e-5f);
  EXPECT_NEAR(d.boxMax.y, 4, 1e-5f);
  EXPECT_EQ(DynProps[1].objectType, kFence);
  // The free list goes on after the last placement.
  EXPECT_EQ(DynPropFreeHead, 3);
}

// A placement no scenario holds is named once per file and taken as it is.
TEST_F(DynObjects, PlacementsBeyondAnyScenarioAreNamedOnce) {
  DynFile f = Crates(3);
  f.placements[1].position[1] = -1.7e17f;
  f.placements[2].scale = 3e34f;
  std::string log;
  DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
  EXPECT_TRUE(LoadFile(f));
  DebugLogSetCapture(nullptr);
  EXPECT_EQ(DynPropCount, 3);
  EXPECT_NE(log.find("objects.dyn: a placement's position holds -1.7e+17, farther than any scenario reaches"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("objects.dyn: 2 values beyond any scenario in all"), std::string::npos) << log;
}

// What a garbled file holds is named once per kind, and a placement it
// cannot place is left out as one of no type is: a type name of no object
// type, a type index past the names, a position or scale that is no
// number, an orientation that is no rotation. Before, all of these were
// left out or taken without a word, and a file with every byte after its
// header flipped "added" its crates without a line.
TEST_F(DynObjects, GarbledPlacementsAreNamedOnceAndLeftOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void(DynFile&)> garble;  // on three crates
    int32_t added;
    std::string named;
  };
  const Case cases[] = {
      {"a whole file", [](DynFile&) {}, 3, ""},
      {"a garbled type name",
       [](DynFile& f) {
         f.typeNames[0] =
             "\x96\x8d"
             "cr\x01te";
       },
       0,
       "objects.dyn: the type name \"??cr?te\" is no object type of the scenario; its placements are left "
       "out"},
      {"an index past the names", [](DynFile& f) { f.placements[1].name = 9; }, 2,
       "objects.dyn: a placement names type 9, past the 1 type names; it is left out"},
      {"a position of no number", [&](DynFile& f) { f.placements[0].position[2] = nan; }, 2,
       "objects.dyn: a placement's position holds nan, which is no number; it is left out"},
      {"a scale of no number", [&](DynFile& f) { f.placements[2].scale = -nan; }, 2,
       "objects.dyn: a placement's scale holds"},
      {"an orientation of no rotation",
       [](DynFile& f) {
         f.placements[0].orientation = {1.3e28f, 0, -2e-30f, 7};
       },
       2, "objects.dyn: a placement's orientation (1.3e+28, 0, -2e-30, 7) is no rotation; it is left out"},
      {"an orientation of nothing",
       [](DynFile& f) {
         f.placements[1].orientation = {0, 0, 0, 0};
       },
       2, "objects.dyn: a placement's orientation (0, 0, 0, 0) is no rotation; it is left out"},
      {"an orientation of no number",
       [&](DynFile& f) {
         f.placements[1].orientation = {0, nan, 0, 1};
       },
       2, "objects.dyn: a placement's orientation (0, nan, 0, 1) is no rotation; it is left out"},
      {"orientations at both ends of a rotation's length",
       [](DynFile& f) {
         f.placements[0].orientation = {0, 0, 0, 0.5f};
         f.placements[1].orientation = {0, 1.5f, 0, 0};
         f.placements[2].orientation = {0.70710677f, 0, 0, 0.70710677f};
       },
       3, ""},
      {"an orientation just past a rotation's length",
       [](DynFile& f) {
         f.placements[2].orientation = {0, 0, 0.499f, 0};
       },
       2, "orientation (0, 0, 0.499, 0) is no rotation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreeDynamicProps();
    DynFile f = Crates(3);
    c.garble(f);
    std::string log;
    DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
    EXPECT_TRUE(LoadFile(f));
    DebugLogSetCapture(nullptr);
    EXPECT_EQ(DynPropCount, c.added);
    if (c.named.empty()) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_NE(log.find(c.named), std::string::npos) << log;
      EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line: " << log;
    }
  }

  // The demo's crates with every byte after the header flipped: nothing is
  // added, and the log says why.
  FreeDynamicProps();
  std::string bytes = testsupport::BuildDyn(Crates(3));
  for (size_t i = 32; i < bytes.size(); ++i) bytes[i] = char(~bytes[i]);
  dir_.Write("flipped.dyn", bytes);
  std::string log;
  DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
  EXPECT_TRUE(LoadDynObjects((dir_ / "flipped.dyn").c_str()));
  DebugLogSetCapture(nullptr);
  EXPECT_EQ(DynPropCount, 0);
  EXPECT_NE(log.find("flipped.dyn: the type name \"?????"), std::string::npos) << log;
  EXPECT_NE(log.find("flipped.dyn: a placement names type 65535, past the 1 type names; it is left out\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("flipped.dyn: 3 placements naming a type past the type names in all\n"),
            std::string::npos)
      << log;
}

TEST_F(DynObjects, AFileOfUnknownTypesAddsNothing) {
  DynFile f;
  f.typeNames = {"Statue", "Bench"};
  f.placements = {DynPlacement{0, {1, 0, 1}}, DynPlacement{1, {2, 0, 2}}};
  EXPECT_TRUE(LoadFile(f));
  EXPECT_EQ(DynPropCount, 0);
  for (int32_t c = 0; c < QuadGrid.cellCount; ++c) EXPECT_EQ(QuadGrid.cells[c].dynCount, 0);
}

TEST_F(DynObjects, TheTableGrowsInSteps) {
  ASSERT_TRUE(LoadFile(Crates(200), "a.dyn"));
  EXPECT_EQ(DynPropCapacity, 256);
  ASSERT_TRUE(LoadFile(Crates(200, 100), "b.dyn"));
  EXPECT_EQ(DynPropCapacity, 512);
  EXPECT_EQ(DynPropCount, 400);
  EXPECT_EQ(CellList(2).size(), 200u);
  EXPECT_EQ(CellList(3).size(), 200u);
  EXPECT_EQ(DynProps[250].position.x, 150.0f);
  EXPECT_EQ(DynProps[10].position.x, -890.0f);  // copied over when the table grew
}

TEST_F(DynObjects, DamagedFilesAreRefusedAndLeaveWhatWasThere) {
  ASSERT_TRUE(LoadFile(Crates(3), "first.dyn"));
  struct Case {
    const char* what;
    DynFile file;
    size_t cut = 0;  // bytes taken off the end
  } cases[] = {
      {"wrong magic",
       [] {
         DynFile f = Crates(1);
         f.magic = 0x12345678;
         return f;
       }()},
      {"wrong version",
       [] {
         DynFile f = Crates(1);
         f.version = 0x10001;
         return f;
       }()},
      {"more than 256 names",
       [] {
         DynFile f = Crates(1);
         f.typeNames.resize(257, "crate");
         return f;
       }()},
      {"more placements than the file holds",
       [] {
         DynFile f = Crates(1);
         f.placementCount = 0x0FFFFFFF;
         return f;
       }()},
      {"a placement cut short", Crates(2), 10},
      {"no header", DynFile{}, 20},
  };
  for (const Case& c : cases) {
    std::string bytes = testsupport::BuildDyn(c.file);
    bytes.resize(bytes.size() - c.cut);
    dir_.Write("bad.dyn", bytes);
    EXPECT_FALSE(LoadDynObjects((dir_ / "bad.dyn").c_str())) << c.what;
    EXPECT_EQ(DynPropCount, 3) << c.what;
    EXPECT_EQ(CellList(2).size(), 3u) << c.what;
  }
  EXPECT_FALSE(LoadDynObjects((dir_ / "missing.dyn").c_str()));
}

TEST_F(DynObjects, ScriptNamesStayInsideTheDynFolder) {
  testsupport::ScopedCurrentDir inDir(dir_.path());
  std::snprintf(ScenarioName, sizeof ScenarioName, "Demo");
  ScenarioVariant = 1;
  dir_.Write("Scenarios/Demo/V1/Dyn/Crates.dyn", testsupport::BuildDyn(Crates(1)));
  dir_.Write("Scenarios/Demo/V1/Dyn/More.bin", testsupport::BuildDyn(Crates(2)));
  dir_.Write("Scenarios/Demo/V1/Other.dyn", testsupport::BuildDyn(Crates(4)));
  dir_.Write("Scenarios/Demo/V1/Dyn/x.dyn", testsupport::BuildDyn(Crates(8)));
  const std::string tooLong(260, 'x');
  for (const char* name : {"../Other", "..\\Other", "..", ".", "", "C:Crates", "Dyn/Crates", tooLong.c_str()})
    EXPECT_FALSE(AddDynObjectsNamed(name)) << name;
  EXPECT_FALSE(AddDynObjectsNamed(nullptr));
  EXPECT_EQ(DynPropCount, 0);
  EXPECT_TRUE(AddDynObjectsNamed("Crates"));    // ".dyn" is added
  EXPECT_TRUE(AddDynObjectsNamed("More.bin"));  // a name with a dot is taken as it is
  EXPECT_FALSE(AddDynObjectsNamed("Crates.dyn.dyn"));
  EXPECT_EQ(DynPropCount, 3);
  std::snprintf(ScenarioName, sizeof ScenarioName, "nix");
}

TEST_F(DynObjects, AMovedPlacementChangesCells) {
  DynFile f = Crates(3);
  ASSERT_TRUE(LoadFile(f));
  MovePropCell(1, Vec3{600, 5, -600});
  EXPECT_EQ(CellList(2), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(CellList(1), (std::vector<int32_t>{1}));
  EXPECT_EQ(DynProps[1].position, (Vec3{600, 5, -600}));
  MovePropCell(2, Vec3{700, 0, -700});
  EXPECT_EQ(CellList(1), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(CellList(2), (std::vector<int32_t>{0}));
  // Within its cell only the position changes.
  MovePropCell(0, Vec3{-120, 0, 130});
  EXPECT_EQ(CellList(2), (std::vector<int32_t>{0}));
  MovePropCell(-1, Vec3{});
  MovePropCell(DynPropCapacity, Vec3{});
}

TEST_F(DynObjects, FreeingForgetsThePlacementsEverywhere) {
  ASSERT_TRUE(LoadFile(Crates(1), "first.dyn"));
  PropTouchQueue.entries[kTouchQueueExplosions][PropTouchQueue.count[kTouchQueueExplosions]++] =
      PropTouch{nullptr, kSceneryDynamicProp, 0};
  UpdateProps();
  ASSERT_EQ(PropsInUse(), 1);
  EXPECT_EQ(DynProps[0].inUse, 1);
  // An earlier prop of the placement was recycled: it is hidden and logged.
  const uint32_t id = StaticObjectId(kStaticDynamicProp, 0);
  HiddenStaticObjects.ids[HiddenStaticObjects.count++] = id;
  PropEventLog.entries[PropEventLog.count++] = PropEvent{0, id | kPropEventHidden};

  FreeDynamicProps();
  EXPECT_EQ(DynProps, nullptr);
  EXPECT_EQ(HiddenStaticObjects.count, 0);
  EXPECT_EQ(PropEventLog.count, 0);
  // Its prop stays loose, as debris.
  ASSERT_EQ(PropsInUse(), 1);
  for (const SinglePylon& p : PropPool.records)
    EXPECT_EQ(p.inUse ? int32_t(p.originKind) : kOriginNone, kOriginNone);
  // The next file's placements are not marked by what went before, not even
  // by a replay rebuilding the marks from the log.
  ASSERT_TRUE(LoadFile(Crates(2), "second.dyn"));
  ReplayMode = 1;
  ReplayTime = 5;
  ResetTouchedProps();
  ReplayMode = 0;
  EXPECT_EQ(DynProps[0].inUse, 0);
  EXPECT_EQ(DynProps[1].inUse, 0);
  EXPECT_EQ(PropsInUse(), 0);
}

}  // namespace

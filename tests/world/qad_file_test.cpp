// The terrain grid and object file (.qad), read after its .geo.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "scenario_test_util.h"
#include "world/effects/tex_anim.h"
#include "writers/scenario_set_writer.h"

namespace {

using namespace testsupport;
using scenario_test::LogCapture;
using scenario_test::ScenarioInconsistency;

// A 2 x 2 cell scenario with two triangles per cell and a third, unused
// material whose shading word is 0xE0 (the kind that old files number lower).
ScenarioSet SmallSet(uint32_t dataVersion = 0x10003) {
  // One terrain patch gives the 2 x 2 cells. The data version is a parameter because the tests
  // compare how the same records are read from older and newer files.
  ScenarioSetOptions o;
  o.patches = 1;
  o.dataVersion = dataVersion;
  ScenarioSet s = MakeScenarioSet(o);
  // This becomes TexChunks[2], after the two materials that MakeScenarioSet supplies. The odd
  // values in pixelParams and keys let the format test recognise this record after the read.
  QadTexChunk old;
  old.shading = 0xE0;
  old.pixelParams[7] = 7.5f;
  old.keys[1] = 0x1234;
  s.qad.texChunks.push_back(old);
  return s;
}

// The state expected after a failed read: pointers null and counts zero together, so that no loop
// over a count can reach records that are gone. It looks at globals, so it only tells something
// about the read made just before it.
bool QadIsEmpty() {
  return QuadGrid.cells == nullptr && QuadGrid.cellCount == 0 && QuadChunkCount == 0 && TexChunkCount == 0 &&
         PlacedObjectCount == 0 && ObjectTypeCount == 0 && LightObjectCount == 0 &&
         AmbientSoundPointCount == 0 && SceneryGridData == nullptr && TextureNames == nullptr &&
         MovedObjectCount == 0 && FaceNormals == nullptr;
}

// Fixture whose ReadPair writes both files to the test's folder and reads them in the order the
// reader needs: the .qad is checked against terrain that the .geo brings, such as its triangle
// count.
class QadFileTest : public scenario_test::ScenarioFilesTest {
 protected:
  // Reads the set's .geo and then `qad` (its built bytes).
  bool ReadPair(const ScenarioSet& set, const std::string& qad) {
    // EXPECT and not ASSERT, because gtest's fatal checks return without a value and cannot stand
    // in a function that returns bool. A failed .geo is therefore reported, and the .qad is still
    // tried.
    EXPECT_TRUE(ReadGeoFile(Put("t.geo", BuildGeo(set.geo)).c_str()));
    return ReadQadFile(Put("t.qad", qad).c_str());
  }
  // Builds the .qad bytes at the moment of the call, so changes a test makes to set.qad have to
  // come before it.
  bool ReadPair(const ScenarioSet& set) { return ReadPair(set, BuildQad(set.qad)); }
};

// Every combination of the .qad's tag and version with the terrain data
// version: the records do not depend on the record formats that carry them.
TEST_F(QadFileTest, FormatsOfEveryVersionReadTheSameRecords) {
  // A file without the tag, then tagged ones on both sides of 0x10000, the version from which
  // named objects are expected: 0xFFFF is the last value below it.
  struct Tag {
    bool tag;
    uint32_t version;
  } tags[] = {{false, 0}, {true, 0}, {true, 0xFFFF}, {true, 0x10000}, {true, 0x20000}};
  for (uint32_t dataVersion : {0x10000u, 0x10001u, 0x10002u, 0x10003u}) {
    for (const Tag& tag : tags) {
      SCOPED_TRACE(testing::Message() << std::hex << "data version " << dataVersion << ", tag " << tag.tag
                                      << ", version " << tag.version);
      ScenarioSet set = SmallSet(dataVersion);
      set.qad.tag = tag.tag;
      set.qad.version = tag.version;
      // A new capture for each combination, so the check for an empty log speaks of this read
      // alone. An intact file must not cause a single line in any format.
      LogCapture log;
      ASSERT_TRUE(ReadPair(set));
      EXPECT_TRUE(log.lines().empty()) << log.All();
      EXPECT_EQ(ScenarioInconsistency(), "");

      ASSERT_EQ(PlacedObjectCount, int32_t(set.qad.placed.size()));
      // ASSERT, because the loop below indexes set.qad.placed by the same number; with differing
      // counts it could run past the end.
      for (int32_t i = 0; i < PlacedObjectCount; ++i) {
        const PlacedObject& p = PlacedObjects[i];
        const QadPlacedObject& w = set.qad.placed[size_t(i)];
        EXPECT_EQ(p.objectType, w.type);
        EXPECT_EQ(p.position.y, w.position[1]);
        EXPECT_EQ(p.shadow, w.shadow);
        EXPECT_EQ(p.scale, 1.0f);
        EXPECT_EQ(p.lastTouchTime, -1.0f);
        // Quaternion or yaw: the same turn (up to sign).
        const float dot = p.orientation.x * w.orientation[0] + p.orientation.y * w.orientation[1] +
                          p.orientation.z * w.orientation[2] + p.orientation.w * w.orientation[3];
        // q and -q describe the same rotation, so the dot product of two equal unit quaternions is
        // 1 or -1. Taking fabs accepts both, and the tolerance covers the rounding of a turn
        // stored as a yaw.
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << i;
      }
      // Named objects need the extension.
      EXPECT_EQ(MovedObjectCount, tag.tag && tag.version >= 0x10000 ? 1 : 0);

      ASSERT_EQ(TexChunkCount, 3);
      // Material 1 refers to animation 1, but the reference only survives from 0x10003 on; below
      // that the reader leaves 0.
      EXPECT_EQ(TexChunks[1].texAnim, dataVersion >= 0x10003 ? 1 : 0);
      EXPECT_EQ(TexChunks[2].pixelParams[7], 7.5f);
      EXPECT_EQ(TexChunks[2].keys[1], 0x1234u);
      EXPECT_EQ(TexChunks[0].shading, 0x10);
      // Only data version 0x10000 moves the shading word, from 0xE0 to 0xF0. The 0x10 of material
      // 0 is the same in each version, which shows that the shift does not touch lower kinds.
      EXPECT_EQ(TexChunks[2].shading, dataVersion == 0x10000 ? 0xF0 : 0xE0);
    }
  }
}

// Reads an older and then a newer file over the same TexAnims table, to tell a table that is left
// alone from one that is set to defaults and then filled.
TEST_F(QadFileTest, TextureAnimationsFromDataVersion10003) {
  for (int i = 0; i < kTexAnimCount; ++i) InitTexAnim(&TexAnims[i]);
  // A mark that no file carries. It must outlive the 0x10002 read, which has no business with the
  // table, and vanish with the 0x10003 read, which resets each record first.
  TexAnims[3].phase = 0.5f;
  ScenarioSet set = SmallSet(0x10002);
  // If the older file's animations were read after all, this value would turn up as the period in
  // place of the default 5000, since settings[3] is the period.
  set.qad.texAnims[3].settings[3] = 1234;
  ASSERT_TRUE(ReadPair(set));
  EXPECT_EQ(TexAnims[3].period, 5000);  // older files carry no animations
  EXPECT_EQ(TexAnims[3].phase, 0.5f);

  set = SmallSet(0x10003);
  // Each number tells its own origin: record 3, setting 9 is 3 * 100 + 9 = 309, and record 3, tail
  // 3 is -(3 * 10 + 3) = -33. A field read from the wrong place or record shows at once.
  for (int i = 0; i < 16; ++i) {
    for (int k = 0; k < 10; ++k) set.qad.texAnims[size_t(i)].settings[k] = i * 100 + k;
    for (int k = 0; k < 4; ++k) set.qad.texAnims[size_t(i)].tail[k] = -(i * 10 + k);
  }
  ASSERT_TRUE(ReadPair(set));
  const TexAnim& a = TexAnims[3];
  EXPECT_EQ(a.mode, 300);
  EXPECT_EQ(a.targets, 302);
  EXPECT_EQ(a.period, 303);
  EXPECT_EQ(a.rows, 309);
  EXPECT_EQ(a.tail[3], -33);
  EXPECT_EQ(a.phase, 0.0f);  // set to its defaults first
  EXPECT_EQ(a.matrix1[0], 1.0f);
  // The file holds 2 here (record 0, setting 2), yet 0 is expected, while the period keeps the
  // file's 3. Only the targets of record 0 are cleared, not the whole record.
  EXPECT_EQ(TexAnims[0].targets, 0);  // the first record never animates
  EXPECT_EQ(TexAnims[0].period, 3);
}

// The record format decides how much of a type is read: 0 gives only the kind, 1 up to 0xFFFF adds
// the kick class, and 0x10000 adds the parameter and the sound names. What a format lacks must
// come out as the default in the table.
TEST_F(QadFileTest, ObjectTypeRecordFormats) {
  struct Case {
    uint32_t format;
    int16_t kickClass, parameter;
    const char* sound1;
  } cases[] = {
      {0, -1, 0, ""},
      {1, 4, 0, ""},
      {0xFFFF, 4, 0, ""},
      {0x10000, 4, 77, "ABCDEFGHIJKLMNO"},  // 15 of the 20 characters
  };
  for (const Case& c : cases) {
    ScenarioSet set = SmallSet();
    set.qad.typeFormat = c.format;
    // The same record is written for each format, so differences in the result come from the
    // format alone. The kick class is written as 5 and expected as 4, one lower.
    set.qad.types[2] = QadObjectType{"Startz", 11, 5, 77, "ABCDEFGHIJKLMNOPQRST", "Boom"};
    ASSERT_TRUE(ReadPair(set)) << c.format;
    const ObjectType& t = ObjectTypes[2];
    EXPECT_EQ(t.kind, 11) << c.format;
    EXPECT_EQ(t.KickClass, c.kickClass) << c.format;
    EXPECT_EQ(t.parameter, c.parameter) << c.format;
    EXPECT_STREQ(t.soundName1, c.sound1) << c.format;
    // Slots start at -1 in each format, since reading the file only brings names and not the
    // models or samples behind them.
    EXPECT_EQ(t.modelSlot, -1);
    EXPECT_EQ(t.sampleSlot1, -1);
    EXPECT_EQ(t.sampleSlot2, -1);
    EXPECT_STREQ(ObjectTypeNames[2], "Startz");
  }
}

// Format 0 is the short light record, and other values mean the full one; 1 and 7 are both tried
// to show that the exact number does not matter.
TEST_F(QadFileTest, LightRecordFormats) {
  for (uint8_t format : {0, 1, 7}) {
    ScenarioSet set = SmallSet();
    set.qad.lightFormat = format;
    QadLight& l = set.qad.lights[1];
    l.kind = 8;
    l.params[1] = 2.5f;
    // With no alpha in the file the reader sets it to full, so 0x00123456 becomes 0xFF123456 in
    // both kinds of record.
    l.colour = 0x00123456;  // alpha 0
    l.value = 9;
    // Not 1, so that a transform taken from the file can be told from the identity that format 0
    // gets.
    l.transform[0] = 2;
    // Elements 12 to 14 are the translation. They end up in the position as well as in the
    // transform, even in format 0, where the rest of the matrix is made up.
    l.transform[12] = 11;
    l.transform[13] = 12;
    l.transform[14] = 13;
    ASSERT_TRUE(ReadPair(set)) << int(format);
    const LightObject& r = LightObjects[1];
    EXPECT_EQ(r.colour, 0xFF123456u);
    EXPECT_EQ(r.position.x, 11);
    EXPECT_EQ(r.position.z, 13);
    EXPECT_EQ(r.transform[13], 12);
    EXPECT_EQ(r.runtimeIndex, -1);
    if (format == 0) {  // a lamp with an identity transform
      EXPECT_EQ(r.kind, 10);
      EXPECT_EQ(r.params[1], 0);
      EXPECT_EQ(r.value, 0);
      EXPECT_EQ(r.transform[0], 1);
    } else {
      EXPECT_EQ(r.kind, 8);
      EXPECT_EQ(r.params[1], 2.5f);
      EXPECT_EQ(r.value, 9);
      EXPECT_EQ(r.transform[0], 2);
      EXPECT_EQ(LightObjects[0].colour, 0xFFFFE0C0u);  // a colour with alpha stays
    }
  }
}

// The sign of the scale is a flag: the reader keeps the size, -2 becoming 2, and lowers the
// object, here from a height of 100 to 30. Both record formats around 0x10002 must do so.
TEST_F(QadFileTest, NegativeScaleSinksThePlacement) {
  for (uint32_t dataVersion : {0x10001u, 0x10002u}) {
    ScenarioSet set = SmallSet(dataVersion);
    set.qad.placed[1].scale = -2;
    set.qad.placed[1].position[1] = 100;
    ASSERT_TRUE(ReadPair(set));
    EXPECT_EQ(PlacedObjects[1].scale, 2.0f);
    EXPECT_EQ(PlacedObjects[1].position.y, 30.0f);
  }
}

// A placement no scenario holds (a damaged file) is named once per file;
// it is taken as it is.
TEST_F(QadFileTest, PlacementsBeyondAnyScenarioAreNamedOnce) {
  ScenarioSet set = SmallSet(0x10002u);
  set.qad.placed[1].position[0] = 2e20f;
  // Placement 0 comes first and is the one described in the log; placement 1 only adds to the
  // total of 2. The scale itself is not compared afterwards, because NaN is equal to nothing, not
  // even itself.
  set.qad.placed[0].scale = NAN;
  LogCapture log;
  ASSERT_TRUE(ReadPair(set));
  EXPECT_EQ(PlacedObjects[1].position.x, 2e20f);
  EXPECT_TRUE(log.Has("t.qad: a placed object's scale holds nan, which is no number; taken as it is"))
      << log.All();
  EXPECT_TRUE(log.Has("t.qad: 2 values beyond any scenario in all")) << log.All();
}

TEST_F(QadFileTest, NamedObjects) {
  {  // A zero name block names nothing even with entries counted.
    ScenarioSet set = SmallSet();
    // Only the count in the header changes; the block size and not the number of entries decides
    // whether names are read.
    set.qad.counts.namedBlockSize = 0;
    ASSERT_TRUE(ReadPair(set));
    EXPECT_EQ(MovedObjectCount, 0);
    EXPECT_EQ(PlacedObjects[2].movedObject, -1);
  }
  {  // Bad entries are dropped; good ones name their placement.
    ScenarioSet set = SmallSet();
    // Entries 99 and "Far" are bad in different ways: the first names a placement that does not
    // exist, the second has a name offset of 1000, outside the name block.
    set.qad.named = {QadNamedObject{1, "Gate", {}}, QadNamedObject{99, "Nowhere", {}},
                     QadNamedObject{3, "Far", 1000u}, QadNamedObject{5, "Door", {}}};
    LogCapture log;
    ASSERT_TRUE(ReadPair(set));
    EXPECT_TRUE(log.Has("names placed object 99")) << log.All();
    EXPECT_TRUE(log.Has("outside the")) << log.All();
    // The kept entries close up, so "Door", fourth in the file, becomes moved object 1. Code must
    // not take the file's entry number for an index into MovedObjects.
    ASSERT_EQ(MovedObjectCount, 2);
    EXPECT_STREQ(NamedObjectName(0), "Gate");
    EXPECT_STREQ(NamedObjectName(1), "Door");
    EXPECT_EQ(MovedObjects[1].objectIndex, 5);
    EXPECT_EQ(MovedObjects[1].kind, kMovedPlacedObject);
    EXPECT_EQ(MovedObjects[1].moveState, 0);
    EXPECT_EQ(MovedObjects[1].startOrientation.w, 1.0f);
    // The link runs both ways: moved object 1 holds placement 5, and placement 5 holds moved
    // object 1. The dropped "Far" must leave placement 3 at -1.
    EXPECT_EQ(PlacedObjects[5].movedObject, 1);
    EXPECT_EQ(PlacedObjects[3].movedObject, -1);
    // The table has room for 64 although only two entries were kept, so capacity and count are not
    // interchangeable.
    EXPECT_EQ(MovedObjectCapacity, 64);
  }
  {  // A name block without a terminator still ends within the block.
    ScenarioSet set = SmallSet();
    set.qad.nameBlockOverride = std::string("Unended");
    ASSERT_TRUE(ReadPair(set));
    EXPECT_STREQ(NamedObjectName(0), "Unended");
  }
}

TEST_F(QadFileTest, MaterialsAndSoundPoints) {
  ScenarioSet set = SmallSet();
  // Without materials in the file the reader supplies one of its own, so that the texture map
  // still has a material 0 to point to.
  set.qad.materials.clear();
  // The 40 characters leave no room for a terminator in the field, so the reader has to end the
  // name itself: 31 characters and a zero.
  set.qad.sounds[0].name = std::string(40, 'W');  // fills the 32-byte field
  set.qad.sounds[0].flags = 1;
  set.qad.sounds[0].repeatMin = 7;
  ASSERT_TRUE(ReadPair(set));
  ASSERT_EQ(SurfaceMaterialCount, 1);  // the built-in material
  const SurfaceMaterial& m = SurfaceMaterials[0];
  EXPECT_STREQ(m.name, "Default");
  EXPECT_EQ(m.grip, 0);
  EXPECT_EQ(m.value66, 100);
  EXPECT_EQ(m.value68, 100);
  EXPECT_EQ(m.flagBits, 1);
  EXPECT_EQ(m.noCollision, 0);
  EXPECT_EQ(TextureMaterialMap[1], 0);
  const AmbientSoundPoint& s = AmbientSoundPoints[0];
  EXPECT_EQ(std::string(s.soundName), std::string(31, 'W'));
  EXPECT_EQ(s.flags, 1);
  EXPECT_EQ(s.repeatMin, 7);
  EXPECT_EQ(s.sampleSlot, -1);
  EXPECT_EQ(s.voiceSlot, -1);
  EXPECT_EQ(s.repeatTimer, 0.0f);

  // The second read replaces the built-in material: material 0 now has the set's grip of 80 and
  // not the 0 checked above.
  set = SmallSet();
  set.qad.materials[1].noCollision = 1;
  set.qad.materials[1].noShadow = 44;
  ASSERT_TRUE(ReadPair(set));
  EXPECT_EQ(SurfaceMaterials[1].noCollision, 1);
  EXPECT_EQ(SurfaceMaterials[1].noShadow, 44);
  EXPECT_EQ(SurfaceMaterials[0].grip, 80);
}

// Whole-file problems: the file fails and leaves no records.
TEST_F(QadFileTest, RejectedFiles) {
  // Each case damages one thing in an intact file and names the log text expected, so a file
  // refused for some other reason does not pass. The huge counts change the header only; the
  // reader must hold them against the bytes that are there before it relies on them.
  struct Case {
    const char* name;
    void (*damage)(QadFile&);
    const char* log;
  } cases[] = {
      {"13 materials", [](QadFile& q) { q.materials.resize(13, q.materials[0]); }, "12 surface materials"},
      {"257 textures", [](QadFile& q) { q.textureNames.resize(257, "T"); }, "256 textures"},
      {"32768 types", [](QadFile& q) { q.counts.typeCount = 32768; }, "32767 object types"},
      {"fewer cells than the grid", [](QadFile& q) { q.counts.width = 3; }, "grid size"},
      {"no grid", [](QadFile& q) { q.counts.height = 0; }, "grid size"},
      {"unknown object type", [](QadFile& q) { q.placed[4].type = 4; },
       "placed object 4 is of object type 4"},
      {"huge cell count", [](QadFile& q) { q.counts.cellCount = 0x7FFFFFFF; }, "cells cut short"},
      {"huge grid", [](QadFile& q) { q.counts.gridSize = 0xFFFFFFF0; }, "collision grid cut short"},
      {"huge placed count", [](QadFile& q) { q.counts.placedCount = 0x40000000; },
       "placed objects cut short"},
      {"huge light count", [](QadFile& q) { q.counts.lightField = 0x01FFFFFF; }, "light objects cut short"},
      {"huge name block", [](QadFile& q) { q.counts.namedBlockSize = 0xFFFFFF00; },
       "named objects cut short"},
      {"huge sound count", [](QadFile& q) { q.counts.soundCount = 0xFFFFFFFF; }, "sound points cut short"},
      // The level renderer numbers cells in 16 bits and draw groups in 18.
      {"256 x 256 cells",
       [](QadFile& q) {
         // Width, height and count agree, 256 * 256 = 65536, so the grid size check passes and
         // only the limit of 65535 can refuse the file.
         q.counts.width = q.counts.height = 256;
         q.counts.cellCount = 65536;
       },
       "grid of more than 65535 cells"},
      {"2^18 + 1 draw groups", [](QadFile& q) { q.counts.quadChunkCount = (1u << 18) + 1; },
       "more than 262144 draw groups"},
  };
  for (const Case& c : cases) {
    ScenarioSet set = SmallSet();
    c.damage(set.qad);
    LogCapture log;
    EXPECT_FALSE(ReadPair(set)) << c.name;
    EXPECT_TRUE(log.Has(c.log)) << c.name << ": " << log.All();
    EXPECT_TRUE(QadIsEmpty()) << c.name;
  }
  EXPECT_FALSE(ReadQadFile((dir_.str() + "/missing.qad").c_str()));

  // 65535 cells are within the renderer's reach (this file then ends too soon).
  ScenarioSet set = SmallSet();
  // 255 * 257 is exactly 65535, the largest count allowed. The expected message is about missing
  // cells and not about the limit, which shows that the limit let it through.
  set.qad.counts.width = 255;
  set.qad.counts.height = 257;
  set.qad.counts.cellCount = 65535;
  LogCapture log;
  EXPECT_FALSE(ReadPair(set));
  EXPECT_TRUE(log.Has("cells cut short")) << log.All();
}

// Cut within the header, within and at the edges of every section: the file
// fails cleanly and leaves no records.
TEST_F(QadFileTest, TruncatedFiles) {
  // The tag and its extension move the sections that follow, so both layouts are cut at their own
  // edges.
  for (bool tag : {false, true}) {
    ScenarioSet set = SmallSet();
    set.qad.tag = tag;
    QadLayout l;
    const std::string bytes = BuildQad(set.qad, &l);
    // The .geo is read once for all cuts, as a failed .qad read must not spoil the terrain for the
    // next one.
    ASSERT_TRUE(ReadGeoFile(Put("t.geo", BuildGeo(set.geo)).c_str()));
    // Written empty just to get the path; the loop then overwrites the same file with ever
    // different lengths.
    const std::string path = Put("t.qad", "");
    const std::vector<size_t> sections = {
        l.header,       l.extension,  l.textureNames, l.typeNames,   l.types,  l.cells,
        l.grid,         l.quadChunks, l.texChunks,    l.texAnims,    l.placed, l.namedBlock,
        l.namedEntries, l.lights,     l.materials,    l.materialMap, l.sounds, l.end - 1};
    for (size_t cut : scenario_test::CutPoints(bytes.size(), sections)) {
      dir_.Write("t.qad", bytes.substr(0, cut));
      ASSERT_FALSE(ReadQadFile(path.c_str())) << "cut at " << cut;
      ASSERT_TRUE(QadIsEmpty()) << "cut at " << cut;
    }
    // The uncut file must still read after all the failures. This shows that the cuts caused them
    // and that a failed read leaves nothing behind that blocks a later one.
    dir_.Write("t.qad", bytes);
    EXPECT_TRUE(ReadQadFile(path.c_str()));
  }
}

// References that point outside what they index are mended with a log line;
// afterwards every reference of the records is in range.
TEST_F(QadFileTest, BadReferencesAreMended) {
  // Unlike the rejected files, these must still be read. The damage may hit the .geo or the .qad,
  // and check looks at the value put in place of the bad one: an index mostly falls to 0, and a
  // range is cut to what exists, so 6 + 100 triangles of 8 become 6 + 2.
  struct Case {
    const char* name;
    void (*damage)(ScenarioSet&);
    const char* log;
    bool (*check)();
  } cases[] = {
      {"draw group material", [](ScenarioSet& s) { s.qad.quadChunks[1].texChunk = 9; }, "names material 9",
       [] { return QuadChunks[1].texChunk == 0; }},
      {"draw group triangles", [](ScenarioSet& s) { s.qad.quadChunks[3].triangleCount = 100; },
       "has triangles 6 + 100 of 8", [] { return QuadChunks[3].triangleCount == 2; }},
      {"draw group start", [](ScenarioSet& s) { s.qad.quadChunks[3].firstTriangle = 0xFFFFFFF0; }, "cut",
       [] { return QuadChunks[3].firstTriangle == 8 && QuadChunks[3].triangleCount == 0; }},
      {"cell draw groups", [](ScenarioSet& s) { s.qad.cells[2].quadChunkCount = 0xFFFFFFFF; },
       "cell 2 has draw groups", [] { return QuadGrid.cells[2].quadChunkCount == 2; }},
      {"cell slot", [](ScenarioSet& s) { s.qad.cells[1].terrainChunk = 70; }, "terrain slot 70",
       [] { return QuadGrid.cells[1].terrainChunk == 0 && QuadGrid.cells[1].quadChunkCount == 0; }},
      {"cell slot without vertices", [](ScenarioSet& s) { s.qad.cells[1].terrainChunk = 9; },
       "has no vertices", [] { return QuadGrid.cells[1].quadChunkCount == 0; }},
      {"cell placed objects", [](ScenarioSet& s) { s.qad.cells[3].placedCount = 50; },
       "cell 3 has placed objects", [] { return QuadGrid.cells[3].placedObjectCount == 3; }},
      {"cell lights", [](ScenarioSet& s) { s.qad.cells[0].firstLight = 60000; }, "cell 0 has light objects",
       [] { return QuadGrid.cells[0].firstLightObject == 5 && QuadGrid.cells[0].lightObjectCount == 0; }},
      {"terrain index", [](ScenarioSet& s) { s.geo.indices[7] = 4; }, "uses vertex 4 of 4",
       [] { return TerrainIndices[7] == 0; }},
      {"material texture", [](ScenarioSet& s) { s.qad.texChunks[1].textures[2] = 2; }, "names texture 2 of 2",
       [] { return TexChunks[1].textures[2] == 0 && TexChunks[1].textures[1] == 1; }},
      {"texture beyond the loaded ones",
       [](ScenarioSet& s) {
         // Three names but only two loaded: index 2 has a name and is still out of range for a
         // material. The name itself is kept, so TextureNameCount stays 3.
         s.qad.textureNames.push_back("Carried");
         s.qad.loadedTextureCount = 2;
         s.qad.texChunks[0].textures[0] = 2;
       },
       "names texture 2 of 2", [] { return TexChunks[0].textures[0] == 0 && TextureNameCount == 3; }},
      {"material animation", [](ScenarioSet& s) { s.qad.texChunks[1].texAnim = 16; }, "texture animation 16",
       [] { return TexChunks[1].texAnim == 0; }},
      {"negative animation", [](ScenarioSet& s) { s.qad.texChunks[1].texAnim = -1; }, "texture animation -1",
       [] { return TexChunks[1].texAnim == 0; }},
      {"material map", [](ScenarioSet& s) { s.qad.materialMap[200] = 2; },
       "texture 200 names surface material 2", [] { return TextureMaterialMap[200] == 0; }},
      {"more triangles than the terrain", [](ScenarioSet& s) { s.qad.triangleCount = 1000; },
       "the terrain has 8", [] { return FaceNormalCount == 8; }},
      {"grid offset", [](ScenarioSet& s) { s.qad.grid[4] = 0xFF; }, "offset",
       [] {
         // The bad offset is moved to the end of the grid data, rounded up to an even number: a
         // size of 101 would give 102. memcpy is used because the data is bytes without a promised
         // alignment.
         uint32_t offset;
         std::memcpy(&offset, SceneryGridData + 4, 4);
         return offset == uint32_t(SceneryGridDataSize + 1) / 2 * 2;
       }},
      {"odd grid offset", [](ScenarioSet& s) { s.qad.grid[0] |= 1; }, "collision grid cell 0 has offset",
       [] { return true; }},
      {"grid quad",
       [](ScenarioSet& s) {
         // The table at the start of the grid holds byte offsets; its first entry leads to a
         // group, whose byte 2 is the number of a cell.
         uint32_t offset;
         std::memcpy(&offset, s.qad.grid.data(), 4);
         s.qad.grid[offset + 2] = 4;  // cell 4 of 4
       },
       "group at byte", [] { return true; }},
      {"grid triangle",
       [](ScenarioSet& s) {
         uint32_t offset;
         std::memcpy(&offset, s.qad.grid.data(), 4);
         s.qad.grid[offset + 4] = 200;  // no such triangle
       },
       "group at byte", [] { return true; }},
      {"grid without room for its table", [](ScenarioSet& s) { s.qad.grid.resize(10); }, "no level collision",
       [] { return SceneryGridDataSize == 2 * 2 * 16 * 4; }},
  };
  for (const Case& c : cases) {
    ScenarioSet set = SmallSet();
    c.damage(set);
    LogCapture log;
    ASSERT_TRUE(ReadPair(set)) << c.name << ": " << log.All();
    EXPECT_TRUE(log.Has(c.log)) << c.name << ": " << log.All();
    EXPECT_TRUE(c.check()) << c.name;
    // Beyond the one value each case checks, no other reference may be out of range, including
    // those that the mending itself changed.
    EXPECT_EQ(ScenarioInconsistency(), "") << c.name;
  }
}

// Random damage anywhere in the pair: each read either fails or leaves
// records whose every reference is in range.
TEST_F(QadFileTest, RandomDamageNeverLeavesBadReferences) {
  const ScenarioSet set = SmallSet();
  const std::string geo = BuildGeo(set.geo), qad = BuildQad(set.qad);
  // A fixed seed makes the rounds the same in each run, so the round number in a failure is enough
  // to repeat it.
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after a few steps, so they are dropped before the
    // callers take remainders.
    return state >> 8;
  };
  int read = 0;
  for (int round = 0; round < 400; ++round) {
    std::string g = geo, q = qad;
    for (int k = 0; k < 4; ++k) {
      // About one hit in four goes to the .geo and the rest to the .qad.
      std::string& target = next() % 4 == 0 ? g : q;
      target[next() % target.size()] = char(next());
    }
    // Clears the records of the round before, so that the check below cannot be met or failed by
    // old ones when this round's read is refused.
    scenario_test::FreeScenarioRecords();
    LogCapture log;
    const bool geoRead = ReadGeoFile(Put("t.geo", g).c_str());
    if (geoRead && ReadQadFile(Put("t.qad", q).c_str())) ++read;
    ASSERT_EQ(ScenarioInconsistency(), "") << "round " << round;
  }
  // Guards the test itself: if nearly all of the 400 rounds were refused, the consistency check
  // would mostly look at empty records and prove little.
  EXPECT_GT(read, 100);  // most damage is mended, not refused
}

}  // namespace

// The smaller files of a scenario variant: sky colours, start view, shadow
// map, key-path objects and the collision list.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "frame/random.h"
#include "render/lighting_params.h"
#include "scenario_test_util.h"
#include "state/scenario_light.h"
#include "writers/byte_writer.h"
#include "writers/scenario_set_writer.h"

namespace {

using namespace testsupport;
using scenario_test::LogCapture;
using scenario_test::ScenarioInconsistency;

using SmallFilesTest = scenario_test::ScenarioFilesTest;

// ---- Sky ------------------------------------------------------------------------

struct SkyColours {
  // CurrentSky, kDefaultSky and the case table initialise by position, and all six members have
  // one type, so a reordering here would still compile and compare the wrong colours.
  uint32_t fog, sun, amb, wlkAmb, wlkSun, carShd;
  bool operator==(const SkyColours&) const = default;
};
SkyColours CurrentSky() {
  return {FogCol, SunCol, AmbCol, WlkAmb, WlkSun, CarShd};
}
// gtest prints both sides of a failed EXPECT_EQ with this operator. It is found by
// argument-dependent lookup, so it has to stay in the namespace of SkyColours.
std::ostream& operator<<(std::ostream& o, const SkyColours& s) {
  return o << std::hex << s.fog << " " << s.sun << " " << s.amb << " " << s.wlkAmb << " " << s.wlkSun << " "
           << s.carShd;
}
// What the sky globals hold for each key that the file does not set, also when no file can be
// read.
const SkyColours kDefaultSky = {0x5B624B, 0xFFFFFF, 0x636D80, 0x666666, 0x4C4C4C, 0xC0000000};

// The expected colours build up in layers: the defaults, the lines before the first "#", the first
// section, then the picked section over it. Pick 2 of `three` takes fog 000001 from the lines
// before, AmbCol 0000A2 from #a, and SunCol 0000C1 and WlkSun 0000C2 from #c. WlkAmb stays at its
// default because only the skipped #b sets it.
TEST_F(SmallFilesTest, SkySections) {
  const std::vector<std::string> three = {
      "FogCol 000001", "#a", "SunCol 0000A1", "AmbCol 0000A2", "#b", "SunCol 0000B1",
      "WlkAmb 0000B2", "#c", "SunCol 0000C1", "WlkSun 0000C2"};
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // May exceed the number of sections; the remainder counts. With three sections, 4 picks
    // section 1 and 3 picks section 0.
    uint32_t pick;
    SkyColours expected;
  } cases[] = {
      {"no sections: every line, later keys win",
       {"SkyTex Sky01", "FogTab Fog01", "FogCol 102030", "fogcol 405060", "CARSHD 80FF0000", "Other 123456"},
       7,
       {0x405060, 0xFFFFFF, 0x636D80, 0x666666, 0x4C4C4C, 0x80FF0000}},
      {"one section: everything",
       {"SunCol 000001", "#only", "AmbCol 000002"},
       5,
       {0x5B624B, 0x000001, 0x000002, 0x666666, 0x4C4C4C, 0xC0000000}},
      {"pick 2 of three", three, 2, {0x000001, 0x0000C1, 0x0000A2, 0x666666, 0x0000C2, 0xC0000000}},
      {"pick 4 of three is section 1",
       three,
       4,
       {0x000001, 0x0000B1, 0x0000A2, 0x0000B2, 0x4C4C4C, 0xC0000000}},
      {"pick 0 of three: the first section alone",
       three,
       3,
       {0x000001, 0x0000A1, 0x0000A2, 0x666666, 0x4C4C4C, 0xC0000000}},
      {"a section line with more tokens",
       {"#x SunCol 000001", "AmbCol 000002"},
       0,
       {0x5B624B, 0xFFFFFF, 0x000002, 0x666666, 0x4C4C4C, 0xC0000000}},
  };
  for (const Case& c : cases) {
    // A value that no case expects, so a colour the reader failed to reset shows up as DEAD
    // instead of passing with what the case before left.
    FogCol = SunCol = AmbCol = WlkAmb = WlkSun = CarShd = 0xDEAD;
    SkySectionPick = c.pick;
    ASSERT_TRUE(ReadSkyFile(Put("t.sky", BuildSky(c.lines)).c_str())) << c.name;
    EXPECT_EQ(CurrentSky(), c.expected) << c.name;
  }
}

// Neither a bare line feed nor the end of the file completes a line, so the SunCol lines written
// that way have no effect, although the read itself succeeds. Only the empty and the missing file
// return false.
TEST_F(SmallFilesTest, SkyFileProblemsKeepTheDefaults) {
  struct Case {
    const char* name;
    std::string text;
    bool read;
  } cases[] = {
      {"empty file", "", false},
      {"line feeds only (no line ends)", "SunCol 000001\nAmbCol 000002\n", true},
      {"key without a value", "SunCol\r\n", true},
      {"last line without a line end", "SunCol 000001", true},
  };
  for (const Case& c : cases) {
    // Spoils the colour first, so that finding the default afterwards proves the reader wrote it,
    // even where it returns false.
    SunCol = 0x1234;
    LogCapture log;
    EXPECT_EQ(ReadSkyFile(Put("t.sky", c.text).c_str()), c.read) << c.name;
    EXPECT_EQ(CurrentSky(), kDefaultSky) << c.name;
  }
  // Created after the loop on purpose: the destructor of a LogCapture clears the one global
  // capture, so captures that overlap would cut each other off.
  LogCapture log;
  ReadSkyFile(Put("t.sky", "SunCol\r\n").c_str());
  EXPECT_TRUE(log.Has("SunCol without a value")) << log.All();
  SunCol = 0x1234;
  EXPECT_FALSE(ReadSkyFile((dir_.str() + "/missing.sky").c_str()));
  EXPECT_EQ(CurrentSky(), kDefaultSky);
}

// ---- Start view ----------------------------------------------------------------------

float Linear(uint32_t c) {
  // Maps a colour byte to 0..1 with the power 2.2. 0 and 255 come out as exactly 0 and 1, while
  // 0x80 gives about 0.22, so values in between are compared with a tolerance.
  return std::pow(float(c) / 255.0f, 2.2f);
}

TEST_F(SmallFilesTest, StartViewAndSun) {
  LvlFile lvl;
  for (int i = 0; i < 3; ++i) lvl.position[i] = float(i + 1);
  for (int i = 0; i < 9; ++i) lvl.rotation[i] = float(i) * 0.5f;
  // The vector (3, 4, 0) has length 5, so the normalised direction is (0.6, 0.8, 0).
  lvl.sun[0] = 3;
  lvl.sun[1] = 4;
  lvl.sun[2] = 0;
  // Colours are 0xRRGGBB. Here red is FF, green 80 and blue 00, which gives the linear values 1,
  // about 0.22 and 0.
  lvl.sunColour = 0xFF8000;
  lvl.skyColour1 = 0x00FF40;
  lvl.skyColour2 = 0x102030;
  lvl.fogColour = 0x808080;
  // Has to be set before the read, because GrassSun is expected to carry this value afterwards.
  SunLevel = 1.25f;
  ASSERT_TRUE(ReadLvlFile(Put("t.lvl", BuildLvl(lvl)).c_str()));
  EXPECT_EQ(StartCameraPose.position[2], 3.0f);
  EXPECT_EQ(StartCameraPose.rotation[8], 4.0f);
  EXPECT_FLOAT_EQ(SunDirection[0], 0.6f);
  EXPECT_FLOAT_EQ(SunDirection[1], 0.8f);
  EXPECT_EQ(SunDirection[2], 0.0f);
  EXPECT_FLOAT_EQ(SunColR, 1.0f);
  EXPECT_NEAR(SunColG, Linear(0x80), 1e-6);
  EXPECT_EQ(SunColB, 0.0f);
  EXPECT_NEAR(SkyCol1B, Linear(0x40), 1e-6);
  EXPECT_NEAR(SkyCol2R, Linear(0x10), 1e-6);
  EXPECT_NEAR(FogColG, Linear(0x80), 1e-6);
  EXPECT_EQ(GrsSunR, SunColR);
  EXPECT_EQ(GrsSunG, SunColG);
  EXPECT_EQ(GrassSun, 1.25f);
}

// A file of 64 bytes has no colour block; a longer one reads what it has into
// the buffer of the first block, whose bytes stay where the file ends.
TEST_F(SmallFilesTest, StartViewColourBlockBySize) {
  LvlFile lvl;
  lvl.position[1] = 2.0f;  // bytes 4..7 of the first block: 00 00 00 40
  lvl.position[2] = 1.0f;  // bytes 8..11: 00 00 80 3F
  lvl.sunColour = 0x00FFFFFF;
  lvl.skyColour1 = 0x000000FF;
  const std::string full = BuildLvl(lvl);
  const uint32_t secondSky = 0x3F800000;  // the first block's bytes 8..11

  // Linear colours lie in 0..1, so -1 can only remain if the reader left the global alone.
  SunColR = SkyCol1B = -1;
  ASSERT_TRUE(ReadLvlFile(Put("t.lvl", full.substr(0, 64)).c_str()));
  EXPECT_EQ(SunColR, -1.0f);  // untouched

  // 70 bytes: the second block's bytes 0..5 come from the file, so the sun
  // colour is FF FF (file) 00 40 (first block) and sky colour 1 is the first
  // block's bytes 8..11.
  ASSERT_TRUE(ReadLvlFile(Put("t.lvl", full.substr(0, 70)).c_str()));
  // Little-endian, the bytes FF FF 00 40 make 0x4000FFFF. Red is bits 16..23, here 00, and blue is
  // bits 0..7, here FF, so the expected values are 0 and 1; the top byte 40 belongs to no colour
  // channel.
  const uint32_t sun = 0x4000FFFF;
  EXPECT_NEAR(SunColR, Linear((sun >> 16) & 0xFF), 1e-6);
  EXPECT_NEAR(SunColB, Linear(sun & 0xFF), 1e-6);
  EXPECT_NEAR(SkyCol1G, Linear((secondSky >> 8) & 0xFF), 1e-6);

  // 100 bytes: all four colours from the file.
  ASSERT_TRUE(ReadLvlFile(Put("t.lvl", full.substr(0, 100)).c_str()));
  EXPECT_FLOAT_EQ(SunColG, 1.0f);
  EXPECT_FLOAT_EQ(SkyCol1B, 1.0f);
  EXPECT_EQ(SkyCol1G, 0.0f);
}

TEST_F(SmallFilesTest, StartViewProblems) {
  EXPECT_FALSE(ReadLvlFile(Put("t.lvl", "").c_str()));
  EXPECT_FALSE(ReadLvlFile((dir_.str() + "/missing.lvl").c_str()));

  // No usable sun direction: the default one, with a log line.
  for (float s : {0.0f, NAN}) {
    LvlFile lvl;
    lvl.sun[0] = lvl.sun[1] = lvl.sun[2] = s;
    // Not a possible component of a unit vector, so the check below cannot pass on a value left by
    // an earlier read.
    SunDirection[0] = 5;
    LogCapture log;
    ASSERT_TRUE(ReadLvlFile(Put("t.lvl", BuildLvl(lvl)).c_str()));
    EXPECT_EQ(SunDirection[0], kSunDirectionDefault[0]);
    EXPECT_TRUE(log.Has("no sun direction")) << log.All();
  }
  // A short first block counts its missing bytes as 0.
  LvlFile lvl;
  lvl.position[0] = 7;
  StartCameraPose.rotation[0] = 9;
  // The 30 bytes include position[0] in bytes 0..3 but end well before the 64 bytes of the first
  // block. Unlike an empty file, such a file is still accepted.
  ASSERT_TRUE(ReadLvlFile(Put("t.lvl", BuildLvl(lvl).substr(0, 30)).c_str()));
  EXPECT_EQ(StartCameraPose.position[0], 7.0f);
  EXPECT_EQ(StartCameraPose.rotation[8], 0.0f);
}

// A start camera with values no scenario holds (a damaged file: a position
// of -1.7e17, a number that is none) is named once, the first value with
// its place and the count at the end; the values are taken as they are.
TEST_F(SmallFilesTest, StartViewValuesBeyondAnyScenarioAreNamedOnce) {
  const struct {
    const char* what;
    // Go into position[0] and rotation[8] of the file.
    float x, r8;
    const char* named;  // null: nothing
    // One bad value gives one log line. Several give two: the first value by name, then the total.
    int count;          // lines of the file
  } cases[] = {
      {"far position", -1.7e17f, 1.0f,
       "the start camera's position holds -1.7e+17, farther than any scenario", 1},
      {"orientation no number", 12.0f, NAN, "the start camera's orientation holds nan, which is no number",
       1},
      {"both", 3e34f, INFINITY, "the start camera's position holds 3e+34", 2},
      {"a large scenario", -9.9e5f, 1.0f, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LvlFile lvl;
    lvl.position[0] = c.x;
    lvl.rotation[8] = c.r8;
    LogCapture log;
    ASSERT_TRUE(ReadLvlFile(Put("t.lvl", BuildLvl(lvl)).c_str()));
    // Only the position is compared, since a NaN in the orientation would be unequal even to
    // itself.
    EXPECT_EQ(StartCameraPose.position[0], c.x);
    EXPECT_EQ(log.lines().size(), size_t(c.count)) << log.All();
    if (c.named) {
      EXPECT_TRUE(log.Has("Start view file " + dir_.str() + "/t.lvl: " + c.named)) << log.All();
    }
    // Here 2 is the number of log lines, and the "2 values" in the text is the number of bad
    // values. They agree because the one case with two lines has exactly two bad values, 3e34 and
    // infinity.
    if (c.count == 2) {
      EXPECT_TRUE(log.Has("2 values beyond any scenario in all")) << log.All();
    }
  }
}

// ---- Shadow map --------------------------------------------------------------------------

ShadowMapFile SmallShadowMap() {
  // Every scalar of the header gets a different value, so a reader that swaps two fields or reads
  // at a wrong offset is noticed.
  ShadowMapFile m;
  m.width = 3;
  m.height = 2;
  m.uOffset = 1;
  m.uScale = 2;
  m.vOffset = 3;
  m.vScale = 4;
  m.depthOffset = 5;
  m.depthScale = 6;
  for (int i = 0; i < 9; ++i) m.matrix[i] = float(i);
  m.depth = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f};
  return m;
}

TEST_F(SmallFilesTest, ShadowMap) {
  ASSERT_TRUE(ReadShadowMapFile(Put("s.smp", BuildShadowMap(SmallShadowMap())).c_str()));
  EXPECT_EQ(ShadowMap.header.width, 3);
  EXPECT_EQ(ShadowMap.header.height, 2);
  EXPECT_EQ(ShadowMap.header.vScale, 4.0f);
  EXPECT_EQ(ShadowMap.header.depthScale, 6.0f);
  EXPECT_EQ(ShadowMap.header.matrix[7], 7.0f);
  ASSERT_NE(ShadowMap.depth, nullptr);
  // The last of the 3 x 2 depths, which shows that the array was read to its end.
  EXPECT_EQ(ShadowMap.depth[5], 5.5f);
}

// Maps the query cannot use and files that do not hold their depths: no map,
// and a map read before is gone.
TEST_F(SmallFilesTest, ShadowMapProblems) {
  struct Case {
    const char* name;
    // Three of these pairs keep the product at 6, the number of depths in the file: 1 x 6, 6 x 1
    // and -3 x -2. A check of the product alone would accept them, so each dimension has to be
    // tested, and bilinear reading needs two texels each way. The huge pair has a product that
    // does not fit in 32 bits.
    int32_t width, height;
  } cases[] = {
      {"one column", 1, 6},
      {"one row", 6, 1},
      {"empty", 0, 0},
      {"negative", -3, -2},
      {"huge", 0x7FFFFFFF, 0x7FFFFFFF},
  };
  const std::string good = BuildShadowMap(SmallShadowMap());
  for (const Case& c : cases) {
    // Loads a good map before each bad one, so the null depth and zero width below prove that the
    // old map was dropped.
    ASSERT_TRUE(ReadShadowMapFile(Put("s.smp", good).c_str()));
    ShadowMapFile m = SmallShadowMap();
    m.width = c.width;
    m.height = c.height;
    LogCapture log;
    EXPECT_FALSE(ReadShadowMapFile(Put("s.smp", BuildShadowMap(m)).c_str())) << c.name;
    EXPECT_EQ(ShadowMap.depth, nullptr) << c.name;
    EXPECT_EQ(ShadowMap.header.width, 0) << c.name;
    EXPECT_TRUE(log.Has("no shadow map")) << c.name;
  }
  for (size_t cut = 0; cut < good.size(); ++cut) {
    // ASSERT stops at the first bad length, where EXPECT could report a failure for each one.
    ASSERT_FALSE(ReadShadowMapFile(Put("s.smp", good.substr(0, cut)).c_str())) << cut;
    ASSERT_EQ(ShadowMap.depth, nullptr) << cut;
  }
  EXPECT_FALSE(ReadShadowMapFile((dir_.str() + "/missing.smp").c_str()));
}

// ---- Key-path objects ------------------------------------------------------------------------

SniFile SmallSni() {
  SniFile s;
  // Each object starts with its key count, model, first key and orientation mode. "Boot" takes
  // keys 0..2 and "Zug" keys 3..4, so the two use up the five keys exactly.
  s.objects = {SniObject{3, 12, 0, 2, "Boot", 90, 110, 25, 0}, SniObject{2, 13, 3, 4, "Zug", 50, 100, 5, 0}};
  for (int k = 0; k < 5; ++k)
    s.keys.push_back(SniKey{float(k), float(k) * 2, float(k) * 3, 40.0f + float(k), 10});
  return s;
}

TEST_F(SmallFilesTest, KeyPathObjects) {
  ASSERT_TRUE(ReadSniFile(Put("t.sni", BuildSni(SmallSni())).c_str()));
  ASSERT_EQ(PathObjectCount, 2);
  ASSERT_EQ(PathKeyCount, 5);
  const PathObject& p = PathObjects[1];
  EXPECT_EQ(p.keyCount, 2);
  EXPECT_EQ(p.model, 13);
  EXPECT_EQ(p.firstKey, 3);
  EXPECT_EQ(p.orientationMode, 4);
  EXPECT_STREQ(p.name, "Zug");
  EXPECT_EQ(p.volume, 50);
  EXPECT_EQ(p.referenceDistance, 5);
  // This and the next values up to the orientation are starting state, not file content: parameter
  // 0, -1 for sample and voice, and an orientation with 1 on the diagonal and 0 beside it.
  EXPECT_EQ(p.pathParameter, 0.0f);
  EXPECT_EQ(p.sample, -1);
  EXPECT_EQ(p.voice, -1);
  EXPECT_EQ(p.orientation(1, 1), 1.0f);
  EXPECT_EQ(p.orientation(0, 1), 0.0f);
  // Key 4 is built with z = 4 x 3 = 12 and speed = 40 + 4 = 44.
  EXPECT_EQ(PathKeys[4].z, 12.0f);
  EXPECT_EQ(PathKeys[4].speed, 44.0f);
  // The keys begin in memory directly behind the last object, so where PathKeys points depends on
  // the number of objects. The casts are needed because the two pointer types differ.
  EXPECT_EQ(reinterpret_cast<void*>(PathKeys), reinterpret_cast<void*>(PathObjects + 2));
}

// Key positions no scenario holds are named once, with their count; the
// keys are taken as they are.
TEST_F(SmallFilesTest, KeyPositionsBeyondAnyScenarioAreNamedOnce) {
  SniFile s = SmallSni();
  s.keys[1].x = 4e12f;
  s.keys[3].z = -4e12f;
  LogCapture log;
  ASSERT_TRUE(ReadSniFile(Put("t.sni", BuildSni(s)).c_str()));
  EXPECT_EQ(PathKeys[1].x, 4e12f);
  EXPECT_TRUE(log.Has("t.sni: a key's position holds 4e+12, farther than any scenario reaches")) << log.All();
  EXPECT_TRUE(log.Has("t.sni: 2 values beyond any scenario in all")) << log.All();
  // Exactly two lines: the bad z of key 3 is counted in the total but gets no line of its own.
  // Being negative, it also shows that the size counts and not the sign.
  EXPECT_EQ(log.lines().size(), 2u) << log.All();
}

TEST_F(SmallFilesTest, KeyPathLoopsOutsideTheKeys) {
  SniFile s = SmallSni();
  s.objects.push_back(SniObject{4, 0, 3, 1, "Past", 0, 0, 0, 0});   // keys 3..6 of 5: cut to 2
  s.objects.push_back(SniObject{1, 0, 5, 1, "After", 0, 0, 0, 0});  // no key: dropped
  s.objects.push_back(SniObject{0, 0, 0, 1, "Empty", 0, 0, 0, 0});  // no key: dropped
  s.objects.push_back(SniObject{1, 0, 4, 1, "Last", 0, 0, 0, 0});
  LogCapture log;
  ASSERT_TRUE(ReadSniFile(Put("t.sni", BuildSni(s)).c_str()));
  // Of six objects in the file two are dropped, and the rest close up in file order, so "Last"
  // moves from index 5 to index 3.
  ASSERT_EQ(PathObjectCount, 4);
  EXPECT_STREQ(PathObjects[2].name, "Past");
  EXPECT_EQ(PathObjects[2].keyCount, 2);
  EXPECT_STREQ(PathObjects[3].name, "Last");
  // Requires each object to have at least one key and its range to end within PathKeyCount, which
  // is why objects left without a key cannot stay.
  EXPECT_EQ(ScenarioInconsistency(), "");
  EXPECT_TRUE(log.Has("(\"After\") has keys 5 + 1 of 5; dropped")) << log.All();
  // "After" and "Empty" make the 2. "Past" was only shortened and does not count.
  EXPECT_TRUE(log.Has("2 key-path objects dropped in all")) << log.All();
}

TEST_F(SmallFilesTest, KeyPathFileProblems) {
  const std::string good = BuildSni(SmallSni());
  for (size_t cut = 0; cut < good.size(); ++cut) {
    ASSERT_FALSE(ReadSniFile(Put("t.sni", good.substr(0, cut)).c_str())) << cut;
    ASSERT_EQ(PathObjectCount, 0);
    ASSERT_EQ(PathObjects, nullptr);
  }
  for (auto counts :
       {std::pair<uint32_t, uint32_t>{0xFFFFFFFF, 5}, {2, 0x40000000}, {0x10000000, 0x10000000}}) {
    SniFile s = SmallSni();
    // The counts lie while the rest of the file stays small. A size worked out in 32 bits could
    // wrap and seem to fit: 0x40000000 keys times any multiple of 4 bytes gives 0.
    s.objectCountOverride = counts.first;
    s.keyCountOverride = counts.second;
    LogCapture log;
    EXPECT_FALSE(ReadSniFile(Put("t.sni", BuildSni(s)).c_str()));
    EXPECT_TRUE(log.Has("file ends before")) << log.All();
    EXPECT_EQ(PathObjectCount, 0);
  }
  EXPECT_FALSE(ReadSniFile((dir_.str() + "/missing.sni").c_str()));
  // Zero objects and zero keys make a valid file, unlike one that is cut short.
  ASSERT_TRUE(ReadSniFile(Put("t.sni", BuildSni(SniFile{})).c_str()));
  EXPECT_EQ(PathObjectCount, 0);
}

// ---- Collision list --------------------------------------------------------------------------

class ColliListTest : public SmallFilesTest {
 protected:
  // Object types with .qad names and kinds (every one with a model).
  void ReadTypes(const std::vector<QadObjectType>& types) {
    ScenarioSetOptions o;
    o.patches = 1;
    ScenarioSet set = MakeScenarioSet(o);
    set.qad.types = types;
    // The generated objects refer to the types just replaced, so their old indices could lie past
    // the new list. Type 0 exists as long as `types` is not empty.
    for (QadPlacedObject& p : set.qad.placed) p.type = 0;
    // The .geo comes before the .qad, as in the loader's order, since grid cells refer to terrain
    // slots. A failing ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(ReadGeoFile(Put("t.geo", BuildGeo(set.geo)).c_str()));
    ASSERT_TRUE(ReadQadFile(Put("t.qad", BuildQad(set.qad)).c_str()));
    // Only types with a model are bound and none is loaded here, so each type gets a made-up slot.
    for (int32_t t = 0; t < ObjectTypeCount; ++t) ObjectTypes[t].modelSlot = int16_t(t);
  }
  std::vector<std::string> Names(const std::string& text) {
    ColliList list;
    EXPECT_TRUE(ReadColliList(Put("ColliList", text).c_str(), &list));
    std::vector<std::string> names;
    // Copies each name into a string, because `list` is gone when the function returns.
    list.ForEachName([&](const char* n) { names.emplace_back(n); });
    return names;
  }
};

TEST_F(ColliListTest, LineEnds) {
  using Names_ = std::vector<std::string>;
  // CR LF, a lone CR and a lone LF each end a name.
  EXPECT_EQ(Names("a\r\nb\rc\nd"), (Names_{"a", "b", "c", "d"}));
  // Line ends in a row produce no empty names, and a space inside a name is kept.
  EXPECT_EQ(Names("\r\n\r\nHaus01\n\n\rTree 2\r\n"), (Names_{"Haus01", "Tree 2"}));
  EXPECT_EQ(Names(""), Names_{});
  ColliList list;
  EXPECT_FALSE(ReadColliList((dir_.str() + "/missing").c_str(), &list));
}

// Names match without regard to case. Types of kind 16 and 17 match from their third character, so
// "Tree01" finds XYTree01, while "tree02" finds both ABTree02 and the plain Tree02 of kind 0.
TEST_F(ColliListTest, NamesBindTheirTypes) {
  ReadTypes({{"Haus01", 0, 3, 0, "", ""},
             {"haus01", 11, 3, 0, "", ""},  // the same name twice: both bound
             {"XYTree01", 16, 3, 0, "", ""},
             {"ABTree02", 17, 3, 0, "", ""},
             {"Tree02", 0, 3, 0, "", ""},
             {"X", 16, 3, 0, "", ""},  // too short to drop two characters
             {"Zaun", 0, 3, 0, "", ""}});
  ObjectTypes[6].modelSlot = -1;  // no model: never bound
  ColliList list;
  ASSERT_TRUE(ReadColliList(
      Put("ColliList", BuildColliList({"HAUS01", "Tree01", "tree02", "Zaun", ""})).c_str(), &list));
  // Records the spelling passed to the callback, which is that of the list ("HAUS01") and not that
  // of the type ("Haus01").
  std::vector<std::pair<int32_t, std::string>> binds;
  EXPECT_EQ(ApplyColliList(list, [&](int32_t t, const char* n) { binds.emplace_back(t, n); }), 5);
  EXPECT_EQ(binds, (std::vector<std::pair<int32_t, std::string>>{
                       {0, "HAUS01"}, {1, "HAUS01"}, {2, "Tree01"}, {3, "tree02"}, {4, "tree02"}}));
  // Kinds 11, 16 and 17 lose their kick class when bound; others keep it.
  EXPECT_EQ(ObjectTypes[0].KickClass, 2);
  EXPECT_EQ(ObjectTypes[1].KickClass, -1);
  EXPECT_EQ(ObjectTypes[2].KickClass, -1);
  EXPECT_EQ(ObjectTypes[3].KickClass, -1);
  EXPECT_EQ(ObjectTypes[4].KickClass, 2);
  // Kind 16 as well, but never bound, so it keeps its class; the 3 written for each type comes
  // back as 2.
  EXPECT_EQ(ObjectTypes[5].KickClass, 2);
  // Type 5 is "X", shorter than the two characters to drop. An empty name must not count as equal
  // to the nothing that is left of it.
  EXPECT_FALSE(ColliListNameMatches("", 5));
}

}  // namespace

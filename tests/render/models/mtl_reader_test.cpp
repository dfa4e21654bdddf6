// MTL files: sections, keywords, colour sets, "ColSetInf", "Reflect".
#include <gtest/gtest.h>

#include "frame/debug_log.h"
#include "frame/random.h"
#include "render/models/mox_loader.h"
#include "render/models/mtl_reader.h"
#include "support/temp_dir.h"
#include "writers/mtl_writer.h"

namespace {

using testsupport::MtlFile;
using testsupport::MtlMaterial;

// Runs ReadMtlFile alone, without a model: the fixture prepares the material table that LoadMox
// would otherwise fill, and each test checks the fields after reading.
class MtlTest : public ::testing::Test {
 protected:
  // The colour set and its random switch are globals that some tests change; without the reset
  // they would carry over into later tests.
  void TearDown() override { ResetModelLoadSettings(); }
  // Reads the file into `count` materials of ids 1, 2, ... (defaults first).
  void Read(const std::string& text, int count = 2) {
    dir_.Write("m.MTL", text);
    // Each read starts again from the defaults, so values from an earlier Read in the same test
    // cannot linger. The count must not exceed the four entries of m_.
    for (int i = 0; i < count; ++i) InitMoxMaterial(&m_[i], i + 1, "Folder");
    ASSERT_TRUE(ReadMtlFile("m.MTL", m_, count, true));
  }
  void Read(const MtlFile& f, int count = 2) { Read(testsupport::BuildMtl(f), count); }

  // The order of these two members matters: cwd_ is built from dir_.path(), so dir_ must exist
  // first, and cwd_ is destroyed before it.
  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
  MoxMaterial m_[4];
};

TEST_F(MtlTest, EveryKeywordReachesItsField) {
  MtlMaterial a;
  // The section is meant for the second material, which leaves the first as a witness that nothing
  // is written to the wrong entry. The fields get differing values so that swapped keywords show
  // up.
  a.id = 2;
  a.matClass = std::array<int, 4>{9, 3, 4, 0x0C};
  a.diffuse = {0x102030};
  a.ambient = {0x010203};
  a.specular = {0xAABBCC};
  a.reflect2 = {0x0000FF};
  a.specular2 = {0x00FF00};
  a.xDiffuse = {0xFF0000};
  a.xSpecular = {0x123456};
  a.transparency = 0.555f;
  a.tex1Name = "one.tga";
  a.tex2Name = "two.tga";
  a.tex3Name = "three.tga";
  a.texFlags = std::array<int, 4>{0x31, 2, 3, 4};
  a.texOffset = std::array<float, 2>{0.5f, -0.25f};
  a.texScale = std::array<float, 2>{2.0f, 4.0f};
  a.texAngle = 1.25f;
  a.specProps = std::array<int, 3>{1, 2, 3};
  a.fresnel = std::array<int, 3>{4, 5, 6};
  a.fallOff = std::array<int, 2>{7, 8};
  MtlFile f;
  f.materials = {a};
  Read(f);
  const MoxMaterial& m = m_[1];
  EXPECT_EQ(m.Class[0], 9);
  // The four MatClass numbers keep their order: ShaderClass reads the second, BlendKind the third,
  // and the last holds the flag bits.
  EXPECT_EQ(ShaderClass(m), 3);
  EXPECT_EQ(BlendKind(m), 4);
  EXPECT_EQ(m.Class[3], 0x0C);
  EXPECT_EQ(m.Diffuse, 0x102030u);
  EXPECT_EQ(m.Ambient, 0x010203u);
  EXPECT_EQ(m.Specular, 0xAABBCCu);
  EXPECT_EQ(m.Reflect2, 0x0000FFu);
  EXPECT_EQ(m.Specular2, 0x00FF00u);
  EXPECT_EQ(m.XDiffuse, 0xFF0000u);
  EXPECT_EQ(m.XSpecular, 0x123456u);
  EXPECT_FLOAT_EQ(m.Transparency, 0.555f);
  // Alpha is the transparency in hundredths with the fraction dropped: 0.555 gives 55.5, stored as
  // 55 and not rounded to 56.
  EXPECT_EQ(m.Alpha, 55);
  EXPECT_STREQ(m.TexName[0], "one.tga");
  EXPECT_STREQ(m.TexName[1], "two.tga");
  EXPECT_STREQ(m.TexName[2], "three.tga");
  EXPECT_EQ(m.TexFlags[0], 0x31);
  EXPECT_EQ(m.TexFlags[3], 4);
  EXPECT_FLOAT_EQ(m.TexOffset[1], -0.25f);
  EXPECT_FLOAT_EQ(m.TexScale[1], 4.0f);
  EXPECT_FLOAT_EQ(m.TexAngle, 1.25f);
  EXPECT_EQ(m.SpecSize[2], 3);
  EXPECT_EQ(m.Fresnel[0], 4);
  EXPECT_EQ(m.FallOff[1], 8);
  EXPECT_STREQ(m.TexFolder, "Folder");
  // The other material keeps its defaults.
  EXPECT_EQ(m_[0].Diffuse, 0u);
  EXPECT_EQ(m_[0].SpecSize[0], 79);
  EXPECT_EQ(m_[0].Fresnel[1], 50);
}

TEST_F(MtlTest, SectionsKeywordsAndTokens) {
  Read(
      "diffuse 0x111111\r\n"  // before any section: ignored
      "# 1\r\n"
      "DIFFUSE 0x222222\r\n"  // keywords in any case
      "Shine 1 2 3\r\n"       // unknown keyword
      "; a comment\r\n"
      "\r\n"
      "# 7\r\n"  // no such material: lines up to the next '#' are ignored
      "Diffuse 0x333333\r\n"
      "# x2\r\n"         // hexadecimal id
      "SpecProps 5\r\n"  // missing tokens read as 0
      "Alpha\r\n"
      "Tex1Name \"with blank.tga\"\r\n");
  EXPECT_EQ(m_[0].Diffuse, 0x222222u);
  // Still the default: 0x333333 stood under id 7 and must not fall to a neighbouring material. The
  // section "# x2" does reach this one, as the next check shows.
  EXPECT_EQ(m_[1].Diffuse, 0u);
  EXPECT_EQ(m_[1].SpecSize[0], 5);
  EXPECT_EQ(m_[1].SpecSize[1], 0);
  EXPECT_EQ(m_[1].SpecSize[2], 0);
  EXPECT_EQ(m_[1].Alpha, 0);
  EXPECT_STREQ(m_[1].TexName[0], "with blank.tga");
}

// Two materials may carry the same id. The section goes to the first and the second keeps its
// defaults; it is not filled as a duplicate. A file that does not exist is reported by a false
// result.
TEST_F(MtlTest, FirstMaterialOfAnIdTakesTheSection) {
  dir_.Write("m.MTL", "# 5\r\nDiffuse 0xABCDEF\r\n");
  InitMoxMaterial(&m_[0], 5, "");
  InitMoxMaterial(&m_[1], 5, "");
  ASSERT_TRUE(ReadMtlFile("m.MTL", m_, 2, true));
  EXPECT_EQ(m_[0].Diffuse, 0xABCDEFu);
  EXPECT_EQ(m_[1].Diffuse, 0u);
  EXPECT_FALSE(ReadMtlFile("none.MTL", m_, 2, true));
}

struct ColourSetCase {
  // The set asked for before any limiting. For 20 the set becomes 6, so eight values give the
  // seventh; with two values the last one, the second, is used instead.
  int32_t request;
  std::vector<uint32_t> values;
  uint32_t expected;
};

TEST_F(MtlTest, ColourValuesFollowTheColourSet) {
  const ColourSetCase cases[] = {
      {20, {1, 2, 3, 4, 5, 6, 7, 8}, 7},     // 15 or more reads set 6
      {-3, {1, 2, 3}, 1},                    // below 0 reads set 0
      {20, {0xFF0000, 0x00FF00}, 0x00FF00},  // the last value present
      {2, {1, 2, 3, 4}, 3},
  };
  for (const ColourSetCase& c : cases) {
    SCOPED_TRACE(c.request);
    // LoadMox chooses the set from the request; the same rule here.
    ColourSet = c.request < 0 ? 0 : c.request >= 15 ? 6 : c.request;
    MtlMaterial a;
    a.id = 1;
    a.diffuse = c.values;
    // A second keyword gets the same list, to show that the choice of set is not special to
    // Diffuse.
    a.xSpecular = c.values;
    MtlFile f;
    f.materials = {a};
    Read(f);
    EXPECT_EQ(m_[0].Diffuse, c.expected);
    EXPECT_EQ(m_[0].XSpecular, c.expected);
  }
}

TEST_F(MtlTest, ColSetInfPicksARandomSet) {
  const std::string text = "ColSetInf red, green, blue\r\n# 1\r\nDiffuse 10 20 30\r\n";
  RandomColourSets = true;
  int seen[3] = {0, 0, 0};
  for (int i = 0; i < 60; ++i) {
    // The generator's state must be taken before the read, because the read advances it. The test
    // can then predict the exact draw instead of only checking its range.
    uint32_t state = g_RandomState.load();
    ColourSet = 0;
    Read(text);
    // The shared generator: one draw, modulo the token count.
    uint32_t next = state * 52137u;
    // The draw uses bits 8 to 31 of the new state, and three names give the sets 0, 1 and 2. Set
    // 1, for example, must select the Diffuse value 20.
    int expected = int((next >> 8) & 0xFFFFFF) % 3;
    ASSERT_EQ(ColourSet, expected);
    ASSERT_EQ(m_[0].Diffuse, uint32_t(10 * (expected + 1)));
    ++seen[expected];
  }
  // The product is above zero only if each of the three sets came up at least once in the 60
  // reads.
  EXPECT_GT(seen[0] * seen[1] * seen[2], 0);

  // With a single name the draw is taken modulo 1, so the result is always 0 and the earlier 4
  // must be replaced.
  ColourSet = 4;
  Read("ColSetInf only\r\n");
  EXPECT_EQ(ColourSet, 0);

  RandomColourSets = false;
  ColourSet = 2;
  Read("ColSetInf a b c\r\n");
  EXPECT_EQ(ColourSet, 2);
  // Inside a section the line means nothing either.
  RandomColourSets = true;
  Read("# 1\r\nColSetInf a b c\r\n");
  EXPECT_EQ(ColourSet, 2);
}

TEST_F(MtlTest, ReflectSetsFresnelOrTheReflectionColour) {
  Read(
      "# 1\r\nReflect 0\r\n"
      "# 2\r\nMatClass 0 1 0 8\r\nReflect 128\r\n");
  // Without bit 3 in the flags, 0 clears only the last Fresnel value; 97 is the untouched default
  // and the colour stays black.
  EXPECT_EQ(m_[0].Fresnel[2], 0);
  EXPECT_EQ(m_[0].Fresnel[0], 97);
  EXPECT_EQ(m_[0].Reflect2, 0u);
  EXPECT_EQ(m_[1].Reflect2, 0x00FFFFFFu);
  EXPECT_EQ(m_[1].Fresnel[0], 0);
  // With bit 3 set, the value is scaled from 0..255 to a percentage in whole numbers: 12800 / 255
  // gives 50. The first Fresnel value drops to 0 at the same time.
  EXPECT_EQ(m_[1].Fresnel[2], 100 * 128 / 255);
  // Without bit 3 of the flags byte only the colour changes.
  Read("# 1\r\nReflect 300\r\n");
  EXPECT_EQ(m_[0].Reflect2, 0x00FFFFFFu);
  EXPECT_EQ(m_[0].Fresnel[0], 97);
  EXPECT_EQ(m_[0].Fresnel[2], 80);
}

TEST_F(MtlTest, LongNamesAreCutWithALogLine) {
  std::string log;
  // The callback holds a reference to the local string, so the capture has to be removed before
  // the test returns.
  DebugLogSetCapture([&log](std::string_view l) { log.append(l); });
  const std::string longName(40, 'n');
  Read("# 1\r\nTex2Name " + longName + "\r\n");
  // Texture names keep 31 characters and folder names 63. Each cut must leave its own log line,
  // and the folder is cut in InitMoxMaterial, before any file is read.
  EXPECT_EQ(std::string(m_[0].TexName[1]), longName.substr(0, 31));
  std::string folder(70, 'f');
  InitMoxMaterial(&m_[2], 1, folder.c_str());
  EXPECT_EQ(std::string(m_[2].TexFolder), folder.substr(0, 63));
  DebugLogSetCapture(nullptr);
  EXPECT_NE(log.find("longer than 31"), std::string::npos);
  EXPECT_NE(log.find("longer than 63"), std::string::npos);
}

// Texture names are files of the texture folder: one that leads out of the
// game folder (plain, '~' or '|' form) leaves its slot untextured, with the
// material file named; one that climbs inside it stays.
TEST_F(MtlTest, TextureNamesLeadingOutsideTheGameFolderAreRefused) {
  std::string log;
  DebugLogSetCapture([&log](std::string_view l) { log.append(l); });
  std::snprintf(PrivateTextureFolder, sizeof PrivateTextureFolder, "Private");
  Read("# 1\r\nTex1Name ..\\..\\..\\..\\outside\\evil.tga\r\nTex2Name ~..\\..\\evil.tga\r\n"
       "Tex3Name |../../evil.tga\r\n"
       "# 2\r\nTex1Name ..\\Shared\\ok.tga\r\nTex2Name /etc/evil.tga\r\nTex3Name C:evil.tga\r\n");
  DebugLogSetCapture(nullptr);
  for (int slot = 0; slot < 3; ++slot) EXPECT_STREQ(m_[0].TexName[slot], "") << slot;
  // One step up from "Folder" is still inside the game folder, so this name is kept exactly as
  // written. The absolute path and the drive-relative one in the other two slots are refused.
  EXPECT_STREQ(m_[1].TexName[0], "..\\Shared\\ok.tga");
  EXPECT_STREQ(m_[1].TexName[1], "");
  EXPECT_STREQ(m_[1].TexName[2], "");
  EXPECT_NE(log.find("m.MTL: the file name \"..\\..\\..\\..\\outside\\evil.tga\" leads outside the game "
                     "folder; refused"),
            std::string::npos)
      << log;
  // The name is logged without its leading '|', since that character marks the form and is not
  // part of the path.
  EXPECT_NE(log.find("m.MTL: the file name \"../../evil.tga\""), std::string::npos) << log;
}

// 99999 becomes 9999900 in hundredths, far beyond 16 bits. Merely keeping the low 16 bits would
// turn it into -27108, so the value has to stop at the nearest limit instead.
TEST_F(MtlTest, TransparencyOutOfRangeSaturatesTheAlphaWord) {
  Read("# 1\r\nTransparency 99999\r\n# 2\r\nTransparency -99999\r\n");
  EXPECT_EQ(m_[0].Alpha, 32767);
  EXPECT_EQ(m_[1].Alpha, -32768);
}

}  // namespace

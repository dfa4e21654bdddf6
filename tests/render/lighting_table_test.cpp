// The scenario lighting parameters: the table, the ".prc" file (round trip,
// defaults, names, cut and damaged files) and the developer overlay.
#include "render/lighting_table.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "batch_fixture.h"
#include "frame/debug_log.h"
#include "render/lighting_params.h"
#include "state/scenario_records.h"
#include "support/temp_dir.h"
#include "writers/prc_writer.h"

namespace {

using testsupport::PrcFloat;
using testsupport::PrcInt;
using testsupport::PrcRecord;

// The row holds an untyped pointer, so this may be used only for float rows; the caller checks the
// row's type first.
float FloatOf(int row) {
  return *static_cast<const float*>(LightingParams[row].value);
}
// The counterpart for integer rows. On a float row it would read the wrong type.
int32_t IntOf(int row) {
  return *static_cast<const int32_t*>(LightingParams[row].value);
}

// Starts each test from the built-in values with scenario "Stadt", variant 2, and collects the
// debug log. The parameters and scenario fields are globals, so TearDown sets them again for
// whatever runs next.
class LightingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLightingParams();
    std::strcpy(ScenarioName, "Stadt");
    ScenarioVariant = 2;
    DebugLogSetCapture([this](std::string_view line) { log_ += std::string(line); });
  }
  void TearDown() override {
    // The capture refers to this fixture through its lambda, so it must be removed before the
    // fixture is destroyed.
    DebugLogSetCapture(nullptr);
    ResetLightingParams();
    std::strcpy(ScenarioName, "nix");
    ScenarioVariant = 1;
  }
  void Write(const std::vector<PrcRecord>& records) { testsupport::WritePrc(kPath, records); }
  void WriteBytes(const std::string& bytes) { testsupport::WritePrcBytes(kPath, bytes); }

  // A relative path, resolved inside the temporary directory. Its folders follow the scenario name
  // and variant set in SetUp.
  const std::string kPath = "Scenarios/Stadt/V2/Stadt_00.prc";
  testsupport::TempDir dir_;
  // Declared after dir_ because it is built from its path; members are destroyed in reverse, so
  // this one goes first.
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
  std::string log_;
};

TEST_F(LightingTest, TableOfTheFortyTwoParameters) {
  struct Row {
    const char* name;
    int type;
    float minimum, maximum, builtIn;
  };
  // Type 1 marks the two integer rows, Compress and TexDeCol; 0 is float. Names are padded on the
  // left to eight characters, and those blanks belong to the name.
  const Row rows[kLightingParamCount] = {
      {"Exposure", 0, 0.0625f, 10, 0.4825f}, {"ExpLevel", 0, 0, 5, 0.0478f}, {" ExpoFin", 0, 0, 2, 1.0f},
      {"Contrast", 0, 1, 5, 1.6f},           {"Compress", 1, 0, 1, 1},       {"TexDeCol", 1, 0, 100, 20},
      {"SunCol-R", 0, 0, 2, 2.0f},           {"SunCol-G", 0, 0, 2, 1.48f},   {"SunCol-B", 0, 0, 2, 1.217f},
      {"SunLevel", 0, 0, 10, 1.414f},        {"AmbLevel", 0, 0, 15, 2.0f},   {"AmbObL-R", 0, 0, 2, 0.612f},
      {"AmbObL-G", 0, 0, 2, 0.843f},         {"AmbObL-B", 0, 0, 2, 1.0f},    {"AmbObH-R", 0, 0, 2, 0.348f},
      {"AmbObH-G", 0, 0, 2, 0.645f},         {"AmbObH-B", 0, 0, 2, 1.0f},    {" AmbLObj", 0, 0, 15, 0.1458f},
      {" AmbLTrx", 0, 0, 15, 0.3f},          {"GrsAmb-R", 0, 0, 2, 1.0f},    {"GrsAmb-G", 0, 0, 2, 1.0f},
      {"GrsAmb-B", 0, 0, 2, 1.0f},           {"GrassAmb", 0, 0, 15, 2.0f},   {"GrsSun-R", 0, 0, 2, 1.0f},
      {"GrsSun-G", 0, 0, 2, 1.0f},           {"GrsSun-B", 0, 0, 2, 1.0f},    {"GrassSun", 0, 0, 15, 2.0f},
      {"FogCol-R", 0, 0, 2, 0.3632f},        {"FogCol-G", 0, 0, 2, 0.52f},   {"FogCol-B", 0, 0, 2, 0.729f},
      {"FogLevel", 0, 0, 2, 0.2165f},        {"SkyCol1R", 0, 0, 2, 0.632f},  {"SkyCol1G", 0, 0, 2, 0.843f},
      {"SkyCol1B", 0, 0, 2, 1.0f},           {"SkyCol2R", 0, 0, 2, 0.092f},  {"SkyCol2G", 0, 0, 2, 0.311f},
      {"SkyCol2B", 0, 0, 2, 0.899f},         {"SkyLevel", 0, 0, 5, 0.7727f}, {" SkyRefl", 0, 0, 10, 2.0f},
      {"ColBlend", 0, 0, 1, 1.0f},           {"   Bloom", 0, 0, 5, 1.0f},    {"     Sun", 0, 0, 100, 40.0f},
  };
  for (int i = 0; i < kLightingParamCount; ++i) {
    SCOPED_TRACE(i);
    const LightingParamRow& r = LightingParams[i];
    EXPECT_STREQ(r.name, rows[i].name);
    EXPECT_EQ(r.type, rows[i].type);
    EXPECT_EQ(r.minimum, rows[i].minimum);
    EXPECT_EQ(r.maximum, rows[i].maximum);
    // The expected value is kept as a float for both types; the integers 1 and 20 survive the
    // conversion exactly.
    if (r.type == kLightingInt)
      EXPECT_EQ(IntOf(i), int32_t(rows[i].builtIn));
    else
      EXPECT_EQ(FloatOf(i), rows[i].builtIn);
  }
  // The rows point at the renderer's globals.
  EXPECT_EQ(LightingParams[FindLightingParam("     Sun")].value, &SunBloom);
  // Lower case on purpose: the lookup ignores case.
  EXPECT_EQ(LightingParams[FindLightingParam("compress")].value, &Compress);
}

TEST_F(LightingTest, EveryParameterRoundTrips) {
  std::vector<PrcRecord> records;
  for (int i = 0; i < kLightingParamCount; ++i) {
    const LightingParamRow& r = LightingParams[i];
    // Each row gets its own value, so two rows that were swapped would show. Row 4 gets 104 and
    // row 41 gets 10.5; quarters are exact in a float, which allows comparing for equality.
    records.push_back(r.type == kLightingInt ? PrcInt(r.name, 100 + i)
                                             : PrcFloat(r.name, 0.25f * float(i + 1)));
  }
  Write(records);
  LoadLightingParams();
  for (int i = 0; i < kLightingParamCount; ++i) {
    if (LightingParams[i].type == kLightingInt)
      EXPECT_EQ(IntOf(i), 100 + i) << i;
    else
      EXPECT_EQ(FloatOf(i), 0.25f * float(i + 1)) << i;
  }
  // An empty log shows that no record was rejected or reported.
  EXPECT_EQ(log_, "");
}

TEST_F(LightingTest, AFileStartsFromTheBuiltInValuesAndNoFileKeepsTheLastScenarios) {
  // The previous scenario's file and this scenario's start view set values.
  Exposure = 3.0f;
  SunColR = 0.5f;
  Write({PrcFloat("Contrast", 2.5f)});
  LoadLightingParams();
  EXPECT_EQ(Contrast, 2.5f);
  // The file does not mention Exposure, so its 3.0 gives way to the built-in value: loading resets
  // the table before it applies the records.
  EXPECT_EQ(Exposure, 0.4825f);
  EXPECT_EQ(SunColR, 2.0f);  // the built-in value, not a start view's

  // A scenario without a file keeps what the one before left.
  std::strcpy(ScenarioName, "Land");
  // There is no file for "Land", so the reset does not happen either; otherwise Contrast would be
  // back at 1.6.
  LoadLightingParams();
  EXPECT_EQ(Contrast, 2.5f);
}

TEST_F(LightingTest, NamesCompareWithoutCaseButWithTheirBlanks) {
  struct Case {
    std::string name;
    bool matches;
  };
  const Case cases[] = {
      {"   Bloom", true},
      {"   bLOOM", true},
      {"Bloom", false},
      {"    Bloom", false},
      {"   Bloom ", false},
      {std::string("   Bloom\0junk", 13), true},  // the name ends at its terminator
      {std::string(32, 'A'), false},              // no terminator in the field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second record shows that an unknown or unterminated name costs just its own record and
    // does not shift the reading of the next.
    Write({PrcFloat(c.name, 4.5f), PrcFloat("ExpLevel", 0.5f)});
    LoadLightingParams();
    // Without a match Bloom has its built-in 1.0, not the 4.5 a previous case loaded.
    EXPECT_EQ(Bloom, c.matches ? 4.5f : 1.0f);
    EXPECT_EQ(ExpLevel, 0.5f);  // the record after it still loads
  }
  EXPECT_NE(log_.find("no parameter \"Bloom\""), std::string::npos);
}

// The declared minimum and maximum do not limit what a file may set: 50 passes a maximum of 10,
// and -7 a minimum of 0.
TEST_F(LightingTest, ValuesAreStoredAsTheyStandInTheirRowsType) {
  Write({PrcFloat("Exposure", 50.0f),                               // above its declared maximum
         PrcInt("TexDeCol", -7),                                    // below it
         PrcFloat("Compress", 1.0f),                                // an integer row takes the raw bits
         PrcFloat("Contrast", 2.0f), PrcFloat("Contrast", 3.0f)});  // the last one counts
  LoadLightingParams();
  EXPECT_EQ(Exposure, 50.0f);
  EXPECT_EQ(TexDeCol, -7);
  // The bit pattern of the float 1.0. The row's type decides how the four bytes are read, and they
  // are not converted.
  EXPECT_EQ(Compress, 0x3F800000);
  EXPECT_EQ(Contrast, 3.0f);
}

TEST_F(LightingTest, ANonNumberKeepsTheDefault) {
  Write({PrcFloat("SunLevel", std::numeric_limits<float>::quiet_NaN()),
         PrcFloat("AmbLevel", std::numeric_limits<float>::infinity()), PrcFloat("FogLevel", 1.5f)});
  // Set to something other than the default, to show that the rejected value leaves the built-in
  // one and not what was there before.
  SunLevel = 9.0f;
  LoadLightingParams();
  EXPECT_EQ(SunLevel, 1.414f);
  EXPECT_EQ(AmbLevel, 2.0f);
  EXPECT_EQ(FogLevel, 1.5f);
  EXPECT_NE(log_.find("\"SunLevel\" is not a number"), std::string::npos);
}

TEST_F(LightingTest, CutFilesKeepTheRecordsBeforeTheCut) {
  // A record takes 36 bytes, a name field of 32 and a value of 4, so the three make 108. The cut
  // at 72 + 34 leaves two of the third value's four bytes.
  const std::string whole = testsupport::BuildPrc(
      {PrcFloat("Exposure", 2.0f), PrcFloat("Contrast", 3.0f), PrcFloat("SkyLevel", 4.0f)});
  struct Case {
    size_t bytes;
    float exposure, contrast, skyLevel;
  };
  const Case cases[] = {
      {0, 0.4825f, 1.6f, 0.7727f},     // empty: every value at its default
      {36 + 10, 2.0f, 1.6f, 0.7727f},  // ends inside the second name
      {72 + 34, 2.0f, 3.0f, 0.7727f},  // ends inside the third value: no half value
      {108, 2.0f, 3.0f, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Must not survive a load. Even an empty file resets the values, unlike a missing one.
    SkyLevel = 9.0f;
    WriteBytes(whole.substr(0, c.bytes));
    LoadLightingParams();
    EXPECT_EQ(Exposure, c.exposure);
    EXPECT_EQ(Contrast, c.contrast);
    EXPECT_EQ(SkyLevel, c.skyLevel);
  }
}

TEST_F(LightingTest, TheFileOfTheScenarioVariantEndsInZeroZero) {
  testsupport::WritePrc("Scenarios/Stadt/V3/Stadt_00.prc", {PrcFloat("Exposure", 1.25f)});
  // A neighbour with another number, which must not be picked up: its 7.0 would show in Exposure.
  testsupport::WritePrc("Scenarios/Stadt/V3/Stadt_01.prc", {PrcFloat("Exposure", 7.0f)});
  ScenarioVariant = 3;
  LoadLightingParams();
  EXPECT_EQ(Exposure, 1.25f);
  // A name that fills its whole field is still bounded.
  std::memset(ScenarioName, 'x', sizeof ScenarioName);
  LoadLightingParams();
  // No file exists under the long name, so the value of the load before remains.
  EXPECT_EQ(Exposure, 1.25f);
}

// ---- Overlay ------------------------------------------------------------------

class LightingOverlayTest : public batch_fixture::Batch2DTest {
 protected:
  void TearDown() override {
    // Overlay tests change the global parameters and the selection, so both are reset before the
    // base class tears down the renderer.
    ResetLightingParams();
    LightingOverlaySelection = 0;
    Batch2DTest::TearDown();
  }
};

TEST_F(LightingOverlayTest, ColumnsOfTwelvePixelRowsFromTheClippedCorner) {
  ViewRecord& v = Views[0];
  // Left, top, right, bottom. The height of 96 holds eight rows of 12 pixels, so the 42 parameters
  // take five full columns and two rows of a sixth.
  v.ClipRect[0] = 4, v.ClipRect[1] = 10, v.ClipRect[2] = 636, v.ClipRect[3] = 106;
  LightingOverlaySelection = 2;
  Contrast = 2.5f;
  DrawLightingParamsOverlay();
  ASSERT_EQ(Null()->draws().size(), size_t(kLightingParamCount));  // one text per row
  // Rows at 10, 22, ..., 94; the next would reach 106, so it starts the next
  // column at the top, 128 pixels on.
  for (int i = 0; i < kLightingParamCount; ++i) {
    SCOPED_TRACE(i);
    const std::vector<batch_fixture::Triangle> t = DrawnTriangles(size_t(i));
    ASSERT_FALSE(t.empty());
    // Row 10 is in column 1, third from the top: x = 4 + 128 - 0.5 = 131.5 and y = 10 + 24 - 0.5 =
    // 33.5. The half pixel lines texels up with Direct3D 9 pixel centres. The sixth column starts
    // at 644, past the right edge of 636, and is drawn all the same.
    EXPECT_EQ(t[0][1].x, 4.0f + 128.0f * float(i / 8) - 0.5f);
    EXPECT_EQ(t[0][1].y, 10.0f + 12.0f * float(i % 8) - 0.5f);
    // The selected row is green and the others grey, both opaque.
    EXPECT_EQ(t[0][0].colour, i == 2 ? 0xFF00FF00u : 0xFF808080u);
  }
  // "EXPOSURE: 0.4825" and "COMPRESS: 0001": one quad per character.
  EXPECT_EQ(DrawnTriangles(0).size(), 2u * 16);
  // Integers are padded to four digits, so the text has 10 + 4 characters, each made of two
  // triangles.
  EXPECT_EQ(DrawnTriangles(4).size(), 2u * 14);
  // The first character of "CONTRAST: 2.5000" is a 'C' (67) of the fixed font.
  EXPECT_FLOAT_EQ(DrawnTriangles(3)[0][1].u, (67.0f - 32.0f) * 8.0f / 512.0f);
}

}  // namespace

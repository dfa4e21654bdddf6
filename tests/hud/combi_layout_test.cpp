// The gauges' layout script combi.lua: the sizes derived from the layout
// space, the value kinds, the defaults keys take from others, the nitro's
// derived step values, and damaged scripts whose dividing values are
// refused with a log line naming the script.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "frame/debug_log.h"
#include "hud/gauges/combi_layout.h"
#include "hud/hud_startup.h"
#include "support/temp_dir.h"

namespace {

// Degrees to radians: the scripts give angles in degrees and the record holds radians, so -90 in a
// script is expected as about -1.5708.
constexpr float kDeg = 0.017453292f;

// Runs the loader against a script written into a temporary current directory, then inspects the
// global CombiLayout and the captured log. Both outlive a single load, so the fixture resets them
// around tests and Load() resets them again between scripts.
class CombiLayoutTest : public testing::Test {
 protected:
  void SetUp() override {
    CombiLayout = CombiLayoutRecord{};
    // The lambda holds this fixture's address, so TearDown has to remove it before the fixture is
    // destroyed. Lines are joined without a separator.
    DebugLogSetCapture([this](std::string_view line) { log_.append(line); });
  }
  void TearDown() override {
    DebugLogSetCapture(nullptr);
    CombiLayout = CombiLayoutRecord{};
  }
  // Starting from a fresh record and an empty log means each expectation depends on this one
  // script. Otherwise a value set by the previous script would pass for a default, or an old log
  // line for a new one.
  void Load(const std::string& source) {
    CombiLayout = CombiLayoutRecord{};
    log_.clear();
    dir_.Write("stdstuff/tachos/combi.lc", source);
    LoadCombiLayout();
  }
  bool LogHas(const std::string& text) const { return log_.find(text) != std::string::npos; }

  testsupport::TempDir dir_;
  // Must stay declared after dir_, whose path it takes. Members are destroyed in reverse order, so
  // this one also goes before the directory does.
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
  std::string log_;
};

TEST_F(CombiLayoutTest, OneSizeGivenKeepsTheLayoutSpacesProportions) {
  struct Case {
    const char* script;
    float width, height;
  };
  // The missing side is scaled by the layout space, 752 x 130 unless ReferenceRect changes it:
  // with {0, 0, 200, 100} a width of 50 gives 50 x 100 / 200 = 25. Two given sides are taken as
  // they are, even out of proportion. The empty script gets its height from the default width, 130
  // x 500 / 752.
  for (const Case& c :
       {Case{"ElementWidth = 400", 400, 69.14894f},   // 130 x 400 / 752
        Case{"ElementHeight = 100", 578.4615f, 100},  // 752 x 100 / 130
        Case{"ElementWidth = 300 ElementHeight = 40", 300, 40},
        Case{"ReferenceRect = {0, 0, 200, 100} ElementWidth = 50", 50, 25}, Case{"", 500, 86.43617f}}) {
    Load(c.script);
    EXPECT_FLOAT_EQ(CombiLayout.ElementWidth, c.width) << c.script;
    EXPECT_FLOAT_EQ(CombiLayout.ElementHeight, c.height) << c.script;
  }
  // The speed-limit display's size follows the same rule in the global space.
  Load("SpeedMarker = {ElementWidth = 376}");
  // 376 is half of 752, so the height is half of 130.
  EXPECT_FLOAT_EQ(CombiLayout.SpeedMarker.ElementHeight, 65.0f);
}

TEST_F(CombiLayoutTest, ValueKindsAreConverted) {
  Load(R"(
    Speed = {MinAngle = -90, Segments = 7.9, TextSubSteps = -2.5, StepSize = "40",
             ScaleCoords = {{0.1, 0.2, 0.3, 0.4}, "none", {nil, 0.6}}}
    SpeedMarker = {BgAlphaPercentage = 50, SplineBaseMaxDist = 3, MarkerTurnSpeed = 180}
    Sounds = {SoundBlendIn = 42, SoundBlendOut = {}}
  )");
  const CombiLayoutRecord& l = CombiLayout;
  // An untouched record, used to tell kept defaults from converted values without repeating their
  // numbers.
  const CombiLayoutRecord d;
  EXPECT_FLOAT_EQ(l.Speed.MinAngle, -90 * kDeg);
  EXPECT_EQ(l.Speed.Segments, 7);
  // Fractions are cut toward zero: 7.9 becomes 7, and -2.5 becomes -2 where rounding down would
  // give -3.
  EXPECT_EQ(l.Speed.TextSubSteps, -2);
  EXPECT_EQ(l.Speed.StepSize, 40.0f) << "a string that converts counts as a number";
  // Inner rectangles one by one: the second is not a table and keeps its
  // default, the third keeps the entries that are not numbers.
  EXPECT_EQ(l.Speed.ScaleCoords[0][3], 0.4f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(l.Speed.ScaleCoords[1][k], d.Speed.ScaleCoords[1][k]) << k;
  EXPECT_EQ(l.Speed.ScaleCoords[2][0], d.Speed.ScaleCoords[2][0]);
  EXPECT_EQ(l.Speed.ScaleCoords[2][1], 0.6f);
  EXPECT_FLOAT_EQ(l.SpeedMarker.BgAlphaPercentage, 0.5f);
  EXPECT_FLOAT_EQ(l.SpeedMarker.SplineBaseMaxDist, 900.0f) << "(10 x 3)^2 world units";
  EXPECT_FLOAT_EQ(l.SpeedMarker.MarkerTurnSpeed, 3.1415927f);
  // The conversion also works the other way: a number given for a text key is stored as its
  // digits.
  EXPECT_STREQ(l.SoundBlendIn, "42");
  EXPECT_STREQ(l.SoundBlendOut, "");
  // The built-in texture rectangles are pixels of a 768 x 1024 sheet.
  EXPECT_FLOAT_EQ(d.Speed.DigitsCoords[0][0], 12.0f / 768.0f);
  // Index 3 is a vertical coordinate and is divided by the sheet's height, while index 0 above is
  // divided by its width.
  EXPECT_FLOAT_EQ(d.Speed.DigitsCoords[0][3], 660.0f / 1024.0f);
}

TEST_F(CombiLayoutTest, KeysTakeTheValuesOfTheKeysBeforeThem) {
  // Without the tables the second values keep their own defaults.
  Load("");
  EXPECT_EQ(CombiLayout.Speed.TextColor2, 0xFFE0E0E0u);
  EXPECT_EQ(CombiLayout.Speed.TextOuterRadius2, 185.0f);
  EXPECT_EQ(CombiLayout.Gear.TextColorN, 0xFFD0A838u);
  EXPECT_EQ(CombiLayout.Touring.RedLineRelative, 0.9f);

  // Each table sets a first value and leaves out the ones that follow it, so the expectations
  // below show where an absent key gets its value. Touring also sets TextColor2 apart from
  // TextColor, which shows which of the two the third colour copies.
  Load(R"(
    Speed = {TextColor = {255, 0, 0}, TextOuterRadius = 170, TextSize = 30,
             DigitsCoords = {{0, 0, 0.1, 0.1}}}
    SpeedMarker = {MarkerColor1 = {10, 20, 30, 40}}
    Touring = {ScaleColor = {0, 0, 255}, YelloLineRelative = 70, YelloLineRoundTo = 250, YelloLineOffset = 0,
               TextColor = {1, 2, 3}, TextColor2 = {4, 5, 6}}
    Gear = {TextColor = {9, 9, 9}, TextSize = 20}
    Nitro = {MinAngle = -30, MaxAngle = 30}
  )");
  const CombiLayoutRecord& l = CombiLayout;
  // Colours are packed as alpha, red, green, blue. Three components get full alpha, so {255, 0, 0}
  // is 0xFFFF0000.
  EXPECT_EQ(l.Speed.TextColor2, 0xFFFF0000u);
  EXPECT_EQ(l.Speed.TextOuterRadius2, 170.0f);
  EXPECT_EQ(l.Speed.TextSize2, 30.0f);
  EXPECT_EQ(l.Speed.DigitsCoords2[0][2], 0.1f) << "the intermediate glyphs are the step glyphs";
  // The fourth component is the alpha and moves to the top byte: 40 is 0x28, followed by 10, 20,
  // 30 as 0A, 14, 1E.
  EXPECT_EQ(l.SpeedMarker.MarkerColor2, 0x280A141Eu);
  EXPECT_EQ(l.SpeedMarker.TextSize, 30.0f) << "the speedometer's text size";
  EXPECT_EQ(l.SpeedMarker.DigitsCoords[0][2], 0.1f);
  EXPECT_EQ(l.Touring.ScaleColor2, 0xFF0000FFu);
  EXPECT_EQ(l.Touring.ScaleColor3, 0xFF0000FFu);
  // The yellow line's 70 percent is stored as the share 0.7 and replaces the red line's own
  // default of 0.9, which holds only while neither is given.
  EXPECT_FLOAT_EQ(l.Touring.RedLineRelative, 0.7f);
  EXPECT_EQ(l.Touring.RedLineRoundTo, 250.0f);
  // A given 0 is passed on like any other value; it does not count as absent.
  EXPECT_EQ(l.Touring.RedLineOffset, 0.0f);
  EXPECT_EQ(l.Touring.TextColor3, 0xFF040506u) << "the third colour follows the second";
  EXPECT_EQ(l.Gear.TextColorHint, 0xFF090909u);
  EXPECT_EQ(l.Gear.TextColorN, 0xFF090909u);
  EXPECT_EQ(l.Gear.TextColorR, 0xFF090909u);
  EXPECT_EQ(l.Gear.TextSize2, 20.0f);
  // A Nitro table without NumSteps still derives with five steps.
  EXPECT_FLOAT_EQ(l.Nitro.StepFraction, 0.2f);
  // The arc from -30 to 30 degrees is 60 degrees, and a fifth of it is 12.
  EXPECT_FLOAT_EQ(l.Nitro.StepAngle, 12 * kDeg);
  Load("");
  EXPECT_FLOAT_EQ(CombiLayout.Nitro.StepAngle, 11 * kDeg);
}

TEST_F(CombiLayoutTest, BackgroundCoordsStandInForAMissingBgCoords) {
  Load("BackgroundCoords = {0, 0, 1, 1}");
  EXPECT_EQ(CombiLayout.BgCoords[2], 1.0f);
  // BgCoords wins although BackgroundCoords comes later in the script, so the order of the two
  // keys does not matter.
  Load("BgCoords = {0, 0, 0.5, 0.5} BackgroundCoords = {0, 0, 1, 1} ReferenceRect = {0, 10, 100, 50}");
  EXPECT_EQ(CombiLayout.BgCoords[2], 0.5f);
  EXPECT_EQ(CombiLayout.BgPosition[1], 10.0f) << "the background covers the layout space";
}

// Values the dials divide by, loop over or take a root of: refused with a
// log line naming the script, the default kept; the rest of the script
// still counts.
TEST_F(CombiLayoutTest, DamagedValuesAreRefusedWithALogLine) {
  const CombiLayoutRecord d;
  struct Case {
    const char* script;
    const char* logged;
    // A plain function pointer, so the lambdas below cannot capture anything. They judge only the
    // record passed in and spell out the defaults as literals instead of reading d.
    bool (*kept)(const CombiLayoutRecord& l);
  };
  // The first case also sets a good ElementWidth: with the empty rectangle refused, the height
  // still follows from the default space, 376 x 130 / 752 = 65. A bad key therefore costs only
  // itself.
  const Case cases[] = {
      {"ReferenceRect = {10, 0, 10, 50} ElementWidth = 376", "ReferenceRect (10, 0, 10, 50) has no area",
       [](const CombiLayoutRecord& l) { return l.ReferenceRect[2] == 760 && l.ElementHeight == 65; }},
      {"Speed = {StepSize = 0}", "Speed.StepSize = 0 is not above 0",
       [](const CombiLayoutRecord& l) { return l.Speed.StepSize == 20; }},
      {"Speed = {StepAngle = 0}", "Speed.StepAngle = 0",
       [](const CombiLayoutRecord& l) { return l.Speed.StepAngle > 0; }},
      {"Speed = {Segments = 0}", "Speed.Segments = 0 is not within 1 to 64",
       [](const CombiLayoutRecord& l) { return l.Speed.Segments == 8; }},
      {"Speed = {BlendSize = -5}", "Speed.BlendSize = -5 is below 0",
       [](const CombiLayoutRecord& l) { return l.Speed.BlendSize == 20; }},
      {"Speed = {ErrorMul = 2}", "Speed.ErrorMul = 2 is not a share",
       [](const CombiLayoutRecord& l) { return l.Speed.ErrorMul == 0.01f; }},
      {"Speed = {TextSubSteps = 8}", "Speed.TextSubSteps = 8 leaves no room between 8 segments",
       [](const CombiLayoutRecord& l) { return l.Speed.TextSubSteps == 8; }},
      {"Speed = {DigitsCoords = {{0, 0.5, 0.1, 0.5}}}", "Speed.DigitsCoords: glyph 0 has no height",
       [](const CombiLayoutRecord& l) { return l.Speed.DigitsCoords[0][3] == 660.0f / 1024.0f; }},
      {"Speed = {TextOuterRadius = 5}", "Speed.TextOuterRadius = 5 is too small",
       [](const CombiLayoutRecord& l) { return l.Speed.TextOuterRadius == 180; }},
      {"Nitro = {NumSteps = 0, MaxAngle = 55}", "Nitro.NumSteps = 0 is not within 1 to 64",
       [](const CombiLayoutRecord& l) {
         // NumSteps falls back to five while the new MaxAngle counts, so the step is a fifth of a
         // 100 degree arc. Both values are computed in floating point, hence the tolerance.
         return std::fabs(l.Nitro.StepFraction - 0.2f) < 1e-6f &&
                std::fabs(l.Nitro.StepAngle - 20 * kDeg) < 1e-6f;
       }},
      {"Nitro = {Segments = -3}", "Nitro.Segments = -3",
       [](const CombiLayoutRecord& l) { return l.Nitro.Segments == 3; }},
      {"Touring = {StepSize = 0, YelloLineRoundTo = 0}", "Touring.YelloLineRoundTo = 0 is not above 0",
       [](const CombiLayoutRecord& l) {
         // The red line's rounding is copied from the yellow line's, so it has to receive the 500
         // that was kept and not the refused 0.
         return l.Touring.StepSize == 1000 && l.Touring.YelloLineRoundTo == 500 &&
                l.Touring.RedLineRoundTo == 500;
       }},
      {"Gear = {Char_R_Coords = {0, 0, 1, 0}}", "Gear.Char_R_Coords: glyph 0 has no height",
       [](const CombiLayoutRecord& l) { return l.Gear.CharRCoords[3] == 852.0f / 1024.0f; }},
  };
  for (const Case& c : cases) {
    Load(c.script);
    EXPECT_TRUE(LogHas(c.logged)) << c.script << "\n" << log_;
    // The log names the script with backslashes and the .lua ending, although Load() writes a .lc
    // file.
    EXPECT_TRUE(LogHas("stdstuff\\tachos\\combi.lua")) << c.script;
    EXPECT_TRUE(c.kept(CombiLayout)) << c.script;
  }
  // Ties the literal 0.01 in the ErrorMul case to the record's actual default.
  EXPECT_EQ(d.Speed.ErrorMul, 0.01f);
}

// Missing tables keep their defaults; a script that stops with an error
// keeps what it set before; without the file nothing is read or logged.
TEST_F(CombiLayoutTest, MissingTablesAndBrokenScriptsKeepTheDefaults) {
  // Speed and Nitro are not tables and are passed over. Gear is assigned before error() stops the
  // script and is still read; Touring comes after it and is never assigned, so its StepSize stays
  // 1000 instead of becoming 500.
  Load("Speed = 5 Nitro = 'x' Gear = {TextSize = 10} error('broken') Touring = {StepSize = 500}");
  EXPECT_EQ(CombiLayout.Speed.StepSize, 20.0f);
  EXPECT_EQ(CombiLayout.Nitro.Segments, 3);
  EXPECT_EQ(CombiLayout.Gear.TextSize, 10.0f);
  EXPECT_EQ(CombiLayout.Touring.StepSize, 1000.0f);
  EXPECT_TRUE(LogHas("the script failed")) << log_;

  // Reset by hand, because Load() would write the script file again and this part needs it gone.
  CombiLayout = CombiLayoutRecord{};
  log_.clear();
  std::filesystem::remove(dir_.path() / "stdstuff/tachos/combi.lc");
  LoadCombiLayout();
  // The record's built-in height already equals the one computed for an empty script, so a missing
  // file and an empty one give the same size.
  EXPECT_EQ(CombiLayout.ElementHeight, 86.43617f);
  EXPECT_TRUE(log_.empty()) << log_;
}

}  // namespace

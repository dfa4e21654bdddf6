// The traffic's loading: the street list's header and type lines, the type
// definitions with every section, damaged files refused with the file
// named, the car slots drawn from the street list, and the types' models,
// wheels and trailers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "../render/render_fixture.h"
#include "cars/trailers.h"
#include "frame/debug_log.h"
#include "frame/random.h"
#include "render/models/mox_model.h"
#include "state/race_info.h"
#include "state/traffic_car.h"
#include "traffic/race_traffic.h"
#include "traffic/traffic_load.h"
#include "traffic/traffic_main.h"
#include "writers/traffic_writer.h"

namespace {

using testsupport::MakeTrafficDefinition;
using testsupport::StreetList;
using testsupport::StreetListLine;
using testsupport::TrafficDefinition;
using testsupport::TrafficTypeFiles;

// Each test writes a small game tree through game_, calls a loader and then reads the globals it
// filled. What the loaders log is gathered in log_, so a test can check both the result and the
// words said about it.
class TrafficLoadTest : public render_fixture::RendererTest {
 protected:
  // The base set-up comes first, and a failed Init ends this function before the capture is
  // installed. Both random states get a fixed value, so every draw of types, speeds and trailers
  // repeats from run to run.
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_TRUE(Init());
    ResetRaceInfo();
    TrafficTypeRandom = 7;
    g_RandomState = 7;
    DebugLogSetCapture([this](std::string_view line) { log_ += line; });
  }
  // The traffic is freed while the renderer fixture still stands, so the base tear-down comes
  // last. The log capture calls into this object and has to be off before the object goes; it
  // stays on during the frees, whose lines still find log_.
  void TearDown() override {
    ClearTrafficMain();
    FreeTrafficTypes();
    FreeTrafficBuffers();
    FreeAllTrailers();
    DebugLogSetCapture(nullptr);
    ResetRaceInfo();
    g_RandomState = 7;
    RendererTest::TearDown();
  }

  void Write(const std::vector<testsupport::GameFile>& files) {
    for (const auto& [rel, bytes] : files) game_.Write(rel, bytes);
  }
  // Writes the whole file set of a type, as LoadTrafficModels and LoadTraffic need it. Tests that
  // only call LoadTrafficDefinition get by with WriteDefinition, which writes the .trf file alone.
  void WriteType(const std::string& name, const TrafficDefinition& d) {
    TrafficTypeFiles t;
    t.name = name;
    t.definition = d;
    Write(testsupport::TrafficTypeFileSet(t));
  }
  void WriteDefinition(const std::string& name, const TrafficDefinition& d) {
    game_.Write("Traffic/" + name + "/_" + name + ".trf", testsupport::BuildTrafficDefinition(d));
  }
  // Room for `n` types, as the traffic load makes it, without cars.
  void TypeSlots(int32_t n) {
    // The trailing () zeroes every record. An array from an earlier call is not released here, so
    // a test that makes its slots anew calls FreeTrafficTypes first.
    TrafficCarCapacity = n;
    TrafficTypeArray = new TrafficType[size_t(n)]();
    TrafficTypeCount = 0;
  }
  // Looks through everything logged since the last log_.clear(), so a test that runs several cases
  // clears log_ before each one, or a line from an earlier case would satisfy it. Paths in the log
  // have backslashes, while the files are written with forward slashes.
  bool LogHas(const std::string& text) const { return log_.find(text) != std::string::npos; }

  std::string log_;
};

// ---- Street list ------------------------------------------------------------------------

TEST_F(TrafficLoadTest, StreetListHeaders) {
  struct Case {
    const char* what;
    StreetList list;
    int32_t raceType;
    int32_t capacity;
    float view, spawn, nearDist;
    int32_t density;  // TrafficDensity after (50 before)
  };
  // The file's distances are a tenth of the loaded ones: a view radius of 30 gives 300. Without
  // the other two, the spawn distance is twice the view radius (600) and the near distance 1.25
  // times it (375).
  StreetList big;
  big.cars = 300;
  big.viewRadius = 30;
  big.lines = {{.type = "Car"}};
  // The same list with every distance given: 50 gives 500 and 20 gives 200, in place of the values
  // made from the view radius. The density of 120 is held to 100.
  StreetList dense = big;
  dense.cars = 5;
  dense.spawnDistance = 50;
  dense.nearDistance = 20;
  dense.density = 120;
  // The limit of 250 cars holds in race types 1 and 2 but not in 3, which gets all 300. Lists that
  // give no density leave TrafficDensity at the 50 it had.
  const Case cases[] = {
      {"300 cars in race type 1", big, 1, 250, 300, 600, 375, 50},
      {"300 cars in race type 2", big, 2, 250, 300, 600, 375, 50},
      {"300 cars in race type 3", big, 3, 300, 300, 600, 375, 50},
      {"distances given, density 120", dense, 1, 5, 300, 500, 200, 100},
  };
  for (const Case& c : cases) {
    // Set again for each case, as the density 120 case changes it and a list without a density has
    // to be seen leaving it alone.
    TrafficDensity = 50;
    RaceType = c.raceType;
    game_.Write("Traffic/Streets/Town.slt", testsupport::BuildStreetList(c.list));
    EXPECT_EQ(LoadStreetList("Town"), 1) << c.what;
    EXPECT_EQ(TrafficCarCapacity, c.capacity) << c.what;
    EXPECT_FLOAT_EQ(TrafficViewRadius, c.view) << c.what;
    EXPECT_FLOAT_EQ(TrafficSpawnDistance, c.spawn) << c.what;
    EXPECT_FLOAT_EQ(TrafficNearDistance, c.nearDist) << c.what;
    EXPECT_EQ(TrafficDensity, c.density) << c.what;
  }
  // RaceType is a global that the cases changed, so it is put back by hand for the tests that
  // follow.
  RaceType = 0;
}

TEST_F(TrafficLoadTest, NoStreetListOrNoTypeLinesMeansNoTraffic) {
  StreetList none;
  // Overrides the count in the header, so this file is there and readable but announces no types.
  // "Missing" in the loop below is never written, and both have to end the same way.
  none.typeLines = 0;
  game_.Write("Traffic/Streets/Empty.slt", testsupport::BuildStreetList(none));
  for (const char* scenario : {"Missing", "Empty"}) {
    // Starts above 0 in every round, so the 0 expected afterwards can only come from the load.
    RaceInfo.TrafficDensity = 40;
    EXPECT_EQ(LoadStreetList(scenario), 0) << scenario;
    EXPECT_EQ(TrafficCarCapacity, 0) << scenario;
    EXPECT_EQ(RaceInfo.TrafficDensity, 0) << scenario;
  }
}

// A street list that is there but holds no line gives no traffic with a
// line naming it: one written with line feeds alone (a modder's file from
// Linux; only a carriage return ends a line) is said to be so too. A missing
// list is no traffic without a word.
TEST_F(TrafficLoadTest, AStreetListThatHoldsNoLineIsNamed) {
  std::string lineFeeds = testsupport::BuildStreetList(StreetList{});
  // Strips every carriage return and leaves the line feeds, so the reader, which ends a line at a
  // carriage return, finds no complete line in an otherwise good list.
  lineFeeds.erase(std::remove(lineFeeds.begin(), lineFeeds.end(), '\r'), lineFeeds.end());
  const struct {
    const char* what;
    std::string text;  // empty: no file
    const char* named;
  } cases[] = {
      {"line feeds alone", lineFeeds, "Traffic\\Streets\\Town.slt: its lines end with a line feed alone"},
      {"comments alone", "; no traffic here\r\n\r\n", nullptr},
      {"no file", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one path, so the file of the case before has to go, or "no file" would read
    // the list with comments alone. Removing a file that is not there does no harm.
    std::filesystem::remove(game_.path() / "Traffic" / "Streets" / "Town.slt");
    if (!c.text.empty()) game_.Write("Traffic/Streets/Town.slt", c.text);
    log_.clear();
    RaceInfo.TrafficDensity = 40;
    EXPECT_EQ(LoadStreetList("Town"), 0);
    EXPECT_EQ(TrafficCarCapacity, 0);
    EXPECT_EQ(RaceInfo.TrafficDensity, 0);
    // Compares two truth values, so it checks both directions: the line has to be there when a
    // file was written and has to be absent when there is none.
    EXPECT_EQ(LogHas("Traffic: Traffic\\Streets\\Town.slt holds no line; no traffic"), !c.text.empty())
        << log_;
    if (c.named) {
      EXPECT_TRUE(LogHas(c.named)) << log_;
    }
  }
}

// A count that is no number ("1e38" reads as 6338, "nan" as 6752) gives no
// traffic, with a line; the reader names the first such token of the file.
TEST_F(TrafficLoadTest, StreetListCountsThatAreNoNumbersMeanNoTraffic) {
  // The first case has three bad tokens and the second one, yet both name the car count, since it
  // is looked at before the type line count. The last two have a good car count, so the type line
  // count is named; "1.5" fails as it holds a point.
  const struct {
    const char* header;
    const char* named;
  } cases[] = {
      {"1e38, inf, nan", "the car count \"1e38\""},
      {"1e38, 30, 1", "the car count \"1e38\""},
      {"20, 30, nan", "the type line count \"nan\""},
      {"20, 30, 1.5", "the type line count \"1.5\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    log_.clear();
    // The type line under the header is good in every case, so only the header's counts can be
    // what stops the traffic.
    game_.Write("Traffic/Streets/Town.slt", std::string(c.header) + "\r\nCar, 1, 0, 0, 0\r\n");
    LoadStreetList("Town");
    EXPECT_EQ(TrafficCarCapacity, 0);
    EXPECT_TRUE(LogHas(std::string("Traffic: Traffic\\Streets\\Town.slt: ") + c.named +
                       " is not a number; no traffic"))
        << log_;
    size_t named = 0;
    // Counts how often the reader complained, going on one character after each find. It has to be
    // once, even for "1e38, inf, nan" with its three bad tokens.
    for (size_t at = log_.find("holds other characters than digits"); at != std::string::npos;
         at = log_.find("holds other characters than digits", at + 1))
      ++named;
    EXPECT_EQ(named, 1u) << log_;
  }
  FreeStreetList();
}

// Counts outside what a street list can hold are named once, with what the
// race gets instead: a type line count outside 1..32767 gives no traffic
// (before, without a word) and the car count is then not named, as it
// counts for nothing; a car count outside 0..32767 is held to that range.
TEST_F(TrafficLoadTest, StreetListCountsOutOfRangeAreNamed) {
  // In the first case both counts are out of range, but only the type line count is named. A car
  // count of 0 is in range and passes without a word, while -5 ends at the same 0 with a line.
  const struct {
    const char* header;
    int32_t types;     // the result: the type lines read
    int32_t capacity;  // the cars the race gets
    const char* line;  // the one line said; empty: none
  } cases[] = {
      {"99999999, 30, -5", 0, 0,
       "Traffic\\Streets\\Town.slt: the type line count -5 is out of range (1 to 32767); no traffic"},
      {"20, 30, 0", 0, 0,
       "Traffic\\Streets\\Town.slt: the type line count 0 is out of range (1 to 32767); no traffic"},
      {"20, 30, 32768", 0, 0,
       "Traffic\\Streets\\Town.slt: the type line count 32768 is out of range (1 to 32767); no traffic"},
      {"20, 30, 1", 1, 20, ""},
      {"99999999, 30, 1", 1, 32767, "Traffic\\Streets\\Town.slt asks for 99999999 cars; it gets 32767"},
      {"-5, 30, 1", 1, 0, "Traffic\\Streets\\Town.slt asks for -5 cars; it gets 0"},
      {"0, 30, 1", 1, 0, ""},
  };
  // The table holds the results of race type 3, where only the range limits the cars. The round
  // with race type 1 works out its own expectation from the same rows.
  for (const int32_t raceType : {3, 1}) {
    RaceType = raceType;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.header);
      log_.clear();
      RaceInfo.TrafficDensity = 40;
      game_.Write("Traffic/Streets/Town.slt", std::string(c.header) + "\r\nCar, 1, 0, 0, 0\r\n");
      // An open race (type 1) holds the cars to 250, and says so.
      const int32_t capacity = raceType == 1 ? std::min(c.capacity, 250) : c.capacity;
      std::string line = c.line;
      // Only the row with 99999999 cars gets here, as 32767 becomes 250 while 20 and 0 are below
      // the limit already. The rows whose text has 32767 as the upper bound of the range have
      // capacity 0 and keep their wording.
      if (raceType == 1 && capacity != c.capacity) line.replace(line.find("32767"), 5, "250");
      EXPECT_EQ(LoadStreetList("Town"), c.types);
      EXPECT_EQ(TrafficCarCapacity, capacity);
      // The whole log is compared, not searched, so a second line about the same header would fail
      // the case too.
      EXPECT_EQ(log_, line.empty() ? std::string() : "Traffic: " + line + "\n");
      // Having no type lines clears the density; having no cars does not. The lists with -5 or 0
      // cars still have one type line and keep the 40.
      EXPECT_EQ(RaceInfo.TrafficDensity, c.types == 0 ? 0 : 40);
    }
  }
  RaceType = 0;
  FreeStreetList();
}

TEST_F(TrafficLoadTest, StreetLinesWithNamesTooLongOrNamingAFolderAreNeverDrawn) {
  // Three lines are refused for different reasons: a type name of 16 characters, a type name that
  // leads to another folder, and a horn name of 64 characters beside a good type name. The fourth
  // line is good and has to survive its neighbours.
  StreetList list;
  list.cars = 6;
  list.typeLines = 5;  // one line more than the file has
  list.lines = {{.type = "Sixteen_chars_xx"},
                {.type = "..\\Autos"},
                {.type = "Car", .horn = std::string(64, 'h')},
                {.type = "Good", .horn = "Horn", .siren = "Siren", .sirenTag = 3}};
  game_.Write("Traffic/Streets/Town.slt", testsupport::BuildStreetList(list));
  // The result is the count from the header, 5, not the number of lines found or usable. Code that
  // walks the entries therefore has to look at usable.
  ASSERT_EQ(LoadStreetList("Town"), 5);
  EXPECT_TRUE(LogHas("Traffic\\Streets\\Town.slt: type line 1: the name \"Sixteen_chars_xx\" is refused"))
      << log_;
  EXPECT_TRUE(LogHas("type line 2: the name \"..\\Autos\" is refused")) << log_;
  EXPECT_TRUE(LogHas("type line 3: the name \"hhhh")) << log_;
  EXPECT_TRUE(LogHas("names 5 types but has 4 type lines")) << log_;
  // Entries 0 to 2 are the refused lines and entry 4 is the one the header promises but the file
  // lacks. A refused line keeps its place, so the good line is still entry 3.
  for (int i : {0, 1, 2, 4}) EXPECT_FALSE(StreetListEntries[i].usable) << i;
  const StreetListEntry& good = StreetListEntries[3];
  EXPECT_TRUE(good.usable);
  EXPECT_STREQ(good.hornSound, "Horn");
  EXPECT_STREQ(good.sirenSound, "Siren");
  EXPECT_EQ(good.sirenTag, 3);
  EXPECT_FLOAT_EQ(good.secondValue, 1.0f);

  // Only the good line is ever drawn; the other slots find no type.
  WriteType("Good", MakeTrafficDefinition("Good"));
  // LoadTraffic takes the street list's name from ScenarioName, so this has to match the Town.slt
  // written above. snprintf keeps the text inside the field and ends it with a zero.
  std::snprintf(RaceInfo.ScenarioName, sizeof RaceInfo.ScenarioName, "Town");
  RaceInfo.TrafficDensity = 100;
  LoadTraffic(RaceInfo);
  // All 6 slots are filled although one line of five is usable, so a draw is not lost on an
  // unusable line.
  ASSERT_EQ(TrafficCarsBuilt, 6);
  for (int32_t i = 0; i < TrafficTypeCount; ++i) EXPECT_STREQ(TrafficTypeArray[i].Name, "Good");
}

// ---- Definitions ------------------------------------------------------------------------

TEST_F(TrafficLoadTest, ACompleteDefinitionFillsItsType) {
  TrafficDefinition d = MakeTrafficDefinition("Van", 90.0f);
  // The name on the first line decides the spelling kept in the record: the file and folder say
  // "Van", and Name becomes "van".
  d.Values("BLINK") = "";    // no value: the period stays 1
  d.firstLine = "\"!van\"";  // quotes go, the name's case does not matter
  WriteDefinition("Van", d);
  TypeSlots(1);
  // The top speed is drawn during the load, so the state is fixed right before it.
  g_RandomState = 1234;
  ASSERT_TRUE(LoadTrafficDefinition("Van")) << log_;
  const TrafficType& t = TrafficTypeArray[0];
  EXPECT_STREQ(t.Name, "van");
  EXPECT_FLOAT_EQ(t.FrontHalfTrack, 14);
  EXPECT_FLOAT_EQ(t.RearAxle, -22);
  EXPECT_FLOAT_EQ(t.WheelRadius, 6);
  EXPECT_FLOAT_EQ(t.PeakTorque, 400);
  EXPECT_FLOAT_EQ(t.EngineInertia, 0.2f);
  EXPECT_FLOAT_EQ(t.EngineFriction, 0.24f);
  // Full throttle gives the file's torque once the friction is taken off.
  EXPECT_FLOAT_EQ(t.TorqueCurve[0], 150);
  // The curve holds the file's torque plus the engine's own friction, which grows with speed.
  // Entry 3 stands for 3000 rpm: 0.10471204 turns rpm into radians per second, so 3000 x 0.24 x
  // 0.10471204 gives about 75.4 and the entry is about 455.4. At entry 0 there is no friction to
  // add, so it stays 150.
  EXPECT_NEAR(t.TorqueCurve[3], 380 + 3000 * 0.24f * 0.10471204f, 1e-3f);
  EXPECT_EQ(t.TorqueCurve[9], 0.0f);
  EXPECT_EQ(t.GearCount, 4);
  EXPECT_FLOAT_EQ(t.GearRatios[1], 0);   // neutral
  EXPECT_FLOAT_EQ(t.GearRatios[2], 30);  // first gear
  EXPECT_FLOAT_EQ(t.GripScale, 1);
  EXPECT_FLOAT_EQ(t.Mass, 1500);
  EXPECT_FLOAT_EQ(t.HeadlightPos[2], 30);
  EXPECT_FLOAT_EQ(t.RearLightPos[2], -30);
  EXPECT_STREQ(t.EngineSound, "TrafficEngine");
  EXPECT_FLOAT_EQ(t.EngineSoundRpm, 3000);
  EXPECT_FLOAT_EQ(t.CameraValues[1], 120);
  EXPECT_FLOAT_EQ(t.BlinkPeriod, 1.0f);
  EXPECT_FLOAT_EQ(t.FrontWeight, 0.55f);
  EXPECT_EQ(t.SlowVehicle, 0);
  // 90 km/h is 25 m/s, and the speed is drawn around that, so it lies from 20 up to 30.
  EXPECT_GE(t.TopSpeed, 90 * 0.2777778f * 0.8f);
  EXPECT_LT(t.TopSpeed, 90 * 0.2777778f * 1.2f);
  EXPECT_EQ(t.TrailerName[0], 0);
  // The definition alone loads no models, so the indices have to be -1 and not 0, which would be a
  // valid index.
  EXPECT_EQ(t.BodyModel, -1);
  EXPECT_EQ(t.TrailerType, -1);
}

// Each case changes one thing in a good definition, so the change alone decides whether it loads.
// A refusal has to name the file as well as the reason.
TEST_F(TrafficLoadTest, DefinitionTable) {
  struct Case {
    const char* what;
    void (*change)(TrafficDefinition&);
    bool loads;
    const char* log;  // expected in the log line (with the file's path)
  };
  const Case cases[] = {
      {"REIF with 9 values", [](TrafficDefinition& d) { d.Values("REIF") = "1, 2, 3, 4, 5, 6, 7, 8, 9"; },
       false, "line 3: REIF needs 10 values, the line has 9"},
      {"unknown keyword",
       [](TrafficDefinition& d) {
         d.sections.insert(d.sections.begin() + 2, {"SPEED", "3"});
       },
       false, "line 6: unknown keyword #SPEED"},
      {"keyword with text after it", [](TrafficDefinition& d) { d.sections[0].keyword = "REIF 1"; }, false,
       "line 2: unknown keyword #REIF 1"},
      {"value line where a keyword belongs", [](TrafficDefinition& d) { d.sections[0].values += "\r\n3, 4"; },
       false, "line 4: a keyword line is expected: 3, 4"},
      {"another type's name", [](TrafficDefinition& d) { d.firstLine = "!Bus"; }, false,
       "line 1: the first line does not name the type Van"},
      {"all-zero torque curve", [](TrafficDefinition& d) { d.Values("NMKU") = "0, 0, 0"; }, false,
       "the torque curve is all zero"},
      {"no torque section", [](TrafficDefinition& d) { d.Drop("NMKU"); }, false,
       "the torque curve is all zero"},
      {"no gear", [](TrafficDefinition& d) { d.Values("GETR") = "0, 0, 0, 0"; }, false, "GETR has no gear"},
      {"a gear of ratio 0", [](TrafficDefinition& d) { d.Values("GETR") = "0, 2, 0, 0, 10, 0"; }, false,
       "gear 2 has the ratio 0"},
      {"no gearbox section", [](TrafficDefinition& d) { d.Drop("GETR"); }, false, "no gear"},
      {"too few gear ratios", [](TrafficDefinition& d) { d.Values("GETR") = "0, 4, 0, 0, 30"; }, false,
       "GETR needs 6 values, the line has 3"},
      {"engine sound at 0 rpm", [](TrafficDefinition& d) { d.Values("SOUN") = "0"; }, false,
       "the engine sound speed is not above 0"},
      {"engine sound naming a folder", [](TrafficDefinition& d) { d.Values("SOUN") = "3000, ..\\..\\x"; },
       false, "the name is refused: ..\\..\\x"},
      {"engine sound name of 64 characters",
       [](TrafficDefinition& d) { d.Values("SOUN") = "3000, " + std::string(64, 'e'); }, false,
       "the name is refused: eeee"},
      {"trailer name of 64 characters",
       [](TrafficDefinition& d) { d.Values("TRAILER") = "1, none, 1, " + std::string(64, 't'); }, false,
       "the name is refused: tttt"},
      {"cut after a keyword line",
       [](TrafficDefinition& d) {
         // The builder writes an empty value line after this keyword; the resize below takes that
         // line's ending off again, so the file stops right behind the keyword line.
         d.sections.push_back({"TOPS", ""});
       },
       true, nullptr},
  };
  for (const Case& c : cases) {
    TrafficDefinition d = MakeTrafficDefinition("Van");
    c.change(d);
    std::string text = testsupport::BuildTrafficDefinition(d);
    // A definition cut right after its last keyword line.
    if (std::string(c.what).rfind("cut", 0) == 0) text.resize(text.size() - 2);
    game_.Write("Traffic/Van/_Van.trf", text);
    // Every case starts with a fresh, zeroed record, so nothing a former case loaded can hide a
    // section that was not read.
    FreeTrafficTypes();
    TypeSlots(1);
    log_.clear();
    EXPECT_EQ(LoadTrafficDefinition("Van"), c.loads) << c.what << "\n" << log_;
    // The cut definition has no expected text, as it loads; what it may log is left open.
    if (c.log) {
      EXPECT_TRUE(LogHas("Traffic\\Van\\_Van.trf")) << c.what << "\n" << log_;
      EXPECT_TRUE(LogHas(c.log)) << c.what << "\n" << log_;
    }
  }
}

TEST_F(TrafficLoadTest, AnOmittedSectionLeavesZeroNotWhatTheRecordHeldBefore) {
  TypeSlots(1);
  // The record is made dirty on purpose. With a zeroed record the test would pass even if the load
  // did not clear it first.
  TrafficTypeArray[0].HeadlightPos[0] = 123.0f;
  TrafficTypeArray[0].CameraValues[0] = 45.0f;
  TrafficDefinition d = MakeTrafficDefinition("Van");
  d.Drop("LITS");
  d.Drop("VCAM");
  d.Drop("KLAS");
  WriteDefinition("Van", d);
  ASSERT_TRUE(LoadTrafficDefinition("Van")) << log_;
  EXPECT_EQ(TrafficTypeArray[0].HeadlightPos[0], 0.0f);
  EXPECT_EQ(TrafficTypeArray[0].CameraValues[0], 0.0f);
}

TEST_F(TrafficLoadTest, SlowVehiclesAndTheTopSpeedSpread) {
  TypeSlots(1);
  for (float kmh : {80.0f, 81.0f, 200.0f}) {
    WriteDefinition("Van", MakeTrafficDefinition("Van", kmh));
    float lo = 1e9f, hi = 0.0f;
    for (uint32_t seed = 1; seed <= 50; ++seed) {
      // The factor sets the 50 start states well apart, so the first draws differ enough to cover
      // the range.
      g_RandomState = seed * 7919u;
      // A definition loaded alone does not use up its slot, so the one slot is filled again 50
      // times and record 0 holds the latest draw.
      ASSERT_TRUE(LoadTrafficDefinition("Van"));
      const TrafficType& t = TrafficTypeArray[0];
      EXPECT_EQ(t.SlowVehicle, kmh * 0.2777778f < 22.5f) << kmh;
      lo = std::min(lo, t.TopSpeed);
      hi = std::max(hi, t.TopSpeed);
    }
    // For 80 km/h the draws have to stay between about 17.78 and 26.65 m/s. The 1e-3 allows for
    // float rounding only.
    EXPECT_GE(lo, kmh * 0.2777778f * 0.8f - 1e-3f);
    EXPECT_LE(hi, kmh * 0.2777778f * 1.1991f + 1e-3f);
    // The range is about 0.4 of the nominal speed wide, and the draws have to cover more than half
    // of it: for 80 km/h more than 4.44 m/s. A load that drew the same speed each time would pass
    // the two bounds but not this.
    EXPECT_GT(hi - lo, kmh * 0.2777778f * 0.2f) << "the speeds spread over the range";
  }
}

TEST_F(TrafficLoadTest, HalfOfTheCarsDrawTheSecondTrailerAndNoneTheFirst) {
  TypeSlots(1);
  TrafficDefinition d = MakeTrafficDefinition("Van");
  // Weights and names alternate. The two weights are equal, so about 100 of 200 loads should fall
  // on each.
  d.Values("TRAILER") = "50, none, 50, tanker";
  WriteDefinition("Van", d);
  g_RandomState = 99;
  std::map<std::string, int> drawn;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(LoadTrafficDefinition("Van"));
    ++drawn[TrafficTypeArray[0].TrailerName];
  }
  // Drawing "none" leaves the name empty, so the word itself must not turn up in a record. The
  // bounds of 70 leave room for chance around the expected 100.
  EXPECT_EQ(drawn.count("none"), 0u);
  EXPECT_GT(drawn["tanker"], 70);
  EXPECT_GT(drawn[""], 70);
  EXPECT_EQ(drawn["tanker"] + drawn[""], 200);
  // Weights summing to nothing choose nothing; a weight without a name
  // ends the list.
  for (const char* line : {"0, none, 0, tanker", "-5, tanker", "50"}) {
    d.Values("TRAILER") = line;
    WriteDefinition("Van", d);
    ASSERT_TRUE(LoadTrafficDefinition("Van")) << line;
    EXPECT_EQ(TrafficTypeArray[0].TrailerName[0], 0) << line;
  }
}

// ---- Types and car slots ----------------------------------------------------------------

TEST_F(TrafficLoadTest, TypeModelsWheelsAndHitch) {
  // A truck: three axles from its wheel markers, a hitch, no medium model,
  // front and rear wheels of their own.
  TrafficTypeFiles truck;
  // Markers are in tenths of the world units that WheelPoints and HitchPoint use: x 15 and z 34
  // become 1.5 and 3.4. The axle values and the hull's box keep the larger units.
  truck.name = "Truck";
  truck.definition = MakeTrafficDefinition("Truck");
  truck.bodyHalf = {18, 9, 50};
  truck.bodyY = 8;
  // Five wheel markers, one more than a type can hold. Each stands for one side and is mirrored to
  // the other, so four give 8 wheels and the one at -45 is left out; the rear axle is then the
  // last pair kept, at -40.
  for (float z : {34.0f, -20.0f, -34.0f, -40.0f, -45.0f})
    truck.markers.push_back(testsupport::TrafficMarker(20, 15, 0, z));
  truck.markers.push_back(testsupport::TrafficMarker(24, 0, 2, -52));
  truck.medium = false;
  truck.axleWheels = true;
  truck.wheelRadius = 7;
  Write(testsupport::TrafficTypeFileSet(truck));
  // A car without markers and without a hull; one with both.
  TrafficTypeFiles hullless;
  hullless.name = "Hullless";
  hullless.definition = MakeTrafficDefinition("Hullless");
  hullless.hull = false;
  Write(testsupport::TrafficTypeFileSet(hullless));
  WriteType("Car", MakeTrafficDefinition("Car"));

  // Other models may be loaded already, so the test compares the number of filled table entries
  // before and after instead of expecting none.
  const int models = [] {
    int n = 0;
    for (MoxModel* m : ModelTable) n += m != nullptr;
    return n;
  }();
  TypeSlots(2);
  // A type without a hull is refused and its slot stays free. If it had kept the slot, the two
  // loads below would not both fit.
  EXPECT_FALSE(LoadTrafficModels("Hullless"));
  EXPECT_TRUE(LogHas("type \"Hullless\" has no hull Traffic\\Hullless\\Hullless_colli.cpo")) << log_;
  EXPECT_EQ(TrafficTypeCount, 0);
  ASSERT_TRUE(LoadTrafficModels("Truck")) << log_;
  ASSERT_TRUE(LoadTrafficModels("Car")) << log_;
  // Two slots hold the Truck and the Car, so the third load has to fail although the files are
  // good.
  EXPECT_FALSE(LoadTrafficModels("Car")) << "every slot is taken";
  ASSERT_EQ(TrafficTypeCount, 2);

  const TrafficType& t = TrafficTypeArray[0];
  EXPECT_GE(t.BodyModel, 0);
  // A missing medium model is allowed and shown as -1, while the low model is still loaded. Code
  // that draws the medium model has to check for this.
  EXPECT_EQ(t.MediumModel, -1);
  EXPECT_GE(t.LowModel, 0);
  EXPECT_NE(t.FrontWheelModel, t.RearWheelModel);
  EXPECT_EQ(t.WheelCount, 8) << "four pairs at most";
  const float wheels[8][3] = {{-1.5f, 0, 3.4f},  {1.5f, 0, 3.4f},  {-1.5f, 0, -2},    {1.5f, 0, -2},
                              {-1.5f, 0, -3.4f}, {1.5f, 0, -3.4f}, {-1.5f, 0, -4.0f}, {1.5f, 0, -4.0f}};
  for (int i = 0; i < 8; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(t.WheelPoints[i][c], wheels[i][c], 1e-5f) << i << " " << c;
  EXPECT_FLOAT_EQ(t.FrontAxle, 34);
  EXPECT_FLOAT_EQ(t.RearAxle, -40);
  EXPECT_FLOAT_EQ(t.HitchPoint[2], -5.2f);
  EXPECT_NEAR(t.WheelRadius, 7 * 0.98f, 1e-4f);
  // The hull's box, world units; the values made from it.
  EXPECT_FLOAT_EQ(t.BoxMin[1], -1);
  EXPECT_FLOAT_EQ(t.BoxMax[2], 50);
  // Made from the box in tenths: 1.8 high and 3.6 wide, times 0.3, which is 1.944. The inertia
  // takes the length of 10 and the width of 3.6 with the mass of 1500 and comes to about 18827.
  EXPECT_NEAR(t.DragFactor, 1.8f * 3.6f * 0.3f, 1e-4f);
  EXPECT_NEAR(t.TurnInertia, (10.0f * 10.0f + 3.6f * 3.6f) / 9.0f * 1500.0f, 0.1f);

  // The car: four wheels from its running gear, the hitch under its rear.
  const TrafficType& c = TrafficTypeArray[1];
  // Without wheel markers the definition's own axle values serve: the half track of 14 gives x 1.4
  // and the rear axle at -22 gives z -2.2. The points go in pairs, front before rear, with the
  // positive x second.
  EXPECT_EQ(c.WheelCount, 4);
  EXPECT_NEAR(c.WheelPoints[1][0], 1.4f, 1e-6f);
  EXPECT_NEAR(c.WheelPoints[2][2], -2.2f, 1e-6f);
  EXPECT_GE(c.MediumModel, 0);
  EXPECT_EQ(c.FrontWheelModel >= 0 && c.RearWheelModel >= 0, true);
  // Without a hitch marker the point is set 0.05 behind the body's rear end at -3.6.
  EXPECT_NEAR(c.HitchPoint[2], -3.6f - 0.05f, 1e-5f);

  FreeTrafficTypes();
  int after = 0;
  for (MoxModel* m : ModelTable) after += m != nullptr;
  EXPECT_EQ(after, models) << "the types left models behind";
}

TEST_F(TrafficLoadTest, TrucksOfFourColoursAndBusesUpToTheirMaximum) {
  // The street list below names "lkw_FARBE", for which there is no folder; the load puts one of
  // these four colours in its place.
  for (const char* name : {"lkw_gruen", "lkw_rot", "lkw_blau", "lkw_gelb", "Bus"})
    WriteType(name, MakeTrafficDefinition(name));
  StreetList list;
  list.cars = 30;
  // Only the bus has a limit. The truck line can always take another car, so all 30 slots get
  // filled and the buses stop at 2.
  list.lines = {{.type = "lkw_FARBE"}, {.type = "Bus", .maxCount = 2}};
  game_.Write("Traffic/Streets/Town.slt", testsupport::BuildStreetList(list));
  std::snprintf(RaceInfo.ScenarioName, sizeof RaceInfo.ScenarioName, "Town");
  RaceInfo.TrafficDensity = 50;
  LoadTraffic(RaceInfo);
  ASSERT_EQ(TrafficCarsBuilt, 30) << log_;
  EXPECT_EQ(TrafficCarCount, 15) << "half of them active";
  std::map<std::string, int> types;
  for (int32_t i = 0; i < TrafficCarsBuilt; ++i) {
    const TrafficCar& car = TrafficCarArray[i];
    // Every car has a type record of its own, also when several cars have the same type name, so a
    // car, its slot and its record share one index.
    EXPECT_EQ(car.TypeIndex, i);
    EXPECT_EQ(car.OwnIndex, i);
    EXPECT_EQ(car.Built, 1);
    ++types[TrafficTypeArray[car.TypeIndex].Name];
  }
  EXPECT_EQ(types["Bus"], 2);
  EXPECT_EQ(types.size(), 5u) << "every colour of truck";
  EXPECT_NE(TrafficManagerOwner, nullptr);

  // With every line at its maximum the build stops: 2 buses and 3 trucks of
  // 30 slots.
  FreeTrafficTypes();
  // Now both lines have a limit, 2 + 3 = 5, so the draw runs out of choices before the 30 slots
  // are full. The build has to end there rather than go on drawing.
  list.lines = {{.type = "Bus", .maxCount = 2}, {.type = "lkw_rot", .maxCount = 3}};
  game_.Write("Traffic/Streets/Town.slt", testsupport::BuildStreetList(list));
  log_.clear();
  LoadTraffic(RaceInfo);
  EXPECT_EQ(TrafficCarsBuilt, 5);
  // The share is taken of the cars built, not of the cars asked for, and the half car is dropped.
  EXPECT_EQ(TrafficCarCount, 2) << "5 x 50 / 100";
  EXPECT_TRUE(LogHas("no street-list type has room for more cars; 5 of 30 built")) << log_;
}

// The cars of one type share the wheel models of its first car (a type with
// only "_r" loads it once for both axles); bodies stay a car's own. Every
// model is freed once, also when a race loads again.
TEST_F(TrafficLoadTest, CarsOfOneTypeShareTheirWheelModels) {
  WriteType("Car", MakeTrafficDefinition("Car"));
  TrafficTypeFiles axles;
  axles.name = "Axles";
  axles.definition = MakeTrafficDefinition("Axles");
  axles.axleWheels = true;
  Write(testsupport::TrafficTypeFileSet(axles));
  StreetList list;
  list.cars = 12;
  list.lines = {{.type = "Car"}, {.type = "Axles"}};
  game_.Write("Traffic/Streets/Town.slt", testsupport::BuildStreetList(list));
  std::snprintf(RaceInfo.ScenarioName, sizeof RaceInfo.ScenarioName, "Town");
  RaceInfo.TrafficDensity = 100;
  // Counts the models now in the table. For 12 cars the load should add 3 x 12 + 3 = 39.
  const auto models = [] {
    int n = 0;
    for (MoxModel* m : ModelTable) n += m != nullptr;
    return n;
  };
  const int before = models();
  // The second round starts from the freed state of the first. A shared wheel index kept over from
  // the first load would point to a model that is gone.
  for (int load = 0; load < 2; ++load) {
    LoadTraffic(RaceInfo);
    ASSERT_EQ(TrafficCarsBuilt, 12) << log_;
    std::map<std::string, std::pair<int32_t, int32_t>> wheels;  // type -> (front, rear)
    std::set<int32_t> bodies;
    for (int32_t i = 0; i < TrafficTypeCount; ++i) {
      const TrafficType& t = TrafficTypeArray[i];
      ASSERT_GE(t.FrontWheelModel, 0);
      ASSERT_GE(t.RearWheelModel, 0);
      EXPECT_TRUE(bodies.insert(t.BodyModel).second) << "a body is a car's own";
      // emplace stores the pair only for the first car of a name; for later ones it hands back the
      // stored pair, which theirs has to equal.
      const auto [it, first] = wheels.emplace(t.Name, std::pair{t.FrontWheelModel, t.RearWheelModel});
      if (!first) {
        EXPECT_EQ(it->second, std::pair(t.FrontWheelModel, t.RearWheelModel)) << t.Name;
      }
    }
    // Both types have to be drawn among the 12 cars, or the lookups below would add an empty entry
    // and compare zeros.
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_EQ(wheels["Car"].first, wheels["Car"].second) << "one \"_r\" for both axles";
    EXPECT_NE(wheels["Axles"].first, wheels["Axles"].second);
    // Bodies, medium and low models per car; one wheel for Car, two for Axles.
    EXPECT_EQ(models() - before, 3 * TrafficTypeCount + 3);
    FreeTrafficTypes();
    EXPECT_EQ(models(), before) << "the types left models behind";
  }
}

TEST_F(TrafficLoadTest, ATypeThatFailsLeavesItsSlotUnbuiltAndIsDrawnAgain) {
  WriteType("Car", MakeTrafficDefinition("Car"));
  TrafficDefinition broken = MakeTrafficDefinition("Broken");
  // One value where ten are needed, so the definition is refused while the models and the hull are
  // there.
  broken.Values("REIF") = "1";
  WriteType("Broken", broken);
  StreetList list;
  list.cars = 10;
  list.lines = {{.type = "Car"}, {.type = "Broken", .maxCount = 1}};
  game_.Write("Traffic/Streets/Town.slt", testsupport::BuildStreetList(list));
  std::snprintf(RaceInfo.ScenarioName, sizeof RaceInfo.ScenarioName, "Town");
  RaceInfo.TrafficDensity = 100;
  LoadTraffic(RaceInfo);
  EXPECT_GT(TrafficCarsBuilt, 0);
  EXPECT_LT(TrafficCarsBuilt, 10) << "the broken type's slots stay unbuilt";
  // A failed type leaves no half-filled record behind: the records count the same as the cars
  // built, and every one is a Car.
  EXPECT_EQ(TrafficTypeCount, TrafficCarsBuilt);
  for (int32_t i = 0; i < TrafficTypeCount; ++i) EXPECT_STREQ(TrafficTypeArray[i].Name, "Car");
  EXPECT_TRUE(LogHas("Traffic\\Broken\\_Broken.trf line 3: REIF needs 10 values")) << log_;
}

}  // namespace

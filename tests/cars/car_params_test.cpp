// The parameter block of a car: every row of the data set's car tables into
// its field, the race entry's values, the vinyl and rim rules, and the
// defaults that keep a car without its rows free of NaN and infinity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../render/models/demo_tree.h"
#include "cars/car_params.h"
#include "cars/car_record.h"
#include "frame/data/data_set.h"
#include "frame/debug_log.h"
#include "support/temp_dir.h"
#include "writers/dataset_writer.h"

namespace {

using testsupport::DsCell;
using testsupport::DsFile;
using testsupport::DsRow;
using testsupport::DsTable;

// A data set made cell by cell: (table, row, column) -> value.
class TableBuilder {
 public:
  // The nested maps create a missing table or row on the way, and setting the same cell again
  // replaces it. Returning the builder lets calls be chained.
  TableBuilder& Set(int table, int row, int column, DsCell cell) {
    cells_[table][row][column] = std::move(cell);
    return *this;
  }
  TableBuilder& Int(int table, int row, int column, int32_t v) {
    return Set(table, row, column, DsCell::Int(v));
  }
  TableBuilder& Float(int table, int row, int column, float v) {
    return Set(table, row, column, DsCell::Float(v));
  }
  TableBuilder& Text(int table, int row, int column, const char* v) {
    return Set(table, row, column, DsCell::Text(v));
  }

  // Writes the cells out as a data set's bytes and reads these back with ReadStream, so the tests
  // go through the real reader. The maps are ordered, so tables, rows and columns come out by
  // rising id.
  void Load(KTB::CF_NDDataSet& data) const {
    DsFile f;
    for (const auto& [tableId, rows] : cells_) {
      DsTable t;
      t.id = tableId;
      t.name = "T" + std::to_string(tableId);
      for (const auto& [rowId, columns] : rows) {
        DsRow r;
        r.id = rowId;
        // A row is as wide as its highest column plus one, and gaps hold the integer 0: a row with
        // only column 3 set gets four cells. rbegin is valid because Set never makes a row without
        // a cell. The vinyl test relies on this width for its one-cell row.
        r.cells.resize(size_t(columns.rbegin()->first) + 1, DsCell::Int(0));
        for (const auto& [column, cell] : columns) r.cells[size_t(column)] = cell;
        t.rows.push_back(r);
      }
      f.tables.push_back(t);
    }
    const std::string bytes = testsupport::WriteDataSet(f).str();
    KTB::CF_NDStream stream(bytes.data(), bytes.size());
    // Clearing first lets one data set be loaded twice, as the vinyl test does, with nothing kept
    // from the earlier tables.
    data.Clear();
    ASSERT_TRUE(data.ReadStream(stream));
  }

 private:
  std::map<int, std::map<int, std::map<int, DsCell>>> cells_;
};

// Fixture that reads into car record 0 and collects the debug log in log_, so a test can check
// which defaults were reported, or that none were.
class CarParamsTest : public testing::Test {
 protected:
  void SetUp() override {
    InitCarArray();
    DebugLogSetCapture([this](std::string_view line) { log_.append(line); });
  }
  void TearDown() override {
    // The capture callback holds this fixture's address, so it has to be removed before log_ goes
    // away.
    DebugLogSetCapture(nullptr);
    InitCarArray();  // fresh records for the next test, as the test main left them
  }

  // Reads car record 0 from `data` with an entry for `carId`.
  const CarParams& Read(const KTB::CF_NDDataSet& data, int32_t carId, const char* vinyl = "none",
                        const char* rims = "none") {
    // The entry starts zeroed and gets fixed values that the first test looks for in the car
    // record: paint 3 stays 3, driver number 5 becomes 4.
    RaceInfoEntry e{};
    e.CarId = carId;
    e.PaintVariant = 3;
    e.DriverNumber = 5;
    std::snprintf(e.PlateText, sizeof e.PlateText, "NX-RV7204");
    std::snprintf(e.VinylName, sizeof e.VinylName, "%s", vinyl);
    std::snprintf(e.RimName, sizeof e.RimName, "%s", rims);
    ReadCarParams(&e, &CarArray[0], &data);
    // The reference points into car record 0, which the next Read fills again, so check its values
    // before reading another car.
    return *CarArray[0].Params;
  }

  std::string log_;
};

// Every float of the block is a finite number.
void ExpectFinite(const CarParams& p) {
  const float* floats[] = {&p.FederMin,  &p.FederMax, &p.Daempfer,  &p.FederCof,  &p.Stabi,
                           &p.Masse,     &p.DrehImp,  &p.LuftWider, &p.DrehImpFa, &p.Grip,
                           &p.GripHX,    &p.HintAchs, &p.SchlupfV,  &p.SchlupfH,  &p.SchwpHoch,
                           &p.RuekStell, &p.TopSpeed, &p.NMStep,    &p.MaxRpm,    &p.ReifRadV,
                           &p.ReifRadH,  &p.FelgeV,   &p.FelgeH,    &p.RfBreitV,  &p.RfBreitH};
  for (const float* f : floats) EXPECT_TRUE(std::isfinite(*f));
  // Both tables are walked to their ends, so entries beyond the car's last gear must be finite
  // too.
  for (float r : p.GearRatio) EXPECT_TRUE(std::isfinite(r));
  for (float t : p.TorqueTable) EXPECT_TRUE(std::isfinite(t));
}

// The number a field holds, for the table below.
template <auto Field>
double Get(const CarParams& p) {
  // Each field gives its own plain function, whatever the member's type, which fits the function
  // pointer in the table. Elements of arrays have no member pointer of their own and use lambdas
  // there instead.
  return double(p.*Field);
}

// The car's column in table 23 holds the numbers that choose the columns elsewhere: model 6 for
// table 30, engine 7 for 39, gearbox 8 for 40 and tyres 9 and 10 for 41. The numbers all differ,
// so a lookup with the wrong one finds no value and fails.
TEST_F(CarParamsTest, EveryRowGoesToItsField) {
  // Car 4 uses model 6, engine 7, gearbox 8, front tyre 9, rear tyre 10.
  constexpr int kCar = 4, kModel = 6, kEngine = 7, kGearbox = 8;
  struct Row {
    int table, row;
    float value;  // written as a float cell, or as an integer cell when whole
    double (*field)(const CarParams&);
    double expected;
  };
  // Rows and array indexes do not run in step. Gear rows 3 to 9 go to ratios 2 to 8 and row 10 to
  // ratio 0, while ratio 1 has no row. Torque rows 3 to 23 fill steps 0 to 20, rows 25 and 26
  // steps 21 and 22, and rows 42 to 49 steps 23 to 30.
  const Row rows[] = {
      {23, 2, kModel, Get<&CarParams::ModelType>, kModel},
      {23, 11, kEngine, Get<&CarParams::EngineNo>, kEngine},
      {23, 12, kGearbox, Get<&CarParams::GearboxNo>, kGearbox},
      {23, 13, 9, Get<&CarParams::TyreNoV>, 9},
      {23, 14, 10, Get<&CarParams::TyreNoH>, 10},
      {23, 18, 3.5f, Get<&CarParams::FederMin>, -3.5},  // stored negated
      {23, 19, 2.5f, Get<&CarParams::FederMax>, 2.5},
      {23, 16, 600.7f, Get<&CarParams::Daempfer>, 600},  // whole numbers
      {23, 17, 350.2f, Get<&CarParams::FederCof>, 350},
      {23, 26, 40.5f, Get<&CarParams::Stabi>, 40.5},
      {23, 32, 1300.9f, Get<&CarParams::Masse>, 1300},
      {23, 22, 2500, Get<&CarParams::DrehImp>, 2500},
      {23, 38, 0.3f, Get<&CarParams::LuftWider>, 0.3},
      {23, 44, 1.1f, Get<&CarParams::DrehImpFa>, 1.1},
      {23, 27, 55, Get<&CarParams::GewichtV>, 55},
      {23, 20, 0.95f, Get<&CarParams::Grip>, 0.95},
      {23, 21, 1.05f, Get<&CarParams::GripHX>, 1.05},
      {23, 36, 2, Get<&CarParams::Antrieb>, 1},  // row value minus 1: front drive
      {23, 41, 30, Get<&CarParams::SperrDiff>, 30},
      {23, 37, 3.9f, Get<&CarParams::HintAchs>, 3.9},
      {23, 23, 8, Get<&CarParams::SchlupfV>, 8},
      {23, 24, 7.5f, Get<&CarParams::SchlupfH>, 7.5},
      {23, 39, 31, Get<&CarParams::SchRedV>, 31},
      {23, 40, 32, Get<&CarParams::SchRedH>, 32},
      {23, 28, 10, Get<&CarParams::SchwpHoch>, 10},
      {23, 25, 0.5f, Get<&CarParams::RuekStell>, 0.5},
      {23, 29, 105, Get<&CarParams::NMFaktor>, 105},
      {23, 10, 180, Get<&CarParams::TopSpeed>, 50},  // km/h to m/s
      {23, 42, 3, Get<&CarParams::OffRoad>, 1},
      {23, 43, 7, Get<&CarParams::ReifYpos>, 7},
      {23, 7, 15, Get<&CarParams::IsTruck>, 1},
      {30, 5, 21, Get<&CarParams::ReifXposV>, 21},
      {30, 6, 22, Get<&CarParams::ReifXposH>, 22},
      {30, 7, 26, Get<&CarParams::ReifZposV>, 26},
      {30, 8, -27, Get<&CarParams::ReifZposH>, -27},
      {30, 9, 1, [](const CarParams& p) { return double(p.BrakeLightMaterials[0]); }, 1},
      {30, 11, 3, [](const CarParams& p) { return double(p.BrakeLightMaterials[2]); }, 3},
      {30, 16, 120, Get<&CarParams::ChaseDistance>, 120},
      {30, 15, 28, Get<&CarParams::ChaseHeight>, 28},
      {30, 26, -8, [](const CarParams& p) { return double(p.CockpitEye[0]); }, -8},
      {30, 19, 17, [](const CarParams& p) { return double(p.CockpitEye[1]); }, 17},
      {30, 20, -2, [](const CarParams& p) { return double(p.CockpitEye[2]); }, -2},
      {30, 17, 18, Get<&CarParams::EyeHeight>, 18},
      {30, 75, 10, Get<&CarParams::MountForward>, 10},
      {30, 74, 22, Get<&CarParams::MountHeight>, 22},
      {30, 45, 3, [](const CarParams& p) { return double(p.HeadPivot[2]); }, 3},
      {30, 46, 4, [](const CarParams& p) { return double(p.SteeringWheelPivot[0]); }, 4},
      {30, 48, 6, [](const CarParams& p) { return double(p.SteeringWheelPivot[2]); }, 6},
      {30, 49, 0.4f, Get<&CarParams::SteeringWheelTilt>, 0.4},
      {40, 2, 5, Get<&CarParams::GearCount>, 5},
      {40, 10, -3.2f, [](const CarParams& p) { return double(p.GearRatio[0]); }, -3.2},
      {40, 3, 3.4f, [](const CarParams& p) { return double(p.GearRatio[2]); }, 3.4},
      {40, 4, 2.1f, [](const CarParams& p) { return double(p.GearRatio[3]); }, 2.1},
      {40, 5, 1.5f, [](const CarParams& p) { return double(p.GearRatio[4]); }, 1.5},
      {40, 6, 1.2f, [](const CarParams& p) { return double(p.GearRatio[5]); }, 1.2},
      {40, 7, 0.9f, [](const CarParams& p) { return double(p.GearRatio[6]); }, 0.9},
      {40, 9, 0.7f, [](const CarParams& p) { return double(p.GearRatio[8]); }, 0.7},
      {39, 2, 7500, Get<&CarParams::MaxRpm>, 7500},
      {39, 24, 250, Get<&CarParams::NMStep>, 250},
      {39, 27, 1.25f, Get<&CarParams::Sound0>, 1.25},
      {39, 3, 101, [](const CarParams& p) { return double(p.TorqueTable[0]); }, 101},
      {39, 23, 121, [](const CarParams& p) { return double(p.TorqueTable[20]); }, 121},
      {39, 25, 122, [](const CarParams& p) { return double(p.TorqueTable[21]); }, 122},
      {39, 26, 123, [](const CarParams& p) { return double(p.TorqueTable[22]); }, 123},
      {39, 42, 124, [](const CarParams& p) { return double(p.TorqueTable[23]); }, 124},
      {39, 49, 131, [](const CarParams& p) { return double(p.TorqueTable[30]); }, 131},
      {39, 36, 90, Get<&CarParams::SndVolume>, 90},
      {39, 37, 11, Get<&CarParams::SaugSound>, 11},
      {39, 38, 12, Get<&CarParams::LastSound>, 12},
      {39, 39, 13, Get<&CarParams::AuspSound>, 13},
      {39, 40, 14, Get<&CarParams::MotoSound>, 14},
      {39, 41, -150, Get<&CarParams::DzbOffset>, -150},
  };
  // The tyre rows of the front column 9 and the rear column 10.
  struct Tyre {
    int row, column;
    float value;
    double (*field)(const CarParams&);
  };
  // Front and rear share the same rows and differ by column alone: row 2 is ReifRadV in column 9
  // and ReifRadH in column 10.
  const Tyre tyres[] = {{2, 9, 7, Get<&CarParams::ReifRadV>},  {3, 9, 6, Get<&CarParams::RfBreitV>},
                        {4, 9, 4.5f, Get<&CarParams::FelgeV>}, {2, 10, 8, Get<&CarParams::ReifRadH>},
                        {3, 10, 7, Get<&CarParams::RfBreitH>}, {4, 10, 5, Get<&CarParams::FelgeH>}};
  // Covers the four tables used in rows; any other number would fall through to the gearbox
  // column. The tyre table carries its column in each entry for that reason.
  auto column = [&](int table) {
    return table == 23 ? kCar : table == 30 ? kModel : table == 39 ? kEngine : kGearbox;
  };
  TableBuilder b;
  for (const Row& r : rows) {
    // Whole values become integer cells except in tables 39 and 40, which are written as floats
    // throughout. The reader thus has to accept both kinds: model 6 arrives as an integer, the
    // gear count 5 as 5.0.
    if (r.value == std::floor(r.value) && r.table != 39 && r.table != 40)
      b.Int(r.table, r.row, column(r.table), int32_t(r.value));
    else
      b.Float(r.table, r.row, column(r.table), r.value);
  }
  for (const Tyre& t : tyres) b.Float(41, t.row, t.column, t.value);
  b.Text(23, 3, kCar, "Test Car").Text(23, 15, kCar, "Kit").Text(23, 46, kCar, "emberWORKS");
  b.Text(23, 51, kCar, "Box")
      .Text(30, 79, kModel, "00ff")
      .Text(30, 2, kModel, "Coupe")
      .Text(39, 28, kEngine, "V8");
  KTB::CF_NDDataSet data;
  b.Load(data);

  const CarParams& p = Read(data, kCar);
  // The tolerance covers float rounding, since a cell such as 3.9f is compared with the double
  // 3.9, and the km/h conversion 180 / 3.6 = 50.
  for (const Row& r : rows)
    EXPECT_NEAR(r.field(p), r.expected, 1e-4) << "table " << r.table << " row " << r.row;
  for (const Tyre& t : tyres)
    EXPECT_NEAR(t.field(p), t.value, 1e-6) << "tyre row " << t.row << " column " << t.column;
  EXPECT_EQ(p.CarId, kCar);
  EXPECT_STREQ(p.CarName, "Test Car");
  EXPECT_STREQ(p.InfoText1, "Kit");
  EXPECT_STREQ(p.InfoText2, "[");  // the tuning brand, in any case
  EXPECT_STREQ(p.TrailerTypeName, "Box");
  // The text "00ff" is read as a hexadecimal number.
  EXPECT_EQ(p.AddOnId, 0xFFu);
  EXPECT_STREQ(p.ModelFolder, "Coupe");
  EXPECT_STREQ(p.EngineSound, "V8");
  // The constants and the neutral gear.
  EXPECT_FLOAT_EQ(p.StabiBalV, 0.5f);
  EXPECT_FLOAT_EQ(p.EngineInertiaFa, 2.5f);
  EXPECT_FLOAT_EQ(p.FrictionFa, 2.5f);
  EXPECT_FLOAT_EQ(p.BrakeFa, 1.0f);
  EXPECT_EQ(p.RearShare4wd, 60);
  EXPECT_FLOAT_EQ(p.GearRatio[1], 0.0f);
  // This also guards the table above: a row dropped from it that ReadCarParams needs would be
  // reported as a default here.
  EXPECT_EQ(log_, "");  // a complete car needs no default

  // The race entry's part of the car record.
  const CarIdentity& id = CarArray[0].Identity;
  EXPECT_EQ(id.ColourIndex, 3);
  EXPECT_EQ(id.DriverNumber, 4);  // the entry's number minus 1
  EXPECT_STREQ(id.PlateText, "NX-RV7204");
  // Params must point at the record's own block, so that two cars never share their values.
  EXPECT_EQ(CarArray[0].Params, &CarArray[0].ParamBlock);
}

TEST_F(CarParamsTest, EntryValuesAndSmallTableRules) {
  struct Case {
    const char* what;
    int table, row;
    int32_t value;
    int32_t entryCarId;
    int32_t (*field)(const CarParams&);
    int32_t expected;
  };
  // Together with the first test these pin the limits. Class 15 is a truck and 14 is not; off-road
  // starts at 3, not 2. Drive rows 2 and 3 become 1 and 2, while 0 and 5, outside the valid rows,
  // become 0. The volume is held between 50 and 140.
  const Case cases[] = {
      {"car id 0 reads column 1", 23, 2, 9, 0, [](const CarParams& p) { return int32_t(p.ModelType); }, 9},
      {"car id -5 reads column 1", 23, 2, 9, -5, [](const CarParams& p) { return p.CarId; }, 1},
      {"drive row 5 becomes rear", 23, 36, 5, 1, [](const CarParams& p) { return int32_t(p.Antrieb); }, 0},
      {"drive row 0 becomes rear", 23, 36, 0, 1, [](const CarParams& p) { return int32_t(p.Antrieb); }, 0},
      {"drive row 3 is all wheels", 23, 36, 3, 1, [](const CarParams& p) { return int32_t(p.Antrieb); }, 2},
      {"volume 30 becomes 50", 39, 36, 30, 1, [](const CarParams& p) { return p.SndVolume; }, 50},
      {"volume 200 becomes 140", 39, 36, 200, 1, [](const CarParams& p) { return p.SndVolume; }, 140},
      {"class 14 is no truck", 23, 7, 14, 1, [](const CarParams& p) { return int32_t(p.IsTruck); }, 0},
      {"off-road value 2 is not", 23, 42, 2, 1, [](const CarParams& p) { return int32_t(p.OffRoad); }, 0},
  };
  for (const Case& c : cases) {
    // A new builder for each case keeps the value of one case out of the next.
    TableBuilder b;
    // Catalogue column 1 leads to engine 1.
    b.Int(23, 11, 1, 1).Int(c.table, c.row, 1, c.value);
    KTB::CF_NDDataSet data;
    b.Load(data);
    EXPECT_EQ(c.field(Read(data, c.entryCarId)), c.expected) << c.what;
  }
}

// Table 120 lists vinyl names with the model type as row and the vinyl index as column; table 140
// holds the add-on id at the same place, as hexadecimal text. Rims use table 136, with names in
// row 1 and ids in row 2.
TEST_F(CarParamsTest, VinylAndRimNames) {
  TableBuilder b;
  b.Int(23, 2, 1, 3);  // model type 3
  b.Text(120, 3, 1, "Stripes").Text(120, 3, 2, "Red Flames").Text(120, 3, 3, "Blue Bolt");
  b.Text(140, 3, 2, "0").Text(140, 3, 3, "1a2B");
  b.Text(120, 4, 0, "alone");  // model 4 has fewer than two columns
  b.Text(136, 1, 1, "Star Five").Text(136, 2, 1, "c0de");
  KTB::CF_NDDataSet data;
  b.Load(data);
  struct Case {
    const char* vinyl;
    int32_t index;
    const char* name;
    uint64_t addOn;
  };
  // The stored name is the entry's own spelling with blanks replaced, so "blue bolt" gives
  // "blue_bolt" although the table says "Blue Bolt". A name that is not found is emptied, while
  // one with a colon or the ">>LEER<<" marker keeps its text and gets index 0.
  const Case cases[] = {
      {"blue bolt", 3, "blue_bolt", 0x1A2B},  // column 3, ignoring case; blanks become '_'
      {"Red Flames", 2, "Red_Flames", 0},
      {"Missing", 0, "", 0},
      {"a:b c", 0, "a:b_c", 0},  // a colon: no vinyl
      {"", 0, "", 0},
      {">>LEER<<", 0, ">>LEER<<", 0},
  };
  for (const Case& c : cases) {
    // The rim stays the same through the loop, so its checks show that no vinyl case, found or
    // not, disturbs the rim lookup.
    Read(data, 1, c.vinyl, "star five");
    const CarIdentity& id = CarArray[0].Identity;
    EXPECT_EQ(id.VinylIndex, c.index) << c.vinyl;
    EXPECT_STREQ(id.VinylName, c.name) << c.vinyl;
    EXPECT_EQ(id.VinylAddOnId, c.addOn) << c.vinyl;
    EXPECT_EQ(id.RimIndex, 1);
    EXPECT_STREQ(id.RimName, "star_five");
    EXPECT_EQ(id.RimAddOnId, 0xC0DEu);
  }
  // A model whose vinyl row is too short has no vinyls.
  TableBuilder short4;
  // The row for model 4 is one cell wide, so the name in column 0 must not count as a vinyl even
  // though it matches. The rim "none" gives index 0 and an empty name.
  short4.Int(23, 2, 1, 4).Text(120, 4, 0, "Stripes");
  short4.Load(data);
  Read(data, 1, "Stripes", "none");
  EXPECT_EQ(CarArray[0].Identity.VinylIndex, 0);
  EXPECT_EQ(CarArray[0].Identity.RimIndex, 0);
  EXPECT_STREQ(CarArray[0].Identity.RimName, "");
}

// Here the cell exists but its text is a failed reference. Copied as it stands, it would later be
// taken for the name of a trailer type.
TEST_F(CarParamsTest, TrailerNameFromAnErrorMarkerIsNoTrailer) {
  TableBuilder b;
  b.Text(23, 51, 1, "<<Referenzfehler:[9]>>");
  KTB::CF_NDDataSet data;
  b.Load(data);
  EXPECT_STREQ(Read(data, 1).TrailerTypeName, "");
}

// With an empty data set each value read has to come from a default. The fields checked for being
// above 0 are ones a later calculation may divide by; a 0 there would bring back infinity or NaN.
TEST_F(CarParamsTest, ACarWithoutRowsGetsDefaultsForEveryDivisor) {
  const KTB::CF_NDDataSet empty;
  const CarParams& p = Read(empty, 12);
  ExpectFinite(p);
  EXPECT_STREQ(p.CarName, "");  // no ">>LEER<<" marker as a name
  EXPECT_STREQ(p.ModelFolder, "");
  EXPECT_GT(p.Masse, 0);
  EXPECT_GT(p.DrehImpFa, 0);
  EXPECT_GT(p.SchlupfV, 0);
  EXPECT_GT(p.SchlupfH, 0);
  EXPECT_GT(p.SchRedV, 0);
  EXPECT_GT(p.SchRedH, 0);
  EXPECT_GT(p.HintAchs, 0);
  EXPECT_GT(p.NMStep, 0);
  EXPECT_GT(p.ReifRadV, 0);
  EXPECT_GT(p.ReifRadH, 0);
  EXPECT_EQ(p.GearCount, 1);
  // Ratios 0 and 1 are reverse and neutral, so the first forward gear, the one gear of the default
  // box, has index 2.
  EXPECT_GT(p.GearRatio[2], 0);
  float torque = 0;
  // It is enough that one step of the curve has torque, so the test looks at the peak and not at
  // each entry.
  for (float t : p.TorqueTable) torque = std::max(torque, t);
  EXPECT_GT(torque, 0);
  // Each default names its table, row and column.
  EXPECT_NE(log_.find("Masse (table 23 row 32 column 12)"), std::string::npos) << log_;
  // The column is 0 here, not 12: without the car's row there is no gearbox number, and the lookup
  // in table 40 goes on with 0.
  EXPECT_NE(log_.find("GearCount (table 40 row 2 column 0)"), std::string::npos) << log_;
  EXPECT_NE(log_.find("no torque (table 39"), std::string::npos) << log_;
}

// Puts in values that a readable file can still hold and expects usable numbers right after
// reading, so that later code needs no checks of its own.
TEST_F(CarParamsTest, DamagedNumbersAreClampedAtTheSource) {
  TableBuilder b;
  b.Int(23, 12, 1, 1).Int(40, 2, 1, 12);          // twelve gears: beyond the ratio table
  // Raw stores the bit pattern directly: 0x7FC00000 is a float NaN and 0x7F800000 on the next line
  // is positive infinity.
  b.Set(23, 32, 1, DsCell::Raw(2, 0x7FC00000u));  // mass NaN
  b.Set(23, 37, 1, DsCell::Raw(2, 0x7F800000u));  // final drive infinite
  b.Float(23, 23, 1, -4.0f);                      // negative slip stiffness
  // Gear g sits in row 2 + g and ends up at ratio index g + 1. Gear 3 is written as 0 in row 5 and
  // checked below as GearRatio[4], where 1 must have replaced it.
  for (int g = 1; g <= 7; ++g) b.Float(40, 2 + g, 1, g == 3 ? 0.0f : 1.0f);
  KTB::CF_NDDataSet data;
  b.Load(data);
  const CarParams& p = Read(data, 1);
  ExpectFinite(p);
  // Twelve gears are cut to seven, because gear 7 uses index 8, the last of the nine ratios.
  EXPECT_EQ(p.GearCount, 7);
  EXPECT_FLOAT_EQ(p.GearRatio[4], 1.0f);  // gear 3 had no ratio
  EXPECT_GT(p.Masse, 0);
  EXPECT_FLOAT_EQ(p.HintAchs, 1.0f);
  EXPECT_FLOAT_EQ(p.SchlupfV, 1.0f);
  EXPECT_NE(log_.find("table 23 row 37 column 1 is not a number"), std::string::npos) << log_;
}

// Reads the two cars of the real demo data set, not tables made by the test. It has no fixture, so
// it clears the car records at both ends and removes the log capture itself.
TEST(CarParamsDemo, TheDemoCarsReadCompletely) {
  if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
  KTB::CF_NDDataSet data;
  ASSERT_TRUE(data.LoadFile((model_fixture::DemoTree() / "FrontEnd2" / "FrontEnd.ds").c_str()));
  InitCarArray();
  std::string log;
  // The callback refers to the local string log, so the capture has to be switched off before this
  // function returns.
  DebugLogSetCapture([&](std::string_view line) { log.append(line); });
  RaceInfoEntry e{};
  e.CarId = 1;
  std::snprintf(e.VinylName, sizeof e.VinylName, "Red Flames");
  ReadCarParams(&e, &CarArray[0], &data);
  // The same entry serves the second car; the vinyl name must be replaced along with the id, or
  // "Red Flames" would carry over to it.
  e.CarId = 2;
  std::snprintf(e.VinylName, sizeof e.VinylName, "none");
  ReadCarParams(&e, &CarArray[1], &data);
  DebugLogSetCapture(nullptr);
  EXPECT_EQ(log, "");  // no row of the demo cars needs a default

  const CarParams& demo = CarArray[0].ParamBlock;
  EXPECT_STREQ(demo.CarName, "Demo Coupe");
  EXPECT_STREQ(demo.ModelFolder, "Demo");
  EXPECT_STREQ(demo.InfoText1, "[");
  EXPECT_EQ(demo.Antrieb, 0);
  EXPECT_EQ(demo.GearCount, 5);
  EXPECT_NEAR(demo.TopSpeed, 50.0f, 1e-4f);
  EXPECT_FLOAT_EQ(demo.ReifRadV, 7);
  EXPECT_EQ(CarArray[0].Identity.VinylIndex, 2);
  EXPECT_EQ(CarArray[0].Identity.VinylAddOnId, 0x1A2Bu);

  const CarParams& hauler = CarArray[1].ParamBlock;
  EXPECT_STREQ(hauler.ModelFolder, "Hauler");
  EXPECT_EQ(hauler.Antrieb, 2);
  EXPECT_EQ(hauler.GearCount, 6);
  EXPECT_EQ(hauler.IsTruck, 1);
  EXPECT_EQ(hauler.OffRoad, 1);
  EXPECT_FLOAT_EQ(hauler.ReifRadH, 8);
  EXPECT_STREQ(hauler.TrailerTypeName, "tankaufl");
  EXPECT_EQ(CarArray[1].Identity.VinylIndex, 0);
  for (const CarParams* p : {&demo, &hauler}) {
    ExpectFinite(*p);
    // The top gear's ratio has index GearCount + 1: 6 for the coupe's five gears and 7 for the
    // hauler's six. It must be above 0 for the top gear to be usable.
    EXPECT_GT(p->GearRatio[p->GearCount + 1], 0);
    EXPECT_GT(*std::max_element(p->TorqueTable, p->TorqueTable + 31), 150.0f);
  }
  InitCarArray();  // fresh records for the next test, as the test main left them
}

}  // namespace

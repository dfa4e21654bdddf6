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
#include "support/writers/dataset_writer.h"

namespace {

using testsupport::DsCell;
using testsupport::DsFile;
using testsupport::DsRow;
using testsupport::DsTable;

// A data set made cell by cell: (table, row, column) -> value.
class TableBuilder {
 public:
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

  void Load(KTB::CF_NDDataSet& data) const {
    DsFile f;
    for (const auto& [tableId, rows] : cells_) {
      DsTable t;
      t.id = tableId;
      t.name = "T" + std::to_string(tableId);
      for (const auto& [rowId, columns] : rows) {
        DsRow r;
        r.id = rowId;
        r.cells.resize(size_t(columns.rbegin()->first) + 1, DsCell::Int(0));
        for (const auto& [column, cell] : columns) r.cells[size_t(column)] = cell;
        t.rows.push_back(r);
      }
      f.tables.push_back(t);
    }
    const std::string bytes = testsupport::WriteDataSet(f).str();
    KTB::CF_NDStream stream(bytes.data(), bytes.size());
    data.Clear();
    ASSERT_TRUE(data.ReadStream(stream));
  }

 private:
  std::map<int, std::map<int, std::map<int, DsCell>>> cells_;
};

class CarParamsTest : public testing::Test {
 protected:
  void SetUp() override {
    InitCarArray();
    DebugLogSetCapture([this](std::string_view line) { log_.append(line); });
  }
  void TearDown() override {
    DebugLogSetCapture(nullptr);
    FreeCarArray();
  }

  // Reads car record 0 from `data` with an entry for `carId`.
  const CarParams& Read(const KTB::CF_NDDataSet& data, int32_t carId, const char* vinyl = "none",
                        const char* rims = "none") {
    RaceInfoEntry e{};
    e.CarId = carId;
    e.PaintVariant = 3;
    e.DriverNumber = 5;
    std::snprintf(e.PlateText, sizeof e.PlateText, "NX-RV7204");
    std::snprintf(e.VinylName, sizeof e.VinylName, "%s", vinyl);
    std::snprintf(e.RimName, sizeof e.RimName, "%s", rims);
    ReadCarParams(&e, &CarArray[0], &data);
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
  for (float r : p.GearRatio) EXPECT_TRUE(std::isfinite(r));
  for (float t : p.TorqueTable) EXPECT_TRUE(std::isfinite(t));
}

TEST_F(CarParamsTest, EveryRowGoesToItsField) {
  // Car 4 uses model 6, engine 7, gearbox 8, front tyre 9, rear tyre 10.
  TableBuilder b;
  b.Int(23, 2, 4, 6).Int(23, 11, 4, 7).Int(23, 12, 4, 8).Int(23, 13, 4, 9).Int(23, 14, 4, 10);
  b.Text(23, 3, 4, "Test Car").Text(23, 15, 4, "Kit").Text(23, 46, 4, "emberWORKS").Text(23, 51, 4, "Box");
  b.Float(23, 18, 4, 3.5f).Float(23, 19, 4, 2.5f).Int(23, 16, 4, 600).Int(23, 17, 4, 350);
  b.Float(23, 26, 4, 40).Int(23, 32, 4, 1300).Int(23, 22, 4, 2500).Float(23, 38, 4, 0.3f);
  b.Float(23, 44, 4, 1.1f).Int(23, 27, 4, 55).Float(23, 20, 4, 0.95f).Float(23, 21, 4, 1.05f);
  b.Int(23, 36, 4, 2).Int(23, 41, 4, 30).Float(23, 37, 4, 3.9f).Float(23, 23, 4, 8).Float(23, 24, 4, 7.5f);
  b.Int(23, 39, 4, 31).Int(23, 40, 4, 32).Float(23, 28, 4, 10).Float(23, 25, 4, 0.5f).Int(23, 29, 4, 105);
  b.Float(23, 10, 4, 180).Int(23, 42, 4, 3).Float(23, 43, 4, 7).Int(23, 7, 4, 15);
  b.Text(30, 79, 6, "00ff").Text(30, 2, 6, "Coupe").Float(30, 5, 6, 21).Float(30, 6, 6, 22);
  b.Float(30, 7, 6, 26).Float(30, 8, 6, -27).Int(30, 9, 6, 1).Int(30, 10, 6, 2).Int(30, 11, 6, 3);
  b.Float(30, 16, 6, 120).Float(30, 15, 6, 28).Float(30, 26, 6, -8).Float(30, 19, 6, 17).Float(30, 20, 6, -2);
  b.Float(30, 17, 6, 18).Float(30, 75, 6, 10).Float(30, 74, 6, 22);
  b.Float(30, 43, 6, 1).Float(30, 44, 6, 2).Float(30, 45, 6, 3).Float(30, 46, 6, 4).Float(30, 47, 6, 5);
  b.Float(30, 48, 6, 6).Float(30, 49, 6, 0.4f);
  b.Int(40, 2, 8, 5).Float(40, 10, 8, -3.2f);
  for (int g = 1; g <= 7; ++g) b.Float(40, 2 + g, 8, float(g) + 0.5f);
  b.Float(39, 2, 7, 7500).Float(39, 24, 7, 250).Float(39, 27, 7, 1.25f).Text(39, 28, 7, "V8");
  const int torqueRows[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                              19, 20, 21, 22, 23, 25, 26, 42, 43, 44, 45, 46, 47, 48, 49};
  for (int i = 0; i < 31; ++i) b.Float(39, torqueRows[i], 7, 100.0f + float(i));
  b.Int(39, 36, 7, 90).Int(39, 37, 7, 11).Int(39, 38, 7, 12).Int(39, 39, 7, 13).Int(39, 40, 7, 14);
  b.Int(39, 41, 7, -150);
  b.Float(41, 2, 9, 7).Float(41, 3, 9, 6).Float(41, 4, 9, 4.5f);
  b.Float(41, 2, 10, 8).Float(41, 3, 10, 7).Float(41, 4, 10, 5);
  KTB::CF_NDDataSet data;
  b.Load(data);

  const CarParams& p = Read(data, 4);
  EXPECT_EQ(p.CarId, 4);
  EXPECT_STREQ(p.CarName, "Test Car");
  EXPECT_STREQ(p.InfoText1, "Kit");
  EXPECT_STREQ(p.InfoText2, "[");  // the tuning brand, in any case
  EXPECT_STREQ(p.TrailerTypeName, "Box");
  EXPECT_EQ(p.ModelType, 6);
  EXPECT_EQ(p.EngineNo, 7);
  EXPECT_EQ(p.GearboxNo, 8);
  EXPECT_EQ(p.TyreNoV, 9);
  EXPECT_EQ(p.TyreNoH, 10);
  EXPECT_FLOAT_EQ(p.FederMin, -3.5f);
  EXPECT_FLOAT_EQ(p.FederMax, 2.5f);
  EXPECT_FLOAT_EQ(p.Daempfer, 600);
  EXPECT_FLOAT_EQ(p.FederCof, 350);
  EXPECT_FLOAT_EQ(p.Stabi, 40);
  EXPECT_FLOAT_EQ(p.StabiBalV, 0.5f);
  EXPECT_FLOAT_EQ(p.Masse, 1300);
  EXPECT_FLOAT_EQ(p.DrehImp, 2500);
  EXPECT_FLOAT_EQ(p.LuftWider, 0.3f);
  EXPECT_FLOAT_EQ(p.DrehImpFa, 1.1f);
  EXPECT_FLOAT_EQ(p.EngineInertiaFa, 2.5f);
  EXPECT_FLOAT_EQ(p.FrictionFa, 2.5f);
  EXPECT_EQ(p.GewichtV, 55);
  EXPECT_FLOAT_EQ(p.Grip, 0.95f);
  EXPECT_FLOAT_EQ(p.GripHX, 1.05f);
  EXPECT_FLOAT_EQ(p.BrakeFa, 1.0f);
  EXPECT_EQ(p.Antrieb, 1);  // row value 2: front drive
  EXPECT_EQ(p.SperrDiff, 30);
  EXPECT_EQ(p.RearShare4wd, 60);
  EXPECT_FLOAT_EQ(p.HintAchs, 3.9f);
  EXPECT_FLOAT_EQ(p.SchlupfV, 8);
  EXPECT_FLOAT_EQ(p.SchlupfH, 7.5f);
  EXPECT_EQ(p.SchRedV, 31);
  EXPECT_EQ(p.SchRedH, 32);
  EXPECT_FLOAT_EQ(p.SchwpHoch, 10);
  EXPECT_FLOAT_EQ(p.RuekStell, 0.5f);
  EXPECT_EQ(p.NMFaktor, 105);
  EXPECT_NEAR(p.TopSpeed, 50.0f, 1e-4f);  // 180 km/h
  EXPECT_EQ(p.OffRoad, 1);
  EXPECT_EQ(p.IsTruck, 1);
  EXPECT_FLOAT_EQ(p.ReifYpos, 7);
  EXPECT_EQ(p.AddOnId, 0xFFu);
  EXPECT_STREQ(p.ModelFolder, "Coupe");
  EXPECT_FLOAT_EQ(p.ReifXposV, 21);
  EXPECT_FLOAT_EQ(p.ReifXposH, 22);
  EXPECT_FLOAT_EQ(p.ReifZposV, 26);
  EXPECT_FLOAT_EQ(p.ReifZposH, -27);
  EXPECT_EQ(p.BrakeLightMaterials[0], 1);
  EXPECT_EQ(p.BrakeLightMaterials[2], 3);
  EXPECT_FLOAT_EQ(p.ChaseDistance, 120);
  EXPECT_FLOAT_EQ(p.ChaseHeight, 28);
  EXPECT_FLOAT_EQ(p.CockpitEye[0], -8);
  EXPECT_FLOAT_EQ(p.CockpitEye[1], 17);
  EXPECT_FLOAT_EQ(p.CockpitEye[2], -2);
  EXPECT_FLOAT_EQ(p.EyeHeight, 18);
  EXPECT_FLOAT_EQ(p.MountForward, 10);
  EXPECT_FLOAT_EQ(p.MountHeight, 22);
  EXPECT_FLOAT_EQ(p.HeadPivot[2], 3);
  EXPECT_FLOAT_EQ(p.SteeringWheelPivot[0], 4);
  EXPECT_FLOAT_EQ(p.SteeringWheelPivot[2], 6);
  EXPECT_FLOAT_EQ(p.SteeringWheelTilt, 0.4f);
  EXPECT_EQ(p.GearCount, 5);
  EXPECT_FLOAT_EQ(p.GearRatio[0], -3.2f);
  EXPECT_FLOAT_EQ(p.GearRatio[1], 0.0f);
  EXPECT_FLOAT_EQ(p.GearRatio[2], 1.5f);
  EXPECT_FLOAT_EQ(p.GearRatio[8], 7.5f);
  EXPECT_FLOAT_EQ(p.MaxRpm, 7500);
  EXPECT_FLOAT_EQ(p.NMStep, 250);
  for (int i = 0; i < 31; ++i) EXPECT_FLOAT_EQ(p.TorqueTable[i], 100.0f + float(i)) << i;
  EXPECT_FLOAT_EQ(p.Sound0, 1.25f);
  EXPECT_STREQ(p.EngineSound, "V8");
  EXPECT_EQ(p.SndVolume, 90);
  EXPECT_EQ(p.SaugSound, 11);
  EXPECT_EQ(p.MotoSound, 14);
  EXPECT_EQ(p.DzbOffset, -150);
  EXPECT_FLOAT_EQ(p.ReifRadV, 7);
  EXPECT_FLOAT_EQ(p.RfBreitV, 6);
  EXPECT_FLOAT_EQ(p.FelgeV, 4.5f);
  EXPECT_FLOAT_EQ(p.ReifRadH, 8);
  EXPECT_FLOAT_EQ(p.RfBreitH, 7);
  EXPECT_FLOAT_EQ(p.FelgeH, 5);
  EXPECT_EQ(log_, "");  // a complete car needs no default

  // The race entry's part of the car record.
  const CarIdentity& id = CarArray[0].Identity;
  EXPECT_EQ(id.ColourIndex, 3);
  EXPECT_EQ(id.DriverNumber, 4);  // the entry's number minus 1
  EXPECT_STREQ(id.PlateText, "NX-RV7204");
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
    TableBuilder b;
    // Catalogue column 1 leads to engine 1.
    b.Int(23, 11, 1, 1).Int(c.table, c.row, 1, c.value);
    KTB::CF_NDDataSet data;
    b.Load(data);
    EXPECT_EQ(c.field(Read(data, c.entryCarId)), c.expected) << c.what;
  }
}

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
  const Case cases[] = {
      {"blue bolt", 3, "blue_bolt", 0x1A2B},  // column 3, ignoring case; blanks become '_'
      {"Red Flames", 2, "Red_Flames", 0},
      {"Missing", 0, "", 0},
      {"a:b c", 0, "a:b_c", 0},  // a colon: no vinyl
      {"", 0, "", 0},
      {">>LEER<<", 0, ">>LEER<<", 0},
  };
  for (const Case& c : cases) {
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
  short4.Int(23, 2, 1, 4).Text(120, 4, 0, "Stripes");
  short4.Load(data);
  Read(data, 1, "Stripes", "none");
  EXPECT_EQ(CarArray[0].Identity.VinylIndex, 0);
  EXPECT_EQ(CarArray[0].Identity.RimIndex, 0);
  EXPECT_STREQ(CarArray[0].Identity.RimName, "");
}

TEST_F(CarParamsTest, TrailerNameFromAnErrorMarkerIsNoTrailer) {
  TableBuilder b;
  b.Text(23, 51, 1, "<<Referenzfehler:[9]>>");
  KTB::CF_NDDataSet data;
  b.Load(data);
  EXPECT_STREQ(Read(data, 1).TrailerTypeName, "");
}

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
  EXPECT_GT(p.GearRatio[2], 0);
  float torque = 0;
  for (float t : p.TorqueTable) torque = std::max(torque, t);
  EXPECT_GT(torque, 0);
  // Each default names its table, row and column.
  EXPECT_NE(log_.find("Masse (table 23 row 32 column 12)"), std::string::npos) << log_;
  EXPECT_NE(log_.find("GearCount (table 40 row 2 column 0)"), std::string::npos) << log_;
  EXPECT_NE(log_.find("no torque (table 39"), std::string::npos) << log_;
}

TEST_F(CarParamsTest, DamagedNumbersAreClampedAtTheSource) {
  TableBuilder b;
  b.Int(23, 12, 1, 1).Int(40, 2, 1, 12);          // twelve gears: beyond the ratio table
  b.Set(23, 32, 1, DsCell::Raw(2, 0x7FC00000u));  // mass NaN
  b.Set(23, 37, 1, DsCell::Raw(2, 0x7F800000u));  // final drive infinite
  b.Float(23, 23, 1, -4.0f);                      // negative slip stiffness
  for (int g = 1; g <= 7; ++g) b.Float(40, 2 + g, 1, g == 3 ? 0.0f : 1.0f);
  KTB::CF_NDDataSet data;
  b.Load(data);
  const CarParams& p = Read(data, 1);
  ExpectFinite(p);
  EXPECT_EQ(p.GearCount, 7);
  EXPECT_FLOAT_EQ(p.GearRatio[4], 1.0f);  // gear 3 had no ratio
  EXPECT_GT(p.Masse, 0);
  EXPECT_FLOAT_EQ(p.HintAchs, 1.0f);
  EXPECT_FLOAT_EQ(p.SchlupfV, 1.0f);
  EXPECT_NE(log_.find("table 23 row 37 column 1 is not a number"), std::string::npos) << log_;
}

TEST(CarParamsDemo, TheDemoCarsReadCompletely) {
  if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
  KTB::CF_NDDataSet data;
  ASSERT_TRUE(data.LoadFile((model_fixture::DemoTree() / "FrontEnd2" / "FrontEnd.ds").c_str()));
  InitCarArray();
  std::string log;
  DebugLogSetCapture([&](std::string_view line) { log.append(line); });
  RaceInfoEntry e{};
  e.CarId = 1;
  std::snprintf(e.VinylName, sizeof e.VinylName, "Red Flames");
  ReadCarParams(&e, &CarArray[0], &data);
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
  EXPECT_STREQ(hauler.TrailerTypeName, "");
  EXPECT_EQ(CarArray[1].Identity.VinylIndex, 0);
  for (const CarParams* p : {&demo, &hauler}) {
    ExpectFinite(*p);
    EXPECT_GT(p->GearRatio[p->GearCount + 1], 0);
    EXPECT_GT(*std::max_element(p->TorqueTable, p->TorqueTable + 31), 150.0f);
  }
  FreeCarArray();
}

}  // namespace

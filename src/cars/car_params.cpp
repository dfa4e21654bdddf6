/*
 * Turns one car's cells in the data set into the parameter block that the rest of the car code
 * works with. The race entry gives the car id; the id selects a catalogue column, and the numbers
 * found there select the model, engine, gearbox and tyre columns, so the catalogue has to be read
 * before the other tables. Cells go through CellReader, which replaces non-finite floats and,
 * where asked, values that are not above 0, with a log line each. Vinyl and rims work the other
 * way round: they are searched by name, and the column found gives the add-on id.
 */
#include "cars/car_params.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/data/data_set.h"
#include "frame/debug_log.h"
#include "frame/text_reader.h"
#include "state/engine_link.h"

namespace {

// Table numbers of the data set. Cells are addressed by table, row and column; in the catalogue,
// model, engine, gearbox and tyre tables the row is the property and the column the item, while
// the two vinyl tables have the model as the row.
constexpr int kCatalogue = 23;
constexpr int kModels = 30;
constexpr int kEngines = 39;
constexpr int kGearboxes = 40;
constexpr int kTyres = 41;
constexpr int kVinylNames = 120;
constexpr int kVinylAddOns = 140;
constexpr int kRims = 136;

// 1 / 3.6, so 180 km/h becomes 50 m/s.
constexpr float kKmhToMs = 0.2777778f;

// Cuts the text to N - 1 characters and terminates it; null gives an empty text. The array size
// comes from the argument, so it works on real arrays and not on pointers.
template <size_t N>
void CopyText(char (&out)[N], const char* text) {
  std::snprintf(out, N, "%s", text ? text : "");
}

// Reads the cells of one car; every float that is not finite becomes 0 with a
// log line, every default for a divisor gets one too.
class CellReader {
 public:
  // Keeps a reference, so the data set must outlive the reader. The car id serves the log lines
  // and does not select any cell by itself.
  CellReader(const KTB::CF_NDDataSet& data, int32_t carId) : data_(data), carId_(carId) {}

  int32_t Int(int table, int row, int column) const { return data_.GetCellAt(table, row, column).ToInt(); }

  float Float(int table, int row, int column) const {
    const float v = data_.GetCellAt(table, row, column).ToFloat();
    if (std::isfinite(v)) return v;
    DebugLog("CarParams: car %d: table %d row %d column %d is not a number, using 0\n", carId_, table, row,
             column);
    return 0.0f;
  }

  // A missing cell reads as empty text (the data set's ">>LEER<<" marker is
  // not a name).
  const char* Text(int table, int row, int column) const {
    const KTB::CF_NDCell& cell = data_.GetCellAt(table, row, column);
    return cell.IsNull() ? "" : cell.GetText();
  }

  // `value` stays when it is above 0; otherwise it becomes `fallback`.
  template <class T>
  void Positive(T& value, T fallback, const char* name, int table, int row, int column) const {
    if (value > T(0)) return;
    DebugLog("CarParams: car %d: %s (table %d row %d column %d) is %g, using %g\n", carId_, name, table, row,
             column, double(value), double(fallback));
    value = fallback;
  }

  int32_t CarId() const { return carId_; }
  const KTB::CF_NDDataSet& Data() const { return data_; }

 private:
  const KTB::CF_NDDataSet& data_;
  int32_t carId_;
};

// A vinyl or rim name the race entry does not really ask for.
bool IsNoName(const char* name) {
  return name[0] == 0 || std::strchr(name, ':') != nullptr || std::strcmp(name, ">>LEER<<") == 0;
}

// Searches `row` of `names` from column 1 on for `wanted` (ignoring case):
// the column, or 0 when the row has fewer than two columns or no such name.
int FindNameColumn(const KTB::CF_NDRow& row, const char* wanted) {
  if (row.GetCellCount() < 2) return 0;
  for (int c = 1; c < row.GetCellCount(); ++c) {
    const KTB::CF_NDCell& cell = row.GetCell(c);
    // Cells that hold no text are passed over, and with duplicate names the first column wins.
    // Column 0 is not searched, which leaves 0 free to mean "not found".
    if (cell.IsText() && strcasecmp(cell.GetText(), wanted) == 0) return c;
  }
  return 0;
}

// The whole text has to match, not a part of it. A text that matches is longer than "[", so the
// replacement fits in place.
void BrandToLogo(char* text) {
  if (strcasecmp(text, kTuningBrandName) == 0) std::strcpy(text, "[");
}

}  // namespace

int ReadCarParams(const RaceInfoEntry* entry, AutoStruct* car, const KTB::CF_NDDataSet* data) {
  // The pointer leads into the same record, so a car copied as a whole would still point at the
  // block of its source until this runs again.
  car->Params = &car->ParamBlock;
  CarParams& p = car->ParamBlock;
  CarIdentity& id = car->Identity;
  static const KTB::CF_NDDataSet kEmpty;
  // An explicit data set comes first, then the front end's. The empty one stands in when neither
  // exists, so the reads below need no null checks.
  if (!data) data = EngineLink.DataSet ? EngineLink.DataSet : &kEmpty;

  // 1. The race entry.
  if (entry) {
    p.CarId = std::max(entry->CarId, 1);
    id.ColourIndex = entry->PaintVariant;
    // The entry counts drivers from 1, the car from 0: 1 becomes 0 and 12 becomes 11. An entry of
    // 0 also ends at 0, and higher numbers stop at 11.
    id.DriverNumber = std::clamp(entry->DriverNumber - 1, 0, 11);
    CopyText(id.PlateText, entry->PlateText);
    CopyText(id.VinylName, entry->VinylName);
    CopyText(id.RimName, entry->RimName);
    // The 1 just marks the name as wanted. Steps 5 and 6 replace it with the real column, or with
    // 0 when the name is not in the table.
    id.VinylIndex = IsNoName(id.VinylName) ? 0 : 1;
    id.RimIndex = IsNoName(id.RimName) ? 0 : 1;
  }
  // Needed again for a null entry, where the id comes from the block itself and may still be 0.
  // The reader is built after this so that its log lines carry the final id.
  const int32_t carId = p.CarId = std::max(p.CarId, 1);
  const CellReader cells(*data, carId);

  // 2. The catalogue.
  CopyText(p.CarName, cells.Text(kCatalogue, 3, carId));
  CopyText(p.InfoText1, cells.Text(kCatalogue, 15, carId));
  BrandToLogo(p.InfoText1);
  CopyText(p.InfoText2, cells.Text(kCatalogue, 46, carId));
  BrandToLogo(p.InfoText2);
  CopyText(p.TrailerTypeName, cells.Text(kCatalogue, 51, carId));
  if (p.TrailerTypeName[0] == '<') p.TrailerTypeName[0] = 0;  // an error marker of the data set
  // This number is used in two ways later: as the column in the model table and as the row in the
  // vinyl tables.
  p.ModelType = int16_t(cells.Int(kCatalogue, 2, carId));
  // The gearbox, engine and two tyre numbers read here are the columns for steps 8 to 10. A
  // missing cell gives 0, which then reads column 0 there.
  p.GearboxNo = int16_t(cells.Int(kCatalogue, 12, carId));
  p.EngineNo = int16_t(cells.Int(kCatalogue, 11, carId));
  p.TyreNoV = int16_t(cells.Int(kCatalogue, 13, carId));
  p.TyreNoH = int16_t(cells.Int(kCatalogue, 14, carId));
  // The table holds the lower spring limit as a positive amount, the block holds it as a negative
  // one: 0.1 becomes -0.1.
  p.FederMin = -cells.Float(kCatalogue, 18, carId);
  p.FederMax = cells.Float(kCatalogue, 19, carId);
  p.Daempfer = float(cells.Int(kCatalogue, 16, carId));
  p.FederCof = float(cells.Int(kCatalogue, 17, carId));
  p.Stabi = cells.Float(kCatalogue, 26, carId);
  p.Masse = float(cells.Int(kCatalogue, 32, carId));
  cells.Positive(p.Masse, 1000.0f, "Masse", kCatalogue, 32, carId);
  p.DrehImp = float(cells.Int(kCatalogue, 22, carId));
  p.LuftWider = cells.Float(kCatalogue, 38, carId);
  p.DrehImpFa = cells.Float(kCatalogue, 44, carId);
  cells.Positive(p.DrehImpFa, 1.0f, "DrehImpFa", kCatalogue, 44, carId);
  p.GewichtV = int16_t(cells.Int(kCatalogue, 27, carId));
  p.Grip = cells.Float(kCatalogue, 20, carId);
  p.GripHX = cells.Float(kCatalogue, 21, carId);
  // The table counts from 1, the block from 0. A missing cell reads as 0 and becomes -1 here,
  // which step 11 turns into 0.
  p.Antrieb = int16_t(cells.Int(kCatalogue, 36, carId) - 1);
  p.SperrDiff = int16_t(cells.Int(kCatalogue, 41, carId));
  p.HintAchs = cells.Float(kCatalogue, 37, carId);
  cells.Positive(p.HintAchs, 1.0f, "HintAchs", kCatalogue, 37, carId);
  p.SchlupfV = cells.Float(kCatalogue, 23, carId);
  cells.Positive(p.SchlupfV, 1.0f, "SchlupfV", kCatalogue, 23, carId);
  p.SchlupfH = cells.Float(kCatalogue, 24, carId);
  cells.Positive(p.SchlupfH, 1.0f, "SchlupfH", kCatalogue, 24, carId);
  p.SchRedV = int16_t(cells.Int(kCatalogue, 39, carId));
  // The cast on the default is required: Positive takes the value and the fallback as one type,
  // and a plain 100 would be an int and not compile.
  cells.Positive(p.SchRedV, int16_t(100), "SchRedV", kCatalogue, 39, carId);
  p.SchRedH = int16_t(cells.Int(kCatalogue, 40, carId));
  cells.Positive(p.SchRedH, int16_t(100), "SchRedH", kCatalogue, 40, carId);
  p.SchwpHoch = cells.Float(kCatalogue, 28, carId);
  p.RuekStell = cells.Float(kCatalogue, 25, carId);
  p.NMFaktor = int16_t(cells.Int(kCatalogue, 29, carId));
  p.TopSpeed = cells.Float(kCatalogue, 10, carId) * kKmhToMs;
  p.OffRoad = cells.Int(kCatalogue, 42, carId) > 2;
  p.ReifYpos = cells.Float(kCatalogue, 43, carId);

  // 3. Constants.
  p.StabiBalV = 0.5f;
  p.EngineInertiaFa = 2.5f;
  p.FrictionFa = 2.5f;
  p.RearShare4wd = 60;
  p.BrakeFa = 1.0f;

  // 4. Class and add-on id.
  p.IsTruck = cells.Int(kCatalogue, 7, carId) == 15;
  const int model = p.ModelType;
  p.AddOnId = HexToUInt64(cells.Text(kModels, 79, model));

  // 5. Vinyl: the wanted name in the model's row of the vinyl tables.
  if (id.VinylIndex > 0) {
    const KTB::CF_NDRow& names = data->GetTable(kVinylNames).GetRow(model);
    // Names and ids share their layout, so the position carries over: model 12 with the name in
    // column 3 of table 120 takes its id from row 12, column 3 of table 140.
    id.VinylIndex = FindNameColumn(names, id.VinylName);
    if (id.VinylIndex > 0)
      id.VinylAddOnId = HexToUInt64(cells.Text(kVinylAddOns, model, id.VinylIndex));
    else
      id.VinylName[0] = 0;
  }
  // The name is source and target at once, so a temporary copy is read while the buffer is
  // written. The lookup above has to come first, since it compares the name as the table spells
  // it.
  SpacesToUnderscores(id.VinylName, sizeof id.VinylName, std::string(id.VinylName).c_str());

  // 6. Rims: row 1 of the rim table names them, row 2 holds the add-on ids.
  if (id.RimIndex > 0) {
    // The rims do not depend on the model: one list serves every car, with a name in row 1 and its
    // id below it in row 2 of the same column.
    const KTB::CF_NDRow& names = data->GetTable(kRims).GetRow(1);
    id.RimIndex = FindNameColumn(names, id.RimName);
    if (id.RimIndex > 0)
      id.RimAddOnId = HexToUInt64(cells.Text(kRims, 2, id.RimIndex));
    else
      id.RimName[0] = 0;
  }
  SpacesToUnderscores(id.RimName, sizeof id.RimName, std::string(id.RimName).c_str());

  // 7. The model table.
  CopyText(p.ModelFolder, cells.Text(kModels, 2, model));
  p.ReifXposV = cells.Float(kModels, 5, model);
  p.ReifXposH = cells.Float(kModels, 6, model);
  p.ReifZposV = cells.Float(kModels, 7, model);
  p.ReifZposH = cells.Float(kModels, 8, model);
  for (int i = 0; i < 3; ++i) p.BrakeLightMaterials[i] = int16_t(cells.Int(kModels, 9 + i, model));
  p.ChaseDistance = cells.Float(kModels, 16, model);
  p.ChaseHeight = cells.Float(kModels, 15, model);
  // The three eye values are not in consecutive rows: 26, 19 and 20 fill elements 0, 1 and 2.
  p.CockpitEye[0] = cells.Float(kModels, 26, model);
  p.CockpitEye[1] = cells.Float(kModels, 19, model);
  p.CockpitEye[2] = cells.Float(kModels, 20, model);
  p.EyeHeight = cells.Float(kModels, 17, model);
  p.MountForward = cells.Float(kModels, 75, model);
  p.MountHeight = cells.Float(kModels, 74, model);
  for (int i = 0; i < 3; ++i) {
    p.HeadPivot[i] = cells.Float(kModels, 43 + i, model);
    p.SteeringWheelPivot[i] = cells.Float(kModels, 46 + i, model);
  }
  p.SteeringWheelTilt = cells.Float(kModels, 49, model);

  // 8. The gearbox: reverse, neutral, forward gears 1..7.
  const int gearbox = p.GearboxNo;
  p.GearCount = cells.Int(kGearboxes, 2, gearbox);
  if (p.GearCount < 1 || p.GearCount > 7) {
    // Clamped before the ratios are read, because the loop below uses the count to decide which
    // gears need a usable ratio. The log line has to come before the assignment to show the value
    // from the table.
    const int32_t clamped = std::clamp(p.GearCount, 1, 7);
    DebugLog("CarParams: car %d: GearCount (table %d row 2 column %d) is %d, using %d\n", carId, kGearboxes,
             gearbox, p.GearCount, clamped);
    p.GearCount = clamped;
  }
  p.GearRatio[0] = cells.Float(kGearboxes, 10, gearbox);
  p.GearRatio[1] = 0.0f;
  for (int g = 1; g <= 7; ++g) {
    // Forward gear g sits at index g + 1 and comes from row 2 + g: gear 3 is read from row 5 into
    // GearRatio[4]. Index 0 is reverse and index 1 neutral.
    p.GearRatio[g + 1] = cells.Float(kGearboxes, 2 + g, gearbox);
    // Gears above the count keep what the table holds, even 0, without a log line. Code that goes
    // through the ratios must stop at GearCount.
    if (g <= p.GearCount) cells.Positive(p.GearRatio[g + 1], 1.0f, "GearRatio", kGearboxes, 2 + g, gearbox);
  }

  // 9. The engine.
  const int engine = p.EngineNo;
  p.MaxRpm = cells.Float(kEngines, 2, engine);
  p.NMStep = cells.Float(kEngines, 24, engine);
  cells.Positive(p.NMStep, 250.0f, "NMStep", kEngines, 24, engine);
  p.Sound0 = cells.Float(kEngines, 27, engine);
  CopyText(p.EngineSound, cells.Text(kEngines, 28, engine));
  // The 31 torque steps are spread over three groups of rows, because row 24 holds NMStep and rows
  // between 27 and 41 hold sound values. Steps 0 to 20 use rows 3 to 23, steps 21 and 22 rows 25
  // and 26, and steps 23 to 30 rows 42 to 49.
  int torqueRows[31];
  for (int i = 0; i < 21; ++i) torqueRows[i] = 3 + i;  // 3..23
  torqueRows[21] = 25;
  torqueRows[22] = 26;
  for (int i = 0; i < 8; ++i) torqueRows[23 + i] = 42 + i;  // 42..49
  bool anyTorque = false;
  for (int i = 0; i < 31; ++i) {
    p.TorqueTable[i] = cells.Float(kEngines, torqueRows[i], engine);
    // One value above 0 is enough to keep the curve as it is, including zeros at other steps.
    anyTorque = anyTorque || p.TorqueTable[i] > 0.0f;
  }
  if (!anyTorque) {
    // Without any torque the engine's inertia and its rev limit divide by 0.
    DebugLog("CarParams: car %d: no torque (table %d rows 3..49 column %d), using 100 at every step\n", carId,
             kEngines, engine);
    for (float& t : p.TorqueTable) t = 100.0f;
  }
  p.TorqueEnd = 0.0f;
  // A missing cell reads as 0 and so ends at 50, not at silence.
  p.SndVolume = std::clamp(cells.Int(kEngines, 36, engine), 50, 140);
  p.SaugSound = cells.Int(kEngines, 37, engine);
  p.LastSound = cells.Int(kEngines, 38, engine);
  p.AuspSound = cells.Int(kEngines, 39, engine);
  p.MotoSound = cells.Int(kEngines, 40, engine);
  p.DzbOffset = cells.Int(kEngines, 41, engine);

  // 10. Tyres, front column then rear column.
  p.ReifRadV = cells.Float(kTyres, 2, p.TyreNoV);
  cells.Positive(p.ReifRadV, 0.1f, "ReifRadV", kTyres, 2, p.TyreNoV);
  p.RfBreitV = cells.Float(kTyres, 3, p.TyreNoV);
  p.FelgeV = cells.Float(kTyres, 4, p.TyreNoV);
  p.ReifRadH = cells.Float(kTyres, 2, p.TyreNoH);
  cells.Positive(p.ReifRadH, 0.1f, "ReifRadH", kTyres, 2, p.TyreNoH);
  p.RfBreitH = cells.Float(kTyres, 3, p.TyreNoH);
  p.FelgeH = cells.Float(kTyres, 4, p.TyreNoH);

  // 11. The driven axles.
  if (p.Antrieb < 0 || p.Antrieb > 2) p.Antrieb = 0;
  return 0;
}

// Feeds arbitrary bytes to the car parameter rows: the input is read as a
// data set, and the parameter block of cars 1 to 3 filled from its
// catalogue, model, engine, gearbox, tyre, vinyl and rim tables. Whatever
// the tables hold, the block's numbers are finite and what later steps
// divide by is not 0.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "cars/car_params.h"
#include "cars/car_record.h"
#include "frame/data/data_set.h"
#include "fuzz_support.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckFinite(const float* values, size_t count) {
  for (size_t i = 0; i < count; ++i) Check(std::isfinite(values[i]));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  InitCarArray();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KTB::CF_NDDataSet set;
  KTB::CF_NDStream stream(data, size);
  set.ReadStream(stream);
  for (int32_t id = 1; id <= 3; ++id) {
    RaceInfoEntry e{};
    e.CarId = id;
    e.PaintVariant = id - 2;
    e.DriverNumber = id * 4;
    std::snprintf(e.VinylName, sizeof e.VinylName, "%s", id == 2 ? "none" : "Flames");
    std::snprintf(e.RimName, sizeof e.RimName, "%s", id == 3 ? "none" : "Star");
    ReadCarParams(&e, &CarArray[0], &set);
    const CarParams& p = *CarArray[0].Params;
    const float singles[] = {p.FederMin,  p.FederMax, p.Daempfer, p.FederCof, p.Stabi,     p.Masse,
                             p.DrehImp,   p.LuftWider, p.DrehImpFa, p.Grip,   p.GripHX,    p.HintAchs,
                             p.SchlupfV,  p.SchlupfH, p.SchwpHoch, p.RuekStell, p.TopSpeed, p.NMStep,
                             p.MaxRpm,    p.ReifRadV, p.ReifRadH,  p.FelgeV,   p.FelgeH,    p.RfBreitV,
                             p.RfBreitH};
    CheckFinite(singles, sizeof singles / sizeof singles[0]);
    CheckFinite(p.GearRatio, 9);
    CheckFinite(p.TorqueTable, 31);
    Check(p.Masse != 0 && p.DrehImpFa != 0 && p.HintAchs != 0 && p.NMStep != 0);
    Check(p.SchlupfV != 0 && p.SchlupfH != 0 && p.ReifRadV != 0 && p.ReifRadH != 0);
    Check(p.GearCount >= 1 && p.GearCount <= 7);
    for (int g = 0; g < p.GearCount; ++g) Check(p.GearRatio[2 + g] != 0);
  }
  return 0;
}

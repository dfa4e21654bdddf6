#pragma once

#include "state/car_record.h"
#include "state/race_info.h"

namespace KTB {
class CF_NDDataSet;
}

// The text of the catalogue's info lines that is shown as the tuning brand's
// logo: an info text equal to it (ignoring case) becomes "[".
constexpr const char* kTuningBrandName = "Emberworks";

// Fills the car's parameter block: first from its race entry (car id at
// least 1, paint variant, driver number 0..11, plate, wanted vinyl and rims),
// then from the data set's catalogue, model, engine, gearbox and tyre tables,
// the vinyl tables (120 names, 140 add-on ids) and the rim table (136). With
// a null entry the block keeps its car id and everything else is read again.
// Missing tables, rows and cells read as 0 or empty text. Values that later
// steps divide by (mass, inertia factor, slip stiffness and its speed, final
// drive, the forward gears, the torque step, the tyre radii) and a torque
// curve without any torque are replaced by defaults at the source, and a
// gear count outside 1..7 is clamped, each with a log line naming the table,
// row and column; so is a float cell that is not a finite number. Reads the
// data set `data` (the front end's when null). Returns 0.
int ReadCarParams(const RaceInfoEntry* entry, AutoStruct* car, const KTB::CF_NDDataSet* data = nullptr);

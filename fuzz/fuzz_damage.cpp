// Feeds arbitrary bytes to the "damage" table through its reader and the
// text reader's number rules: every tunable it sets must be a finite number
// in its range, and the tyre distance, which divides, positive.
#include <cmath>
#include <cstring>

#include "cars/damage_tunables.h"
#include "fuzz_support.h"

EC_FILE_FUZZ_TARGET("damage", false, ([](const char*, size_t) {
                      LoadDamageTunables();
                      float values[sizeof(DamageTunablesRecord) / sizeof(float)];
                      std::memcpy(values, &DamageTunables, sizeof values);
                      for (float v : values)
                        if (!std::isfinite(v) || std::fabs(v) > 1e7f) __builtin_trap();
                      if (!(DamageTunables.TireDist > 0.0f) || DamageTunables.TempCool < 0.0f) __builtin_trap();
                    }))

#include "state/car_record.h"

AutoStruct CarArray[kMaxCars];
int32_t CarCount = 0;

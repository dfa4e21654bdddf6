#include "state/car_record.h"

AutoStruct CarArray[kCarSlots];
int32_t CarCount = 0;

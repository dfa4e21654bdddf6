#include "race/engine_frame.h"

float FrameTime = 0.0f;
float ReplayRecordClock = 0.0f;

#include "world/effects/skid_marks.h"

void DrawSkidMarks(bool /*otherView*/) {}

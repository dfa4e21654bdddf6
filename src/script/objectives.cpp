#include "script/objectives.h"

bool CurrentObjectiveMarker(float*, int32_t*) {
  return false;
}

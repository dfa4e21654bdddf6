#include "world/shadow_queries.h"

bool IsPointInShadow(float, float, float) {
  return false;
}

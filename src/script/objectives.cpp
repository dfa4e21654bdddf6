#include "script/objectives.h"

bool CurrentObjectiveMarker(float* position, int32_t* kind) {
  return CurrentObjective && CurrentObjective->GetTargetPos(position, kind);
}

bool CurrentObjectiveTargetCar(int32_t* car) {
  return CurrentObjective && CurrentObjective->GetTargetCar(car);
}

void ObjectiveOnCarCollision(int32_t carA, int32_t carB, float strength) {
  if (CurrentObjective) CurrentObjective->OnCarCollision(carA, carB, strength);
}

int SetObjectiveImpl(lua_State*, bool) {
  return 0;
}

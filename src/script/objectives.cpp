#include "script/objectives.h"

MissionObjective* CurrentObjective = nullptr;

bool CurrentObjectiveMarker(float*, int32_t*) {
  return false;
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

#include "cars/car_lamps.h"

void UpdateBrakeLights() {}
void UpdateCarExhaustFlames() {}
void UpdateCarLampStates() {}
void DrawCarLightFlares() {}
void DrawCarExhaustFlames(float) {}

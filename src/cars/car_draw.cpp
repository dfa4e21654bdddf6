#include "cars/car_draw.h"

void PrepareCarModelsForView() {}
void DrawCars() {}
void DrawTrailers() {}

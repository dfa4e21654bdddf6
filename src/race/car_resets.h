#pragma once

struct AutoStruct;

// Starts the car's explosion sequence after `delay` seconds (the world's
// effects run it every simulation step); a car whose sequence runs or ran
// is left as it is.
void StartCarExplosion(AutoStruct* car, float delay);

#pragma once

struct AutoStruct;

// The car explosion sequence, once race control has started it (explosion
// step 1, timer at minus the delay). Every simulation step, for every car:
// the timer runs; on land the car blows up at the first due tick (a medium
// explosion, its parts fly off, it and its trailer catch fire) and is done
// (step 6); over water it counts three more ticks 0.2 s apart, sinking, then
// raises a water explosion at the surface (step 5). Either way the car is
// wrecked, unless it is a drone that belongs to another car.
void UpdateCarExplosion(AutoStruct* car);

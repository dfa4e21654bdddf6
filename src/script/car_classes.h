#pragma once

#include <cstdint>

struct BindingRecord;

// The script classes of the race's vehicles, whose objects the race globals
// Cars, TrafficCars, Trains and Helis hold (script/race_info_class.h).
//
// Car (the car record): the script flags RespawnAltMode, NoRespawnHere,
// IgnoreBlocking, NoChase2Camera, NoChaseForTrucks, NoWaterCheck,
// NoWheelDetach, IsInCarPark, HallEffect and NitroAllowed (writable), the
// race values Position, Lap and Damage (read only), and the methods Index,
// IsPlayer, Name, SetBack, SetKiModule, SetSpeedMarker, SetSiren, Explode,
// BelowIndex, SetDirt, Repair and GetDistanceTo.
//
// TrafficCar (a traffic car): the methods Index and Explode.
// Train (the first wagon of a train): the methods Index and SetSpeed.
// Heli (a helicopter): the methods Index, SetSpeed and SetVisible.
//
// Every method takes its object as argument 1 and refuses anything but an
// object of its own class that names a record of the race (the argument
// error "LuaObject expected"); so does GetDistanceTo for its second object.
// Other misuse is ignored, except that SetSiren and SetDirt raise their
// error texts.
extern BindingRecord CarClass[];
extern BindingRecord TrafficCarClass[];
extern BindingRecord TrainClass[];
extern BindingRecord HeliClass[];

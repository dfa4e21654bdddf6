#pragma once

#include <cstdint>

#include "state/hud_list.h"

// The HUD's lists and element base (state/hud_list.h) and what the views,
// the renderer and the race do with them.

struct AutoStruct;
struct ViewRecord;

// The global switch of the HUD lists and the view overlays (initially 1).
// The race's key handling rewrites it every frame; the race start sets it.
extern uint8_t HUDShown;

// The car an element that follows `car` shows: its launched drone while the
// drone is out (a car that is not itself a drone, with the drone-active
// flag, shows the car its drone index names), else the car itself. Null for
// a null car.
AutoStruct* FollowedCar(AutoStruct* car);

// The car the view that owns `list` watches (its WatchedCar, no drone
// substitution): null for a list of no view, a view that watches no car or
// an index outside the car array. The gauges show this car.
AutoStruct* WatchedCarOfList(const HUDList* list);

// Copies every field of the current view record into `target`; the target's
// list ends with no elements and the current list's metrics. For elements
// that render the scene through a temporary view record.
void CopyCurrentView(ViewRecord* target);
// Deletes every element of the view's list, head first.
void DeleteViewHudElements(ViewRecord* view);
// The same for a list (the update counter back to 0).
void DeleteHudListElements(HUDList* list);
// Program exit: every element of the map-screen list.
void DestroyMapScreenHUD();

// The warm-up of every element of the five view lists, view by view from
// each list's head (not the map-screen list).
void WarmUpAllHudElements();

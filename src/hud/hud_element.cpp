/*
 * Resolves which car a HUD list shows and runs operations over whole lists. A list carries no link
 * to its view here, so the owner is found by comparing list addresses.
 */
#include "hud/hud_element.h"

#include "render/batch2d.h"
#include "state/car_record.h"
#include "state/views.h"

uint8_t HUDShown = 1;

void HUDList::Draw() {
  if (!HUDMayBeDrawn()) return;
  Set2DVirtualProjection();
  // Tail to head, so the head element is drawn last.
  for (HUDElement* e = Tail; e; e = e->Prev) e->Draw();
}

AutoStruct* FollowedCar(AutoStruct* car) {
  // A drone is returned as it is, so the substitution goes one step deep.
  if (!car || car->Models.IsDrone || !car->Models.DroneActive) return car;
  const int32_t drone = car->Drone.Drone;
  return drone >= 0 && drone < kCarSlots ? &CarArray[drone] : car;
}

AutoStruct* WatchedCarOfList(const HUDList* list) {
  const ViewRecord* view = nullptr;
  for (const ViewRecord& v : Views)
    if (&v.ViewHud == list) view = &v;
  if (!view && list == &OverviewView.ViewHud) view = &OverviewView;
  if (!view) return nullptr;
  const int32_t car = view->WatchedCar;
  return car >= 0 && car < kCarSlots ? &CarArray[car] : nullptr;
}

void CopyCurrentView(ViewRecord* target) {
  // Copying the current record onto itself would gain nothing, so that case leaves early with the
  // null ones.
  if (!target || !CurrentView || target == CurrentView) return;
  *target = *CurrentView;
}

void DeleteViewHudElements(ViewRecord* view) {
  if (view) view->ViewHud.DeleteElements();
}

void DeleteHudListElements(HUDList* list) {
  if (list) list->DeleteElements();
}

void DestroyMapScreenHUD() {
  MapScreenHUD.DeleteElements();
}

void WarmUpAllHudElements() {
  for (ViewRecord& v : Views)
    for (HUDElement* e = v.ViewHud.Head; e; e = e->Next) e->WarmUp();
}

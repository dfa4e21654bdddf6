#include "hud/hud_element.h"

#include "state/views.h"

HUDList MapScreenHUD;

// A new element becomes the head (drawn last, on top).
HUDElement::HUDElement(HUDList* list) : list_(list) {
  if (!list_) return;
  next_ = list_->Head;
  if (next_)
    next_->prev_ = this;
  else
    list_->Tail = this;
  list_->Head = this;
}

HUDElement::~HUDElement() {
  if (!list_) return;
  if (prev_)
    prev_->next_ = next_;
  else
    list_->Head = next_;
  if (next_)
    next_->prev_ = prev_;
  else
    list_->Tail = prev_;
}

void DeleteHudListElements(HUDList* list) {
  if (!list) return;
  while (list->Head) delete list->Head;
  list->UpdateCounter = 0;
}

void AssignHudList(HUDList* to, const HUDList& from) {
  DeleteHudListElements(to);
  to->ViewportWidth = from.ViewportWidth;
  to->ViewportHeight = from.ViewportHeight;
  to->UnitsWidth = from.UnitsWidth;
  to->UnitsHeight = from.UnitsHeight;
  to->PixelsPerUnitX = from.PixelsPerUnitX;
  to->PixelsPerUnitY = from.PixelsPerUnitY;
}

void WarmUpAllHudElements() {
  for (ViewRecord& v : Views)
    for (HUDElement* e = v.ViewHud.Head; e; e = e->next()) e->WarmUp();
}

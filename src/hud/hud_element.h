#pragma once

#include "state/hud_list.h"

// One element of a view's HUD (gauge, minimap, panel, ...). Elements live in
// a doubly linked list of their view's HUDList; deleting an element unlinks
// it from its list.
class HUDElement {
 public:
  explicit HUDElement(HUDList* list);
  virtual ~HUDElement();
  HUDElement(const HUDElement&) = delete;
  HUDElement& operator=(const HUDElement&) = delete;

  // Makes the driver take the element's textures and buffers before they
  // are first drawn (after a race load and after a device reset).
  virtual void WarmUp() {}

  HUDList* list() const { return list_; }
  HUDElement* next() const { return next_; }

 private:
  HUDList* list_;
  HUDElement* prev_ = nullptr;  // towards the head
  HUDElement* next_ = nullptr;  // towards the tail
};

// The HUD of the full-screen map.
extern HUDList MapScreenHUD;

// The warm-up of every element of the five view lists, view by view from
// each list's head.
void WarmUpAllHudElements();

// Deletes the head element until the list is empty and sets the list's
// update counter to 0.
void DeleteHudListElements(HUDList* list);

// List assignment: deletes every element of `to` and copies the viewport,
// size and scale values of `from` (not its elements).
void AssignHudList(HUDList* to, const HUDList& from);

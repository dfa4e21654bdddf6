/*
 * Runs a view's list of HUD elements: the linking, the fading, the per-frame update and the 3D
 * pre-draw pass. Elements join through Insert and leave through Unlink, which the destructor
 * calls, so the links stay whole even when an element deletes itself. Update settles the list's
 * visibility and Alpha before it calls the elements, because their own fade reads both.
 */
#include "state/hud_list.h"

#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_state.h"
#include "state/views.h"

// ---- The list ------------------------------------------------------------------

HUDList::HUDList(const HUDList& other) {
  CopyMetrics(other);
}

HUDList& HUDList::operator=(const HUDList& other) {
  // Without this test a self-assignment would delete the list's own elements.
  if (this == &other) return *this;
  DeleteElements();
  CopyMetrics(other);
  return *this;
}

HUDList::~HUDList() {
  DeleteElements();
}

void HUDList::CopyMetrics(const HUDList& other) {
  ViewportWidth = other.ViewportWidth;
  ViewportHeight = other.ViewportHeight;
  UnitsWidth = other.UnitsWidth;
  UnitsHeight = other.UnitsHeight;
  PixelsPerUnitX = other.PixelsPerUnitX;
  PixelsPerUnitY = other.PixelsPerUnitY;
  Alpha = other.Alpha;
  Visible = other.Visible;
  CountdownHold = other.CountdownHold;
  for (int i = 0; i < 4; ++i) {
    SafeRectPixels[i] = other.SafeRectPixels[i];
    SafeRectUnits[i] = other.SafeRectUnits[i];
  }
}

// Each delete runs Unlink, which moves Head on; that is what ends the loop.
void HUDList::DeleteElements() {
  while (Head) delete Head;
  UpdateCounter = 0;
}

bool HUDList::Insert(HUDElement* element, HUDElement* anchor) {
  if (!element || element->Owner || (anchor && anchor->Owner != this)) return false;
  element->Owner = this;
  element->Prev = anchor;
  element->Next = anchor ? anchor->Next : Head;
  if (element->Next)
    element->Next->Prev = element;
  else
    Tail = element;
  if (anchor)
    anchor->Next = element;
  else
    Head = element;
  element->UpdateStamp = UpdateCounter;
  element->Start();
  return true;
}

void HUDList::Update() {
  const bool always = CurrentView && CurrentView->AlwaysShowHUD;
  const bool paused = EngineLink.Paused != 0;
  const bool allowed = always || !(paused || StartFlightActive || StuntCamActive || CountdownHold);
  // Visible normally still holds what the last call stored, so a block takes effect at once while
  // the fade-in begins one frame after the block ends.
  Visible = Visible && allowed;

  // FrameTime is 0 while paused, so a fade could not move; the list is cut to 0 instead.
  if (paused && !always) {
    Alpha = 0;
  } else if (Visible) {
    if (Alpha < 1) Alpha = Alpha + FrameTime > 1 ? 1 : Alpha + FrameTime;
  } else if (Alpha > 0) {
    Alpha = Alpha - FrameTime < 0 ? 0 : Alpha - FrameTime;
  }

  ++UpdateCounter;
  // Each element once: its successor is taken before its update, which may
  // delete the element itself or insert others (they carry the new counter
  // and wait for the next frame). A pass that called anyone is followed by
  // another from the head.
  for (bool called = true; called;) {
    called = false;
    for (HUDElement* e = Head; e;) {
      HUDElement* next = e->Next;
      if (e->UpdateStamp != UpdateCounter) {
        e->UpdateStamp = UpdateCounter;
        e->Update(FrameTime);
        called = true;
      }
      e = next;
    }
  }
  Visible = allowed;
}

void HUDList::PreDraw() {
  if (!HUDMayBeDrawn()) return;
  for (HUDElement* e = Tail; e; e = e->Prev) e->PreDraw();
}

HUDElement* FindHudElement(const HUDList& list, int32_t kind) {
  for (HUDElement* e = list.Head; e; e = e->Next)
    if (e->Kind == kind) return e;
  return nullptr;
}

bool HUDMayBeDrawn() {
  const bool hidden = EngineLink.Paused || StartFlightActive || StuntCamActive;
  return !hidden || EngineLink.MapScreen;
}

// ---- The element base --------------------------------------------------------------

HUDElement::~HUDElement() {
  Unlink();
}

void HUDElement::Unlink() {
  if (!Owner) return;
  if (Prev)
    Prev->Next = Next;
  else
    Owner->Head = Next;
  if (Next)
    Next->Prev = Prev;
  else
    Owner->Tail = Prev;
  // With the owner cleared, a second Unlink does nothing and the element may be inserted again.
  Owner = nullptr;
  Prev = Next = nullptr;
}

void HUDElement::Start() {
  Alpha = 0;
  Closing = 0;
}

void HUDElement::Update(float seconds) {
  if (!Owner) return;
  if (Owner->Visible && !Closing) {
    if (Alpha < 1) Alpha = Alpha + seconds > 1 ? 1 : Alpha + seconds;
  } else if (Alpha > 0) {
    Alpha = Alpha - seconds < 0 ? 0 : Alpha - seconds;
  }
  // With the list at 0.25, an element that steps from 0.2 to 0.3 is held at 0.25, so it cannot
  // outshine a list that is fading.
  if (Alpha > Owner->Alpha) Alpha = Owner->Alpha;
}

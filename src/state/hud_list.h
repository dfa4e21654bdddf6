#pragma once

#include <cstdint>

// The HUD of one view: a doubly linked list of HUD elements and the view's 2D
// metrics, filled by the view set-up of race control. The 2D projections of
// the renderer read the metrics of the current view's list.
//
// HUD units: the origin is the viewport's top-left corner, x to the right and
// y downward; the whole screen is 600 units high and 600 x aspect wide (at
// least 4:3), else 800 wide and 800 / aspect high. A view covers the share of
// these units that its viewport covers of the screen.
//
// Elements are drawn from the tail to the head, so the head is on top. A list
// owns its elements: deleting an element unlinks it, and a list that goes
// (or is assigned to) deletes the elements it holds. A copy of a list has no
// elements, only the metrics.

class HUDElement;

// Kind codes by which code finds an element in a list (every other element
// is of kind 0).
enum : int32_t {
  kHudKindInfoTop = 1,              // HUDElement_Info1
  kHudKindDistance = 2,             // HUDElement_Dist2
  kHudKindInfoBottom = 3,           // HUDElement_Info2
  kHudKindCountdown = 10,           // HUDElement_Countdown
  kHudKindEvent = 11,               // HUDElement_Event
  kHudKindMapInfos = 0x696E666F,    // 'info', HUDElement_MapInfos
  kHudKindMapButtons = 0x6C676E64,  // 'lgnd', HUDElement_MapButtons
};

struct HUDList {
  HUDElement* Head = nullptr;                   // first element (drawn last, on top)
  HUDElement* Tail = nullptr;                   // last element (drawn first)
  int32_t UpdateCounter = 0;                    // raised by every Update
  float ViewportWidth = 0, ViewportHeight = 0;  // the view's viewport in pixels
  float UnitsWidth = 0, UnitsHeight = 0;        // the viewport in HUD units
  float PixelsPerUnitX = 0, PixelsPerUnitY = 0;
  float Alpha = 0;                         // the list's fade 0..1; no element is above it
  uint8_t Visible = 0;                     // the list may be shown (recomputed by Update)
  uint8_t CountdownHold = 0;               // the start countdown holds the HUD back
  float SafeRectPixels[4] = {0, 0, 0, 0};  // relative to the viewport's top-left corner
  float SafeRectUnits[4] = {0, 0, 0, 0};

  HUDList() = default;
  // No elements, update counter 0, every metric of `other`.
  HUDList(const HUDList& other);
  // Deletes this list's elements, sets the update counter to 0 and copies
  // every metric of `other` (not its elements).
  HUDList& operator=(const HUDList& other);
  ~HUDList();

  // Links `element` directly after `anchor`, or at the head without one,
  // stamps it with the update counter and starts it. Refused (false, nothing
  // changed) for a null element, an element that already has a list, or an
  // anchor of another list.
  bool Insert(HUDElement* element, HUDElement* anchor);
  // Once per frame per shown view: the visibility, the list's fade and one
  // update of every element (those inserted during the pass wait for the
  // next frame), with FrameTime.
  void Update();
  // PreDraw (in the view's 3D pass) or Draw (in its 2D pass, after setting
  // the 2D projection to the list's units) on every element from tail to
  // head, while the HUD may be drawn (HUDMayBeDrawn). Draw is defined with
  // the HUD, which owns the 2D projection.
  void PreDraw();
  void Draw();
  // Deletes the head element until the list is empty and sets the update
  // counter to 0.
  void DeleteElements();
  // The metrics of `other` (every field but the links and the counter).
  void CopyMetrics(const HUDList& other);
};

// The base of every HUD element. The creator fills every field with zero,
// sets the rectangle and kind, then inserts the element into a list, which
// starts it. Deleting an element unlinks it from its list.
class HUDElement {
 public:
  HUDElement() = default;
  virtual ~HUDElement();
  HUDElement(const HUDElement&) = delete;
  HUDElement& operator=(const HUDElement&) = delete;

  // Around device resets, start-up and shutdown.
  virtual void CreateDeviceObjects() {}
  // After a race load and a device reset, so the driver takes the element's
  // textures and buffers before they are first drawn.
  virtual void WarmUp() {}
  virtual void ReleaseDeviceObjects() {}
  // Called once, by Insert: Alpha and Closing to 0.
  virtual void Start();
  // The base fade: in by `seconds` while the list is visible and the element
  // is not closing, else out; never above the list's Alpha.
  virtual void Update(float seconds);
  // In the view's 3D pass; may draw 3D content.
  virtual void PreDraw() {}
  // In the view's 2D pass, in HUD units.
  virtual void Draw() {}

  // Takes the element out of its list (the list's head or tail moves on when
  // the element was one); an element without a list is left alone.
  void Unlink();

  HUDList* Owner = nullptr;              // null while in no list
  HUDElement* Prev = nullptr;            // towards the head
  HUDElement* Next = nullptr;            // towards the tail
  int32_t UpdateStamp = 0;               // the list's UpdateCounter at the last update or insertion
  float X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;  // rectangle in HUD units
  int32_t Kind = 0;
  float Alpha = 0;      // the element's own fade 0..1
  uint8_t Closing = 0;  // fade out, then delete itself
};

// The first element of `kind` in the list, from the head; null when none.
HUDElement* FindHudElement(const HUDList& list, int32_t kind);

// Whether the HUD may be drawn now: the race is not paused and neither the
// start flight nor a stunt-camera flight runs, or the map screen is open.
bool HUDMayBeDrawn();

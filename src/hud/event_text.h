#pragma once

#include <cstddef>
#include <cstdint>

#include "state/hud_list.h"

struct AutoStruct;

// Event texts: short announcements in a view's HUD, either one line of text
// (mission scripts, race rules, the result at the finish) or a title with a
// counting value and a unit (the style scoring's points, which end in
// success or failure). Each blends in, holds, blends out and deletes itself;
// the events of a list queue behind each other and behind the start
// countdown. Look, timing and sounds come from "stdstuff\event.lua", drawn
// from "stdstuff\event.tga".

// The timing and look of one text part (the single text, or the title or the
// unit of a title-and-value event). Positions and sizes are in the layout's
// reference coordinates; starts and times are seconds into the phase they
// name.
struct EventTextLayout {
  float Position[2] = {0, 0};
  int32_t Align = 0;
  float Size = 0;
  uint32_t Color = 0xFFFFFFFFu;
  float BlendInPos[2] = {0, 0};
  float BlendInSize = 0;
  uint32_t BlendInColor = 0x00FFFFFFu;
  float BlendInStart = 0, BlendInTime = 0;
  float BlendOutPos[2] = {0, 0};
  float BlendOutSize = 0;
  uint32_t BlendOutColor = 0x00FFFFFFu;
  float BlendOutStart = 0, BlendOutTime = 0;
};

// A picture part (the background or the icon): its rectangle and where it
// starts its blend-in and ends its blend-out, with the timing of both.
struct EventQuadLayout {
  float Position[4] = {0, 0, 0, 0};
  float BlendInPos[4] = {0, 0, 0, 0};
  float BlendInStart = 0, BlendInTime = 0;
  float BlendOutPos[4] = {0, 0, 0, 0};
  float BlendOutStart = 0, BlendOutTime = 0;
};

constexpr int kEventIconFrames = 32;
constexpr int kEventNameSize = 256;

// The values of "stdstuff\event.lua" (defaults as below when the script
// gives none), shared by every event.
struct EventLayoutRecord {
  float ReferenceRect[4] = {0, 0, 0, 0};
  float ElementPosRel[4][2] = {};             // the element's centre in the safe rectangle, per position set
  float ElementWidth = 0, ElementHeight = 0;  // HUD units, single view
  float DefaultHoldTime = 3;
  float OnChangeHoldTime = 2;
  float MinimumHoldTime = 0.5f;
  float BlendOutStartNext = 0;

  float BgCoords[4] = {0, 0, 0, 0};
  EventQuadLayout Background;  // its position defaults to ReferenceRect

  float IconCoords[kEventIconFrames][4] = {};
  int32_t IconFrameCount = 0;
  uint8_t IconLoopAnimation = 0;
  float IconAniCycleLength = 0;
  EventQuadLayout Icon;

  EventTextLayout SingleText;
  EventTextLayout Title;  // the text keys of the group TitleAndValue
  // The value-and-unit group; the value counts from its BlendInStart.
  EventTextLayout Unit;
  float ValueBlendTime = 0;
  float ValueOffset[2] = {0, 0};
  float ValueSize[3] = {0, 0, 0};  // without result, after success, after failure
  uint32_t ValueColor[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  // The blend-out targets in a mission with a damage-caused limit.
  float TextBlendOutObjPos[2] = {0, 0};
  float TextBlendOutObjSize = 0;
  float UnitBlendOutObjPos[2] = {0, 0};
  float UnitBlendOutObjSize = 0;
  uint32_t ValueColorIn[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint32_t ValueColorOut[3] = {0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu};

  // Blend-in, blend-out, count-up, success, failure.
  char SoundNames[5][kEventNameSize] = {};
  float SoundBlendInStart = 0, SoundBlendOutStart = 0;
  float CountUpMinDiff = 10, CountUpMinDiffTime = 0.25f;
  float CountUpMaxDiff = 1000, CountUpMaxDiffTime = 0.05f;

  // Derived: the blend-in and blend-out lengths per style.
  float BlendInLength[2] = {0, 0};
  float BlendOutLength[2] = {0, 0};
};
extern EventLayoutRecord EventLayout;

// The five event sounds, by their index in SoundNames.
enum : int {
  kEventSoundBlendIn,
  kEventSoundBlendOut,
  kEventSoundCountUp,
  kEventSoundSuccess,
  kEventSoundFailure
};

// Event styles and results.
enum : int32_t { kEventSingleText = 0, kEventTitleAndValue = 1 };
enum : int32_t { kEventNoResult = 0, kEventSuccess = 1, kEventFailure = 2 };
// Event phases.
enum : int32_t { kEventWaiting = 0, kEventBlendIn = 1, kEventHold = 2, kEventBlendOut = 3 };

// The rectangle 12345 in all four coordinates marks an event its creator has
// not placed: Start places it by the layout.
constexpr float kEventUnplaced = 12345.0f;

class HUDElement_Event : public HUDElement {
 public:
  HUDElement_Event();
  // Gives back what the element was charged to the scripts' memory account.
  ~HUDElement_Event() override;
  void Start() override;
  void Update(float seconds) override;
  void Draw() override;

  // Copies at most 255 characters of `text` into Text (31 into Unit).
  void SetText(const char* text);
  void SetUnit(const char* unit);
  // A script's text: `bytes` were charged to the scripts' memory account
  // for it, given back when it is deleted.
  void ChargedToScripts(size_t bytes) { scriptBytes_ = bytes; }

  int32_t Style = kEventSingleText;
  int32_t Result = kEventNoResult;
  int32_t SeenResult = kEventNoResult;
  char Text[256] = {};
  char Unit[32] = {};
  int32_t Value = 0;
  int32_t SeenValue = 0;
  int32_t Phase = kEventWaiting;
  uint8_t SoundPlayed = 0;
  uint8_t WaitForResult = 0;
  float PhaseTime = 0;  // seconds in the phase; while waiting, the delay still to run
  float ValueBlendTimer = 0;
  float CountSoundTimer = 0;
  float CountDiff = 0;  // shown value minus Value, counted toward 0
  float Age = 0;        // since the blend-in began
  float HoldTime = 0;

 private:
  void Place();
  void CountUp(float t);
  void NoteChanges(float t);
  bool StartAfterWaiting(float* t);
  void DrawTitleAndValue(float sx, float ox, float sy, float oy, int32_t k);
  size_t scriptBytes_ = 0;
};

// Reads "stdstuff\event.lua" into EventLayout and derives the phase lengths.
void LoadEventLayout();
// The derived values from EventLayout as it stands: the phase lengths per
// style; count-up limits that make no range go back to 10 and 1000 (logged).
void DeriveEventLayout();

// The icon frame shown `age` seconds into an event: one pass through the
// frames per IconAniCycleLength (the first frame without a cycle), looping
// or holding the last; -1 without frames.
int EventIconFrame(float age);

// The view that shows `car` (or `other`, when given): the views from the
// last split-screen view down to view 0 (view 0 alone in a single-view
// race); -1 when none watches it.
int FindViewOfCar(const AutoStruct* car, const AutoStruct* other);

// Queues `event` in `list`: after the list's last event, else after the
// countdown, else at the head. A refused event is deleted; false then. At
// most kMaxWaitingEvents events wait for their turn, far more than a
// mission's briefing or burst of messages makes (each waits for the one
// ahead to hold at least MinimumHoldTime, so that many take minutes to
// show): with that many waiting, the oldest waiting single text is deleted
// unshown before the new one joins, told in the debug log (once until the
// queue has emptied to half of the bound again). The bound keeps a script
// that makes texts which never start from growing the queue without end.
constexpr int kMaxWaitingEvents = 256;
bool QueueEvent(HUDList* list, HUDElement_Event* event);

// A single-text event for the view that shows the car (nothing when no view
// does). For the race rules and mission goals.
void PostCarEventText(AutoStruct* car, const char* text);

// A single-text event in view 0's list that may start `delay` seconds after
// the call at the earliest (the script function Engine.TextOut).
void PostScriptEventText(const char* text, float delay);

// Each simulation step for every car: while the car or its related car (its
// drone, or the car that owns it as a drone) has a value event pending, the
// first title-and-value event without result and not blending out in the
// list of the view that shows either car gets its result and the car's
// pending value once it holds with its hold time run out; the pending flags
// are then cleared.
void ResolveCarValueEvent(AutoStruct* car);

/*
 * Shows queued messages over the race view, either one text or a title with a counting value, and
 * moves each through waiting, blend-in, hold and blend-out. LoadEventLayout fills the shared
 * EventLayout and derives the phase lengths; CreateEventSounds reads its sound names from there,
 * so it comes after. The post functions build an event and hand it to QueueEvent, which owns it
 * from then on. Update advances Phase and PhaseTime and deletes the event at the end, and Draw
 * computes positions and colours from them and the layout. ResolveCarValueEvent gives a held value
 * event its final result.
 */
#include "hud/event_text.h"

#include <lua.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "frame/script_budget.h"
#include "hud/hud_sound.h"
#include "hud/hud_startup.h"
#include "hud/layout_script.h"
#include "render/batch2d.h"
#include "render/draw2d.h"
#include "render/engine_fonts.h"
#include "render/font_text.h"
#include "render/textures.h"
#include "state/car_record.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/views.h"

EventLayoutRecord EventLayout;

namespace {

constexpr char kEventScript[] = "stdstuff\\event.lua";
constexpr float kDefaultCountUpMinDiff = 10, kDefaultCountUpMaxDiff = 1000;

// Slots stay null until CreateEventSounds has run, and PlayEventSound is silent until then. The
// index is the kEventSound value, so the name list in ReadEventLayout must keep the same order.
HUDSound* g_EventSounds[5] = {};

void PlayEventSound(int which) {
  if (g_EventSounds[which]) g_EventSounds[which]->Play();
}

// ---- The layout script ----------------------------------------------------------

// The keys of a text part are its prefix ("Text", "Unit") and a name.
struct PartKey {
  char name[40];
  // The joined key lives inside the temporary, which lasts until the end of the full call
  // expression, so its name may be passed to a reader call but not kept. "TextBlendIn" with "Pos"
  // gives "TextBlendInPos".
  PartKey(const char* prefix, const char* key) { std::snprintf(name, sizeof name, "%s%s", prefix, key); }
};

void ReadPartLook(LayoutReader& r, const char* prefix, EventTextLayout& p) {
  r.List(PartKey(prefix, "Position").name, p.Position, 2);
  r.Alignment(PartKey(prefix, "Align").name, &p.Align);
  r.Number(PartKey(prefix, "Size").name, &p.Size);
  r.Colour(PartKey(prefix, "Color").name, &p.Color);
}

void ReadPartBlends(LayoutReader& r, const char* prefix, EventTextLayout& p) {
  const char* phases[2] = {"BlendIn", "BlendOut"};
  for (int i = 0; i < 2; ++i) {
    char phase[24];
    std::snprintf(phase, sizeof phase, "%s%s", prefix, phases[i]);
    r.List(PartKey(phase, "Pos").name, i ? p.BlendOutPos : p.BlendInPos, 2);
    r.Number(PartKey(phase, "Size").name, i ? &p.BlendOutSize : &p.BlendInSize);
    r.Colour(PartKey(phase, "Color").name, i ? &p.BlendOutColor : &p.BlendInColor);
    r.Number(PartKey(phase, "Start").name, i ? &p.BlendOutStart : &p.BlendInStart);
    r.Number(PartKey(phase, "Time").name, i ? &p.BlendOutTime : &p.BlendInTime);
  }
}

void ReadTextPart(LayoutReader& r, EventTextLayout& p) {
  ReadPartLook(r, "Text", p);
  ReadPartBlends(r, "Text", p);
}

// The rectangle of a picture part and its blends; the blend rectangles
// default to the part's own.
void ReadQuadPart(LayoutReader& r, const char* prefix, EventQuadLayout& q) {
  r.List(PartKey(prefix, "Position").name, q.Position, 4);
  const char* phases[2] = {"BlendIn", "BlendOut"};
  for (int i = 0; i < 2; ++i) {
    char phase[24];
    std::snprintf(phase, sizeof phase, "%s%s", prefix, phases[i]);
    float* pos = i ? q.BlendOutPos : q.BlendInPos;
    std::copy_n(q.Position, 4, pos);
    r.List(PartKey(phase, "Pos").name, pos, 4);
    r.Number(PartKey(phase, "Start").name, i ? &q.BlendOutStart : &q.BlendInStart);
    r.Number(PartKey(phase, "Time").name, i ? &q.BlendOutTime : &q.BlendInTime);
  }
}

// Reads numbers 1..count of the table on the top of the stack over `values`
// (those of `key` a layout may hold).
void ReadNumbersOfTop(LayoutReader& r, const char* key, float* values, int count) {
  lua_State* L = r.State();
  for (int i = 0; i < count; ++i) {
    lua_pushinteger(L, i + 1);
    // lua_gettable replaces the pushed key with the value, so one pop per round leaves the table
    // on top for the next; callers rely on that.
    lua_gettable(L, -2);
    if (lua_isnumber(L, -1) && r.Usable(key, lua_tonumber(L, -1))) values[i] = float(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
}

// A table sets all four position sets to (0.5, 0.25); its entries 1 and 2
// set the first, which the others copy; an entry 1..4 that is a table {x, y}
// sets its own set. Missing: (0, 0) each.
void ReadElementPosRel(LayoutReader& r, EventLayoutRecord& l) {
  lua_State* L = r.State();
  r.Push("ElementPosRel");
  if (lua_istable(L, -1)) {
    float first[2] = {0.5f, 0.25f};
    ReadNumbersOfTop(r, "ElementPosRel", first, 2);
    // Traced for {0.5, 0.3, {0.25, 0.3}}: the numbers set all four to (0.5, 0.3), then entry 3
    // changes the third to (0.25, 0.3).
    for (auto& set : l.ElementPosRel) set[0] = first[0], set[1] = first[1];
    for (int i = 0; i < 4; ++i) {
      lua_pushinteger(L, i + 1);
      lua_gettable(L, -2);
      if (lua_istable(L, -1)) ReadNumbersOfTop(r, "ElementPosRel", l.ElementPosRel[i], 2);
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
}

// Entries that are tables of four numbers are frames, in order, until the
// first that is not a table (at most 32); with no such entry, entries 1 to 4
// are the numbers of one frame.
void ReadIconCoords(LayoutReader& r, EventLayoutRecord& l) {
  lua_State* L = r.State();
  r.Push("IconCoords");
  if (lua_istable(L, -1)) {
    // IconFrameCount must be 0 on entry, as it is the write index; the loop bound then keeps it
    // within the array. A missing IconCoords leaves it 0, which EventIconFrame answers with -1 and
    // Draw with no icon.
    for (int i = 0; i < kEventIconFrames; ++i) {
      lua_pushinteger(L, i + 1);
      lua_gettable(L, -2);
      const bool frame = lua_istable(L, -1);
      if (frame) ReadNumbersOfTop(r, "IconCoords", l.IconCoords[l.IconFrameCount++], 4);
      lua_pop(L, 1);
      if (!frame) break;
    }
    if (l.IconFrameCount == 0) {
      ReadNumbersOfTop(r, "IconCoords", l.IconCoords[0], 4);
      l.IconFrameCount = 1;
    }
  }
  lua_pop(L, 1);
}

// Fallbacks are copied from values read just before, so the order of the reads matters: the
// reference rectangle comes before the background, Unit.Size and Unit.Color before the value's,
// and the blend-out targets before the objective's own.
void ReadEventLayout(LayoutReader& r) {
  EventLayoutRecord& l = EventLayout;
  ReadLayoutSpace(r, l.ReferenceRect, &l.ElementWidth, &l.ElementHeight);
  ReadElementPosRel(r, l);
  r.Number("DefaultHoldTime", &l.DefaultHoldTime);
  r.Number("OnChangeHoldTime", &l.OnChangeHoldTime);
  r.Number("MinimumHoldTime", &l.MinimumHoldTime);
  // Whether the key was present is remembered, because its fallback, the later of the background's
  // and the icon's blend-out start, is known only at the end.
  const bool next = r.Number("BlendOutStartNext", &l.BlendOutStartNext);

  r.EnterGroup("Background");
  r.List("BgCoords", l.BgCoords, 4);
  std::copy_n(l.ReferenceRect, 4, l.Background.Position);
  ReadQuadPart(r, "Bg", l.Background);
  r.LeaveGroup();

  r.EnterGroup("Icon");
  if (!r.InGroupThatIsMissing()) {
    l.IconFrameCount = 0;
    ReadIconCoords(r, l);
  }
  r.Switch("IconLoopAnimation", &l.IconLoopAnimation);
  r.Number("IconAniCycleLength", &l.IconAniCycleLength);
  ReadQuadPart(r, "Icon", l.Icon);
  r.LeaveGroup();

  r.EnterGroup("SingleText");
  ReadTextPart(r, l.SingleText);
  r.LeaveGroup();

  r.EnterGroup("TitleAndValue");
  ReadTextPart(r, l.Title);
  ReadPartLook(r, "Unit", l.Unit);
  r.Number("ValueBlendTime", &l.ValueBlendTime);
  r.List("ValueOffset", l.ValueOffset, 2);
  l.ValueSize[0] = l.Unit.Size;
  r.Number("ValueSize1", &l.ValueSize[0]);
  l.ValueSize[1] = l.ValueSize[2] = l.ValueSize[0];
  r.Number("ValueSize2", &l.ValueSize[1]);
  r.Number("ValueSize3", &l.ValueSize[2]);
  l.ValueColor[0] = l.Unit.Color;
  r.Colour("ValueColor1", &l.ValueColor[0]);
  l.ValueColor[1] = l.ValueColor[2] = l.ValueColor[0];
  r.Colour("ValueColor2", &l.ValueColor[1]);
  r.Colour("ValueColor3", &l.ValueColor[2]);
  ReadPartBlends(r, "Unit", l.Unit);
  std::copy_n(l.Title.BlendOutPos, 2, l.TextBlendOutObjPos);
  r.List("TextBlendOutObjPos", l.TextBlendOutObjPos, 2);
  l.TextBlendOutObjSize = l.Title.BlendOutSize;
  r.Number("TextBlendOutObjSize", &l.TextBlendOutObjSize);
  std::copy_n(l.Unit.BlendOutPos, 2, l.UnitBlendOutObjPos);
  r.List("UnitBlendOutObjPos", l.UnitBlendOutObjPos, 2);
  l.UnitBlendOutObjSize = l.Unit.BlendOutSize;
  r.Number("UnitBlendOutObjSize", &l.UnitBlendOutObjSize);
  const char* in[3] = {"ValueColor1In", "ValueColor2In", "ValueColor3In"};
  const char* out[3] = {"ValueColor1Out", "ValueColor2Out", "ValueColor3Out"};
  for (int i = 0; i < 3; ++i) {
    l.ValueColorIn[i] = l.ValueColor[i];
    r.Colour(in[i], &l.ValueColorIn[i]);
  }
  for (int i = 0; i < 3; ++i) r.Colour(out[i], &l.ValueColorOut[i]);
  r.LeaveGroup();

  r.EnterGroup("Sounds");
  const char* names[5] = {"SoundBlendIn", "SoundBlendOut", "SoundCountUp", "SoundSuccess", "SoundFailure"};
  for (int i = 0; i < 5; ++i) r.FileName(names[i], l.SoundNames[i], kEventNameSize);
  r.Number("SoundBlendInStart", &l.SoundBlendInStart);
  r.Number("SoundBlendOutStart", &l.SoundBlendOutStart);
  r.Number("CountUpMinDiff", &l.CountUpMinDiff);
  r.Number("CountUpMinDiffTime", &l.CountUpMinDiffTime);
  r.Number("CountUpMaxDiff", &l.CountUpMaxDiff);
  r.Number("CountUpMaxDiffTime", &l.CountUpMaxDiffTime);
  r.LeaveGroup();

  if (!next) l.BlendOutStartNext = std::max(l.Background.BlendOutStart, l.Icon.BlendOutStart);
}

}  // namespace

// The phase lengths per style, and the checks of the values the events
// divide by.
void DeriveEventLayout() {
  EventLayoutRecord& l = EventLayout;
  // A phase lasts until the last of its parts has finished: a background ending at 0.3 s, an icon
  // at 0.5 and a text at 0.2 + 0.5 give a blend-in of 0.7. Counting the sound's start in lets
  // Update reach it before the phase ends.
  const float bgIn = l.Background.BlendInStart + l.Background.BlendInTime;
  const float iconIn = l.Icon.BlendInStart + l.Icon.BlendInTime;
  const float bgOut = l.Background.BlendOutStart + l.Background.BlendOutTime;
  const float iconOut = l.Icon.BlendOutStart + l.Icon.BlendOutTime;
  const float shared[2] = {std::max({l.SoundBlendInStart, bgIn, iconIn}),
                           std::max({l.SoundBlendOutStart, bgOut, iconOut})};
  l.BlendInLength[kEventSingleText] =
      std::max(shared[0], l.SingleText.BlendInStart + l.SingleText.BlendInTime);
  l.BlendInLength[kEventTitleAndValue] = std::max(
      {shared[0], l.Title.BlendInStart + l.Title.BlendInTime, l.Unit.BlendInStart + l.Unit.BlendInTime});
  l.BlendOutLength[kEventSingleText] =
      std::max(shared[1], l.SingleText.BlendOutStart + l.SingleText.BlendOutTime);
  l.BlendOutLength[kEventTitleAndValue] = std::max(
      {shared[1], l.Title.BlendOutStart + l.Title.BlendOutTime, l.Unit.BlendOutStart + l.Unit.BlendOutTime});

  // The click interval interpolates over log(difference): the range must be
  // positive and not empty.
  if (!(l.CountUpMinDiff > 0) || !(l.CountUpMaxDiff > l.CountUpMinDiff)) {
    DebugLog("%s: CountUpMinDiff %g and CountUpMaxDiff %g make no range; the defaults %g and %g are used\n",
             kEventScript, double(l.CountUpMinDiff), double(l.CountUpMaxDiff), double(kDefaultCountUpMinDiff),
             double(kDefaultCountUpMaxDiff));
    l.CountUpMinDiff = kDefaultCountUpMinDiff;
    l.CountUpMaxDiff = kDefaultCountUpMaxDiff;
  }
  if (l.ReferenceRect[2] == l.ReferenceRect[0] || l.ReferenceRect[3] == l.ReferenceRect[1])
    DebugLog("%s: ReferenceRect (%g, %g, %g, %g) has no area; event texts are not drawn\n", kEventScript,
             double(l.ReferenceRect[0]), double(l.ReferenceRect[1]), double(l.ReferenceRect[2]),
             double(l.ReferenceRect[3]));
}

int EventIconFrame(float age) {
  const EventLayoutRecord& l = EventLayout;
  if (l.IconFrameCount <= 0) return -1;
  int64_t n = 0;
  // With a 2 s cycle of 8 frames, an age of 2.5 s gives floor(1.25 x 8) = 10: frame 2 when
  // looping, else the last, 7. The cap keeps the product within int64_t, and a cycle of 0 or less
  // stays on frame 0.
  if (l.IconAniCycleLength > 0)
    n = int64_t(std::floor(std::min(age / l.IconAniCycleLength, 1e9f) * float(l.IconFrameCount)));
  if (n < 0) n = 0;
  return int(l.IconLoopAnimation ? n % l.IconFrameCount : std::min<int64_t>(n, l.IconFrameCount - 1));
}

namespace {

// ---- Drawing ------------------------------------------------------------------------

// How far one part is between its normal values (0) and its blend-in or
// blend-out values (1), and whether it is drawn at all.
struct PartBlend {
  bool drawn;
  float w;
};

// w runs from 1 to 0 in the blend-in and from 0 to 1 in the blend-out: with a start of 0.2 and a
// time of 0.5, 0.3 s into the blend-in gives 0.8. The part is hidden before its blend-in and after
// its blend-out. A length of 0 makes the change a jump, and its test comes before the division.
PartBlend BlendOf(int32_t phase, float time, float inStart, float inTime, float outStart, float outTime) {
  if (phase == kEventBlendIn) {
    if (time < inStart) return {false, 0};
    if (inTime > 0 && time < inStart + inTime) return {true, 1 - (time - inStart) / inTime};
    return {true, 0};
  }
  if (phase == kEventBlendOut) {
    if (time > outStart + outTime) return {false, 0};
    if (outTime <= 0 || time <= outStart) return {true, 0};
    return {true, (time - outStart) / outTime};
  }
  return {true, 0};
}

float Mix(float normal, float other, float w) {
  return normal + (other - normal) * w;
}

// Blends the four bytes apart, alpha included. w must lie in 0..1, as BlendOf gives it; outside
// that a byte could leave 0..255 and spill into its neighbours.
uint32_t MixColour(uint32_t normal, uint32_t other, float w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float a = float((normal >> shift) & 255), b = float((other >> shift) & 255);
    out |= uint32_t(std::floor(Mix(a, b, w) + 0.5f)) << shift;
  }
  return out;
}

// The colour's alpha times k / 256.
uint32_t FadeAlpha(uint32_t colour, int32_t k) {
  return (((colour >> 24) * uint32_t(k) / 256) << 24) | (colour & 0xFFFFFFu);
}

void MixRect(const float* normal, const float* other, float w, float* out) {
  for (int i = 0; i < 4; ++i) out[i] = Mix(normal[i], other[i], w);
}

// A text part as it stands at a moment of its phase: whether it is drawn,
// how far it is blended (w), its anchor, size and colour. `outPos` and
// `outSize` (or null) replace the part's blend-out targets.
struct PartNow {
  bool drawn;
  float w;
  float x, y, size;
  uint32_t colour;
};

PartNow PartAt(const EventTextLayout& p, int32_t phase, float time, const float* outPos = nullptr,
               const float* outSize = nullptr) {
  const PartBlend b = BlendOf(phase, time, p.BlendInStart, p.BlendInTime, p.BlendOutStart, p.BlendOutTime);
  const bool in = phase == kEventBlendIn;
  const float* pos = in ? p.BlendInPos : outPos ? outPos : p.BlendOutPos;
  const float size = in ? p.BlendInSize : outSize ? *outSize : p.BlendOutSize;
  return {b.drawn,
          b.w,
          Mix(p.Position[0], pos[0], b.w),
          Mix(p.Position[1], pos[1], b.w),
          Mix(p.Size, size, b.w),
          MixColour(p.Color, in ? p.BlendInColor : p.BlendOutColor, b.w)};
}

}  // namespace

// ---- The element --------------------------------------------------------------------

HUDElement_Event::HUDElement_Event() {
  // kEventUnplaced marks a rectangle nobody has set; Start calls Place when all four still have
  // it, so a creator can set its own.
  X0 = Y0 = X1 = Y1 = kEventUnplaced;
  Kind = kHudKindEvent;
  HoldTime = EventLayout.DefaultHoldTime;
}

HUDElement_Event::~HUDElement_Event() {
  // Gives back what PostScriptEventText charged, whichever way the event goes: at the end of its
  // blend-out, dropped from a full queue or refused by the list.
  ReleaseScriptMemory(kHeldByHudTexts, scriptBytes_);
}

void HUDElement_Event::SetText(const char* text) {
  std::snprintf(Text, sizeof Text, "%s", text ? text : "");
}

void HUDElement_Event::SetUnit(const char* unit) {
  std::snprintf(Unit, sizeof Unit, "%s", unit ? unit : "");
}

void HUDElement_Event::Place() {
  const EventLayoutRecord& l = EventLayout;
  // The position set follows the camera mode of the player who drives the
  // watched car of the event's view.
  int set = 0;
  for (int v = 0; v < kViewSlots; ++v) {
    if (&Views[v].ViewHud != Owner) continue;
    const int32_t car = Views[v].WatchedCar;
    const int32_t player = car >= 0 && car < kRaceCarSlots ? RaceInfo.ControlPlayer[car] : -1;
    if (player >= 0 && player < kPlayerSlots) {
      switch (CameraViewMode[player]) {
        case 0:
          set = 3;
          break;
        case 2:
          set = 1;
          break;
        case 3:
        case 4:
          set = 2;
          break;
        default:
          set = 0;
          break;
      }
    }
    break;
  }
  const float* s = Owner->SafeRectUnits;
  const float cx = s[0] + (s[2] - s[0]) * l.ElementPosRel[set][0];
  const float cy = s[1] + (s[3] - s[1]) * l.ElementPosRel[set][1];
  float k = 0.5f;
  // k is half of the drawn scale, so split screens show the event at 70 percent, or 85 when at
  // most two views lie side by side.
  if (RaceInfo.SplitScreen) k = ViewCount <= 2 && GameSwitches.SplitSideBySide ? 0.425f : 0.35f;
  // top is the new middle: with a height of 100, cy 200 and k 0.35 it is 185, and the edges are
  // 150 and 220; at k 0.5 the upper edge is 150 too.
  const float top = cy - (0.5f - k) * l.ElementHeight;  // the top edge stays where it is at full size
  X0 = cx - k * l.ElementWidth;
  Y0 = top - k * l.ElementHeight;
  X1 = cx + k * l.ElementWidth;
  Y1 = top + k * l.ElementHeight;
}

void HUDElement_Event::Start() {
  Alpha = Owner->Visible ? 1.0f : 0.0f;
  Closing = 0;
  if (X0 == kEventUnplaced && Y0 == kEventUnplaced && X1 == kEventUnplaced && Y1 == kEventUnplaced) Place();
  // The first value and result are taken as already seen, so a fresh event neither counts up from
  // zero nor plays a result sound. PhaseTime is not reset here, because it may carry the delay
  // that PostScriptEventText stored before queueing.
  SeenValue = Value;
  SeenResult = Result;
  CountDiff = 0;
  ValueBlendTimer = 0;
  Age = 0;
  SoundPlayed = 0;
  CountSoundTimer = 0;
  // A newly queued event shortens the one before it.
  if (Prev && Prev->Kind == kHudKindEvent) Prev->Closing = 1;
}

void HUDElement_Event::CountUp(float t) {
  const EventLayoutRecord& l = EventLayout;
  // The shown number is Value + CountDiff. When Value rises by 500, CountDiff falls by 500, so the
  // display stays where it was and then runs up as CountDiff returns to 0. The subtraction is done
  // in 64 bits so that 32-bit values cannot wrap.
  CountDiff -= float(int64_t(Value) - int64_t(SeenValue));
  SeenValue = Value;
  // Before the unit's blend-in starts the difference is collected but not worked off, so the
  // run-up is not missed.
  const bool counting = Phase == kEventHold || Phase == kEventBlendOut ||
                        (Phase == kEventBlendIn && PhaseTime >= l.Unit.BlendInStart);
  if (!counting) return;
  if (CountDiff != 0 && Result == SeenResult) {
    // Clicks every 0.05 s for big differences, every 0.25 s near the end,
    // interpolated over the logarithm of the difference.
    const float d = std::clamp(std::fabs(CountDiff), l.CountUpMinDiff, l.CountUpMaxDiff);
    const float r = (std::log(d) - std::log(l.CountUpMinDiff)) /
                    (std::log(l.CountUpMaxDiff) - std::log(l.CountUpMinDiff));
    const float interval = l.CountUpMinDiffTime * (1 - r) + l.CountUpMaxDiffTime * r;
    CountSoundTimer += t;
    if (CountSoundTimer >= interval) {
      PlayEventSound(kEventSoundCountUp);
      CountSoundTimer = 0;
    }
  } else {
    // Preloading the timer lets the next change click at once, provided CountUpMinDiffTime is the
    // longer of the two times.
    CountSoundTimer = l.CountUpMinDiffTime;
  }
  // A big difference shrinks to a hundredth per second, and the last 10 go at 20 per second, since
  // the exponential part alone would not reach 0: 1000 takes about 1 s and then 0.5 s more.
  if (std::fabs(CountDiff) > 10) {
    CountDiff *= std::pow(0.01f, t);
  } else if (CountDiff > 0) {
    CountDiff = std::max(0.0f, CountDiff - 20 * t);
  } else {
    CountDiff = std::min(0.0f, CountDiff + 20 * t);
  }
}

// Runs after CountUp, which has already added any change of Value to CountDiff and needs the old
// SeenResult to stay silent when a result arrives.
void HUDElement_Event::NoteChanges(float t) {
  const EventLayoutRecord& l = EventLayout;
  if (Result == kEventNoResult && CountDiff != 0) {
    // While the number is still running, HoldTime is raised again each frame to at least
    // OnChangeHoldTime, so the viewer gets that long after the count is done; a PhaseTime of 0
    // also restarts the minimum hold that Closing measures.
    HoldTime = std::max(HoldTime, l.OnChangeHoldTime);
    SeenValue = Value;
    if (Phase == kEventHold) PhaseTime = 0;
  }
  if (Result != SeenResult) {
    HoldTime = std::max({HoldTime, l.OnChangeHoldTime, l.ValueBlendTime});
    SeenResult = Result;
    if (Phase == kEventHold) PhaseTime = 0;
    // DrawTitleAndValue starts the value at the result's size and brings it to the normal size as
    // this timer runs down.
    ValueBlendTimer = l.ValueBlendTime;
    CountDiff = 0;  // the value jumps to its final figure
    if (Result == kEventSuccess) PlayEventSound(kEventSoundSuccess);
    if (Result == kEventFailure) PlayEventSound(kEventSoundFailure);
  } else {
    ValueBlendTimer = std::max(0.0f, ValueBlendTimer - t);
  }
}

// Before the start PhaseTime is the delay left. On success *t becomes the part of the frame after
// the start: with 0.03 s left and a frame of 0.05, the blend-in begins with 0.02.
bool HUDElement_Event::StartAfterWaiting(float* t) {
  PhaseTime -= *t;
  if (PhaseTime > 0) return false;
  float rest = std::min(*t, -PhaseTime);
  if (Prev && Prev->Kind >= kHudKindCountdown) {
    // Behind the countdown (or any other element of the higher kinds) the
    // event waits; behind an event, until that one is far enough into its
    // blend-out.
    if (Prev->Kind != kHudKindEvent) {
      // Resetting to 0 keeps time spent behind another element from being counted as blend-in time
      // later.
      PhaseTime = 0;
      return false;
    }
    const auto* ahead = static_cast<const HUDElement_Event*>(Prev);
    const float next = EventLayout.BlendOutStartNext;
    if (ahead->Phase != kEventBlendOut || ahead->PhaseTime < next) {
      PhaseTime = 0;
      return false;
    }
    rest = std::min(rest, ahead->PhaseTime - next);
  }
  Phase = kEventBlendIn;
  PhaseTime = 0;
  *t = rest;
  return true;
}

void HUDElement_Event::Update(float seconds) {
  const EventLayoutRecord& l = EventLayout;
  const int style = Style == kEventTitleAndValue ? 1 : 0;
  float t = seconds;
  Alpha = Owner->Alpha;  // events do not use the base fade
  if (Closing) {
    // With a minimum of 1.5 s and 0.6 already held, at most 0.9 remains; before the hold the full
    // minimum does. A value still counting can raise HoldTime again below, as NoteChanges comes
    // after this.
    const float m = l.MinimumHoldTime - (Phase == kEventHold ? PhaseTime : 0);
    HoldTime = std::min(HoldTime, std::max(0.0f, m));
  }
  if (style == kEventTitleAndValue) {
    CountUp(t);
    NoteChanges(t);
  }
  if (Phase == kEventWaiting && !StartAfterWaiting(&t)) return;
  Age += t;
  switch (Phase) {
    case kEventBlendIn:
      PhaseTime += t;
      if (!SoundPlayed && PhaseTime >= l.SoundBlendInStart) {
        PlayEventSound(kEventSoundBlendIn);
        SoundPlayed = 1;
      }
      if (PhaseTime >= l.BlendInLength[style]) {
        // The overshoot of a phase is handed to the next, here by shortening the hold and later as
        // the blend-out's first PhaseTime, so the total length does not depend on the frame rate.
        HoldTime -= PhaseTime - l.BlendInLength[style];
        Phase = kEventHold;
        PhaseTime = 0;
        SoundPlayed = 0;
      }
      break;
    case kEventHold:
      HoldTime -= t;
      PhaseTime += t;
      // An event that waits for its result holds on with HoldTime at or below 0, which is the sign
      // ResolveCarValueEvent looks for; the result then makes NoteChanges lengthen the hold.
      if (HoldTime <= 0 && !(style == kEventTitleAndValue && WaitForResult && Result == kEventNoResult)) {
        Phase = kEventBlendOut;
        PhaseTime = -HoldTime;
        HoldTime = 0;
        SoundPlayed = 0;
      }
      break;
    case kEventBlendOut:
      PhaseTime += t;
      if (!SoundPlayed && PhaseTime >= l.SoundBlendOutStart) {
        PlayEventSound(kEventSoundBlendOut);
        SoundPlayed = 1;
      }
      if (PhaseTime >= l.BlendOutLength[style]) delete this;
      break;
    default:
      break;
  }
}

void HUDElement_Event::Draw() {
  const EventLayoutRecord& l = EventLayout;
  if (Alpha == 0 || Phase == kEventWaiting) return;
  // The race screen stays while an event is drawn after the finish.
  if (RaceState == 2) AfterRaceWait = std::max(AfterRaceWait, RaceStateTimer + 0.5f);

  // The reference rectangle maps onto the element's; without an area (no
  // "event.lua") there is nothing to map.
  const float rw = l.ReferenceRect[2] - l.ReferenceRect[0], rh = l.ReferenceRect[3] - l.ReferenceRect[1];
  if (rw == 0 || rh == 0) return;
  // A reference point x lands at x * sx + ox: a reference rectangle from 0 to 256 on an element
  // from 100 to 228 gives sx 0.5 and ox 100, so 64 lands at 132.
  const float sx = (X1 - X0) / rw, ox = X0 - l.ReferenceRect[0] * sx;
  const float sy = (Y1 - Y0) / rh, oy = Y0 - l.ReferenceRect[1] * sy;
  const uint32_t white = uint32_t(std::floor(Alpha * 255 + 0.5f)) << 24 | 0xFFFFFFu;
  const int32_t k = int32_t(std::floor(Alpha * 256 + 0.5f));
  gfx::Texture* texture = GlobalTextures[kTexEvent];

  const EventQuadLayout* quads[2] = {&l.Background, &l.Icon};
  const int frame = EventIconFrame(Age);
  for (int part = 0; part < 2; ++part) {
    const EventQuadLayout& q = *quads[part];
    const PartBlend b =
        BlendOf(Phase, PhaseTime, q.BlendInStart, q.BlendInTime, q.BlendOutStart, q.BlendOutTime);
    if (!b.drawn || (part == 1 && frame < 0)) continue;
    const float* uv = part == 0 ? l.BgCoords : l.IconCoords[frame];
    float r[4];
    MixRect(q.Position, Phase == kEventBlendIn ? q.BlendInPos : q.BlendOutPos, b.w, r);
    DrawQuad2D(white, texture, r[0] * sx + ox, r[1] * sy + oy, r[2] * sx + ox, r[3] * sy + oy, uv[0], uv[1],
               uv[2], uv[3], true);
  }

  if (Style == kEventTitleAndValue) {
    DrawTitleAndValue(sx, ox, sy, oy, k);
  } else {
    const PartNow text = PartAt(l.SingleText, Phase, PhaseTime);
    if (text.drawn)
      DrawShadowedFontText(EngineFonts[kVecFont_BI], uint32_t(l.SingleText.Align), Text, text.x * sx + ox,
                           text.y * sy + oy, text.size * sy, FadeAlpha(text.colour, k), true);
  }
  Flush2DBatch();
}

void HUDElement_Event::DrawTitleAndValue(float sx, float ox, float sy, float oy, int32_t k) {
  const EventLayoutRecord& l = EventLayout;
  const VecFont& font = EngineFonts[kVecFont_BI];
  const bool in = Phase == kEventBlendIn;
  // In a mission with a damage-caused limit the title and unit blend out to
  // places of their own.
  const bool objective = RaceInfo.Mission && RaceInfo.DamageCausedLimit > 0;

  const PartNow title = objective
                            ? PartAt(l.Title, Phase, PhaseTime, l.TextBlendOutObjPos, &l.TextBlendOutObjSize)
                            : PartAt(l.Title, Phase, PhaseTime);
  if (!title.drawn) return;
  DrawShadowedFontText(font, uint32_t(l.Title.Align), Text, title.x * sx + ox, title.y * sy + oy,
                       title.size * sy, FadeAlpha(title.colour, k), true);

  const PartNow unit = objective
                           ? PartAt(l.Unit, Phase, PhaseTime, l.UnitBlendOutObjPos, &l.UnitBlendOutObjSize)
                           : PartAt(l.Unit, Phase, PhaseTime);
  if (!unit.drawn) return;
  const int result = Result == kEventSuccess ? 1 : Result == kEventFailure ? 2 : 0;
  const uint32_t valueColour =
      MixColour(l.ValueColor[result], in ? l.ValueColorIn[result] : l.ValueColorOut[result], unit.w);
  float valueSize = l.ValueSize[0];
  if (ValueBlendTimer > 0 && l.ValueBlendTime > 0)
    valueSize += (l.ValueSize[result] - l.ValueSize[0]) * ValueBlendTimer / l.ValueBlendTime;

  const float ux = unit.x, uy = unit.y, u = unit.size;
  // r carries the unit's blend scale over to the value, so both grow and shrink together.
  const float r = l.Unit.Size != 0 ? u / l.Unit.Size : 0;

  char value[32];
  std::snprintf(value, sizeof value, "%lld",
                static_cast<long long>(int64_t(Value) + int64_t(std::floor(CountDiff + 0.5f))));
  // The width is taken at the normal size, not the one a new result gives, and the value is drawn
  // centred, so it changes size about its middle without moving the group.
  const float w = GetFontTextWidth(value, font, l.ValueSize[0] * r);
  const float unitWidth = GetFontTextWidth(Unit, font, u);
  // Value and unit form one group aligned on the anchor; the value's right
  // edge lies ValueOffset.x x r to the right of the unit's left edge.
  float x = ux;
  // For left alignment the value's left edge falls on the anchor: ux 100, w 40, an offset of -5
  // and r 1 give x 145, and the value spans 100 to 140.
  if (l.Unit.Align == 0)
    x = ux + w - l.ValueOffset[0] * r;
  else if (l.Unit.Align == 1)
    x = ux + (w - l.ValueOffset[0] * r) / 2 - unitWidth / 2;
  else
    x = ux - unitWidth;
  DrawShadowedFontText(font, kTextAlignLeft, Unit, x * sx + ox, uy * sy + oy, u * sy,
                       FadeAlpha(unit.colour, k), true);
  const float vx = x + l.ValueOffset[0] * r - w / 2;
  const float vy = uy + (l.ValueOffset[1] - l.ValueSize[0] / 2) * r;
  DrawShadowedFontText(font, kTextAlignCentre | kTextAlignMiddle, value, vx * sx + ox, vy * sy + oy,
                       valueSize * r * sy, FadeAlpha(valueColour, k), true);
}

// ---- Set-up and sounds ------------------------------------------------------------------

void LoadEventLayout() {
  RecordSubsystemCall("LoadEventLayout");
  if (RunLayoutScript(kEventScript, ReadEventLayout)) DeriveEventLayout();
}

void CreateEventSounds() {
  RecordSubsystemCall("CreateEventSounds");
  for (int i = 0; i < 5; ++i) {
    // Releasing first lets this be called again after a reload without leaking the old sounds.
    ReleaseHUDSound(g_EventSounds[i]);
    g_EventSounds[i] = new HUDSound(EventLayout.SoundNames[i]);
  }
}

void DestroyEventSounds() {
  RecordSubsystemCall("DestroyEventSounds");
  for (HUDSound*& s : g_EventSounds) ReleaseHUDSound(s);
}

// ---- Creators -----------------------------------------------------------------------------

int FindViewOfCar(const AutoStruct* car, const AutoStruct* other) {
  auto index = [](const AutoStruct* c) {
    // The range test comes before the subtraction, which is defined for pointers into CarArray;
    // null and any other pointer give -2, the index of no car slot.
    return c && c >= &CarArray[0] && c < &CarArray[kCarSlots] ? int32_t(c - &CarArray[0]) : -2;
  };
  const int32_t a = index(car), b = index(other);
  // With more than one view the search goes from slot ViewCount, or the last slot if that is
  // lower, down to 0, so slot 0 is found only when no higher one matches.
  const int first = ViewCount > 1 ? std::min(ViewCount, kViewSlots - 1) : 0;
  for (int v = first; v >= 0; --v)
    if (Views[v].WatchedCar == a || Views[v].WatchedCar == b) return v;
  return -1;
}

namespace {

// The list's last event; into `oldest` the first single text that has not
// started, and into `waiting` the number of events that have not started.
HUDElement* LastEvent(const HUDList& list, HUDElement_Event** oldest, int* waiting) {
  // The caller must pass a null oldest and a count of 0, as neither is reset here.
  HUDElement* last = nullptr;
  for (HUDElement* e = list.Head; e; e = e->Next) {
    if (e->Kind != kHudKindEvent) continue;
    last = e;
    auto* event = static_cast<HUDElement_Event*>(e);
    if (event->Phase != kEventWaiting) continue;
    ++*waiting;
    if (!*oldest && event->Style == kEventSingleText) *oldest = event;
  }
  return last;
}

// The list whose full queue has last dropped a text and said so; it says
// so again once its queue has emptied to half of the bound.
const HUDList* g_FullQueueTold = nullptr;

}  // namespace

bool QueueEvent(HUDList* list, HUDElement_Event* event) {
  HUDElement_Event* oldest = nullptr;
  int waiting = 0;
  HUDElement* anchor = LastEvent(*list, &oldest, &waiting);
  if (g_FullQueueTold == list && waiting <= kMaxWaitingEvents / 2) g_FullQueueTold = nullptr;
  // A full queue lets its oldest waiting text go unshown: each newer event
  // closes the one ahead of it anyway, so the newest is the one shown in full.
  if (waiting >= kMaxWaitingEvents && oldest && event && !event->Owner) {
    if (g_FullQueueTold != list) {
      DebugLog(
          "HUD: %d texts wait to be shown; the oldest of them, \"%.60s\", is dropped unshown (and any "
          "more while the queue stays this full)\n",
          waiting, oldest->Text);
      g_FullQueueTold = list;
    }
    // If the dropped text was also the anchor, the pointer would dangle after the delete, so the
    // last event is looked up again.
    const bool last = oldest == anchor;
    delete oldest;
    if (last) {
      oldest = nullptr;
      waiting = 0;
      anchor = LastEvent(*list, &oldest, &waiting);
    }
  }
  // Events stand behind one another in order of arrival, the first behind the countdown;
  // StartAfterWaiting depends on this order through Prev.
  if (!anchor) anchor = FindHudElement(*list, kHudKindCountdown);
  if (list->Insert(event, anchor)) return true;
  // A refused event is deleted here, so after the call a caller may not use its pointer unless it
  // got true.
  delete event;
  return false;
}

void PostCarEventText(AutoStruct* car, const char* text) {
  const int view = FindViewOfCar(car, nullptr);
  if (view < 0) return;
  auto* event = new HUDElement_Event;
  event->SetText(text);
  QueueEvent(&Views[view].ViewHud, event);
}

void PostScriptEventText(const char* text, float delay) {
  // The charge comes before the allocation, and ChargedToScripts notes it on the event so that the
  // destructor returns it, even when QueueEvent refuses the event.
  if (!ChargeScriptMemory(kHeldByHudTexts, sizeof(HUDElement_Event))) {
    char what[96];
    std::snprintf(what, sizeof what, "the HUD text \"%.40s\"", text ? text : "");
    TellScriptMemoryRefused(kHeldByHudTexts, what);
    return;
  }
  auto* event = new HUDElement_Event;
  event->ChargedToScripts(sizeof(HUDElement_Event));
  event->SetText(text);
  event->PhaseTime = delay;
  QueueEvent(&Views[0].ViewHud, event);
}

void ResolveCarValueEvent(AutoStruct* car) {
  if (!car) return;
  // The related car: the car's drone when it has one, else the car that
  // owns it as a drone.
  AutoStruct* related = nullptr;
  const int32_t self = int32_t(car - &CarArray[0]);
  const int32_t drone = car->Drone.Drone, owner = car->Drone.Owner;
  if (drone >= 0 && drone < kCarSlots && drone != self)
    related = &CarArray[drone];
  else if (car->Models.IsDrone && owner >= 0 && owner < kCarSlots && owner != self)
    related = &CarArray[owner];
  // A drone and its owner count as one here, so a pending flag on either is enough.
  if (!car->Race.ValueEventPending && !(related && related->Race.ValueEventPending)) return;

  const int view = FindViewOfCar(car, related);
  if (view < 0) return;
  for (HUDElement* e = Views[view].ViewHud.Head; e; e = e->Next) {
    if (e->Kind != kHudKindEvent) continue;
    auto* event = static_cast<HUDElement_Event*>(e);
    if (event->Style != kEventTitleAndValue || event->Result != kEventNoResult ||
        event->Phase == kEventBlendOut)
      continue;
    // The first open value event decides: while its hold still runs, nothing changes and the
    // pending flag stays set for a later call.
    if (event->Phase == kEventHold && event->HoldTime <= 0) {
      // Damage equal to the limit is still a success, as is any outcome when there is no limit
      // above 0.
      const bool over = RaceInfo.DamageCausedLimit > 0 && RaceInfo.DamageCaused > RaceInfo.DamageCausedLimit;
      event->Result = over ? kEventFailure : kEventSuccess;
      event->Value = car->Race.PendingValue;
      car->Race.ValueEventPending = 0;
      // Clearing both flags keeps a call for the other car from resolving a second event from the
      // same occurrence.
      if (related) related->Race.ValueEventPending = 0;
    }
    return;
  }
}

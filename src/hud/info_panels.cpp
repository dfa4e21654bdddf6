/*
 * Shows two groups of race panels, one hung from its element's top left corner and one standing on
 * its element's bottom edge. Layout scripts fill two global records that the elements read on each
 * update and draw, so the scripts have to run first. An update picks the panels to show, reads the
 * watched car and the race state, and moves the panels toward slots computed from the shown ones.
 * Draw then maps the script's reference units through a PanelMap, puts down the backgrounds before
 * the texts and flushes the batch once at the end.
 */
#include "hud/info_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ai/race_line.h"
#include "ai/waypoints.h"
#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "hud/hud_element.h"
#include "hud/hud_sound.h"
#include "hud/hud_startup.h"
#include "hud/layout_script.h"
#include "hud/race_overlays.h"
#include "render/batch2d.h"
#include "render/draw2d.h"
#include "render/engine_fonts.h"
#include "render/font_text.h"
#include "render/textures.h"
#include "state/car_record.h"
#include "state/mission_objective.h"
#include "state/race_info.h"
#include "state/race_rules.h"

InfoTopLayoutRecord InfoTopLayout;
InfoBtmLayoutRecord InfoBtmLayout;
HUDSound* InfoBtmTimerSound = nullptr;

namespace {

// Indexed by panel number, so the order must match kInfoPosition and its siblings. The strings are
// also the script's group names.
const char* const kTopPanelNames[kInfoTopPanels] = {"Position", "LapTime", "Damage"};
const char* const kBtmPanelNames[kInfoBtmPanels] = {"Damage",     "Waypoints", "Time",        "Ramps",
                                                    "Collisions", "TankBooms", "DamageCaused"};
// The label texts of the top panels: table 0, row 1.
constexpr int kTopLabelColumns[kInfoTopPanels] = {545, 546, 570};
// The bottom panel of each counter.
constexpr int kCounterPanels[kInfoCounters] = {kInfoBtmWaypoints, kInfoBtmRamps, kInfoBtmCollisions,
                                               kInfoBtmTankBooms};

// MapPanel divides by both extents, so a panel that fails this test must not reach it. A reversed
// rectangle passes, and its axis then runs backwards.
bool HasArea(const InfoPanelLayout& p) {
  return p.ReferenceRect[2] != p.ReferenceRect[0] && p.ReferenceRect[3] != p.ReferenceRect[1];
}

// Logs, once per script, the panels that cannot be drawn: their reference
// rectangle has no area, so no reference point can be mapped.
void LogPanelsWithoutArea(const char* script, const InfoPanelLayout* panels, const char* const* names,
                          int count) {
  std::string missing;
  for (int i = 0; i < count; ++i) {
    if (HasArea(panels[i])) continue;
    if (!missing.empty()) missing += ", ";
    missing += names[i];
  }
  if (!missing.empty())
    DebugLog("%s: no reference rectangle for %s; these panels are not drawn\n", script, missing.c_str());
}

// The keys every panel table has.
void ReadPanelCommon(LayoutReader& r, InfoPanelLayout& p) {
  ReadLayoutSpace(r, p.ReferenceRect, &p.ElementWidth, &p.ElementHeight);
  r.List("OffsetDir", p.OffsetDir, 2);
  r.List("BgCoords", p.BgCoords, 4);
  r.List("BgPosition", p.BgPosition, 4);
}

// The order of the reads matters: several fields are first set from one read earlier, which then
// serves as the default if the reader leaves the field alone.
void ReadInfoTop(LayoutReader& r) {
  InfoTopLayoutRecord& l = InfoTopLayout;
  r.List("Offset", l.Offset, 2);
  for (int i = 0; i < kInfoTopPanels; ++i) {
    r.EnterGroup(kTopPanelNames[i]);
    // A group missing from the script leaves its panel's fields as they are.
    if (!r.InGroupThatIsMissing()) {
      InfoPanelLayout& p = l.Panels[i];
      ReadPanelCommon(r, p);
      r.List("TextPosition", p.TextPosition, 2);
      r.Alignment("TextAlign", &p.TextAlign);
      r.Number("TextSize", &p.TextSize);
      r.Colour("TextColor", &p.TextColor);
      switch (i) {
        case kInfoPosition:
          r.List("NumCarsPosition", l.NumCarsPosition, 2);
          r.Alignment("NumCarsAlign", &l.NumCarsAlign);
          r.Number("NumCarsSize", &l.NumCarsSize);
          r.Colour("NumCarsColor", &l.NumCarsColor);
          r.Number("PosBlendTime", &l.PosBlendTime);
          r.List("PosOffset", l.PosOffset, 2);
          r.Number("PosSize1", &l.PosSize1);
          // Both emphasised sizes start from PosSize1, so without values of their own the number
          // does not change size when the position changes.
          l.PosSize2 = l.PosSize1;
          r.Number("PosSize2", &l.PosSize2);
          l.PosSize3 = l.PosSize1;
          r.Number("PosSize3", &l.PosSize3);
          // The three colours fall back in a chain: PosColor1 to NumCarsColor, the other two to
          // PosColor1. NumCarsColor therefore has to be read above.
          l.PosColor1 = l.NumCarsColor;
          r.Colour("PosColor1", &l.PosColor1);
          l.PosColor2 = l.PosColor1;
          r.Colour("PosColor2", &l.PosColor2);
          l.PosColor3 = l.PosColor1;
          r.Colour("PosColor3", &l.PosColor3);
          break;
        case kInfoLapTime:
          r.List("TimePosition", l.TimePosition, 2);
          r.Alignment("TimeAlign", &l.TimeAlign);
          r.Number("TimeSize", &l.TimeSize);
          r.Colour("TimeColor", &l.TimeColor);
          l.TimeColorBest = l.TimeColor;
          r.Colour("TimeColorBest", &l.TimeColorBest);
          r.Number("TimeHoldTime", &l.TimeHoldTime);
          // The hold for a best lap starts out as long as the ordinary one.
          l.TimeHoldBestTime = l.TimeHoldTime;
          r.Number("TimeHoldBestTime", &l.TimeHoldBestTime);
          r.Number("TimeBlendTime", &l.TimeBlendTime);
          break;
        default:
          r.List("DamPosition", l.DamPosition, 2);
          r.Alignment("DamAlign", &l.DamAlign);
          r.Number("DamSize", &l.DamSize);
          r.Colour("DamColor", &l.DamColor);
          break;
      }
    }
    // Pairs with EnterGroup for a missing group too, so it stays outside the condition.
    r.LeaveGroup();
  }
}

// Shared by the two bottom panels that set a damage value against a limit. DamColor2 is the colour
// above the limit; it defaults to DamColor1, and that to MaxColor.
void ReadLimitKeys(LayoutReader& r, InfoLimitLayout& d) {
  r.List("MaxPosition", d.MaxPosition, 2);
  r.Alignment("MaxAlign", &d.MaxAlign);
  r.Number("MaxSize", &d.MaxSize);
  r.Colour("MaxColor", &d.MaxColor);
  r.List("DamOffset", d.DamOffset, 2);
  r.Number("DamSize", &d.DamSize);
  d.DamColor1 = d.MaxColor;
  r.Colour("DamColor1", &d.DamColor1);
  d.DamColor2 = d.DamColor1;
  r.Colour("DamColor2", &d.DamColor2);
}

void ReadInfoBtm(LayoutReader& r) {
  InfoBtmLayoutRecord& l = InfoBtmLayout;
  r.List("Offset", l.Offset, 2);
  for (int i = 0; i < kInfoBtmPanels; ++i) {
    r.EnterGroup(kBtmPanelNames[i]);
    if (!r.InGroupThatIsMissing()) {
      InfoPanelLayout& p = l.Panels[i];
      ReadPanelCommon(r, p);
      r.List("IconCoords", p.IconCoords, 4);
      r.List("IconPosition", p.IconPosition, 4);
      for (int k = 0; k < kInfoCounters; ++k) {
        // The entries of kCounterPanels are distinct, so at most one counter is read for a panel.
        if (kCounterPanels[k] != i) continue;
        InfoCounterLayout& c = l.Counters[k];
        r.List("CountPosition", c.CountPosition, 2);
        r.Alignment("CountAlign", &c.CountAlign);
        r.Number("CountSize", &c.CountSize);
        r.Colour("CountColor", &c.CountColor);
        r.Number("NumBlendTime", &c.NumBlendTime);
        r.List("NumOffset", c.NumOffset, 2);
        r.Number("NumSize1", &c.NumSize1);
        c.NumSize2 = c.NumSize1;
        r.Number("NumSize2", &c.NumSize2);
        c.NumColor1 = c.CountColor;
        r.Colour("NumColor1", &c.NumColor1);
        c.NumColor2 = c.NumColor1;
        r.Colour("NumColor2", &c.NumColor2);
      }
      if (i == kInfoBtmTime) {
        r.List("TimePosition", l.TimePosition, 2);
        r.Alignment("TimeAlign", &l.TimeAlign);
        r.Number("TimeSize", &l.TimeSize);
        r.Colour("TimeColor1", &l.TimeColor[0]);
        for (int k = 1; k < 4; ++k) {
          const char* names[4] = {"TimeColor1", "TimeColor2", "TimeColor3", "TimeColor4"};
          // Each colour starts as the one before it: with only the first two given, the third and
          // fourth equal the second.
          l.TimeColor[k] = l.TimeColor[k - 1];
          r.Colour(names[k], &l.TimeColor[k]);
        }
        r.Number("TimeThreshold2", &l.TimeThreshold2);
        r.Number("TimeBlendTime2", &l.TimeBlendTime2);
        r.Number("TimeThreshold3", &l.TimeThreshold3);
        r.Number("TimeBlendTime3", &l.TimeBlendTime3);
        r.Number("TimeThreshold4", &l.TimeThreshold4);
      }
      if (i == kInfoBtmDamage) ReadLimitKeys(r, l.Damage);
      if (i == kInfoBtmDamageCaused) ReadLimitKeys(r, l.DamageCaused);
    }
    r.LeaveGroup();
  }
  r.EnterGroup("Sounds");
  // Only the name is stored here; CreateInfoBtmSounds opens the file, so it must run after this
  // script.
  r.FileName("SoundTimer", l.SoundTimer, sizeof l.SoundTimer);
  r.Number("TimerSoundNumSeconds", &l.TimerSoundNumSeconds);
  r.LeaveGroup();
}

// A panel placed at its origin: the mapping of its reference units.
struct PanelMap {
  // The position of reference point (0, 0) and the size of one reference unit on each axis. Text
  // sizes are scaled by ty alone.
  float ox, oy, tx, ty;
  float X(float u) const { return ox + tx * u; }
  float Y(float v) const { return oy + ty * v; }
};

// Maps the reference rectangle onto the panel's place. With a rectangle from 0 to 200 across, an
// element width of 50 and scale 1, tx is 0.25, and reference x 100 lands 25 units right of the
// panel's left edge.
PanelMap MapPanel(const InfoPanelLayout& p, float x0, float y0, float scale, const InfoPanelState& s) {
  const float* r = p.ReferenceRect;
  PanelMap m;
  m.tx = scale * p.ElementWidth / (r[2] - r[0]);
  m.ty = scale * p.ElementHeight / (r[3] - r[1]);
  // Taking off the rectangle's own corner makes that corner, not reference point (0, 0), land on
  // the panel's position.
  m.ox = x0 + scale * s.X - m.tx * r[0];
  m.oy = y0 + scale * s.Y - m.ty * r[1];
  return m;
}

// `a` is shifted into the top byte, so it must lie in 0 to 255, as ByteOf delivers it.
void DrawPanelQuad(const PanelMap& m, const float* rect, const float* uv, gfx::Texture* texture, uint32_t a) {
  DrawQuad2D(a << 24 | 0xFFFFFFu, texture, m.X(rect[0]), m.Y(rect[1]), m.X(rect[2]), m.Y(rect[3]), uv[0],
             uv[1], uv[2], uv[3], true);
}

// Rounds to the nearest whole number, halves up: 127.5 gives 128.
uint32_t ByteOf(float v) {
  return uint32_t(std::clamp(std::floor(v + 0.5f), 0.0f, 255.0f));
}
// Reaches 256, not 255, because FadeTextColour multiplies by it and drops 8 bits: only 256 leaves
// an alpha unchanged.
uint32_t FactorOf(float v) {
  return uint32_t(std::clamp(std::floor(v + 0.5f), 0.0f, 256.0f));
}

// Rounds down, so 99.9 reads 99. The first clamp keeps the conversion to an integer in range when
// the caller wants no limit to 0..100; no car or a damage that is not finite gives 0.
int32_t DamagePercentOf(const AutoStruct* car, bool clamp) {
  if (!car || !std::isfinite(car->Race.Damage)) return 0;
  const float d = std::floor(std::clamp(car->Race.Damage, -1.0e9f, 1.0e9f));
  return clamp ? int32_t(std::clamp(d, 0.0f, 100.0f)) : int32_t(d);
}

// Panel blends and positions follow their targets.
void FollowTargets(InfoPanelState* panels, const float* tx, const float* ty, int count, bool settle,
                   float seconds) {
  // The share of the distance to the target that is left after this step. It is 1 percent after a
  // second at any frame rate: two steps of half a second leave 0.1 x 0.1 = 0.01.
  const float keep = std::pow(0.01f, seconds);
  for (int i = 0; i < count; ++i) {
    InfoPanelState& p = panels[i];
    // Used when an element starts: the panels take their places at once instead of gliding in from
    // old values.
    if (settle) {
      p.X = tx[i], p.Y = ty[i];
      p.Blend = p.Shown ? 1.0f : 0.0f;
      continue;
    }
    // A full fade takes one second either way. A hidden panel keeps a falling Blend for that time,
    // and the Draw methods go by Blend, so it stays visible until it reaches 0.
    p.Blend = p.Shown ? std::min(p.Blend + seconds, 1.0f) : std::max(p.Blend - seconds, 0.0f);
    p.X = tx[i] + (p.X - tx[i]) * keep;
    p.Y = ty[i] + (p.Y - ty[i]) * keep;
  }
}

}  // namespace

// ---- Shared pieces -------------------------------------------------------------------

void LayoutPanelSlots(const PanelSlotInput* panels, int count, PanelSlots* out) {
  // The bounds start at the origin, which is also where the first shown panel goes.
  out->minX = out->minY = out->maxBottom = 0.0f;
  int prev = -1;
  for (int i = 0; i < count && i < 8; ++i) {
    const PanelSlotInput& p = panels[i];
    float x = 0.0f, y = 0.0f;
    // Panels are placed relative to the last shown one, so the panels after a hidden one close the
    // gap.
    if (prev >= 0) {
      const PanelSlotInput& q = panels[prev];
      // How many steps of the direction p needs to clear q on this axis; 1000000 stands for an
      // axis without movement. The smaller of the two counts, since clearing one axis is enough.
      // With q 100 wide and 30 high and the direction (0, 1), tx is 1000000 and ty 30, so p goes
      // 30 below q. A direction of (0, 0) puts p on q's own place.
      const float tx = p.dx > 0 ? q.width / p.dx : p.dx < 0 ? -p.width / p.dx : 1000000.0f;
      const float ty = p.dy > 0 ? q.height / p.dy : p.dy < 0 ? -p.height / p.dy : 1000000.0f;
      const float t = tx < ty ? tx : ty;
      x = out->x[prev] + p.dx * t;
      y = out->y[prev] + p.dy * t;
    }
    if (p.shown) {
      prev = i;
      out->minX = std::min(out->minX, x);
      out->minY = std::min(out->minY, y);
      out->maxBottom = std::max(out->maxBottom, y + p.height);
    } else {
      // A hidden panel waits one width to the left of the slot it would take, so it slides
      // sideways as it fades. It is left out of the bounds and does not become the predecessor.
      x -= p.width;
    }
    out->x[i] = x, out->y[i] = y;
  }
}

// Scales the alpha by m / 256 and keeps the colour. 0xFF112233 with m = 128 gives 0x7F112233.
// Shifting down first keeps the product within 32 bits for m up to 256, and the mask drops what
// the colour channels leave below the alpha.
uint32_t FadeTextColour(uint32_t colour, uint32_t m) {
  return (((colour >> 8) * m) & 0xFF000000u) | (colour & 0x00FFFFFFu);
}

// Mixes the four channels separately, alpha included: k = 0 gives a, k = 1 gives b. Channels 0 and
// 255 at k = 0.5 give 128.
uint32_t BlendArgb(uint32_t a, uint32_t b, float k) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
    out |= ByteOf(ca * (1.0f - k) + cb * k) << shift;
  }
  return out;
}

// Pushes the rectangle away from the list's centre as it fades. The distance grows with the square
// of what is missing from full alpha: 12.5 units at alpha 0.5, 50 at alpha 0.
void SlideAway(const HUDList& list, float alpha, float* x0, float* y0, float* x1, float* y1) {
  if (!(alpha < 1.0f)) return;
  const float cx = (*x0 + *x1) * 0.5f - list.UnitsWidth * 0.5f;
  const float cy = (*y0 + *y1) * 0.5f - list.UnitsHeight * 0.5f;
  const float len = std::sqrt(cx * cx + cy * cy);
  // An element centred on the list has no direction to leave in and stays put; this also avoids
  // the division by zero below.
  if (!(len > 0.000001f)) return;
  const float k = 50.0f * (1.0f - alpha) * (1.0f - alpha) / len;
  *x0 += cx * k, *x1 += cx * k;
  *y0 += cy * k, *y1 += cy * k;
}

void DrawPanelText(const char* text, float x, float y, float size, uint32_t colour, int32_t align) {
  // Nothing is drawn for a colour whose alpha has faded to 0, so callers need not test for it.
  if (!text || !*text || !(size > 0.0f) || (colour >> 24) == 0) return;
  DrawShadowedFontText(EngineFonts[kVecFont_BI], uint32_t(std::clamp(align, 0, 2)), text, x, y, size, colour,
                       true);
}

// Draws a number followed by its "/count" so that the pair lines up with the anchor. tx and ty
// turn reference units into the element's units.
void DrawCountedNumber(const CountedNumber& c, const char* number, const char* count, float tx, float ty) {
  const VecFont& font = EngineFonts[kVecFont_BI];
  // Measured in reference units at the base size, not at the current c.size, so a number that
  // swells during a blend does not push the count aside. countW, in contrast, already includes ty.
  const float w = GetFontTextWidth(number, font, c.baseSize);
  const float countW = GetFontTextWidth(count, font, c.countSize * ty);
  float x;
  // x becomes the left edge of the count. For alignment 0 the number's left edge sits on the
  // anchor: with anchor 10, tx 1, w 40 and offsetX -5, x is 55, and the number fills 10 to 50.
  // Alignment 1 centres the pair on the anchor; otherwise the count's right edge meets it.
  switch (c.countAlign) {
    case 0:
      x = c.anchorX + tx * (w - c.offsetX);
      break;
    case 1:
      x = c.anchorX + 0.5f * tx * (w - c.offsetX) - 0.5f * countW;
      break;
    default:
      x = c.anchorX - countW;
      break;
  }
  DrawPanelText(count, x, c.anchorY, c.countSize * ty, c.countColour, 0);
  // The centre of the number: its right edge at base size lies offsetX from the count's left edge.
  // Drawing it centred makes a change of c.size grow or shrink it about this point.
  const float nx = x + tx * (c.offsetX - w * 0.5f);
  const float ny = c.anchorY + ty * (c.offsetY - c.baseSize * 0.5f);
  if (!number || !*number || !(c.size * ty > 0.0f) || (c.colour >> 24) == 0) return;
  DrawShadowedFontText(font, kTextAlignCentre | kTextAlignMiddle, number, nx, ny, c.size * ty, c.colour,
                       true);
}

// ---- Layout scripts and sounds ---------------------------------------------------------

void LoadInfoTopLayout() {
  RecordSubsystemCall("LoadInfoTopLayout");
  RunLayoutScript("stdstuff\\info_top.lua", ReadInfoTop);
  // Has to follow the script run, since it checks the rectangles the script has just set.
  LogPanelsWithoutArea("info_top.lua", InfoTopLayout.Panels, kTopPanelNames, kInfoTopPanels);
}

void LoadInfoBtmLayout() {
  RecordSubsystemCall("LoadInfoBtmLayout");
  RunLayoutScript("stdstuff\\info_btm.lua", ReadInfoBtm);
  LogPanelsWithoutArea("info_btm.lua", InfoBtmLayout.Panels, kBtmPanelNames, kInfoBtmPanels);
}

void CreateInfoBtmSounds() {
  RecordSubsystemCall("CreateInfoBtmSounds");
  // Drops the sound of an earlier call first, so that calling this again does not leak it.
  ReleaseHUDSound(InfoBtmTimerSound);
  // The pointer is set even when no sound could be loaded; Play on such a holder does nothing.
  InfoBtmTimerSound = new HUDSound(InfoBtmLayout.SoundTimer);
}

void DestroyInfoBtmSounds() {
  RecordSubsystemCall("DestroyInfoBtmSounds");
  ReleaseHUDSound(InfoBtmTimerSound);
}

// ---- The top group -------------------------------------------------------------------

HUDElement_Info1::HUDElement_Info1(float scale) : Scale(scale) {
  Kind = kHudKindInfoTop;
}

void HUDElement_Info1::SelectPanels() {
  const bool mission = RaceInfo.Mission != 0;
  // In a mission the position appears only for race types 1 and 7, and never with a single car.
  Panels[kInfoPosition].Shown = CarCount >= 2 && (!mission || RaceType == 1 || RaceType == 7);
  Panels[kInfoLapTime].Shown = RaceLineLoaded() && RaceLineClosed && RaceInfo.TotalLaps > 1;
  // These are the two goal slots the bottom group's damage panel goes by, so in a mission with
  // such a limit the top panel gives way to it.
  const bool limited = RaceInfo.GoalValue[kGoalMaxCarDamage] != 0 ||
                       (RaceType == 16 && RaceInfo.GoalValue[kGoalMaxOppDamage] != 0);
  Panels[kInfoDamage].Shown = !(mission && limited);
}

void HUDElement_Info1::LayOut(bool settle, float seconds) {
  const InfoTopLayoutRecord& l = InfoTopLayout;
  PanelSlotInput in[kInfoTopPanels];
  for (int i = 0; i < kInfoTopPanels; ++i) {
    const InfoPanelLayout& p = l.Panels[i];
    in[i] = {Panels[i].Shown != 0, p.ElementWidth, p.ElementHeight, p.OffsetDir[0], p.OffsetDir[1]};
  }
  PanelSlots slots;
  LayoutPanelSlots(in, kInfoTopPanels, &slots);
  float tx[kInfoTopPanels], ty[kInfoTopPanels];
  for (int i = 0; i < kInfoTopPanels; ++i) {
    // Subtracting the minimum puts the leftmost shown panel at Offset[0]: with a minimum of -120
    // and an offset of 10, the slot at -120 moves to 10. The same holds for the topmost one.
    tx[i] = slots.x[i] + l.Offset[0] - slots.minX;
    ty[i] = slots.y[i] + l.Offset[1] - slots.minY;
  }
  FollowTargets(Panels, tx, ty, kInfoTopPanels, settle, seconds);
}

// The timer counts down in both directions, so the fade-in uses the complement. With a blend time
// of 0.5 and 0.125 left, a fade-out is at 0.25 and a fade-in at 0.75. Without a blend time the
// fade-out is invisible and the fade-in full at once.
float LapTimeOpacity(int32_t state, float timer) {
  const float T = InfoTopLayout.TimeBlendTime;
  switch (state) {
    case kTimeFadeOut:
    case kTimeFadeOutBest:
      return T > 0.0f ? std::clamp(timer / T, 0.0f, 1.0f) : 0.0f;
    case kTimeFadeIn:
      return T > 0.0f ? std::clamp(1.0f - timer / T, 0.0f, 1.0f) : 1.0f;
    default:
      return 1.0f;
  }
}

// The best-lap colour lasts through the fade-out, so the time does not change colour while it can
// still be seen.
uint32_t LapTimeColour(int32_t state) {
  return state == kTimeHoldBest || state == kTimeFadeOutBest ? InfoTopLayout.TimeColorBest
                                                             : InfoTopLayout.TimeColor;
}

namespace {

float LiveTime(const AutoStruct& car) {
  // Before the first lap begins the clock stands at 0.
  if (car.Race.Lap <= 0) return 0.0f;
  return LapsFinishRace ? car.Rules.LapTime : car.Race.RaceTime;
}

}  // namespace

// Steps the lap-time display on from a held lap through fade-out and fade-in back to the live
// time. Update calls it only when the lap has not changed, as a new lap sets the state itself.
void HUDElement_Info1::StepTimeState(float seconds) {
  const AutoStruct* car = WatchedCarOfList(Owner);
  const float T = InfoTopLayout.TimeBlendTime;
  const bool finished = car && car->Race.Lap > RaceInfo.TotalLaps;
  switch (TimeState) {
    case kTimeLive:
      ShownTime = car ? LiveTime(*car) : 0.0f;
      break;
    case kTimeHoldLap:
    case kTimeHoldBest:
      if (finished) break;  // the final lap's time stays
      TimeTimer -= seconds;
      if (TimeTimer <= 0.0f) {
        // A negative blend time skips both fades. With 0 the fades are still passed through, one
        // update each.
        TimeState = T < 0.0f ? kTimeLive : (TimeState == kTimeHoldLap ? kTimeFadeOut : kTimeFadeOutBest);
        TimeTimer = T < 0.0f ? 0.0f : T;
      }
      break;
    case kTimeFadeOut:
    case kTimeFadeOutBest:
      // ShownTime is left alone here, so the old lap time fades out and the live time takes over
      // only at the fade-in.
      TimeTimer -= seconds;
      if (TimeTimer <= 0.0f) {
        TimeState = kTimeFadeIn;
        TimeTimer = T;
      }
      break;
    case kTimeFadeIn:
      ShownTime = car ? LiveTime(*car) : 0.0f;
      TimeTimer -= seconds;
      if (TimeTimer <= 0.0f) {
        TimeState = kTimeLive;
        TimeTimer = 0.0f;
      }
      break;
    default:
      TimeState = kTimeLive;
      break;
  }
}

void HUDElement_Info1::Start() {
  HUDElement::Start();
  const AutoStruct* car = WatchedCarOfList(Owner);
  SelectPanels();
  // Both positions start equal and the timer at 0, so the first frame shows no change of place.
  ShownPosition = PreviousPosition = car ? car->Race.Position : 0;
  CarsShown = CarCount;
  PositionTimer = 0.0f;
  ShownTime = 0.0f;
  TimeState = kTimeLive;
  TimeTimer = 0.0f;
  // Taken from the car so that joining in a later lap does not count as finishing one.
  LapSeen = car ? car->Race.Lap : 0;
  DamagePercent = DamagePercentOf(car, true);
  LayOut(true, 0.0f);
  // Widens the element's rectangle over the shown panels, which needs the settled positions from
  // LayOut. SlideAway takes its direction from this rectangle's centre.
  for (int i = 0; i < kInfoTopPanels; ++i) {
    if (!Panels[i].Shown) continue;
    const InfoPanelLayout& p = InfoTopLayout.Panels[i];
    X1 = std::max(X1, X0 + Panels[i].X + p.ElementWidth);
    Y1 = std::max(Y1, Y0 + Panels[i].Y + p.ElementHeight);
  }
}

void HUDElement_Info1::Update(float seconds) {
  HUDElement::Update(seconds);
  if (Closing && Alpha <= 0.0f) {
    // A closing element deletes itself once it has faded out. No member may be touched afterwards,
    // and a caller walking the list needs the next pointer before it calls Update.
    delete this;
    return;
  }
  SelectPanels();
  const AutoStruct* car = WatchedCarOfList(Owner);
  const InfoTopLayoutRecord& l = InfoTopLayout;
  if (car) {
    if (car->Race.Position != ShownPosition) {
      // The old position is kept because Draw compares the two to choose between the look for a
      // gain and the one for a loss.
      PreviousPosition = ShownPosition;
      ShownPosition = car->Race.Position;
      PositionTimer = l.PosBlendTime;
    } else {
      PositionTimer = std::max(0.0f, PositionTimer - seconds);
    }
    CarsShown = CarCount;
    if (car->Race.Lap != LapSeen) {
      LapSeen = car->Race.Lap;
      const float last = car->Rules.LastLapTime;
      const float best = RaceInfo.BestLapTime;
      ShownTime = last;
      // A best lap must not be slower than the stored best and must beat the best of the previous
      // update. The second test is needed because BestLapTime may already hold this lap: with 61.2
      // just driven, 61.2 stored and 62.0 before, it counts; with 61.2 before, it only ties and
      // does not.
      if (car->Race.Lap > 1 && (best == 0.0f || !(best < last)) &&
          (PreviousBestLap == 0.0f || PreviousBestLap > last) && l.TimeHoldBestTime > 0.0f) {
        TimeState = kTimeHoldBest;
        TimeTimer = l.TimeHoldBestTime;
      } else if (car->Race.Lap > RaceInfo.TotalLaps) {
        // Set even with a hold time of 0: StepTimeState does not count down after the final lap,
        // so that time stays on show.
        TimeState = kTimeHoldLap;
        TimeTimer = l.TimeHoldTime;
      } else if (car->Race.Lap > 1 && l.TimeHoldTime > 0.0f) {
        TimeState = kTimeHoldLap;
        TimeTimer = l.TimeHoldTime;
      } else {
        // No completed lap or no hold time: replaces the last lap's time set above, so it does not
        // flash up for a frame.
        ShownTime = LiveTime(*car);
      }
    } else {
      StepTimeState(seconds);
    }
    DamagePercent = DamagePercentOf(car, true);
  }
  // Stored after the comparison, so the next update can tell a new lap from the best that stood
  // before it.
  PreviousBestLap = RaceInfo.BestLapTime;
  LayOut(false, seconds);
}

void HUDElement_Info1::Draw() {
  const float a = Alpha;
  if (!(a > 0.0f) || !Owner) return;
  // Copies, so the slide shifts only this drawing and leaves the element's rectangle in place.
  float x0 = X0, y0 = Y0, x1 = X1, y1 = Y1;
  SlideAway(*Owner, a, &x0, &y0, &x1, &y1);
  const InfoTopLayoutRecord& l = InfoTopLayout;
  gfx::Texture* texture = GlobalTextures[kTexInfoTop];

  PanelMap maps[kInfoTopPanels];
  bool drawn[kInfoTopPanels];
  // The backgrounds go first for the whole group, so no panel's background covers a neighbour's
  // text.
  for (int i = 0; i < kInfoTopPanels; ++i) {
    // Goes by Blend and not by Shown, to include panels still fading out. The area test must come
    // before MapPanel, which divides by the extents.
    drawn[i] = Panels[i].Blend != 0.0f && HasArea(l.Panels[i]);
    if (!drawn[i]) continue;
    maps[i] = MapPanel(l.Panels[i], x0, y0, Scale, Panels[i]);
    const uint32_t A = ByteOf(255.0f * a * Panels[i].Blend);
    DrawPanelQuad(maps[i], l.Panels[i].BgPosition, l.Panels[i].BgCoords, texture, A);
  }
  for (int i = 0; i < kInfoTopPanels; ++i) {
    if (!drawn[i]) continue;
    const float b = Panels[i].Blend;
    const uint32_t m = FactorOf(256.0f * a * b);
    const PanelMap& map = maps[i];
    const InfoPanelLayout& p = l.Panels[i];
    char label[256] = {};
    // Without the hook the label stays empty and DrawPanelText skips it.
    if (g_HudHooks.labelText) g_HudHooks.labelText(kTopLabelColumns[i], label, sizeof label);
    DrawPanelText(label, map.X(p.TextPosition[0]), map.Y(p.TextPosition[1]), p.TextSize * map.ty,
                  FadeTextColour(p.TextColor, m), p.TextAlign);
    char text[64], count[64];
    switch (i) {
      case kInfoPosition: {
        std::snprintf(text, sizeof text, "%i", ShownPosition);
        std::snprintf(count, sizeof count, "/%i", CarsShown);
        CountedNumber c{map.X(l.NumCarsPosition[0]),
                        map.Y(l.NumCarsPosition[1]),
                        l.NumCarsAlign,
                        l.NumCarsSize,
                        FadeTextColour(l.NumCarsColor, m),
                        l.PosOffset[0],
                        l.PosOffset[1],
                        l.PosSize1,
                        l.PosSize1,
                        l.PosColor1};
        if (l.PosBlendTime > 0.0f) {
          // k is 1 right after a change and falls to 0. Going from 4th to 3rd counts as better, so
          // the number starts at PosSize2 and PosColor2 and returns to the normal look; with a
          // blend time of 0.5 and 0.25 left it is halfway.
          const float k = std::clamp(PositionTimer / l.PosBlendTime, 0.0f, 1.0f);
          const bool better = ShownPosition < PreviousPosition;
          c.size = l.PosSize1 * (1.0f - k) + (better ? l.PosSize2 : l.PosSize3) * k;
          c.colour = BlendArgb(l.PosColor1, better ? l.PosColor2 : l.PosColor3, k);
        }
        // The fade comes after the blend, which sets the alpha anew from the layout's colours.
        c.colour = FadeTextColour(c.colour, m);
        DrawCountedNumber(c, text, count, map.tx, map.ty);
        break;
      }
      case kInfoLapTime: {
        FormatRaceTime(ShownTime, text, sizeof text);
        // The time has its own opacity on top of the panel's, so it can fade while the label and
        // background stay.
        const uint32_t mt = FactorOf(256.0f * b * LapTimeOpacity(TimeState, TimeTimer) * a);
        DrawPanelText(text, map.X(l.TimePosition[0]), map.Y(l.TimePosition[1]), l.TimeSize * map.ty,
                      FadeTextColour(LapTimeColour(TimeState), mt), l.TimeAlign);
        break;
      }
      default:
        std::snprintf(text, sizeof text, "%i%%", DamagePercent);
        DrawPanelText(text, map.X(l.DamPosition[0]), map.Y(l.DamPosition[1]), l.DamSize * map.ty,
                      FadeTextColour(l.DamColor, m), l.DamAlign);
        break;
    }
  }
  Flush2DBatch();
}

// ---- The bottom group --------------------------------------------------------------------

HUDElement_Info2::HUDElement_Info2() {
  Kind = kHudKindInfoBottom;
}

void HUDElement_Info2::SelectPanels() {
  const int32_t* goal = RaceInfo.GoalValue;
  Panels[kInfoBtmDamage].Shown =
      goal[kGoalMaxCarDamage] > 0 || (RaceType == 16 && goal[kGoalMaxOppDamage] > 0);
  Panels[kInfoBtmWaypoints].Shown = RaceType == 3 || WaypointObjectiveMode != 0;
  // One clock serves three conditions; ReadValues chooses which time it shows.
  Panels[kInfoBtmTime].Shown = RaceInfo.Goal3Limit > 0 || WaypointObjectiveMode == 2 || goal[4] > 0;
  Panels[kInfoBtmRamps].Shown = RaceInfo.NumRamps > 0;
  Panels[kInfoBtmCollisions].Shown = RaceInfo.HitCountMode != 0;
  Panels[kInfoBtmTankBooms].Shown = RaceInfo.TankBoomTarget > 0;
  Panels[kInfoBtmDamageCaused].Shown = RaceInfo.DamageCausedLimit > 0;
}

// Refreshes the values Draw shows. `blend` is false at the start, so the first values appear
// without the emphasis of a change.
void HUDElement_Info2::ReadValues(bool blend, float seconds) {
  const AutoStruct* car = WatchedCarOfList(Owner);
  // Not clamped to 0..100, so the figure can go on rising past 100.
  DamagePercent = DamagePercentOf(car, false);
  // Outside missions there is no limit. In race type 16 the limit comes from the kGoalMaxOppDamage
  // slot once HandoverDone is set, otherwise from kGoalMaxCarDamage.
  if (!RaceInfo.Mission)
    DamageLimit = 0;
  else if (RaceType == 16 && HandoverDone)
    DamageLimit = RaceInfo.GoalValue[kGoalMaxOppDamage];
  else
    DamageLimit = RaceInfo.GoalValue[kGoalMaxCarDamage];

  int32_t values[kInfoCounters][2] = {};
  const int32_t first = RouteCountOffset;
  // Gates before the offset do not count. With an offset of 1 and 6 active route entries there are
  // 5 waypoints, and LastGate 3 shows as 3 - 1 + 1 = 3. A finished car shows the full number, and
  // the maximum never drops below 1.
  const int32_t waypoints = std::max(1, ActiveRouteCount - first);
  values[kCounterWaypoints][1] = waypoints;
  if (car)
    values[kCounterWaypoints][0] =
        (car->Flags & CF_Finished) ? waypoints : std::max(0, car->Race.LastGate - first + 1);
  values[kCounterRamps][0] = RaceInfo.RampsDone;
  values[kCounterRamps][1] = RaceInfo.NumRamps;
  // The hit counters of the cars of the race only: the objective's indices
  // are not trusted to lie in range.
  const bool hitInRace = HitCar >= 0 && HitCar < CarCount && HitCar < kCarSlots;
  const bool targetInRace = TargetCar >= 0 && TargetCar < CarCount && TargetCar < kCarSlots;
  values[kCounterCollisions][0] =
      hitInRace && targetInRace ? CarArray[HitCar].Contacts.OpponentHits[TargetCar] : 0;
  values[kCounterCollisions][1] = HitsRequired;
  values[kCounterTankBooms][0] = RaceInfo.TankBooms;
  values[kCounterTankBooms][1] = RaceInfo.TankBoomTarget;
  for (int k = 0; k < kInfoCounters; ++k) {
    InfoCounter& c = Counters[k];
    c.Maximum = values[k][1];
    // Only a change of the value restarts the emphasis; a new maximum is taken over silently.
    if (values[k][0] != c.Value) {
      c.Value = values[k][0];
      c.Timer = blend ? InfoBtmLayout.Counters[k].NumBlendTime : 0.0f;
    } else {
      c.Timer = std::max(0.0f, c.Timer - seconds);
    }
  }

  const int32_t slot4 = RaceInfo.GoalValue[4];
  float left = 0.0f;
  if (car) {
    // Goal3Limit has precedence, and the car's TimeLeft also serves when neither limit is set.
    // Otherwise slot 4 counts in tenths: 900 gives 90.0, less the race time once the first lap has
    // begun.
    if (RaceInfo.Goal3Limit > 0 || slot4 <= 0)
      left = car->Race.TimeLeft;
    else
      left = float(slot4) * 0.1f - (car->Race.Lap > 0 ? car->Race.RaceTime : 0.0f);
  }
  // Never negative or non-finite, which the floor comparison in Update and the time text rely on.
  TimeLeft = std::isfinite(left) ? std::max(left, 0.0f) : 0.0f;
  DamageCaused = RaceInfo.DamageCaused;
  DamageCausedLimit = RaceInfo.DamageCausedLimit;
}

void HUDElement_Info2::LayOut(bool settle, float seconds) {
  const InfoBtmLayoutRecord& l = InfoBtmLayout;
  PanelSlotInput in[kInfoBtmPanels];
  for (int i = 0; i < kInfoBtmPanels; ++i) {
    const InfoPanelLayout& p = l.Panels[i];
    in[i] = {Panels[i].Shown != 0, p.ElementWidth, p.ElementHeight, p.OffsetDir[0], p.OffsetDir[1]};
  }
  PanelSlots slots;
  LayoutPanelSlots(in, kInfoBtmPanels, &slots);
  float tx[kInfoBtmPanels], ty[kInfoBtmPanels];
  for (int i = 0; i < kInfoBtmPanels; ++i) {
    tx[i] = slots.x[i] + l.Offset[0] - slots.minX;
    // Anchors the group at the bottom: the lowest shown panel ends at the element's height plus
    // Offset[1]. With height 100, offset -5 and maxBottom 60, a slot at 30 moves to 65, so a panel
    // 30 high ends at 95.
    ty[i] = slots.y[i] + (Y1 - Y0) + l.Offset[1] - slots.maxBottom;
  }
  FollowTargets(Panels, tx, ty, kInfoBtmPanels, settle, seconds);
}

void HUDElement_Info2::Start() {
  HUDElement::Start();
  // Set before ReadValues, which uses the two indices to look up the hit counter.
  HitCar = 0, TargetCar = 1, HitsRequired = 0;
  SelectPanels();
  ReadValues(false, 0.0f);
  LayOut(true, 0.0f);
}

void HUDElement_Info2::Update(float seconds) {
  HUDElement::Update(seconds);
  if (Closing && Alpha <= 0.0f) {
    delete this;
    return;
  }
  // Kept from the last update, as ReadValues overwrites TimeLeft.
  const float before = TimeLeft;
  SelectPanels();
  ReadValues(true, seconds);
  // Plays once for each update that passes a whole second below the limit. With a limit of 10,
  // going from 9.02 to 8.98 plays, while 8.98 to 8.95 does not. The last step from 0.01 to 0 is
  // silent, as both round down to 0.
  if (Panels[kInfoBtmTime].Shown && TimeLeft < InfoBtmLayout.TimerSoundNumSeconds &&
      std::floor(before) > std::floor(TimeLeft) && InfoBtmTimerSound)
    InfoBtmTimerSound->Play();
  LayOut(false, seconds);
}

// Picks the colour by falling through the thresholds from the highest down, so they are expected
// in descending order.
uint32_t TimeLeftColour(float t) {
  const InfoBtmLayoutRecord& l = InfoBtmLayout;
  const uint32_t* c = l.TimeColor;
  if (t >= l.TimeThreshold2) return c[0];
  // Each blend begins at its threshold and runs down over the blend time: with threshold 30 and
  // blend time 2, 29 seconds left gives an even mix. The test for a positive time keeps the
  // division valid.
  if (t > l.TimeThreshold2 - l.TimeBlendTime2 && l.TimeBlendTime2 > 0.0f)
    return BlendArgb(c[0], c[1], (l.TimeThreshold2 - t) / l.TimeBlendTime2);
  if (t >= l.TimeThreshold3) return c[1];
  if (t > l.TimeThreshold3 - l.TimeBlendTime3 && l.TimeBlendTime3 > 0.0f)
    return BlendArgb(c[1], c[2], (l.TimeThreshold3 - t) / l.TimeBlendTime3);
  if (t > 0.0f && t < l.TimeThreshold4) {
    // Pulses between the last two colours. Rounding the threshold up gives a whole number of
    // cycles, so the pulse starts and ends on c[2] without a jump. With a threshold of 10 there is
    // one cycle a second: k is 0 at 9.0 and 1 at 9.5.
    const float k = 0.5f - 0.5f * std::cos(6.2831855f * std::ceil(l.TimeThreshold4) * t / l.TimeThreshold4);
    return BlendArgb(c[2], c[3], k);
  }
  return c[2];
}

void HUDElement_Info2::Draw() {
  const float a = Alpha;
  if (!(a > 0.0f) || !Owner) return;
  float x0 = X0, y0 = Y0, x1 = X1, y1 = Y1;
  SlideAway(*Owner, a, &x0, &y0, &x1, &y1);
  const InfoBtmLayoutRecord& l = InfoBtmLayout;
  gfx::Texture* texture = GlobalTextures[kTexInfoBtm];

  PanelMap maps[kInfoBtmPanels];
  bool drawn[kInfoBtmPanels];
  // Kept from the background pass, so the icons fade exactly with their backgrounds.
  uint32_t alphas[kInfoBtmPanels];
  for (int i = 0; i < kInfoBtmPanels; ++i) {
    drawn[i] = Panels[i].Blend != 0.0f && HasArea(l.Panels[i]);
    if (!drawn[i]) continue;
    maps[i] = MapPanel(l.Panels[i], x0, y0, 1.0f, Panels[i]);
    alphas[i] = ByteOf(255.0f * a * Panels[i].Blend);
    DrawPanelQuad(maps[i], l.Panels[i].BgPosition, l.Panels[i].BgCoords, texture, alphas[i]);
  }
  // A pass of its own after the backgrounds, so a neighbour's background cannot cover an icon.
  for (int i = 0; i < kInfoBtmPanels; ++i)
    if (drawn[i])
      DrawPanelQuad(maps[i], l.Panels[i].IconPosition, l.Panels[i].IconCoords, texture, alphas[i]);

  char number[32], count[32];
  for (int i = 0; i < kInfoBtmPanels; ++i) {
    if (!drawn[i]) continue;
    const PanelMap& map = maps[i];
    const uint32_t m = FactorOf(256.0f * a * Panels[i].Blend);
    int counter = -1;
    for (int k = 0; k < kInfoCounters; ++k)
      if (kCounterPanels[k] == i) counter = k;
    if (counter >= 0) {
      const InfoCounter& v = Counters[counter];
      const InfoCounterLayout& c = l.Counters[counter];
      std::snprintf(number, sizeof number, "%i", v.Value);
      std::snprintf(count, sizeof count, "/%i", v.Maximum);
      CountedNumber n{map.X(c.CountPosition[0]),
                      map.Y(c.CountPosition[1]),
                      c.CountAlign,
                      c.CountSize,
                      FadeTextColour(c.CountColor, m),
                      c.NumOffset[0],
                      c.NumOffset[1],
                      c.NumSize1,
                      c.NumSize1,
                      c.NumColor1};
      if (c.NumBlendTime > 0.0f) {
        // k falls from 1 to 0 after a change. Unlike the position, a counter has one emphasised
        // look, whether it rose or fell.
        const float k = std::clamp(v.Timer / c.NumBlendTime, 0.0f, 1.0f);
        n.size = c.NumSize1 * (1.0f - k) + c.NumSize2 * k;
        n.colour = BlendArgb(c.NumColor1, c.NumColor2, k);
      }
      n.colour = FadeTextColour(n.colour, m);
      DrawCountedNumber(n, number, count, map.tx, map.ty);
      continue;
    }
    if (i == kInfoBtmTime) {
      FormatRaceTime(TimeLeft, number, sizeof number);
      DrawPanelText(number, map.X(l.TimePosition[0]), map.Y(l.TimePosition[1]), l.TimeSize * map.ty,
                    FadeTextColour(TimeLeftColour(TimeLeft), m), l.TimeAlign);
      continue;
    }
    const bool caused = i == kInfoBtmDamageCaused;
    const InfoLimitLayout& d = caused ? l.DamageCaused : l.Damage;
    int32_t value = DamagePercent, limit = DamageLimit;
    if (caused) {
      value = DamageCaused, limit = DamageCausedLimit;
      // Thousands, rounded up: 1 and 1000 both show 1, and 1001 shows 2. The sum is taken in 64
      // bits because adding 999 could overflow 32. The limit below is cut off instead, so 25000
      // reads "/25K".
      std::snprintf(number, sizeof number, "%i", int32_t((int64_t(value) + 999) / 1000));
      std::snprintf(count, sizeof count, "/%iK", limit / 1000);
    } else {
      std::snprintf(number, sizeof number, "%i", value);
      std::snprintf(count, sizeof count, "/%i%%", limit);
    }
    // Size and base size are equal, so this number never swells. Its colour changes only above the
    // limit; a value equal to it keeps DamColor1. The comparison uses the raw values, not the
    // thousands in the text.
    CountedNumber n{map.X(d.MaxPosition[0]),
                    map.Y(d.MaxPosition[1]),
                    d.MaxAlign,
                    d.MaxSize,
                    FadeTextColour(d.MaxColor, m),
                    d.DamOffset[0],
                    d.DamOffset[1],
                    d.DamSize,
                    d.DamSize,
                    FadeTextColour(value > limit ? d.DamColor2 : d.DamColor1, m)};
    DrawCountedNumber(n, number, count, map.tx, map.ty);
  }
  Flush2DBatch();
}

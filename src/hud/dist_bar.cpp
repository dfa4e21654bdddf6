/*
 * Draws a gauge of the distance between two cars and keeps its state from frame to frame.
 * LoadDistInfoLayout fills the shared DistInfoLayout from a script; ShowDistanceBar then takes its
 * element size from there and puts the bar into view 0's list. Update measures the distance,
 * smooths it and runs the pulse timers, and Draw picks the bar layout from the limits and mode and
 * turns the smoothed distance into a place along the range. The same limits and mode must go to
 * the layout, range, blend and out-of-band functions, as each tests them again for itself.
 */
#include "hud/dist_bar.h"

#include <lua.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "hud/hud_element.h"
#include "hud/hud_startup.h"
#include "hud/info_panels.h"
#include "hud/layout_script.h"
#include "hud/race_hud.h"
#include "render/batch2d.h"
#include "render/engine_fonts.h"
#include "render/font_text.h"
#include "render/textures.h"
#include "state/car_record.h"
#include "state/race_info.h"
#include "state/views.h"

// Update and Draw read this record afresh each time, so a reload shows at once; the width and
// height are the exception, as ShowDistanceBar copies them into the bar's rectangle.
DistInfoLayoutRecord DistInfoLayout;

namespace {

// The order must be that of the kFreeBar to kApproachBar values, since ReadDistInfo uses one index
// for the name and for Bars.
const char* const kBarNames[kDistBarLayouts] = {"FreeBar",   "MinBar",    "MaxBar",
                                                "MinMaxBar", "EscapeBar", "ApproachBar"};

// An integer key (a number, truncated).
void Integer(LayoutReader& r, const char* key, int32_t* value) {
  float v = 0;
  if (r.Number(key, &v)) *value = std::isfinite(v) ? int32_t(std::clamp(v, -1.0e9f, 1.0e9f)) : 0;
}

void ReadCar(LayoutReader& r, DistCarLayout& c) {
  r.List("CarCoords", c.CarCoords, 4);
  r.List("CarPosMin", c.CarPosMin, 4);
  std::copy_n(c.CarPosMin, 4, c.CarPosMax);
  r.List("CarPosMax", c.CarPosMax, 4);
  r.Switch("DamOut", &c.DamOut);
  Integer(r, "DamRelTo", &c.DamRelTo);
  r.List("DamOffset", c.DamOffset, 2);
  r.Alignment("DamAlign", &c.DamAlign);
  r.Number("DamSize", &c.DamSize);
  r.Colour("DamColor", &c.DamColor);
  r.EnterGroup("DamLimited");
  Integer(r, "MaxRelTo", &c.MaxRelTo);
  r.List("MaxOffset", c.MaxOffset, 2);
  r.Alignment("MaxAlign", &c.MaxAlign);
  r.Number("MaxSize", &c.MaxSize);
  r.Colour("MaxColor", &c.MaxColor);
  // Inside DamLimited the keys DamOffset and DamSize are read again into fields of their own, so
  // both must stay between EnterGroup and LeaveGroup.
  r.List("DamOffset", c.LimitDamOffset, 2);
  r.Number("DamSize", &c.LimitDamSize);
  if (!r.InGroupThatIsMissing()) {
    c.DamColor1 = c.MaxColor;
    r.Colour("DamColor1", &c.DamColor1);
    c.DamColor2 = c.DamColor1;
    r.Colour("DamColor2", &c.DamColor2);
  }
  r.LeaveGroup();
  r.Switch("DistOut", &c.DistOut);
  Integer(r, "DistRelTo", &c.DistRelTo);
  r.List("DistOffset", c.DistOffset, 2);
  r.Alignment("DistAlign", &c.DistAlign);
  r.Number("DistSize", &c.DistSize);
  r.Colour("DistColor", &c.DistColor);
  // Each colour falls back to the one before it, so the order of these reads matters: with
  // CarColor1 alone given, all three are equal and the marker neither blends nor pulses visibly.
  c.CarColor[0] = 0xFFFFFFFFu;
  r.Colour("CarColor1", &c.CarColor[0]);
  c.CarColor[1] = c.CarColor[0];
  r.Colour("CarColor2", &c.CarColor[1]);
  c.CarColor[2] = c.CarColor[1];
  r.Colour("CarColor3", &c.CarColor[2]);
  c.Threshold = 20.0f;
  r.Number("Threshold", &c.Threshold);
  c.Interval = 0.5f;
  r.Number("Interval", &c.Interval);
}

void ReadDistInfo(LayoutReader& r) {
  DistInfoLayoutRecord& l = DistInfoLayout;
  ReadLayoutSpace(r, l.ReferenceRect, &l.ElementWidth, &l.ElementHeight);
  if (!r.List("BgCoords", l.BgCoords, 4)) r.List("BackgroundCoords", l.BgCoords, 4);
  std::copy_n(l.ReferenceRect, 4, l.BgPosition);
  r.List("BgPosition", l.BgPosition, 4);
  for (int b = 0; b < kDistBarLayouts; ++b) {
    r.EnterGroup(kBarNames[b]);
    if (!r.InGroupThatIsMissing()) {
      DistBarLayout& bar = l.Bars[b];
      // Both switches are cleared for a group that is present, so a marker writes its damage or
      // distance when its car's table asks for it, and a reload can turn them off.
      for (DistCarLayout& c : bar.Cars) c.DamOut = c.DistOut = 0;
      r.List("BarCoords", bar.BarCoords, 4);
      r.List("BarPosition", bar.BarPosition, 4);
      r.List("MinTextPosition", bar.MinTextPosition, 2);
      r.Alignment("MinTextAlign", &bar.MinTextAlign);
      r.Number("MinTextSize", &bar.MinTextSize);
      r.Colour("MinTextColor", &bar.MinTextColor);
      r.List("MaxTextPosition", bar.MaxTextPosition, 2);
      r.Alignment("MaxTextAlign", &bar.MaxTextAlign);
      r.Number("MaxTextSize", &bar.MaxTextSize);
      r.Colour("MaxTextColor", &bar.MaxTextColor);
      const char* cars[2] = {"Car1", "Car2"};
      for (int c = 0; c < 2; ++c) {
        r.EnterGroup(cars[c]);
        if (!r.InGroupThatIsMissing()) ReadCar(r, bar.Cars[c]);
        r.LeaveGroup();
      }
    }
    r.LeaveGroup();
  }
}

AutoStruct* RaceCar(int32_t index) {
  return index >= 0 && index < CarCount && index < kCarSlots ? &CarArray[index] : nullptr;
}

// Car 1 is the player's car, or the drone it steers while that is out.
AutoStruct* BarCar(int32_t index, int which) {
  AutoStruct* car = RaceCar(index);
  return which == 0 ? FollowedCar(car) : car;
}

int32_t PercentOf(const AutoStruct* car) {
  if (!car || !std::isfinite(car->Race.Damage)) return 0;
  return int32_t(std::clamp(std::floor(car->Race.Damage), 0.0f, 100.0f));
}

// Outside the keep-band mode the sense is reversed: with a minimum of 300 a distance of 310 counts
// as out, and a maximum counts when there is no minimum, with distances below it out. The
// comparisons are strict, so a distance equal to a limit is not out.
bool OutOfBand(float d, float minimum, float maximum, uint8_t mode) {
  if (mode == kDistKeepBand) return d < minimum || (maximum > 0.0f && d > maximum);
  return (minimum > 0.0f && d > minimum) || (minimum <= 0.0f && maximum > 0.0f && d < maximum);
}

uint32_t Byte(float v) {
  return uint32_t(std::clamp(std::floor(v + 0.5f), 0.0f, 256.0f));
}

}  // namespace

// ---- The layout script -----------------------------------------------------------------

void LoadDistInfoLayout() {
  RecordSubsystemCall("LoadDistInfoLayout");
  RunLayoutScript("stdstuff\\distinfo.lua", ReadDistInfo);
  const float* r = DistInfoLayout.ReferenceRect;
  if (r[2] == r[0] || r[3] == r[1])
    DebugLog("distinfo.lua: the reference rectangle has no area; the distance bar is not drawn\n");
}

// ---- Bar layouts, ranges and marker colours ------------------------------------------

int DistBarLayoutFor(float minimum, float maximum, uint8_t mode) {
  const bool hasMin = minimum > 0.0f, hasMax = maximum > 0.0f;
  if (mode == kDistKeepBand) {
    if (hasMin && hasMax) return kMinMaxBar;
    if (hasMax) return kMaxBar;
    if (hasMin) return kMinBar;
    return kFreeBar;
  }
  if (hasMin) return kEscapeBar;
  if (hasMax) return kApproachBar;
  return kFreeBar;
}

// An open end gets 500 m of room: in the keep-band mode a minimum of 30 alone gives 30 to 530, and
// in the other mode a maximum of 200 alone gives 200 to 700. A minimum in that other mode gives 0
// up to it, and the maximum is ignored.
void DistBarRange(float minimum, float maximum, uint8_t mode, float* low, float* high) {
  if (mode == kDistKeepBand) {
    *low = minimum;
    *high = maximum > 0.0f ? maximum : minimum + 500.0f;
  } else if (minimum > 0.0f) {
    *low = 0.0f, *high = minimum;
  } else {
    *low = maximum, *high = maximum + 500.0f;
  }
}

float DistBarFraction(float distance, float low, float high) {
  if (!(high > low)) return 1.0f;  // a range without length: its end
  if (!std::isfinite(distance)) return 0.0f;
  // With a range of 30 to 250, 85 m gives 55 / 220 = 0.25; the clamp holds the marker at an end
  // outside it.
  return (std::clamp(distance, low, high) - low) / (high - low);
}

// Inside the limits the blend rises from 0 at Threshold metres before a limit to 1 at the limit:
// in the keep-band mode with a minimum of 30 and a threshold of 20, 40 m gives index 0 and blend
// 0.5. Past the limit the index becomes 1 and the blend follows the cosine pulse, 0 at the ends of
// the period and 1 halfway. The index stops at 1 because Draw also reads the next of the three
// colours.
void DistMarkerBlend(const DistCarLayout& car, float d, float minimum, float maximum, uint8_t mode,
                     float timer, int32_t* index, float* blend) {
  int32_t i = 0;
  float k = 0.0f;
  const float T = car.Threshold;
  // Without a period the markers do not pulse.
  const float P = car.Interval > 0.0f ? 0.5f - 0.5f * std::cos(6.2831855f * timer / car.Interval) : 0.0f;
  if (minimum > 0.0f) {
    if (mode == kDistKeepBand) {
      if (d < minimum)
        i = 1, k = P;
      else if (T > 0.0f && d < minimum + T)
        k = 1.0f - (d - minimum) / T;
    } else {
      if (d > minimum)
        i = 1, k = P;
      else if (T > 0.0f && d > minimum - T)
        k = 1.0f - (minimum - d) / T;
    }
  }
  if (maximum > 0.0f) {
    if (mode == kDistKeepBand) {
      if (d > maximum)
        i = 1, k = P;
      else if (T > 0.0f && d > maximum - T)
        k = std::max(k, 1.0f - (maximum - d) / T);
    } else {
      if (d < maximum)
        i = 1, k = P;
      else if (T > 0.0f && d < maximum + T)
        k = 1.0f - (d - maximum) / T;
    }
  }
  *index = i;
  *blend = std::isfinite(k) ? k : 0.0f;
}

// ---- The element -----------------------------------------------------------------------

HUDElement_Dist2::HUDElement_Dist2() {
  Kind = kHudKindDistance;
}

float HUDElement_Dist2::CurrentDistance() const {
  const AutoStruct* a = BarCar(CarIndex[0], 0);
  const AutoStruct* b = BarCar(CarIndex[1], 1);
  if (!a || !b) return 0.0f;
  const Vec3 d = a->Body.position - b->Body.position;
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return std::isfinite(length) ? length : 0.0f;
}

void HUDElement_Dist2::Start() {
  HUDElement::Start();
  // Starting the smoothed value at the true distance keeps the marker from gliding in from zero.
  Distance = Smoothed = CurrentDistance();
  Whole = std::floor(Distance + 0.5f);
  DamagePercent[0] = PercentOf(BarCar(CarIndex[0], 0));
  DamagePercent[1] = PercentOf(BarCar(CarIndex[1], 1));
  DamageLimit[0] = RaceInfo.GoalValue[kGoalMaxCarDamage];
  DamageLimit[1] = RaceInfo.GoalValue[kGoalMaxOppDamage];
  PulseTimer[0] = PulseTimer[1] = 0.0f;
}

void HUDElement_Dist2::Update(float seconds) {
  HUDElement::Update(seconds);
  // A closing bar stays until its Alpha has run out; the return is needed because the object no
  // longer exists after the delete.
  if (Closing && Alpha <= 0.0f) {
    delete this;
    return;
  }
  const float d = CurrentDistance();
  Distance = d;
  // The gap to the true distance shrinks to a tenth in a second at any frame rate: with the cars
  // still, 50 m of lag is about 15.8 m after half a second and 5 m after a whole one.
  Smoothed = d + (Smoothed - d) * std::pow(0.1f, seconds);
  Whole = std::floor(d + 0.5f);

  // The target close behind the watched car lets the mirror show.
  const AutoStruct* a = BarCar(CarIndex[0], 0);
  const AutoStruct* b = BarCar(CarIndex[1], 1);
  const ViewRecord* view = CurrentView ? CurrentView : &Views[0];
  if (a && b && d <= 50.0f && CarIndex[0] == view->WatchedCar) {
    const Vec3 to = b->Body.position - a->Body.position;
    // The sign of the dot product with this row of the rotation tells the side: a negative one
    // puts the target behind. The flag is only set here, not cleared.
    const float* row = a->Body.rotation.m + 6;
    if (to.x * row[0] + to.y * row[1] + to.z * row[2] < 0.0f) MirrorTargetBehind = 1;
  }

  DamagePercent[0] = PercentOf(a);
  DamagePercent[1] = PercentOf(b);

  const DistBarLayout& bar = DistInfoLayout.Bars[DistBarLayoutFor(Minimum, Maximum, Mode)];
  const bool out = OutOfBand(d, Minimum, Maximum, Mode);
  for (int c = 0; c < 2; ++c) {
    float& t = PulseTimer[c];
    t -= seconds;
    if (t >= 0.0f) continue;
    const float interval = bar.Cars[c].Interval;
    // Adding the interval to the overshoot keeps the period exact, so -0.02 with an interval of
    // 0.5 gives 0.48; a frame longer than the interval restarts it whole. Once back within the
    // limits the running period finishes and the timer rests at 0, where the pulse is 0.
    t = out ? (t + interval >= 0.0f ? t + interval : interval) : 0.0f;
  }
}

void HUDElement_Dist2::Draw() {
  const float a = Alpha;
  const DistInfoLayoutRecord& l = DistInfoLayout;
  const float* ref = l.ReferenceRect;
  if (!(a > 0.0f) || !Owner || ref[2] == ref[0] || ref[3] == ref[1]) return;
  float x0 = X0, y0 = Y0, x1 = X1, y1 = Y1;
  SlideAway(*Owner, a, &x0, &y0, &x1, &y1);
  // The cap matters because 256 shifted into the top byte would leave an alpha of zero.
  const uint32_t A = std::min(Byte(255.0f * a), 255u);
  const uint32_t m = Byte(256.0f * a);
  const float tx = (x1 - x0) / (ref[2] - ref[0]), ty = (y1 - y0) / (ref[3] - ref[1]);
  auto X = [&](float u) { return x0 + tx * (u - ref[0]); };
  auto Y = [&](float v) { return y0 + ty * (v - ref[1]); };
  gfx::Texture* texture = GlobalTextures[kTexDistInfo];
  const uint32_t white = A << 24 | 0xFFFFFFu;

  DrawQuad2D(white, texture, X(l.BgPosition[0]), Y(l.BgPosition[1]), X(l.BgPosition[2]), Y(l.BgPosition[3]),
             l.BgCoords[0], l.BgCoords[1], l.BgCoords[2], l.BgCoords[3], true);
  const DistBarLayout& bar = l.Bars[DistBarLayoutFor(Minimum, Maximum, Mode)];
  float low = 0.0f, high = 0.0f;
  DistBarRange(Minimum, Maximum, Mode, &low, &high);
  const float f = DistBarFraction(Smoothed, low, high);
  DrawQuad2D(white, texture, X(bar.BarPosition[0]), Y(bar.BarPosition[1]), X(bar.BarPosition[2]),
             Y(bar.BarPosition[3]), bar.BarCoords[0], bar.BarCoords[1], bar.BarCoords[2], bar.BarCoords[3],
             true);

  char text[64];
  if (Minimum > 0.0f) {
    std::snprintf(text, sizeof text, "min: %i m", int32_t(std::floor(std::min(Minimum, 1.0e9f) + 0.5f)));
    DrawPanelText(text, X(bar.MinTextPosition[0]), Y(bar.MinTextPosition[1]), bar.MinTextSize * ty,
                  FadeTextColour(bar.MinTextColor, m), bar.MinTextAlign);
  }
  if (Maximum > 0.0f) {
    const int32_t v = int32_t(std::floor(std::min(Maximum, 1.0e9f) + 0.5f));
    std::snprintf(text, sizeof text, Mode == kDistKeepBand ? "max: %i m" : "%i m", v);
    DrawPanelText(text, X(bar.MaxTextPosition[0]), Y(bar.MaxTextPosition[1]), bar.MaxTextSize * ty,
                  FadeTextColour(bar.MaxTextColor, m), bar.MaxTextAlign);
  }

  float rects[2][4];
  for (int c = 0; c < 2; ++c) {
    const DistCarLayout& car = bar.Cars[c];
    // The marker's place comes from the smoothed distance and its colour from the true one, so the
    // colour answers at once while the marker glides. At f = 0.25 the marker is a quarter of the
    // way from CarPosMin to CarPosMax.
    for (int k = 0; k < 4; ++k) rects[c][k] = car.CarPosMin[k] * (1.0f - f) + car.CarPosMax[k] * f;
    int32_t index = 0;
    float k = 0.0f;
    DistMarkerBlend(car, Distance, Minimum, Maximum, Mode, PulseTimer[c], &index, &k);
    uint32_t colour =
        k <= 0.0f ? car.CarColor[index] : BlendArgb(car.CarColor[index], car.CarColor[index + 1], k);
    colour = FadeTextColour(colour, m);
    DrawQuad2D(colour, texture, X(rects[c][0]), Y(rects[c][1]), X(rects[c][2]), Y(rects[c][3]),
               car.CarCoords[0], car.CarCoords[1], car.CarCoords[2], car.CarCoords[3], true);
  }

  // The texts hang from a corner of their marker.
  for (int c = 0; c < 2; ++c) {
    const DistCarLayout& car = bar.Cars[c];
    const float* r = rects[c];
    auto anchor = [&](int32_t corner, const float* offset, float* ax, float* ay) {
      *ax = X((corner & 1) ? r[2] : r[0]) + offset[0] * tx;
      *ay = Y((corner & 2) ? r[3] : r[1]) + offset[1] * ty;
    };
    float ax, ay;
    if (car.DamOut && DamageLimit[c] == 0) {
      std::snprintf(text, sizeof text, "%i%%", DamagePercent[c]);
      anchor(car.DamRelTo, car.DamOffset, &ax, &ay);
      DrawPanelText(text, ax, ay, car.DamSize * ty, FadeTextColour(car.DamColor, m), car.DamAlign);
    } else if (car.DamOut) {
      char count[32];
      std::snprintf(text, sizeof text, "%i", DamagePercent[c]);
      std::snprintf(count, sizeof count, "/%i%%", DamageLimit[c]);
      anchor(car.MaxRelTo, car.MaxOffset, &ax, &ay);
      const uint32_t colour = DamagePercent[c] > DamageLimit[c] ? car.DamColor2 : car.DamColor1;
      CountedNumber n{ax,
                      ay,
                      car.MaxAlign,
                      car.MaxSize,
                      FadeTextColour(car.MaxColor, m),
                      car.LimitDamOffset[0],
                      car.LimitDamOffset[1],
                      car.LimitDamSize,
                      car.LimitDamSize,
                      FadeTextColour(colour, m)};
      DrawCountedNumber(n, text, count, tx, ty);
    }
    if (car.DistOut) {
      std::snprintf(text, sizeof text, "%i m", int32_t(std::clamp(Whole, -1.0e9f, 1.0e9f)));
      anchor(car.DistRelTo, car.DistOffset, &ax, &ay);
      DrawPanelText(text, ax, ay, car.DistSize * ty, FadeTextColour(car.DistColor, m), car.DistAlign);
    }
  }
  Flush2DBatch();
}

// ---- What an objective does ------------------------------------------------------------

HUDElement_Dist2* ShowDistanceBar(int32_t targetCar, float minimum, float maximum, uint8_t mode) {
  HUDList& list = Views[0].ViewHud;
  // The old bar is told to close, not deleted, so it removes itself in its own Update while the
  // new one is already in the list.
  if (HUDElement* old = FindHudElement(list, kHudKindDistance)) old->Closing = 1;
  auto* bar = new HUDElement_Dist2;
  const DistInfoLayoutRecord& l = DistInfoLayout;
  bar->X0 = list.SafeRectUnits[0];
  bar->X1 = bar->X0 + l.ElementWidth;
  bar->Y0 = list.UnitsHeight * 0.5f - l.ElementHeight * 0.5f;
  bar->Y1 = list.UnitsHeight * 0.5f + l.ElementHeight * 0.5f;
  bar->CarIndex[0] = PlayerCarIndex;
  bar->CarIndex[1] = targetCar;
  bar->Minimum = minimum;
  bar->Maximum = maximum;
  bar->Mode = mode;
  // Once inserted, the bar is the list's and deletes itself when closed; a refused one still
  // belongs to this function.
  if (list.Insert(bar, nullptr)) return bar;
  delete bar;
  return nullptr;
}

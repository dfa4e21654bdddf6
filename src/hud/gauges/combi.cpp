/*
 * Draws a car's speed, engine speed, nitro and gear as one gauge and keeps the eased values behind
 * it. Start copies the watched car's values and links the gauge to a new speed-limit display.
 * Update then moves the values and the rev scale towards the car and runs the gear and hint
 * timers, and Draw reads the results. Positions are in the layout units of CombiLayout, which a
 * LayoutMapping turns into the current rectangle. CreateCombiSounds takes its names from the same
 * record, so the layout must be loaded before it.
 */
#include "hud/gauges/combi.h"

#include <algorithm>
#include <cmath>

#include "cars/car_record.h"
#include "cars/drivetrain.h"
#include "frame/call_trace.h"
#include "hud/hud_element.h"
#include "hud/hud_sound.h"
#include "hud/hud_startup.h"
#include "render/batch2d.h"
#include "render/textures.h"
#include "state/race_info.h"

HUDSound* CombiBlendInSound = nullptr;
HUDSound* CombiBlendOutSound = nullptr;

namespace {

// The next multiple of `step` at or above k (k >= 0).
int FirstMultiple(int k, int step) {
  return (k + step - 1) / step * step;
}

// value + (shown - value) x mul^t: the share `mul` of the distance is left
// after one second, whatever the frame rate.
float Approach(float shown, float value, float mul, float t) {
  // With mul 0.01, a frame of 0.5 s leaves 0.1 of the distance and a second one leaves 0.01, the
  // same as a single frame of 1 s. A mul of 1 never moves.
  return value + float(double(shown - value) * std::pow(double(mul), double(t)));
}

void DrawRect(const LayoutMapping& map, gfx::Texture* texture, const float position[4], const float coords[4],
              uint32_t colour) {
  float r[4];
  map.Map(position, r);
  DrawQuad2D(colour, texture, r[0], r[1], r[2], r[3], coords[0], coords[1], coords[2], coords[3], true);
}

void DrawNitroGauge(const LayoutMapping& map, gfx::Texture* texture, float shown, uint32_t alpha,
                    uint32_t alpha256, float opacity) {
  const CombiNitroLayout& l = CombiLayout.Nitro;
  const Dial dial = MakeDial(map, l.CenterPosition, texture);
  const bool on = RaceInfo.NitroAllowed != 0;
  const int segments = l.Segments;
  const int before = DialCapSlices(l.ScaleCoords[0], l.ScaleCoords[1], segments);
  const int after = DialCapSlices(l.ScaleCoords[2], l.ScaleCoords[1], segments);
  // StepFraction is 1 / NumSteps, so 0.2 gives back 5 steps. With 11 degrees per step from -45, an
  // amount of 0.5 puts the needle at 0.5 x 5 x 11 - 45 = -17.5 degrees.
  const float steps = 1.0f / l.StepFraction;
  const float step = l.StepAngle;
  if (on)
    DrawDialNeedle(dial, shown * steps * step + l.MinAngle, l.NeedleInnerRadius, l.NeedleOuterRadius,
                   l.NeedleCoords, WhiteAt(alpha));
  // The needle is issued before the mask is set, the scale, letters and overlay after it, so
  // moving this call changes what the mask applies to.
  SetDialMask(texture, map, l.MaskPosition, l.MaskCoords);
  const uint32_t scale = WhiteAt(on ? alpha : alpha / 2);
  const float delta = step / float(segments);
  // Starting earlier by the slices of the first end piece makes the middle piece begin at
  // MinAngle. The angle runs on through all three loops, which joins the pieces.
  float a = l.MinAngle - float(before) * delta;
  for (int j = 0; j < before; ++j, a += delta)
    DrawDialScaleSegment(dial, a, a + delta, l.ScaleInnerRadius, l.ScaleOuterRadius, l.ScaleCoords[0], j,
                         before, scale);
  // Segments and steps may each be 64, a product of 4096, so the clamp bounds the loop. The
  // defaults give 3 x 5 = 15 slices.
  const int middle = std::clamp(int(float(segments) * steps), 0, kMaxDialSegments);
  for (int k = 0; k < middle; ++k, a += delta)
    DrawDialScaleSegment(dial, a, a + delta, l.ScaleInnerRadius, l.ScaleOuterRadius, l.ScaleCoords[1],
                         k % segments, segments, scale);
  for (int j = 0; j < after; ++j, a += delta)
    DrawDialScaleSegment(dial, a, a + delta, l.ScaleInnerRadius, l.ScaleOuterRadius, l.ScaleCoords[2], j,
                         after, scale);
  const uint32_t letters = ScaledColour(l.TextColor, on ? alpha256 : DialAlpha256(0.5f * opacity));
  DrawDialGlyph(dial, l.CharECoords, l.MinAngle, l.TextSize, l.TextOuterRadius, letters);
  DrawDialGlyph(dial, l.CharFCoords, l.MaxAngle, l.TextSize, l.TextOuterRadius, letters);
  DrawRect(map, texture, l.OverlayPosition, l.OverlayCoords, scale);
  ClearDialMask();
}

// The colour of the rev scale at `revs`.
uint32_t ByLine(float revs, float yellow, float red, const uint32_t colours[3]) {
  if (revs < yellow) return colours[0];
  return revs < red ? colours[1] : colours[2];
}

void DrawRevCounter(const HUDElement_Combi& g, const LayoutMapping& map, gfx::Texture* texture,
                    uint32_t alpha, uint32_t alpha256, float bottom) {
  const CombiRevLayout& l = CombiLayout.Touring;
  const Dial dial = MakeDial(map, l.CenterPosition, texture);
  const float o = g.RevScaleOffset;
  const int segments = l.Segments;
  DialSegmentRange range =
      DialScrollingSegments(l.MinAngleDraw, l.MaxAngleDraw, l.StepSize, l.StepAngle, segments, o);
  const int cap = DialCapSlices(l.ScaleCoords[2], l.ScaleCoords[1], segments);
  // Slices below zero show the end piece, which has only `cap` slices, so the range must not reach
  // further down. Slice -cap takes picture slice 0, and slice -1 takes cap - 1, next to the zero
  // mark.
  range.k0 = std::max(range.k0, -cap);
  DrawDialNeedle(dial, (g.ShownRevs - o) / l.StepSize * l.StepAngle, l.NeedleInnerRadius, l.NeedleOuterRadius,
                 l.NeedleCoords, WhiteAt(alpha));
  SetDialMask(texture, map, l.MaskPosition, l.MaskCoords);
  const uint32_t scale[3] = {ScaledColour(l.ScaleColor, alpha256), ScaledColour(l.ScaleColor2, alpha256),
                             ScaledColour(l.ScaleColor3, alpha256)};
  for (int k = range.k0; k < range.k1; ++k) {
    const float a0 = DialSegmentAngle(k, l.StepSize, l.StepAngle, segments, o);
    const float a1 = DialSegmentAngle(k + 1, l.StepSize, l.StepAngle, segments, o);
    // The needle's formula turned round gives the engine speed at the slice's far end. A slice has
    // one colour, so with 8 segments per 1000 rpm the colour changes in steps of 125 rpm.
    const uint32_t colour = ByLine(a1 / l.StepAngle * l.StepSize + o, g.YellowLine, g.RedLine, scale);
    if (k < 0)
      DrawDialScaleSegment(dial, a0, a1, l.ScaleInnerRadius, l.ScaleOuterRadius, l.ScaleCoords[2], cap + k,
                           cap, colour);
    else
      DrawDialScaleSegment(dial, a0, a1, l.ScaleInnerRadius, l.ScaleOuterRadius, l.ScaleCoords[1],
                           k % segments, segments, colour);
  }
  const uint32_t text[3] = {ScaledColour(l.TextColor, alpha256), ScaledColour(l.TextColor2, alpha256),
                            ScaledColour(l.TextColor3, alpha256)};
  // Numbers are printed in hundreds of rpm: a step of 1000 gives 10, 20, 30. The angle below is
  // taken from the printed number, so the text stands at the speed it names.
  const uint32_t hundreds = uint32_t(std::max(0.0f, std::floor(l.StepSize / 100 + 0.5f)));
  for (int k = FirstMultiple(std::max(range.k0, 0), segments); k < range.k1; k += segments) {
    const uint32_t i = uint32_t(k / segments);
    const uint32_t shown = hundreds * i;
    DrawDialNumber(dial, shown, (float(shown) * 100 - o) / l.StepSize * l.StepAngle, l.DigitsCoords,
                   l.TextSize, l.TextSpacing, l.TextOuterRadius,
                   ByLine(float(i) * l.StepSize, g.YellowLine, g.RedLine, text), bottom);
  }
  DrawRect(map, texture, l.OverlayPosition, l.OverlayCoords, WhiteAt(alpha));
  ClearDialMask();
}

void DrawGear(const HUDElement_Combi& g, const LayoutMapping& map, gfx::Texture* texture, uint32_t alpha256) {
  const CombiGearLayout& l = CombiLayout.Gear;
  const float* glyph;
  uint32_t colour;
  if (g.ShownGear < 0) {
    glyph = l.CharRCoords;
    colour = l.TextColorR;
  } else if (g.ShownGear == 0) {
    glyph = l.CharNCoords;
    colour = l.TextColorN;
  } else {
    glyph = l.DigitsCoords[g.ShownGear % 10];
    colour = l.TextColor;
    if (g.ShiftHintTimer > 0 && l.BlendTimeHint > 0)
      colour = MixColour(l.TextColor, l.TextColorHint, g.ShiftHintTimer / l.BlendTimeHint);
  }
  colour = ScaledColour(colour, alpha256);
  float height = l.TextSize;
  // The timer starts at BlendTime, so a new gear appears at TextSize2 and shrinks to TextSize.
  // With sizes 32 and 48 and 0.5 s, 0.25 s left gives 32 + 16 / 0.5 x 0.25 = 40.
  if (l.BlendTime > 0.000001f) height += (l.TextSize2 - l.TextSize) / l.BlendTime * g.GearBlendTimer;
  const float half = height / (glyph[3] - glyph[1]) * (glyph[2] - glyph[0]) / 2;
  const float x = l.CenterPosition[0], y = l.CenterPosition[1];
  DrawQuad2D(colour, texture, map.X(x - half), map.Y(y - height / 2), map.X(x + half), map.Y(y + height / 2),
             glyph[0], glyph[1], glyph[2], glyph[3], true);
}

}  // namespace

gfx::Texture* CombiTexture() {
  return GlobalTextures[kTexTachoCombi];
}

float RevLine(float maxRevs, float relative, float roundTo, float offset) {
  // For 7000 rpm, 0.8, 500 and 10: 5600 + 250 = 5850, less the remainder 350 is 5500, less 10 is
  // 5490. The offset makes a mark at 5500 count as past the line. roundTo must not be 0.
  const float x = maxRevs * relative + roundTo / 2;
  return x - std::fmod(x, roundTo) - offset;
}

float SpeedometerOffset(float v) {
  const CombiSpeedLayout& l = CombiLayout.Speed;
  const float vmax = (l.MaxAngle - l.MinAngle) / l.StepAngle * l.StepSize;
  const float b = l.BlendSize;
  // This is the speed that lies at MaxAngle; the return converts it to the speed at angle 0.
  float c;
  // With a BlendSize of 0 these two tests cover every number, so the division by 2 * b is not
  // reached.
  if (v >= vmax + b) {
    c = v;
  } else if (v <= vmax - b) {
    c = vmax;
  } else {
    // q runs from 0 to 1 over the blend and is also the slope of the curve, so the scale starts to
    // move gently and joins c = v without a jerk. With vmax 40 and b 20, speed 40 gives q = 0.5
    // and c = 20 x 0.25 + 40 = 45.
    const float q = (v - (vmax - b)) / (2 * b);
    c = b * q * q + vmax;
  }
  return c - l.MaxAngle / l.StepAngle * l.StepSize;
}

void DrawSpeedometer(const LayoutMapping& map, gfx::Texture* texture, float v, const SpeedometerLook& look) {
  const CombiSpeedLayout& l = CombiLayout.Speed;
  const Dial dial = MakeDial(map, l.CenterPosition, texture);
  const float o = SpeedometerOffset(v);
  const int segments = l.Segments;
  DialSegmentRange range =
      DialScrollingSegments(look.minAngleDraw, look.maxAngleDraw, l.StepSize, l.StepAngle, segments, o);
  const int cap = DialCapSlices(l.ScaleCoords[0], l.ScaleCoords[1], segments);
  range.k0 = std::max(range.k0, -cap);
  DrawDialNeedle(dial, (v - o) / l.StepSize * l.StepAngle, l.NeedleInnerRadius, l.NeedleOuterRadius,
                 l.NeedleCoords, look.needleColour);
  SetDialMask(texture, map, look.maskPosition, look.maskCoords);
  for (int k = range.k0; k < range.k1; ++k) {
    const float a0 = DialSegmentAngle(k, l.StepSize, l.StepAngle, segments, o);
    const float a1 = DialSegmentAngle(k + 1, l.StepSize, l.StepAngle, segments, o);
    if (k < 0)
      DrawDialScaleSegment(dial, a0, a1, l.ScaleInnerRadius, l.ScaleOuterRadius, l.ScaleCoords[0], cap + k,
                           cap, look.scaleColour);
    else
      DrawDialScaleSegment(dial, a0, a1, l.ScaleInnerRadius, l.ScaleOuterRadius, l.ScaleCoords[1],
                           k % segments, segments, look.scaleColour);
  }
  const int k0 = std::max(range.k0, 0);
  const int step = int(l.StepSize);
  // Intermediate numbers between the step numbers; none when the segments
  // leave no room for them.
  const int sub = l.TextSubSteps > 0 ? segments / (l.TextSubSteps + 1) : 0;
  if (sub > 0) {
    const uint32_t colour = ScaledColour(l.TextColor2, look.textAlpha256);
    for (int k = FirstMultiple(k0, sub); k < range.k1; k += sub) {
      if (k % segments == 0) continue;
      // With a step of 20, 8 segments and 1 sub-step, sub is 4: slice 4 shows 20 / 2 x 1 = 10 and
      // slice 12 shows 30. Slices 0, 8 and 16 are left to the loop below.
      const int value = step / (l.TextSubSteps + 1) * (k / sub);
      DrawDialNumber(dial, uint32_t(value), (float(value) - o) / l.StepSize * l.StepAngle, l.DigitsCoords2,
                     l.TextSize2, l.TextSpacing2, l.TextOuterRadius2, colour, look.bottom);
    }
  }
  const uint32_t colour = ScaledColour(l.TextColor, look.textAlpha256);
  for (int k = FirstMultiple(k0, segments); k < range.k1; k += segments) {
    const int value = k / segments * step;
    DrawDialNumber(dial, uint32_t(value), (float(value) - o) / l.StepSize * l.StepAngle, l.DigitsCoords,
                   l.TextSize, l.TextSpacing, l.TextOuterRadius, colour, look.bottom);
  }
  ClearDialMask();
}

// ---- The element ----------------------------------------------------------------------

HUDElement_Combi::~HUDElement_Combi() {
  // The display points back at this gauge, so the link is cleared before the gauge's memory goes.
  if (MarkerDisplay) MarkerDisplay->Gauge = nullptr;
}

void HUDElement_Combi::Start() {
  HUDElement::Start();
  if (const AutoStruct* car = WatchedCarOfList(Owner)) {
    // Taking the values directly keeps the needles from sweeping up from 0 in the first frames.
    ShownSpeed = car->State.SpeedShown;
    ShownRevs = car->Drive.EngineRpm;
    ShownNitro = car->Race.NitroAmount;
    ShownGear = car->Drive.Gear;
    const CombiRevLayout& l = CombiLayout.Touring;
    YellowLine = RevLine(car->Drive.MaxRpm, l.YelloLineRelative, l.YelloLineRoundTo, l.YelloLineOffset);
    RedLine = RevLine(car->Drive.MaxRpm, l.RedLineRelative, l.RedLineRoundTo, l.RedLineOffset);
  }
  const CombiRevLayout& t = CombiLayout.Touring;
  // This puts 0 rpm at MaxAngle: 1000 rpm per -20 degrees and a MaxAngle of 50 give an offset of
  // 2500.
  RevScaleOffset = -(t.StepSize / t.StepAngle * t.MaxAngle);
  GearBlendTimer = 0;
  ShiftHintTimer = 0;

  // The speed-limit display, placed by its layout in the safe rectangle.
  const CombiMarkerLayout& m = CombiLayout.SpeedMarker;
  const float* s = Owner->SafeRectUnits;
  const float cx = s[0] + (s[2] - s[0]) * m.ElementPosRel[0];
  const float cy = s[1] + (s[3] - s[1]) * m.ElementPosRel[1];
  auto* display = new HUDElement_SpeedMarker;
  display->X0 = cx - m.ElementWidth / 2;
  display->X1 = cx + m.ElementWidth / 2;
  display->Y0 = cy - m.ElementHeight / 2;
  display->Y1 = cy + m.ElementHeight / 2;
  display->Gauge = this;
  MarkerDisplay = display;
  // Both links are set before the insertion, so code it runs can already use them. A refused
  // display still belongs to this function, which cuts both links before deleting it.
  if (!Owner->Insert(display, this)) {
    MarkerDisplay = nullptr;
    display->Gauge = nullptr;
    delete display;
  }
}

void HUDElement_Combi::Update(float t) {
  HUDElement::Update(t);
  if (Closing && Alpha == 0) {
    // No member may be touched after this, so the return must follow at once.
    delete this;
    return;
  }
  const AutoStruct* car = WatchedCarOfList(Owner);
  if (!car) return;
  const CombiLayoutRecord& l = CombiLayout;
  ShownSpeed = Approach(ShownSpeed, car->State.SpeedShown, l.Speed.ErrorMul, t);
  ShownRevs = Approach(ShownRevs, car->Drive.EngineRpm, l.Touring.NeedleErrMul, t);
  ShownNitro = Approach(ShownNitro, car->Race.NitroAmount, l.Nitro.ErrorMul, t);

  // The rev scale follows the needle so that it stays in the middle of its
  // arc; 0 rpm never passes MaxAngle and the maximum never MinAngle.
  const CombiRevLayout& r = l.Touring;
  const float k = r.StepSize / r.StepAngle;
  const float maxRevs = car->Drive.MaxRpm;
  // The default k is -50 rpm per degree and the middle of the arc is 17.5 degrees, so 3000 rpm
  // gives 3000 + 875 = 3875. The bounds are then 2500 and, for a maximum of 7000 rpm, 6250; if
  // they cross, the second one wins.
  float target = ShownRevs - (r.MinAngle + r.MaxAngle) * k / 2;
  target = std::max(target, -k * r.MaxAngle);
  target = std::min(target, maxRevs - k * r.MinAngle);
  RevScaleOffset = Approach(RevScaleOffset, target, r.ScaleErrMul, t);
  // The scale eases more slowly than the needle, so it can lag behind. This drags it along to hold
  // the needle within its arc: with k = -50 and 3000 rpm shown, the offset must lie between 2250
  // and 5500.
  RevScaleOffset = std::max(std::min(RevScaleOffset, ShownRevs - k * r.MaxAngle), ShownRevs - k * r.MinAngle);
  YellowLine = RevLine(maxRevs, r.YelloLineRelative, r.YelloLineRoundTo, r.YelloLineOffset);
  RedLine = RevLine(maxRevs, r.RedLineRelative, r.RedLineRoundTo, r.RedLineOffset);

  const int32_t gear = car->Drive.Gear;
  if (gear != ShownGear) {
    GearBlendTimer = l.Gear.BlendTime;
    // The frame of a change leaves before the countdown, so the new gear is first drawn at its
    // full starting size. The old gear's hint does not carry over.
    ShiftHintTimer = 0;
    ShownGear = gear;
    return;
  }
  GearBlendTimer = std::max(GearBlendTimer - t, 0.0f);
  if (ShownGear <= 0) return;
  // The up-shift hint: the next gear would turn the wheels harder. The top
  // gear has no next one.
  const float* ratio = car->Drive.GearRatios;
  const int g = ShownGear;
  bool harder = false;
  // The ratio of gear g is in slot g + 1. The test keeps slot g + 2 inside the array and 0 out of
  // the division below.
  if (g + 2 < kGearSlots && ratio[g + 1] != 0) {
    const float e = car->Drive.EngineRpm;
    // At the same road speed the next gear turns the engine at e x next ratio / current ratio. For
    // 4000 rpm and ratios 2 and 1.5 that is 3000 rpm. Engine torques of 200 now and 300 then
    // compare as 400 against 450 at the wheels, which raises the hint.
    const float next = GetEngineTorque(car, e * ratio[g + 2] / ratio[g + 1], 1.0f) * ratio[g + 2];
    harder = next > GetEngineTorque(car, e, 1.0f) * ratio[g + 1];
  }
  ShiftHintTimer += harder ? t : -t;
  ShiftHintTimer = std::min(std::max(ShiftHintTimer, 0.0f), std::max(l.Gear.BlendTimeHint, 0.0f));
}

void HUDElement_Combi::Draw() {
  gfx::Texture* texture = CombiTexture();
  float alpha = Alpha;
  if (!(alpha > 0) || !texture) return;
  float rect[4] = {X0, Y0, X1, Y1};
  if (alpha < 1) DialFlyIn(rect, alpha, Owner->UnitsWidth, Owner->UnitsHeight);
  if (MarkerDisplay && MarkerDisplay->Blend > 0) {
    const float b = MarkerDisplay->Blend;
    if (b >= 1) return;
    const float display[4] = {MarkerDisplay->X0, MarkerDisplay->Y0, MarkerDisplay->X1, MarkerDisplay->Y1};
    DialBlendRect(rect, display, b);
    // At a blend of 0.25 the gauge keeps 0.75 of its opacity; at 1 nothing would be left, hence
    // the return above.
    alpha *= 1 - b;
  }
  const uint32_t a = DialAlphaByte(alpha), a256 = DialAlpha256(alpha);
  const CombiLayoutRecord& l = CombiLayout;
  const LayoutMapping map = MakeLayoutMapping(l.ReferenceRect, rect);

  DrawRect(map, texture, l.BgPosition, l.BgCoords, WhiteAt(a));
  SpeedometerLook look{l.Speed.MinAngleDraw, l.Speed.MaxAngleDraw, WhiteAt(a), WhiteAt(a), a256,
                       l.Speed.MaskPosition, l.Speed.MaskCoords,   rect[3]};
  DrawSpeedometer(map, texture, ShownSpeed, look);
  DrawNitroGauge(map, texture, ShownNitro, a, a256, alpha);
  DrawRevCounter(*this, map, texture, a, a256, rect[3]);
  DrawGear(*this, map, texture, a256);
  Flush2DBatch();
}

// ---- Sounds ---------------------------------------------------------------------------

void CreateCombiSounds() {
  RecordSubsystemCall("CreateCombiSounds");
  ReleaseHUDSound(CombiBlendInSound);
  ReleaseHUDSound(CombiBlendOutSound);
  CombiBlendInSound = new HUDSound(CombiLayout.SoundBlendIn);
  CombiBlendOutSound = new HUDSound(CombiLayout.SoundBlendOut);
}

void DestroyCombiSounds() {
  RecordSubsystemCall("DestroyCombiSounds");
  ReleaseHUDSound(CombiBlendInSound);
  ReleaseHUDSound(CombiBlendOutSound);
}

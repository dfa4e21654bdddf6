/*
 * Update asks SpeedLimitOfCar for the watched car's limit and turns the answer into a few moving
 * values: how far the display is shown, where the marker stands, and how it turns and pulses. Draw
 * reads those values together with the gauge's rectangle and shown speed, and changes none of
 * them. Both place the limit on the speedometer scale through MarkerAngle, whose offset comes from
 * the shown speed, so the marker can shift while the limit stays the same. Closing and opacity are
 * copied from the gauge, which holds a pointer back to this element.
 */
#include "hud/gauges/speed_marker.h"

#include <algorithm>
#include <cmath>

#include "hud/gauges/combi.h"
#include "hud/gauges/speed_limit.h"
#include "hud/hud_element.h"
#include "hud/hud_sound.h"
#include "render/batch2d.h"
#include "state/car_record.h"

namespace {

// Moves `value` toward `target` by at most `step`.
float Toward(float value, float target, float step) {
  if (value < target) return std::min(value + step, target);
  return std::max(value - step, target);
}

void Play(HUDSound* sound) {
  if (sound) sound->Play();
}

// The marker's angle on the speedometer for a limit, before the range.
float MarkerAngle(float limit, float offset) {
  const CombiSpeedLayout& l = CombiLayout.Speed;
  // The offset is the speed that sits at angle zero. With StepSize 20, StepAngle 0.5 and an offset
  // of 40, a limit of 80 lands at 40 / 20 x 0.5 = 1.0.
  return (limit - offset) / l.StepSize * l.StepAngle;
}

// How far the marker turns: up to a quarter turn clockwise for a limit
// below its range, anticlockwise above it, building up over the blend area.
float TurnTarget(float m) {
  const CombiMarkerLayout& l = CombiLayout.SpeedMarker;
  const CombiSpeedLayout& s = CombiLayout.Speed;
  float x;
  if (l.MarkerTurnBlendArea > 0) {
    // Both distances are converted from angle back to speed units, and only the end that was
    // passed gives a positive one. With a blend area of 10 and a limit 5 units below the range, x
    // is 0.5, so the marker turns by 45 degrees.
    const float d1 = (l.MarkerMinAngle - m) / s.StepAngle * s.StepSize / l.MarkerTurnBlendArea;
    const float d2 = (m - l.MarkerMaxAngle) / s.StepAngle * s.StepSize / l.MarkerTurnBlendArea;
    x = std::clamp(std::max(d1, d2), 0.0f, 1.0f);
    if (m >= l.MarkerMaxAngle) x = -x;
  } else {
    x = m < l.MarkerMinAngle ? 1.0f : m > l.MarkerMaxAngle ? -1.0f : 0.0f;
  }
  return x * 1.5707964f;
}

uint32_t PercentAlpha(float percent, float a) {
  return DialAlphaByte(percent * a);
}

}  // namespace

float SpeedMarkerHoldBack() {
  const CombiMarkerLayout& l = CombiLayout.SpeedMarker;
  // Update raises a negative blend at the fade-in rate while a limit is known. An offset of 1 and
  // a fade-out time of 2 give -0.5, which a fade-in time of 2 seconds brings to 0 after one
  // second.
  return l.MarkerFadeOutTime > 0 ? -l.SplineBaseFadeInOffset / l.MarkerFadeOutTime : 0.0f;
}

HUDElement_SpeedMarker::~HUDElement_SpeedMarker() {
  // The gauge must not keep a pointer to a deleted display; if it already points to another one,
  // that link stays.
  if (Gauge && Gauge->MarkerDisplay == this) Gauge->MarkerDisplay = nullptr;
}

void HUDElement_SpeedMarker::Start() {
  HUDElement::Start();
  PulsePhase = 0;
  TurnAngle = 0;
  const AutoStruct* car = WatchedCarOfList(Owner);
  const CarSpeedLimit limit = SpeedLimitOfCar(car, RaceLineLimitStyle::kRoundedToFive);
  if (limit.known) {
    // A limit at the start shows at once, without fade or sound.
    Blend = 1;
    LimitValue = limit.value;
  } else {
    Blend = SpeedMarkerHoldBack();
    LimitValue = car ? car->Script.SpeedMarkerValue : 0.0f;
  }
}

void HUDElement_SpeedMarker::Update(float t) {
  if (!Gauge || Prev != Gauge) {
    // The object is gone after this, so the return must follow before any member is touched.
    delete this;
    return;
  }
  Closing = Gauge->Closing;
  Alpha = Gauge->Alpha;
  if (Closing && Alpha == 0) {
    delete this;
    return;
  }
  const CombiMarkerLayout& l = CombiLayout.SpeedMarker;
  const CarSpeedLimit limit = SpeedLimitOfCar(WatchedCarOfList(Owner), RaceLineLimitStyle::kRoundedToFive);
  const bool known = limit.known;
  if (limit.scripted && Blend < 0) Blend = 0;  // a script's limit is not held back
  // A road limit that does not count still sets hasTarget, so the value can follow it while the
  // display is hidden. With no target at all the last value stays.
  const float target = limit.hasTarget ? limit.value : LimitValue;
  // Blend still holds last frame's result here. A visible marker glides to a new limit, a hidden
  // one jumps to it, and one that is fading out stays where it was.
  if (Blend > 0 && known)
    LimitValue = Toward(LimitValue, target, l.MarkerSpeed * t);
  else if (Blend <= 0)
    LimitValue = target;

  const float b = Blend;
  // Neither branch runs when the limit is lost while Blend is 0 or below, so a partly served
  // hold-back keeps its progress until a limit returns.
  if (known && b < 1) {
    const float in = l.MarkerFadeInTime;
    Blend = std::min(b + (in > 0 ? t / in : 1.0f), 1.0f);
    // The sound point lies in this frame's part of the fade, its start
    // excluded, so a frame that ends on the point does not play it twice.
    const float at = in > 0 ? std::min(CombiLayout.SoundBlendInStart / in, 1.0f) : 0.0f;
    // With the point at 0.25, a frame going from 0.2 to 0.3 plays the sound. With the point at 0
    // it plays on the first step above 0.
    if (at > 0 ? b < at && at <= Blend : b <= 0 && 0 < Blend) Play(CombiBlendInSound);
  } else if (!known && b > 0) {
    const float out = l.MarkerFadeOutTime;
    float next = b - (out > 0 ? t / out : 1.0f);
    // The small threshold catches float residue, so the fade ends cleanly and the hold-back begins
    // in the same frame.
    if (next < 0.000001f) next = SpeedMarkerHoldBack();
    const float at = out > 0 ? std::max(1 - CombiLayout.SoundBlendOutStart / out, 0.0f) : 1.0f;
    // A fade-out that starts below the point makes no sound, because b has to lie above it.
    if (at < 1 ? next <= at && at < b : b >= 1 && next < 1) Play(CombiBlendOutSound);
    Blend = next;
  }

  const float turn = TurnTarget(MarkerAngle(LimitValue, SpeedometerOffset(Gauge->ShownSpeed)));
  if (Blend > 0) {
    PulsePhase -= l.MarkerInterval > 0 ? t / l.MarkerInterval : 1.0f;
    // While the marker is turned the phase wraps, so -0.25 becomes 0.75. Once the turn target is 0
    // the running pulse finishes and the phase rests at 0.
    if (PulsePhase < 0) PulsePhase = turn != 0 ? PulsePhase - std::floor(PulsePhase) : 0.0f;
    TurnAngle = Toward(TurnAngle, turn, l.MarkerTurnSpeed * t);
  } else {
    PulsePhase = 0;
    // A hidden marker takes its full turn at once, so it does not swing round when it appears.
    TurnAngle = l.MarkerTurnSpeed > 0 ? turn : 0.0f;
  }
}

void HUDElement_SpeedMarker::Draw() {
  gfx::Texture* texture = CombiTexture();
  if (!(Blend > 0) || !Gauge || !texture) return;
  const float alpha = Alpha;
  if (!(alpha > 0)) return;
  // From the gauge's place (flown in with it) toward its own.
  float rect[4] = {Gauge->X0, Gauge->Y0, Gauge->X1, Gauge->Y1};
  if (alpha < 1) DialFlyIn(rect, alpha, Owner->UnitsWidth, Owner->UnitsHeight);
  const float own[4] = {X0, Y0, X1, Y1};
  // The mapping below is built from the blended rectangle, so the whole speedometer moves and
  // scales with it.
  DialBlendRect(rect, own, Blend);
  const float a = Blend * alpha;
  const CombiLayoutRecord& layout = CombiLayout;
  const CombiMarkerLayout& l = layout.SpeedMarker;
  const LayoutMapping map = MakeLayoutMapping(layout.ReferenceRect, rect);

  float bg[4];
  map.Map(l.BgPosition, bg);
  DrawQuad2D(WhiteAt(PercentAlpha(l.BgAlphaPercentage, a)), texture, bg[0], bg[1], bg[2], bg[3],
             l.BgCoords[0], l.BgCoords[1], l.BgCoords[2], l.BgCoords[3], true);
  const float speed = Gauge->ShownSpeed;
  const SpeedometerLook look{l.MinAngleDraw,
                             l.MaxAngleDraw,
                             WhiteAt(PercentAlpha(l.NeedleAlphaPercentage, a)),
                             WhiteAt(PercentAlpha(l.ScaleAlphaPercentage, a)),
                             DialAlpha256(l.TextAlphaPercentage * a),
                             l.MaskPosition,
                             l.MaskCoords,
                             rect[3]};
  DrawSpeedometer(map, texture, speed, look);

  // The marker on the scale at the limit, held within its range, turned and
  // pulsing while the limit lies beyond it.
  float m = MarkerAngle(LimitValue, SpeedometerOffset(speed));
  if (m < l.MarkerMinAngle) m = l.MarkerMinAngle;
  if (m >= l.MarkerMaxAngle) m = l.MarkerMaxAngle;
  const Dial dial = MakeDial(map, layout.Speed.CenterPosition, texture);
  float centre[2];
  dial.Point(m, (l.MarkerOuterRadius + l.MarkerInnerRadius) / 2, centre);
  // This dial is centred on the marker itself, midway between its two radii, so TurnAngle spins
  // the marker in place instead of moving it along the scale.
  const Dial marker{map, centre[0], centre[1], texture};
  const float half = (l.MarkerOuterRadius - l.MarkerInnerRadius) / 2;
  // Phase 0 gives weight 0 and phase 0.5 gives weight 1, so a resting marker shows an unmixed
  // colour.
  const float w = 0.5f - 0.5f * std::cos(6.2831853f * PulsePhase);
  const uint32_t a256 = DialAlpha256(a);
  DrawDialNeedle(marker, m + TurnAngle, -half, half, l.MarkerCoords,
                 ScaledColour(MixColour(l.MarkerColor1, l.MarkerColor2, w), a256));

  // A text colour of 0 turns the number off. The clamp below keeps the value non-negative before
  // the unsigned conversion and within six digits, which fit the array.
  if (l.TextColor != 0) {
    uint8_t digits[10];
    const int count =
        DialDigits(uint32_t(std::clamp(std::floor(LimitValue + 0.5f), 0.0f, 999999.0f)), digits);
    const float width = DialDigitsWidth(digits, count, l.DigitsCoords, l.TextSize, l.TextSpacing);
    DrawDialDigits(map, texture, digits, count, l.DigitsCoords, l.TextSize, l.TextSpacing,
                   centre[0] - width * map.sx / 2, centre[1] - l.TextSize * map.sy / 2,
                   ScaledColour(l.TextColor, a256));
  }
  Flush2DBatch();
}

// "stdstuff\tachos\combi.lua": its keys in the order the script frame reads
// them, the defaults some keys take from others just before they are read,
// the values derived afterwards and the checks of the values the dials
// divide by.
#include "hud/gauges/combi_layout.h"

#include <lua.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "hud/hud_startup.h"
#include "hud/layout_script.h"

// The constructor gives this record its defaults at program start, LoadCombiLayout writes the
// script's values over them, and the gauge code reads it directly.
CombiLayoutRecord CombiLayout;

namespace {

constexpr const char kCombiScript[] = "stdstuff\\tachos\\combi.lua";
constexpr double kDegrees = 0.017453292;

// Pixels of the 768 x 1024 picture the defaults are drawn for.
void Px(float* r, float x0, float y0, float x1, float y1) {
  // Texture coordinates are fractions of the picture: x 384 becomes 0.5 and y 256 becomes 0.25.
  // Needle rectangles are given with x0 above x1, which mirrors the picture, so the corners must
  // not be sorted.
  r[0] = x0 / 768.0f;
  r[1] = y0 / 1024.0f;
  r[2] = x1 / 768.0f;
  r[3] = y1 / 1024.0f;
}

void Set(float* r, float x0, float y0, float x1, float y1) {
  r[0] = x0, r[1] = y0, r[2] = x1, r[3] = y1;
}

float Deg(double degrees) {
  // The record holds angles in radians. The product is taken in double as in Angle, so a default
  // and the same number in the script give the same float.
  return float(degrees * kDegrees);
}

uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  // Alpha is the top byte, then red, green and blue, so Rgba(255, 255, 32, 255) is 0xFFFFFF20. A
  // value above 255 would spill into the neighbouring channel.
  return a << 24 | r << 16 | g << 8 | b;
}

void DefaultDigits(LayoutRect* d) {
  // The digits stand in rows of four at y 590, 686 and 782, each 70 pixels high. Their widths
  // differ, 28 for the 0 and 16 for the 1, so drawing code has to take the width from the
  // rectangle.
  Px(d[0], 12, 590, 40, 660);
  Px(d[1], 66, 590, 82, 660);
  Px(d[2], 109, 590, 137, 660);
  Px(d[3], 156, 590, 185, 660);
  Px(d[4], 11, 686, 39, 756);
  Px(d[5], 61, 686, 89, 756);
  Px(d[6], 109, 686, 137, 756);
  Px(d[7], 157, 686, 183, 756);
  Px(d[8], 13, 782, 41, 852);
  Px(d[9], 60, 782, 89, 852);
}

void CopyRects(LayoutRect* to, const LayoutRect* from, int n) {
  std::memcpy(to, from, sizeof(LayoutRect) * size_t(n));
}

}  // namespace

CombiLayoutRecord::CombiLayoutRecord() {
  // The readers also build a fresh CombiLayoutRecord to get fallbacks for values they refuse. The
  // constructor must therefore use constants only and never CombiLayout. SpeedMarker copies its
  // text size from Speed, so Speed has to be filled first.
  Set(ReferenceRect, 8, 29, 760, 159);
  ElementWidth = 500;
  // This keeps the proportions of ReferenceRect, which is 752 by 130: 500 x 130 / 752 = 86.43617.
  ElementHeight = 86.43617f;
  Px(BgCoords, 8, 58, 760, 318);
  std::copy_n(ReferenceRect, 4, BgPosition);

  CombiSpeedLayout& s = Speed;
  s.CenterPosition[0] = 384, s.CenterPosition[1] = 239;
  s.ErrorMul = 0.01f;
  s.MinAngle = Deg(-50), s.MaxAngle = Deg(0);
  s.MinAngleDraw = Deg(-70), s.MaxAngleDraw = Deg(70);
  // 20 speed units take 25 degrees, so the needle's arc of 50 degrees covers 0 to 40 before the
  // scale has to move.
  s.StepSize = 20, s.StepAngle = Deg(25), s.BlendSize = 20;
  s.Segments = 8;
  s.NeedleOuterRadius = 180, s.NeedleInnerRadius = 150;
  s.ScaleOuterRadius = 195, s.ScaleInnerRadius = 180;
  s.TextOuterRadius = 180, s.TextOuterRadius2 = 185;
  s.TextSize = 22, s.TextSpacing = 2, s.TextColor = 0xFFFFFFFFu;
  s.TextSubSteps = 1;
  s.TextSize2 = 16, s.TextSpacing2 = 1, s.TextColor2 = Rgba(224, 224, 224, 255);
  Px(s.MaskCoords, 142, 414, 337, 556);
  Set(s.MaskPosition, 191, 35, 577, 158);
  Px(s.NeedleCoords, 550, 696, 410, 840);
  Px(s.ScaleCoords[0], 408, 576, 432, 672);
  Px(s.ScaleCoords[1], 432, 576, 528, 672);
  Px(s.ScaleCoords[2], 528, 576, 552, 672);
  DefaultDigits(s.DigitsCoords);
  DefaultDigits(s.DigitsCoords2);

  CombiMarkerLayout& m = SpeedMarker;
  // Fields not set below start at 0, so this must come before the assignments. It writes raw
  // bytes, so the struct must not gain members that need a constructor.
  std::memset(&m, 0, sizeof m);
  m.BgAlphaPercentage = m.NeedleAlphaPercentage = m.ScaleAlphaPercentage = m.TextAlphaPercentage = 1;
  m.MarkerTurnBlendArea = 30;
  m.SplineBaseFadeInOffset = 1;
  // The field holds a square, as SquaredDistance stores it: a script value of 15 gives (10 x 15) x
  // (10 x 15) = 22500, the same as this default.
  m.SplineBaseMaxDist = 150.0f * 150.0f;
  m.TextSize = s.TextSize, m.TextSpacing = s.TextSpacing;
  DefaultDigits(m.DigitsCoords);

  CombiNitroLayout& n = Nitro;
  n.CenterPosition[0] = 183, n.CenterPosition[1] = 229;
  n.ErrorMul = 0.1f;
  n.MinAngle = Deg(-45), n.MaxAngle = Deg(10);
  n.Segments = 3;
  n.NeedleOuterRadius = 160, n.NeedleInnerRadius = 130;
  n.ScaleOuterRadius = 170, n.ScaleInnerRadius = 160;
  n.TextOuterRadius = 160, n.TextSize = 20, n.TextColor = 0xFFFFFFFFu;
  Px(n.MaskCoords, 8, 432, 134, 556);
  Set(n.MaskPosition, 15, 52, 266, 158);
  Px(n.NeedleCoords, 358, 696, 218, 840);
  Px(n.ScaleCoords[0], 216, 576, 240, 672);
  Px(n.ScaleCoords[1], 240, 576, 336, 672);
  Px(n.ScaleCoords[2], 336, 576, 360, 672);
  Px(n.CharECoords, 14, 878, 40, 948);
  Px(n.CharFCoords, 63, 878, 87, 948);
  Px(n.OverlayCoords, 202, 882, 283, 1002);
  Set(n.OverlayPosition, 99, 89, 131, 113);
  // These match what ReadNitro derives for 5 steps: 1 / 5 = 0.2 and (10 + 45) / 5 = 11 degrees. A
  // change of the default angles needs a new StepAngle here.
  n.StepFraction = 0.2f, n.StepAngle = Deg(11);

  CombiRevLayout& t = Touring;
  t.CenterPosition[0] = 585, t.CenterPosition[1] = 229;
  t.NeedleErrMul = 0.01f, t.ScaleErrMul = 0.7f;
  t.MinAngle = Deg(-15), t.MaxAngle = Deg(50);
  t.MinAngleDraw = Deg(-30), t.MaxAngleDraw = Deg(68);
  // The negative angle makes engine speed rise towards smaller angles, so 0 rpm belongs to
  // MaxAngle and the maximum to MinAngle. The limits in HUDElement_Combi::Update are ordered for
  // this sign.
  t.StepSize = 1000, t.StepAngle = Deg(-20);
  t.Segments = 8;
  t.NeedleOuterRadius = 160, t.NeedleInnerRadius = 130;
  t.ScaleOuterRadius = 170, t.ScaleInnerRadius = 160;
  t.ScaleColor = 0xFFFFFFFFu, t.ScaleColor2 = Rgba(255, 255, 32, 255), t.ScaleColor3 = Rgba(255, 32, 32, 255);
  t.YelloLineRelative = 0.8f, t.YelloLineRoundTo = 500, t.YelloLineOffset = 10;
  t.RedLineRelative = 0.9f, t.RedLineRoundTo = 500, t.RedLineOffset = 10;
  t.TextOuterRadius = 160, t.TextSize = 20, t.TextSpacing = 2;
  t.TextColor = 0xFFFFFFFFu, t.TextColor2 = Rgba(255, 255, 32, 255), t.TextColor3 = Rgba(255, 32, 32, 255);
  Px(t.MaskCoords, 346, 432, 472, 556);
  Set(t.MaskPosition, 502, 52, 753, 158);
  Px(t.NeedleCoords, 742, 696, 602, 840);
  Px(t.ScaleCoords[0], 600, 576, 624, 672);
  Px(t.ScaleCoords[1], 624, 576, 720, 672);
  Px(t.ScaleCoords[2], 720, 576, 744, 672);
  DefaultDigits(t.DigitsCoords);
  Px(t.OverlayCoords, 301, 886, 372, 942);
  Set(t.OverlayPosition, 641, 122, 676, 136);

  CombiGearLayout& g = Gear;
  g.CenterPosition[0] = 590, g.CenterPosition[1] = 129;
  g.BlendTime = 0.5f, g.BlendTimeHint = 0.1f;
  g.TextSize = 32, g.TextSize2 = 48;
  g.TextColor = 0xFFFFFFFFu, g.TextColorN = Rgba(208, 168, 56, 255);
  g.TextColorHint = Rgba(255, 50, 50, 255), g.TextColorR = 0xFFFFFFFFu;
  DefaultDigits(g.DigitsCoords);
  Px(g.CharNCoords, 158, 782, 185, 852);
  Px(g.CharRCoords, 109, 782, 136, 852);

  std::memset(SoundBlendIn, 0, sizeof SoundBlendIn);
  std::memset(SoundBlendOut, 0, sizeof SoundBlendOut);
  SoundBlendInStart = SoundBlendOutStart = 0;
}

namespace {

// ---- Value kinds beyond the frame's -------------------------------------------------

// A number as the script has it (double), when the key holds one.
bool Raw(LayoutReader& r, const char* key, double* out) {
  lua_State* L = r.State();
  r.Push(key);
  // lua_isnumber also accepts a string that reads as a number, so "20" counts as 20. `out` is
  // written only on success, which lets callers keep their default, and the pop runs on both paths
  // to keep the Lua stack balanced.
  const bool taken = lua_isnumber(L, -1) != 0 && r.Usable(key, lua_tonumber(L, -1));
  if (taken) *out = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return taken;
}

// Truncated toward zero; a number outside the 32-bit range (or not a
// number at all) keeps the default.
bool Integer(LayoutReader& r, const char* key, int32_t* value) {
  double d;
  // The negated comparison refuses NaN too. Converting a double outside the int32_t range is
  // undefined in C++, so the test must come before the cast. 2.9 becomes 2 and -2.9 becomes -2.
  if (!Raw(r, key, &d) || !(std::fabs(d) < 2147483648.0)) return false;
  *value = int32_t(std::trunc(d));
  return true;
}

bool Angle(LayoutReader& r, const char* key, float* radians) {
  // 25 degrees become about 0.4363. When the key gives no number, the field keeps its radians.
  double d;
  if (!Raw(r, key, &d)) return false;
  *radians = float(d * kDegrees);
  return true;
}

bool Percent(LayoutReader& r, const char* key, float* fraction) {
  // 80 becomes 0.8. The range is not limited, so 150 becomes 1.5.
  double d;
  if (!Raw(r, key, &d)) return false;
  *fraction = float(d * 0.01);
  return true;
}

// A distance in body units, kept as its square in world units.
bool SquaredDistance(LayoutReader& r, const char* key, float* squared) {
  double d;
  if (!Raw(r, key, &d)) return false;
  *squared = float((10.0 * d) * (10.0 * d));
  return true;
}

// A table of n tables of four numbers; an inner table that is missing keeps
// its rectangle, an entry that is not a number keeps its value.
void RectList(LayoutReader& r, const char* key, LayoutRect* rects, int n) {
  lua_State* L = r.State();
  r.Push(key);
  if (lua_istable(L, -1)) {
    for (int i = 0; i < n; ++i) {
      // Lua counts the entries from 1, the C++ array from 0. lua_gettable replaces the key on top
      // of the stack with the value, so the table is at -2 while the key is there.
      lua_pushinteger(L, i + 1);
      lua_gettable(L, -2);
      if (lua_istable(L, -1)) {
        for (int k = 0; k < 4; ++k) {
          lua_pushinteger(L, k + 1);
          lua_gettable(L, -2);
          if (lua_isnumber(L, -1) && r.Usable(key, lua_tonumber(L, -1)))
            rects[i][k] = float(lua_tonumber(L, -1));
          lua_pop(L, 1);
        }
      }
      // The fetched value is removed whether it was a table or not. Otherwise -2 would no longer
      // name the outer table in the next round.
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
}

// One element size from the other (step 1 of the reading): a missing height
// keeps the layout space's proportions to the width, a missing width to the
// height.
void ReadSize(LayoutReader& r, const float* reference, float* width, float* height) {
  // When both keys are missing, the first branch applies and the height follows the width already
  // in the record. With a reference of 752 by 130, a width of 600 alone gives a height of 103.7,
  // and a height of 100 alone gives a width of 578.5. Neither side of the reference may be 0, so
  // ReadCombiLayout checks it first.
  const bool gotWidth = r.Number("ElementWidth", width);
  const bool gotHeight = r.Number("ElementHeight", height);
  const float w = reference[2] - reference[0], h = reference[3] - reference[1];
  if (!gotHeight)
    *height = h * *width / w;
  else if (!gotWidth)
    *width = w * *height / h;
}

// ---- Checks -------------------------------------------------------------------------

// Logs a value the gauges cannot use and puts its default back.
template <typename T>
void Refuse(const char* table, const char* key, double value, const char* why, T* field, T fallback) {
  DebugLog("%s: %s.%s = %g %s; the default %g is used\n", kCombiScript, table, key, value, why,
           double(fallback));
  *field = fallback;
}

void PositiveNumber(const char* table, const char* key, float* v, float fallback) {
  // NaN fails the comparison and infinity fails isfinite, so both are refused. The fields checked
  // here are divisors in the dial formulas or in RevLine.
  if (!(*v > 0) || !std::isfinite(*v)) Refuse(table, key, *v, "is not above 0", v, fallback);
}

// A share of a distance that remains after one second.
void Share(const char* table, const char* key, float* v, float fallback) {
  // Approach raises the share to the power of the frame time. A share of 2 would double the
  // distance every second, and a negative one gives NaN for a fractional time.
  if (!(*v >= 0 && *v <= 1)) Refuse(table, key, *v, "is not a share from 0 to 1", v, fallback);
}

void NonZeroAngle(const char* table, const char* key, float* v, float fallback) {
  // Negative steps pass, since the rev counter uses -20 degrees; 0 does not, because engine speed
  // is worked out by dividing by StepAngle. The refused value is turned back into degrees for the
  // log.
  if (*v == 0 || !std::isfinite(*v)) Refuse(table, key, *v / kDegrees, "degrees is no step", v, fallback);
}

// Quads per step or piece: at least one, and few enough for a frame.
constexpr int32_t kMaxSegments = 64;
void SegmentCount(const char* table, const char* key, int32_t* v, int32_t fallback) {
  // The drawing loops take k % segments and k / segments, so a count of 0 must not get through.
  if (*v < 1 || *v > kMaxSegments) Refuse(table, key, *v, "is not within 1 to 64 quads", v, fallback);
}

// Digit and letter pictures are scaled by their height.
void GlyphList(const char* table, const char* key, LayoutRect* glyphs, int n, const LayoutRect* fallback) {
  for (int i = 0; i < n; ++i) {
    // One glyph without height replaces the complete list, so default digits are not mixed with
    // the script's. A negative height passes: only 0 or a non-finite one upsets the width, which
    // is found by dividing by it.
    if (glyphs[i][3] != glyphs[i][1] && std::isfinite(glyphs[i][3] - glyphs[i][1])) continue;
    DebugLog("%s: %s.%s: glyph %d has no height; the default glyphs are used\n", kCombiScript, table, key, i);
    CopyRects(glyphs, fallback, n);
    return;
  }
}

// A circle that numbers of glyph height `size` touch from inside must hold
// at least one glyph standing sideways.
void TextCircle(const char* table, const char* key, float* radius, float size, float fallback) {
  // Numbers of size 22 need a radius of at least 11. The negated test refuses a NaN radius too.
  if (!(*radius >= std::fabs(size) / 2))
    Refuse(table, key, *radius, "is too small for its numbers", radius, fallback);
}

// ---- Reading ------------------------------------------------------------------------

void ReadSpeed(LayoutReader& r, CombiSpeedLayout& s) {
  // The defaults come from a new record, because `s` is about to receive the script's values and
  // could no longer supply them.
  const CombiSpeedLayout d = CombiLayoutRecord().Speed;
  r.EnterGroup("Speed");
  // A missing group keeps the constructor's values as a set: TextOuterRadius2 stays 185 here,
  // while a group without that key makes it follow TextOuterRadius. LeaveGroup is needed on this
  // path too, to match EnterGroup.
  if (r.InGroupThatIsMissing()) {
    r.LeaveGroup();
    return;
  }
  r.List("CenterPosition", s.CenterPosition, 2);
  r.Number("ErrorMul", &s.ErrorMul);
  Angle(r, "MinAngle", &s.MinAngle);
  Angle(r, "MaxAngle", &s.MaxAngle);
  Angle(r, "MinAngleDraw", &s.MinAngleDraw);
  Angle(r, "MaxAngleDraw", &s.MaxAngleDraw);
  r.Number("StepSize", &s.StepSize);
  Angle(r, "StepAngle", &s.StepAngle);
  r.Number("BlendSize", &s.BlendSize);
  Integer(r, "Segments", &s.Segments);
  r.Number("NeedleOuterRadius", &s.NeedleOuterRadius);
  r.Number("NeedleInnerRadius", &s.NeedleInnerRadius);
  r.Number("ScaleOuterRadius", &s.ScaleOuterRadius);
  r.Number("ScaleInnerRadius", &s.ScaleInnerRadius);
  r.Number("TextOuterRadius", &s.TextOuterRadius);
  // A default taken from another key must be copied after that key is read and before its own.
  // Earlier it would copy an old value, and later it would overwrite the script's.
  s.TextOuterRadius2 = s.TextOuterRadius;
  r.Number("TextOuterRadius2", &s.TextOuterRadius2);
  r.Number("TextSize", &s.TextSize);
  r.Number("TextSpacing", &s.TextSpacing);
  r.Colour("TextColor", &s.TextColor);
  Integer(r, "TextSubSteps", &s.TextSubSteps);
  s.TextSize2 = s.TextSize;
  s.TextSpacing2 = s.TextSpacing;
  s.TextColor2 = s.TextColor;
  r.Number("TextSize2", &s.TextSize2);
  r.Number("TextSpacing2", &s.TextSpacing2);
  r.Colour("TextColor2", &s.TextColor2);
  r.List("MaskCoords", s.MaskCoords, 4);
  r.List("MaskPosition", s.MaskPosition, 4);
  r.List("NeedleCoords", s.NeedleCoords, 4);
  RectList(r, "ScaleCoords", s.ScaleCoords, 3);
  RectList(r, "DigitsCoords", s.DigitsCoords, 10);
  // A script that gives only DigitsCoords thus gets the same pictures for the intermediate
  // numbers, and a partial second list falls back to the first one entry by entry.
  CopyRects(s.DigitsCoords2, s.DigitsCoords, 10);
  RectList(r, "DigitsCoords2", s.DigitsCoords2, 10);
  r.LeaveGroup();

  Share("Speed", "ErrorMul", &s.ErrorMul, d.ErrorMul);
  PositiveNumber("Speed", "StepSize", &s.StepSize, d.StepSize);
  NonZeroAngle("Speed", "StepAngle", &s.StepAngle, d.StepAngle);
  // 0 is allowed: SpeedometerOffset then changes over without a blend and does not divide by it.
  if (!(s.BlendSize >= 0) || !std::isfinite(s.BlendSize))
    Refuse("Speed", "BlendSize", s.BlendSize, "is below 0", &s.BlendSize, d.BlendSize);
  SegmentCount("Speed", "Segments", &s.Segments, d.Segments);
  // DrawSpeedometer uses the same quotient: 8 segments with 8 sub-steps give 8 / 9 = 0 and no
  // intermediate numbers. Segments has to be checked before this, so that the message fits what is
  // drawn.
  if (s.TextSubSteps > 0 && s.Segments / (s.TextSubSteps + 1) == 0)
    DebugLog("%s: Speed.TextSubSteps = %d leaves no room between %d segments; no intermediate numbers\n",
             kCombiScript, s.TextSubSteps, s.Segments);
  GlyphList("Speed", "DigitsCoords", s.DigitsCoords, 10, d.DigitsCoords);
  GlyphList("Speed", "DigitsCoords2", s.DigitsCoords2, 10, d.DigitsCoords2);
  TextCircle("Speed", "TextOuterRadius", &s.TextOuterRadius, s.TextSize, d.TextOuterRadius);
  TextCircle("Speed", "TextOuterRadius2", &s.TextOuterRadius2, s.TextSize2, d.TextOuterRadius2);
}

void ReadSpeedMarker(LayoutReader& r, CombiLayoutRecord& l) {
  // The whole record is passed because the display takes its proportions from ReferenceRect and
  // its text defaults from Speed, so ReadSpeed has to run first.
  CombiMarkerLayout& m = l.SpeedMarker;
  r.EnterGroup("SpeedMarker");
  if (r.InGroupThatIsMissing()) {
    r.LeaveGroup();
    return;
  }
  r.List("ElementPosRel", m.ElementPosRel, 2);
  ReadSize(r, l.ReferenceRect, &m.ElementWidth, &m.ElementHeight);
  Angle(r, "MinAngleDraw", &m.MinAngleDraw);
  Angle(r, "MaxAngleDraw", &m.MaxAngleDraw);
  Percent(r, "BgAlphaPercentage", &m.BgAlphaPercentage);
  Percent(r, "NeedleAlphaPercentage", &m.NeedleAlphaPercentage);
  Percent(r, "ScaleAlphaPercentage", &m.ScaleAlphaPercentage);
  Percent(r, "TextAlphaPercentage", &m.TextAlphaPercentage);
  r.Number("MarkerSpeed", &m.MarkerSpeed);
  Angle(r, "MarkerTurnSpeed", &m.MarkerTurnSpeed);
  r.Number("MarkerTurnBlendArea", &m.MarkerTurnBlendArea);
  Angle(r, "MarkerMinAngle", &m.MarkerMinAngle);
  Angle(r, "MarkerMaxAngle", &m.MarkerMaxAngle);
  r.Number("MarkerOuterRadius", &m.MarkerOuterRadius);
  r.Number("MarkerInnerRadius", &m.MarkerInnerRadius);
  r.Number("MarkerFadeInTime", &m.MarkerFadeInTime);
  r.Number("MarkerFadeOutTime", &m.MarkerFadeOutTime);
  r.Number("SplineBaseFadeInOffset", &m.SplineBaseFadeInOffset);
  SquaredDistance(r, "SplineBaseMaxDist", &m.SplineBaseMaxDist);
  r.Number("MarkerInterval", &m.MarkerInterval);
  r.Colour("MarkerColor1", &m.MarkerColor1);
  m.MarkerColor2 = m.MarkerColor1;
  r.Colour("MarkerColor2", &m.MarkerColor2);
  m.TextSize = l.Speed.TextSize;
  m.TextSpacing = l.Speed.TextSpacing;
  r.Number("TextSize", &m.TextSize);
  r.Number("TextSpacing", &m.TextSpacing);
  r.Colour("TextColor", &m.TextColor);
  r.List("BgCoords", m.BgCoords, 4);
  r.List("BgPosition", m.BgPosition, 4);
  r.List("MaskCoords", m.MaskCoords, 4);
  r.List("MaskPosition", m.MaskPosition, 4);
  r.List("MarkerCoords", m.MarkerCoords, 4);
  CopyRects(m.DigitsCoords, l.Speed.DigitsCoords, 10);
  RectList(r, "DigitsCoords", m.DigitsCoords, 10);
  r.LeaveGroup();

  // The fallback is the Speed list, whose heights ReadSpeed has already checked, so the display
  // keeps the gauge's digits.
  GlyphList("SpeedMarker", "DigitsCoords", m.DigitsCoords, 10, l.Speed.DigitsCoords);
}

void ReadNitro(LayoutReader& r, CombiNitroLayout& n) {
  const CombiNitroLayout d = CombiLayoutRecord().Nitro;
  r.EnterGroup("Nitro");
  if (r.InGroupThatIsMissing()) {
    r.LeaveGroup();
    return;
  }
  r.List("CenterPosition", n.CenterPosition, 2);
  r.Number("ErrorMul", &n.ErrorMul);
  Angle(r, "MinAngle", &n.MinAngle);
  Angle(r, "MaxAngle", &n.MaxAngle);
  // The count itself is not stored; the record keeps only the fraction and the angle of one step.
  int32_t steps = 5;
  Integer(r, "NumSteps", &steps);
  Integer(r, "Segments", &n.Segments);
  r.Number("NeedleOuterRadius", &n.NeedleOuterRadius);
  r.Number("NeedleInnerRadius", &n.NeedleInnerRadius);
  r.Number("ScaleOuterRadius", &n.ScaleOuterRadius);
  r.Number("ScaleInnerRadius", &n.ScaleInnerRadius);
  r.Number("TextOuterRadius", &n.TextOuterRadius);
  r.Number("TextSize", &n.TextSize);
  r.Colour("TextColor", &n.TextColor);
  r.List("MaskCoords", n.MaskCoords, 4);
  r.List("MaskPosition", n.MaskPosition, 4);
  r.List("NeedleCoords", n.NeedleCoords, 4);
  RectList(r, "ScaleCoords", n.ScaleCoords, 3);
  r.List("Char_E_Coords", n.CharECoords, 4);
  r.List("Char_F_Coords", n.CharFCoords, 4);
  r.List("OverlayCoords", n.OverlayCoords, 4);
  r.List("OverlayPosition", n.OverlayPosition, 4);
  r.LeaveGroup();

  // The scale repeats its middle piece NumSteps times; more than the
  // segment limit allows would only make a frame slow.
  if (steps < 1 || steps > kMaxSegments) {
    DebugLog("%s: Nitro.NumSteps = %d is not within 1 to 64 pieces; 5 is used\n", kCombiScript, steps);
    steps = 5;
  }
  // The count must have been checked, since 0 would divide by zero. -45 to 10 degrees in 5 steps
  // gives 0.2 and 11 degrees, and DrawNitroGauge turns the fraction back into the count.
  n.StepFraction = 1.0f / float(steps);
  n.StepAngle = (n.MaxAngle - n.MinAngle) / float(steps);
  Share("Nitro", "ErrorMul", &n.ErrorMul, d.ErrorMul);
  SegmentCount("Nitro", "Segments", &n.Segments, d.Segments);
  GlyphList("Nitro", "Char_E_Coords", &n.CharECoords, 1, &d.CharECoords);
  GlyphList("Nitro", "Char_F_Coords", &n.CharFCoords, 1, &d.CharFCoords);
  TextCircle("Nitro", "TextOuterRadius", &n.TextOuterRadius, n.TextSize, d.TextOuterRadius);
}

void ReadTouring(LayoutReader& r, CombiRevLayout& t) {
  const CombiRevLayout d = CombiLayoutRecord().Touring;
  r.EnterGroup("Touring");
  if (r.InGroupThatIsMissing()) {
    r.LeaveGroup();
    return;
  }
  r.List("CenterPosition", t.CenterPosition, 2);
  r.Number("NeedleErrMul", &t.NeedleErrMul);
  r.Number("ScaleErrMul", &t.ScaleErrMul);
  Angle(r, "MinAngle", &t.MinAngle);
  Angle(r, "MaxAngle", &t.MaxAngle);
  Angle(r, "MinAngleDraw", &t.MinAngleDraw);
  Angle(r, "MaxAngleDraw", &t.MaxAngleDraw);
  r.Number("StepSize", &t.StepSize);
  Angle(r, "StepAngle", &t.StepAngle);
  Integer(r, "Segments", &t.Segments);
  r.Number("NeedleOuterRadius", &t.NeedleOuterRadius);
  r.Number("NeedleInnerRadius", &t.NeedleInnerRadius);
  r.Number("ScaleOuterRadius", &t.ScaleOuterRadius);
  r.Number("ScaleInnerRadius", &t.ScaleInnerRadius);
  r.Colour("ScaleColor", &t.ScaleColor);
  // Each colour defaults to the one before it, so a script with ScaleColor alone gets a scale of
  // one colour, and one that adds ScaleColor2 uses it past the red line too.
  t.ScaleColor2 = t.ScaleColor;
  r.Colour("ScaleColor2", &t.ScaleColor2);
  t.ScaleColor3 = t.ScaleColor2;
  r.Colour("ScaleColor3", &t.ScaleColor3);
  Percent(r, "YelloLineRelative", &t.YelloLineRelative);
  r.Number("YelloLineRoundTo", &t.YelloLineRoundTo);
  r.Number("YelloLineOffset", &t.YelloLineOffset);
  // The yellow share is already a fraction here, so it is copied without another conversion. With
  // only the yellow keys set, both lines fall on the same speed and ByLine goes straight from the
  // first colour to the third.
  t.RedLineRelative = t.YelloLineRelative;
  t.RedLineRoundTo = t.YelloLineRoundTo;
  t.RedLineOffset = t.YelloLineOffset;
  Percent(r, "RedLineRelative", &t.RedLineRelative);
  r.Number("RedLineRoundTo", &t.RedLineRoundTo);
  r.Number("RedLineOffset", &t.RedLineOffset);
  r.Number("TextOuterRadius", &t.TextOuterRadius);
  r.Number("TextSize", &t.TextSize);
  r.Number("TextSpacing", &t.TextSpacing);
  r.Colour("TextColor", &t.TextColor);
  t.TextColor2 = t.TextColor;
  r.Colour("TextColor2", &t.TextColor2);
  t.TextColor3 = t.TextColor2;
  r.Colour("TextColor3", &t.TextColor3);
  r.List("MaskCoords", t.MaskCoords, 4);
  r.List("MaskPosition", t.MaskPosition, 4);
  r.List("NeedleCoords", t.NeedleCoords, 4);
  RectList(r, "ScaleCoords", t.ScaleCoords, 3);
  RectList(r, "DigitsCoords", t.DigitsCoords, 10);
  r.List("OverlayCoords", t.OverlayCoords, 4);
  r.List("OverlayPosition", t.OverlayPosition, 4);
  r.LeaveGroup();

  Share("Touring", "NeedleErrMul", &t.NeedleErrMul, d.NeedleErrMul);
  Share("Touring", "ScaleErrMul", &t.ScaleErrMul, d.ScaleErrMul);
  PositiveNumber("Touring", "StepSize", &t.StepSize, d.StepSize);
  NonZeroAngle("Touring", "StepAngle", &t.StepAngle, d.StepAngle);
  SegmentCount("Touring", "Segments", &t.Segments, d.Segments);
  // RevLine takes a remainder by these values, and std::fmod by 0 gives NaN.
  PositiveNumber("Touring", "YelloLineRoundTo", &t.YelloLineRoundTo, d.YelloLineRoundTo);
  PositiveNumber("Touring", "RedLineRoundTo", &t.RedLineRoundTo, d.RedLineRoundTo);
  GlyphList("Touring", "DigitsCoords", t.DigitsCoords, 10, d.DigitsCoords);
  TextCircle("Touring", "TextOuterRadius", &t.TextOuterRadius, t.TextSize, d.TextOuterRadius);
}

void ReadGear(LayoutReader& r, CombiGearLayout& g) {
  const CombiGearLayout d = CombiLayoutRecord().Gear;
  r.EnterGroup("Gear");
  if (r.InGroupThatIsMissing()) {
    r.LeaveGroup();
    return;
  }
  r.List("CenterPosition", g.CenterPosition, 2);
  r.Number("BlendTime", &g.BlendTime);
  r.Number("BlendTimeHint", &g.BlendTimeHint);
  r.Number("TextSize", &g.TextSize);
  // Without a TextSize2 key both sizes are equal, so a gear change shows no shrinking digit.
  g.TextSize2 = g.TextSize;
  r.Number("TextSize2", &g.TextSize2);
  r.Colour("TextColor", &g.TextColor);
  // All three start from TextColor before their own keys are read, so a script that sets only
  // TextColor shows neutral, reverse and the shift hint in that colour.
  g.TextColorHint = g.TextColorN = g.TextColorR = g.TextColor;
  r.Colour("TextColorN", &g.TextColorN);
  r.Colour("TextColorHint", &g.TextColorHint);
  r.Colour("TextColorR", &g.TextColorR);
  RectList(r, "DigitsCoords", g.DigitsCoords, 10);
  r.List("Char_N_Coords", g.CharNCoords, 4);
  r.List("Char_R_Coords", g.CharRCoords, 4);
  r.LeaveGroup();

  // DrawGear divides by the height of the glyph it shows, so the digits and both letters are
  // checked.
  GlyphList("Gear", "DigitsCoords", g.DigitsCoords, 10, d.DigitsCoords);
  GlyphList("Gear", "Char_N_Coords", &g.CharNCoords, 1, &d.CharNCoords);
  GlyphList("Gear", "Char_R_Coords", &g.CharRCoords, 1, &d.CharRCoords);
}

void ReadCombiLayout(LayoutReader& r) {
  CombiLayoutRecord& l = CombiLayout;
  r.List("ReferenceRect", l.ReferenceRect, 4);
  const float* rr = l.ReferenceRect;
  // Equal edges would make ReadSize divide by 0, so this has to come before it. NaN passes the
  // inequality tests and is caught by isfinite.
  if (!(rr[2] != rr[0]) || !(rr[3] != rr[1]) || !std::isfinite(rr[2] - rr[0]) ||
      !std::isfinite(rr[3] - rr[1])) {
    DebugLog("%s: ReferenceRect (%g, %g, %g, %g) has no area; the default is used\n", kCombiScript,
             double(rr[0]), double(rr[1]), double(rr[2]), double(rr[3]));
    std::copy_n(CombiLayoutRecord().ReferenceRect, 4, l.ReferenceRect);
  }
  ReadSize(r, l.ReferenceRect, &l.ElementWidth, &l.ElementHeight);
  // The second key name is tried only when BgCoords does not give the list.
  if (!r.List("BgCoords", l.BgCoords, 4)) r.List("BackgroundCoords", l.BgCoords, 4);
  // The constructor's copy holds the default rectangle, so it is renewed from the one just read
  // before the script's own BgPosition is applied.
  std::copy_n(l.ReferenceRect, 4, l.BgPosition);
  r.List("BgPosition", l.BgPosition, 4);

  ReadSpeed(r, l.Speed);
  ReadSpeedMarker(r, l);
  ReadNitro(r, l.Nitro);
  ReadTouring(r, l.Touring);
  ReadGear(r, l.Gear);

  r.EnterGroup("Sounds");
  r.FileName("SoundBlendIn", l.SoundBlendIn, sizeof l.SoundBlendIn);
  r.FileName("SoundBlendOut", l.SoundBlendOut, sizeof l.SoundBlendOut);
  r.Number("SoundBlendInStart", &l.SoundBlendInStart);
  r.Number("SoundBlendOutStart", &l.SoundBlendOutStart);
  r.LeaveGroup();
}

}  // namespace

void LoadCombiLayout() {
  // CombiLayout is not reset before the script runs, so on a second run a key that is read without
  // a derived default and is now missing keeps its earlier value. CreateCombiSounds must run after
  // this to get the script's file names.
  RecordSubsystemCall("LoadCombiLayout");
  RunLayoutScript(kCombiScript, ReadCombiLayout);
}

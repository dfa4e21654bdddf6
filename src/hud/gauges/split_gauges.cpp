/*
 * Three independent elements draw compact readouts for the car their list watches: speed with
 * gear, the speed limit, and nitro. Each Update moves the fade and any animated values, and each
 * Draw lays its parts out from the element's rectangle without changing that state. While an
 * element is partly faded, ShortFlyIn shifts a local copy of the rectangle, so the stored position
 * stays intact. The two text readouts also share the size factor, colours and width helpers, which
 * keeps their boxes alike. Each element deletes itself at the end of its own Update once it is
 * closing and its opacity has reached 0.
 */
#include "hud/gauges/split_gauges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/random.h"
#include "hud/gauges/dial.h"
#include "hud/gauges/speed_limit.h"
#include "hud/hud_element.h"
#include "render/batch2d.h"
#include "render/draw2d.h"
#include "render/engine_fonts.h"
#include "render/font_text.h"
#include "render/textures.h"
#include "state/car_record.h"
#include "state/race_info.h"

namespace {

// The readouts' size factor.
float SizeFactor() {
  // A text size of 20 becomes 15 in split screen; the nitro bar does not use this factor.
  return RaceInfo.SplitScreen ? 0.75f : 1.0f;
}

const char* UnitText() {
  return GameSwitches.SpeedUnitMph ? "mph" : "km/h";
}

uint32_t UnitColour(uint32_t alpha) {
  return alpha << 24 | 208u << 16 | 168u << 8 | 56u;
}

uint32_t BoxColour(float opacity) {
  // This is black with varying opacity: at opacity 1 the alpha is 115 of 255, at 0.5 it is 58.
  return uint32_t(std::clamp(std::floor(115.2f * opacity + 0.5f), 0.0f, 255.0f)) << 24;
}

// The short fly-in: the rectangle's centre moves (1 - a)^2 x k units away
// from the view's centre. `move` says which of x0, y0, x1, y1 move.
void ShortFlyIn(float r[4], const bool move[4], float alpha, float k, const HUDList& list) {
  const float dx = (r[0] + r[2] - list.UnitsWidth) / 2, dy = (r[1] + r[3] - list.UnitsHeight) / 2;
  const float d = std::sqrt(dx * dx + dy * dy);
  // A rectangle centred on the view has no direction to fly in from, and dividing by d would fail,
  // so it stays put.
  if (!(d > 0.000001f)) return;
  // Dividing by d makes the direction a unit vector. At alpha 0.5 with k 50 the shift is 0.25 x 50
  // = 12.5 units, and it reaches 0 at alpha 1.
  const float f = (1 - alpha) * (1 - alpha) * k / d;
  const float by[4] = {f * dx, f * dy, f * dx, f * dy};
  for (int i = 0; i < 4; ++i)
    if (move[i]) r[i] += by[i];
}

// The width of `digits` characters of the equal-advance digit font.
float DigitsWidth(int digits, float s) {
  return GetFontTextWidth("0", EngineFonts[kHUDFont_B], 20 * s) * float(digits);
}

// "%i" of a value, at least three characters counted.
int FormatInt(char* text, size_t size, int value) {
  std::snprintf(text, size, "%i", value);
  // The result is a count for measuring, not the length of the text: "7" gives 3 and "1234" gives
  // 4.
  return std::max(int(std::strlen(text)), 3);
}

void Right(const VecFont& font, const char* text, float x, float y, float size, uint32_t colour) {
  DrawShadowedFontText(font, kTextAlignRight, text, x, y, size, colour, true);
}

}  // namespace

// ---- Speed and gear ---------------------------------------------------------------------

void HUDElement_MiniTacho::Update(float t) {
  HUDElement::Update(t);
  // This has to stay the last statement, as the object no longer exists afterwards.
  if (Closing && Alpha == 0) delete this;
}

void HUDElement_MiniTacho::Draw() {
  const float alpha = Alpha;
  const AutoStruct* car = WatchedCarOfList(Owner);
  if (!(alpha > 0) || !car) return;
  const float s = SizeFactor();
  float r[4] = {X0, Y0, X1, Y1};
  // The left edge is held still; the text is placed from the right and bottom edges, which do
  // move.
  const bool move[4] = {false, true, true, true};
  if (alpha < 1) ShortFlyIn(r, move, alpha, 50 * s, *Owner);
  const uint32_t a = DialAlphaByte(alpha);

  char speed[16];
  const int n = FormatInt(speed, sizeof speed, car->State.SpeedShownInt);
  const float w0n = DigitsWidth(n, s);
  const char* unit = UnitText();
  const float wu = GetFontTextWidth(unit, EngineFonts[kVecFont_BI], 15 * s) + 3 * s;
  char gear[8];
  const int g = car->Drive.Gear;
  if (g < 0)
    std::snprintf(gear, sizeof gear, "R");
  else if (g == 0)
    std::snprintf(gear, sizeof gear, "N");
  else
    std::snprintf(gear, sizeof gear, "%d", std::min(g, 99));
  // The width includes a gap of 10 units to the unit text, just as wu above includes one of 3.
  const float wg = GetFontTextWidth(gear, EngineFonts[kVecFont_B], 20 * s) + 10 * s;

  const float gearX = r[2] - 10 * s, y = r[3] - 10 * s;
  // The row is laid out from right to left, each right-aligned text ending where the measured
  // width of its neighbour begins. A wider gear text therefore pushes both the unit and the number
  // to the left.
  const float unitX = gearX - wg, numberX = unitX - wu;
  // The box starts 25 scaled units left of the reserved digits and is at least 50 scaled units
  // taller than the rectangle's bottom edge.
  DrawRoundedRect2D(numberX - w0n - 25 * s, std::min(r[1], r[3] - 50 * s), Owner->UnitsWidth,
                    Owner->UnitsHeight, kEdgeLeft | kEdgeTop, 30 * s, 10 * s, 8, BoxColour(alpha), true);
  Right(EngineFonts[kVecFont_B], gear, gearX, y, 20 * s, WhiteAt(a));
  Right(EngineFonts[kVecFont_BI], unit, unitX, y, 15 * s, UnitColour(a));
  Right(EngineFonts[kVecFont_B], speed, numberX, y, 20 * s, WhiteAt(a));
  Flush2DBatch();
}

// ---- Speed limit ------------------------------------------------------------------------

void HUDElement_MiniSpeedMarker::Start() {
  HUDElement::Start();
  LimitValue = 0;
}

void HUDElement_MiniSpeedMarker::Update(float t) {
  const CarSpeedLimit limit = SpeedLimitOfCar(WatchedCarOfList(Owner), RaceLineLimitStyle::kExact);
  // The value is kept when the limit is lost, so the old number stays readable while it fades.
  if (limit.known) LimitValue = limit.value;
  // The fade is done here instead of in HUDElement::Update, because it also depends on whether a
  // limit is known. It takes one second each way.
  if (Owner->Visible && limit.known && !Closing)
    Alpha = std::min(Alpha + t, 1.0f);
  else
    Alpha = std::max(Alpha - t, 0.0f);
  // The list's own opacity is an upper bound, so the readout cannot outlast a list that is fading
  // out.
  Alpha = std::min(Alpha, Owner->Alpha);
  if (Closing && Alpha == 0) delete this;
}

void HUDElement_MiniSpeedMarker::Draw() {
  const float alpha = Alpha;
  if (!(alpha > 0)) return;
  const float s = SizeFactor();
  float r[4] = {X0, Y0, X1, Y1};
  const bool move[4] = {true, true, false, true};
  if (alpha < 1) ShortFlyIn(r, move, alpha, 50 * s, *Owner);
  const uint32_t a = DialAlphaByte(alpha);

  char value[16];
  // The clamp comes before the conversion to int, so a huge value cannot overflow it.
  const int n = FormatInt(value, sizeof value, int(std::clamp(std::floor(LimitValue + 0.5f), -1e6f, 1e6f)));
  // The 60 units cover the 40-unit sign and a gap of 20. The number ends at xt and the unit starts
  // 3 units after it, so shorter numbers leave their space on the left.
  const float xt = r[0] + 60 * s + DigitsWidth(n, s);
  const float y = r[3] - 10 * s;
  const char* unit = UnitText();
  const float wu = GetFontTextWidth(unit, EngineFonts[kVecFont_BI], 15 * s);
  DrawRoundedRect2D(0, std::min(r[1], r[3] - 50 * s), xt + 3 * s + wu + 25 * s, Owner->UnitsHeight,
                    kEdgeTop | kEdgeRight, 30 * s, 10 * s, 8, BoxColour(alpha), true);
  // Without the texture just the sign is left out; the box and texts are still drawn.
  if (gfx::Texture* sign = GlobalTextures[kTexInfoBtm])
    DrawQuad2D(WhiteAt(a), sign, r[0], r[3] - 40 * s, r[0] + 40 * s, r[3], 0.5f, 0.5f, 0.625f, 1.0f, true);
  DrawShadowedFontText(EngineFonts[kVecFont_BI], kTextAlignLeft, unit, xt + 3 * s, y, 15 * s, UnitColour(a),
                       true);
  Right(EngineFonts[kVecFont_B], value, xt, y, 20 * s, WhiteAt(a));
  Flush2DBatch();
}

// ---- Nitro bar --------------------------------------------------------------------------

void HUDElement_Nitro::Start() {
  HUDElement::Start();
  const AutoStruct* car = WatchedCarOfList(Owner);
  // Taking the car's amount directly means the bar does not run up from empty when it first
  // appears.
  Level = car ? car->Race.NitroAmount : 0.0f;
  Flash = Shake = JitterX = JitterY = 0;
}

void HUDElement_Nitro::Update(float t) {
  HUDElement::Update(t);
  if (Closing && Alpha == 0) {
    delete this;
    return;
  }
  const AutoStruct* car = WatchedCarOfList(Owner);
  // With no car to watch, the level and effects stay as they were.
  if (!car) return;
  const float level = car->Race.NitroAmount;
  // The shown level closes in on the real one without passing it. A refill from 0.2 to 0.7 takes
  // half a second to show.
  Level = level > Level ? std::min(Level + t, level) : std::max(Level - t, level);
  const bool burning = car->Controls.NitroActive != 0;
  // Level has already moved this frame, so this holds only while the bar still lags behind a
  // refill.
  if (burning || level > Level) {
    Flash += 2 * t;
    // A refill adds 5 per second in all and reaches full flash in 0.2 seconds; burning alone needs
    // 0.5 seconds. The flash then takes 2 seconds to die away.
    if (level > Level) Flash += 3 * t;
    Flash = std::min(Flash, 1.0f);
  } else {
    Flash = std::max(Flash - 0.5f * t, 0.0f);
  }
  Shake = burning ? std::min(Shake + 2 * t, 1.0f) : std::max(Shake - 2 * t, 0.0f);
  if (Shake > 0) {
    const float r1 = RandomFloat(), r2 = RandomFloat();
    // The random number is spread over -1 to 1, so a full shake moves the bar by up to 1.5 units
    // either way. Both offsets are redrawn on each update.
    JitterX = (2 * r1 - 1) * Shake * 1.5f;
    JitterY = (2 * r2 - 1) * Shake * 1.5f;
  } else {
    JitterX = JitterY = 0;
  }
}

void HUDElement_Nitro::Draw() {
  const float alpha = Alpha;
  gfx::Texture* texture = GlobalTextures[kTexNitro];
  if (!(alpha > 0) || !texture) return;
  float r[4] = {X0, Y0, X1, Y1};
  const bool move[4] = {true, true, true, true};
  if (alpha < 1) ShortFlyIn(r, move, alpha, 50, *Owner);
  // The shake, and half a pixel so the bar's texels meet the pixels.
  const float hx = Owner->PixelsPerUnitX > 0 ? 0.5f / Owner->PixelsPerUnitX : 0.0f;
  const float hy = Owner->PixelsPerUnitY > 0 ? 0.5f / Owner->PixelsPerUnitY : 0.0f;
  for (int i = 0; i < 4; i += 2) r[i] += JitterX - hx;
  for (int i = 1; i < 4; i += 2) r[i] += JitterY - hy;
  // The flash works through opacity: the bar rests at half of alpha and reaches all of it at Flash
  // 1.
  const uint32_t colour = WhiteAt(DialAlphaByte((1 + Flash) * 0.5f * alpha));
  const float l = std::clamp(Level, 0.0f, 1.0f);
  // The shape of the rectangle alone decides between an upright and a lying bar.
  if (r[3] - r[1] >= r[2] - r[0]) {
    // Upright: the bar fills from the bottom.
    const float split = (1 - l) * r[3] + l * r[1];
    // At level 0.25 between y 100 and 200 the split is at 175, and the full half's lowest quarter,
    // v 0.75 to 1, is drawn below it. The two quads meet at the same v, so the picture does not
    // stretch as the level moves. Empty quads are skipped.
    if (l > 0) DrawQuad2D(colour, texture, r[0], split, r[2], r[3], 0.5f, 1 - l, 1.0f, 1.0f, true);
    if (l < 1) DrawQuad2D(colour, texture, r[0], r[1], r[2], split, 0.0f, 0.0f, 0.5f, 1 - l, true);
  } else {
    // Lying: the picture a quarter turn round, the bar filling from the
    // right end leftward.
    const float split = (1 - l) * r[2] + l * r[0];
    if (l > 0) {
      // The texture's v runs along the bar and u across it. At level 0.25 between x 100 and 300
      // the split is at 250, so the full part covers 250 to 300.
      const float corners[4][2] = {{r[2], r[3]}, {split, r[3]}, {split, r[1]}, {r[2], r[1]}};
      const float uv[4][2] = {{1, 1}, {1, 1 - l}, {0.5f, 1 - l}, {0.5f, 1}};
      DrawQuadCorners2D(corners, uv, colour, texture, true);
    }
    if (l < 1) {
      const float corners[4][2] = {{split, r[3]}, {r[0], r[3]}, {r[0], r[1]}, {split, r[1]}};
      const float uv[4][2] = {{0.5f, 1 - l}, {0.5f, 0}, {0, 0}, {0, 1 - l}};
      DrawQuadCorners2D(corners, uv, colour, texture, true);
    }
  }
  Flush2DBatch();
}

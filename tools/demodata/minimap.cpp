// The minimap and the map screen in "stdstuff": the layout script "map.lua"
// and its two pictures, the map texture "map.tga" (the road strips side by
// side across the picture, the race-line strip with its chevrons, the
// markers of cars, trucks, trailers, the helicopter, the waypoint's ring and
// arrow and the chequered start and finish bar) and the frame texture
// "map2.tga" (a round map in a ring on a dark panel, the round mask, the
// bezel laid over the map and the tab of the lap counter); the map screen's
// pictures "mapinfos.tga" (the two ribbons and eight map pins) and the
// legend's button glyphs in the three languages.
//
// Both map pictures are laid out in pixels of 512 x 512 (what map.lua's
// texture rectangles count in) and written at half that size.
#include <cmath>
#include <cstdint>
#include <string>

#include "demodata.h"
#include "writers/ptx_writer.h"

namespace {

constexpr const char kMapLua[] = R"(-- The minimap in the top right corner: a round map in a ring, the lap
-- counter or the progress on a tab at its lower left.
ReferenceRect = {75, 0, 512, 360}
ElementWidth = 240

RenderMap = {
  Background = {0, 0, 0, 0},
  MinZoom = 120,
  MaxZoom = 450,
  MinZoomSpeed = 40,
  MaxZoomSpeed = 180,
  ZoomErrMul = 0.2,
  AngleErrMul = 0.05,
  CarPosInMap = {0.5, 0.7},
  DrawMargin = 12,
  Segments = 12,
  RoadDrawBehind = 40,
  RoadFadeIn = 40,
  RoadDrawDist = 300,
  RoadFadeOut = 80,
  TrackMarker = {324 / 512, 356 / 512, 9},
  PathHint = {324 / 512, 356 / 512, 6},
  SplineDefs = {
    Street = {
      {4 / 512, 36 / 512, 16},
      {44 / 512, 76 / 512, 12},
      {84 / 512, 116 / 512, 10},
    },
    Tram = {204 / 512, 236 / 512, 8},
    Rail = {244 / 512, 276 / 512, 6},
  },
  Items = {
    PlayerCar = {2.4, 3.8, {60, 255, 90}},
    OpponentCar = {2.2, 3.4, {255, 70, 50}},
    OpponentBigCar = {2.2, 3.4, {255, 70, 50}},
  },
}

DrawMap = {
  MaskCoords = {1 / 512, 447 / 512, 65 / 512, 511 / 512},
  MaskPosition = {239, 12, 509, 283},
  OverlayCoords = {66 / 512, 447 / 512, 130 / 512, 511 / 512},
}

InfoMap = {
  BgCoords = {132 / 512, 447 / 512, 260 / 512, 511 / 512},
  BgPosition = {92, 262, 252, 342},
  TextPosition = {172, 290},
  TextAlign = "center",
  TextSize = 24,
  TextColor = {230, 230, 255},
  PercentPosition = {172, 334},
  PercentAlign = "center",
  PercentSize = 38,
  LapCountPosition = {176, 334},
  LapCountAlign = "left",
  LapCountSize = 26,
  LapOffset = {-4, 4},
  LapSize1 = 40,
  LapSize2 = 56,
  LapColor2 = {255, 220, 80},
}
)";

uint32_t Argb(float a, float r, float g, float b) {
  auto byte = [](float v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

uint32_t Grey(float a, float level) {
  return Argb(a, level, level, level);
}

bool In(float x, float y, float x0, float y0, float x1, float y1) {
  return x >= x0 && x < x1 && y >= y0 && y < y1;
}

// Inside a rounded box (x0, y0)-(x1, y1) with corner radius r.
bool InRounded(float x, float y, float x0, float y0, float x1, float y1, float r) {
  if (!In(x, y, x0, y0, x1, y1)) return false;
  const float cx = std::fmin(std::fmax(x, x0 + r), x1 - r), cy = std::fmin(std::fmax(y, y0 + r), y1 - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// A texel of a picture laid out in pixels of `layout`, written `size` wide
// and `size` * aspect high: the texel's centre in layout pixels.
template <class Paint>
std::string LaidOut(uint32_t width, uint32_t height, float layoutW, float layoutH, Paint paint) {
  uint32_t levels = 1;
  for (uint32_t s = width < height ? width : height; s > 1; s >>= 1) ++levels;
  auto texel = [&](uint32_t x, uint32_t y, uint32_t level) {
    const uint32_t w = width >> level ? width >> level : 1, h = height >> level ? height >> level : 1;
    return paint((float(x) + 0.5f) * layoutW / float(w), (float(y) + 0.5f) * layoutH / float(h));
  };
  return testsupport::BuildPtx(testsupport::MakeArgbPtx(width, height, levels, texel));
}

// ---- map.tga --------------------------------------------------------------------------

// A road strip of band k at `a` across (0..1) and y along the road.
uint32_t RoadStrip(int k, float a, float y) {
  const float edge = std::fmin(a, 1.0f - a);
  if (edge < 0.1f) return Grey(0.95f, 0.9f);  // the kerbs
  if (k == 6) {                               // tram: rails on cobbles
    const bool rail = std::fabs(a - 0.3f) < 0.05f || std::fabs(a - 0.7f) < 0.05f;
    return rail ? Grey(1.0f, 0.8f) : Argb(1.0f, 0.45f, 0.38f, 0.3f);
  }
  if (k == 7) {  // rail: sleepers under two rails
    const bool rail = std::fabs(a - 0.3f) < 0.05f || std::fabs(a - 0.7f) < 0.05f;
    const bool sleeper = std::fmod(y, 16.0f) < 6.0f;
    return rail      ? Grey(1.0f, 0.75f)
           : sleeper ? Argb(1.0f, 0.35f, 0.25f, 0.15f)
                     : Argb(0.7f, 0.3f, 0.3f, 0.28f);
  }
  const bool dash = k <= 2 && std::fabs(a - 0.5f) < 0.05f && std::fmod(y, 64.0f) < 32.0f;
  if (dash) return Grey(1.0f, 0.95f);
  const float shade = 0.3f + 0.04f * float(k);
  return Argb(1.0f, shade, shade, shade + 0.03f);
}

// The race-line strip: yellow, with chevrons pointing along the way ahead
// (down the picture).
uint32_t RaceLineStrip(float a, float y) {
  const float edge = std::fmin(a, 1.0f - a);
  const float phase = std::fmod(y, 48.0f) / 48.0f;  // 0..1 along one chevron
  const float chevron = std::fabs(phase - 0.5f * std::fabs(a - 0.5f) * 2.0f - 0.25f);
  const float alpha = edge < 0.08f ? 0.9f : chevron < 0.12f ? 0.95f : 0.45f;
  return Argb(alpha, 1.0f, 0.8f, 0.2f);
}

// A vehicle seen from above in (x0, y0)-(x1, y1), its front at the top:
// white with a dark outline and a dark windscreen.
uint32_t Vehicle(float x, float y, float x0, float y0, float x1, float y1, float screenAt) {
  const float r = (x1 - x0) * 0.3f;
  if (!InRounded(x, y, x0, y0, x1, y1, r)) return 0;
  if (!InRounded(x, y, x0 + 2, y0 + 2, x1 - 2, y1 - 2, r - 2)) return Grey(1.0f, 0.1f);
  const float h = y1 - y0;
  if (y > y0 + h * screenAt && y < y0 + h * (screenAt + 0.12f) && x > x0 + 4 && x < x1 - 4)
    return Grey(1.0f, 0.25f);
  return Grey(1.0f, 1.0f);
}

uint32_t MapTexel(float x, float y) {
  if (x < 320.0f) {
    const int k = int((x - 4.0f) / 40.0f);
    const float a = (x - 4.0f - 40.0f * float(k)) / 32.0f;
    return x >= 4.0f && a <= 1.0f && k < 8 ? RoadStrip(k, a, y) : 0;
  }
  if (x >= 324.0f && x < 356.0f) return RaceLineStrip((x - 324.0f) / 32.0f, y);
  if (In(x, y, 438, 4, 460, 42)) return Vehicle(x, y, 438, 4, 460, 42, 0.22f);
  if (In(x, y, 436, 50, 462, 100)) return Vehicle(x, y, 436, 50, 462, 100, 0.18f);
  if (In(x, y, 474, 4, 508, 94)) return Vehicle(x, y, 474, 4, 508, 94, 0.1f);
  if (In(x, y, 478, 102, 504, 148)) return Vehicle(x, y, 478, 102, 504, 148, 0.15f);
  if (In(x, y, 474, 156, 508, 244)) return Vehicle(x, y, 474, 156, 508, 244, 2.0f);
  if (In(x, y, 432, 206, 466, 240)) {  // the helicopter: a disc and its rotor
    const float dx = x - 449, dy = y - 223, d = std::sqrt(dx * dx + dy * dy);
    const bool rotor = (std::fabs(dx - dy) < 2.0f || std::fabs(dx + dy) < 2.0f) && d < 17.0f;
    if (rotor) return Grey(1.0f, 0.15f);
    return d < 8.0f ? Grey(1.0f, 1.0f) : d < 17.0f ? Grey(0.35f, 1.0f) : 0;
  }
  if (In(x, y, 362, 2, 420, 60)) {  // the arrow, pointing to the top
    const float cx = 391, u = std::fabs(x - cx);
    const bool head = y < 32 && u < (y - 4) * 0.9f;
    const bool shaft = y >= 32 && y < 58 && u < 9;
    return head || shaft ? Grey(1.0f, 1.0f) : 0;
  }
  if (In(x, y, 360, 428, 440, 508)) {  // the waypoint's ring with a dot
    const float dx = x - 400, dy = y - 468, d = std::sqrt(dx * dx + dy * dy);
    return (d > 28 && d < 38) || d < 10 ? Grey(1.0f, 1.0f) : 0;
  }
  if (In(x, y, 444, 252, 508, 508)) {  // start and finish: chequers, stored turned
    const bool white = ((int(x - 444) / 16 + int(y - 252) / 16) & 1) != 0;
    return Grey(1.0f, white ? 1.0f : 0.08f);
  }
  return 0;
}

// ---- map2.tga ---------------------------------------------------------------------------

uint32_t FrameTexel(float x, float y) {
  // The background: a dark disc behind the map in a light ring, and the tab
  // of the lap counter below its left side.
  if (y < 360.0f && x >= 75.0f) {
    const float dx = x - 374.0f, dy = y - 147.5f, d = std::sqrt(dx * dx + dy * dy);
    if (d < 131.0f) return Argb(0.55f, 0.05f, 0.08f, 0.1f);
    if (d < 142.0f) return Argb(0.95f, 0.75f, 0.78f, 0.82f);
    if (d < 145.0f) return Argb(0.6f, 0.1f, 0.1f, 0.1f);
    return 0;
  }
  if (In(x, y, 1, 447, 65, 511)) {  // the mask: a disc with a soft rim
    const float dx = x - 33.0f, dy = y - 479.0f, d = std::sqrt(dx * dx + dy * dy);
    return Grey(std::fmin(1.0f, std::fmax(0.0f, (31.5f - d) * 0.8f)), 1.0f);
  }
  if (In(x, y, 66, 447, 130, 511)) {  // the bezel over the map, a notch ahead
    const float dx = x - 98.0f, dy = y - 479.0f, d = std::sqrt(dx * dx + dy * dy);
    if (std::fabs(dx) < 3.0f && dy < -26.0f && d < 32.0f) return Argb(0.95f, 1.0f, 0.85f, 0.3f);
    if (d > 29.5f && d < 32.0f) return Argb(0.8f, 0.9f, 0.92f, 0.95f);
    return 0;
  }
  if (In(x, y, 132, 447, 260, 511))  // the lap counter's tab
    return InRounded(x, y, 134, 449, 258, 509, 20) ? Argb(0.7f, 0.05f, 0.08f, 0.1f) : 0;
  return 0;
}

// ---- mapinfos.tga: 8 x 2 cells of 32 pixels, ribbons at the left -------------------------------

uint32_t Pin(float x, float y, float r, float g, float b) {
  const float dx = x - 16.0f, dy = y - 13.0f, d = std::sqrt(dx * dx + dy * dy);
  const bool tip = y >= 13.0f && y < 30.0f && std::fabs(dx) < (30.0f - y) * 0.55f;
  if (d < 5.0f) return Grey(1.0f, 1.0f);
  if (d < 11.0f || tip) return Argb(1.0f, r, g, b);
  if (d < 12.5f) return Grey(0.9f, 0.1f);
  return 0;
}

uint32_t InfoTexel(float x, float y) {
  if (x < 24.0f) {  // the race-line ribbon: chevrons every 32 pixels
    const float a = x / 24.0f, edge = std::fmin(a, 1.0f - a);
    const float phase = std::fmod(y, 32.0f) / 32.0f;
    const bool chevron = std::fabs(phase - std::fabs(a - 0.5f)) < 0.14f;
    return Argb(edge < 0.1f ? 0.9f : chevron ? 0.95f : 0.5f, 1.0f, 0.8f, 0.2f);
  }
  if (x < 32.0f) {  // the route ribbon
    const float a = (x - 24.0f) / 8.0f;
    return Argb(std::fmin(a, 1.0f - a) < 0.2f ? 0.95f : 0.7f, 0.3f, 0.75f, 1.0f);
  }
  const int col = int(x / 32.0f), row = int(y / 32.0f);
  const float cx = std::fmod(x, 32.0f), cy = std::fmod(y, 32.0f);
  switch (col * 2 + row) {
    case 2:  // another car
      return Pin(cx, cy, 0.9f, 0.25f, 0.2f);
    case 3:  // the player's car
      return Pin(cx, cy, 0.25f, 0.9f, 0.3f);
    case 4:  // a stop point
      return Pin(cx, cy, 0.95f, 0.6f, 0.1f);
    case 5:  // a change point
      return Pin(cx, cy, 0.6f, 0.3f, 0.9f);
    case 6:  // a target
      return Pin(cx, cy, 0.95f, 0.15f, 0.15f);
    case 7:  // the current map point
      return Pin(cx, cy, 1.0f, 0.85f, 0.2f);
    case 8:  // a collectable
      return Pin(cx, cy, 0.2f, 0.9f, 0.9f);
    case 9:  // a plain map point
      return Pin(cx, cy, 0.7f, 0.7f, 0.7f);
    default:
      return 0;
  }
}

// ---- mapbuttons_*.tga: 4 x 2 glyphs of 32 pixels, a language mark each ---------------------------

uint32_t ButtonTexel(float x, float y, float r, float g, float b) {
  const int col = int(x / 32.0f), row = int(y / 32.0f);
  const float cx = std::fmod(x, 32.0f) - 16.0f, cy = std::fmod(y, 32.0f) - 16.0f;
  const float d = std::sqrt(cx * cx + cy * cy);
  if (d > 15.0f) return 0;
  if (d > 13.0f) return Grey(1.0f, 0.9f);
  const bool bar = std::fabs(cy) < 2.0f && std::fabs(cx) < 8.0f;
  const bool post = std::fabs(cx) < 2.0f && std::fabs(cy) < 8.0f;
  bool mark = false;
  switch (col + 4 * row) {
    case 0:  // pan: a cross of arrows
      mark = (std::fabs(cy) < 1.5f || std::fabs(cx) < 1.5f) && d < 10.0f;
      break;
    case 1:  // zoom out
      mark = bar;
      break;
    case 2:  // zoom in
      mark = bar || post;
      break;
    case 4:  // the legend: three lines
      mark =
          (std::fabs(cy + 6) < 1.5f || std::fabs(cy) < 1.5f || std::fabs(cy - 6) < 1.5f) && std::fabs(cx) < 8;
      break;
    case 5:  // switch the information: a ring round a dot
      mark = d < 4.0f || (d > 7.0f && d < 9.0f);
      break;
    case 6:  // centre on the car: a dot
      mark = d < 4.0f;
      break;
    default:
      break;
  }
  return mark ? Grey(1.0f, 1.0f) : Argb(0.9f, r, g, b);
}

void WriteMinimap(const demodata::Tree& tree) {
  demodata::WriteFile(tree.game, "stdstuff/map.lc", kMapLua);
  demodata::WriteFile(tree.game, "stdstuff/map.PTX", LaidOut(256, 256, 512, 512, MapTexel));
  demodata::WriteFile(tree.game, "stdstuff/map2.PTX", LaidOut(256, 256, 512, 512, FrameTexel));
  demodata::WriteFile(tree.game, "stdstuff/mapinfos.PTX", LaidOut(256, 64, 256, 64, InfoTexel));
  const struct {
    const char* path;
    float r, g, b;
  } buttons[] = {{"stdstuff/mapbuttons_de.PTX", 0.6f, 0.2f, 0.1f},
                 {"stdstuff/mapbuttons_en.PTX", 0.1f, 0.2f, 0.6f},
                 {"stdstuff/mapbuttons_fr.PTX", 0.1f, 0.45f, 0.2f}};
  for (const auto& b : buttons)
    demodata::WriteFile(tree.game, b.path, LaidOut(128, 64, 128, 64, [&b](float x, float y) {
                          return ButtonTexel(x, y, b.r, b.g, b.b);
                        }));
}

// After the global textures, whose stand-ins of the map pictures it replaces.
demodata::Registrar g_Minimap(36, "minimap", WriteMinimap);

}  // namespace

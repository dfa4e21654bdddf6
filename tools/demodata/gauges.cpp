// The gauges' files in "stdstuff": the layout script "tachos\combi.lua"
// (plain Lua source under its ".lc" name), the gauge picture
// "tachos\combi.tga" painted where the layout's built-in texture rectangles
// expect its pieces (the panel, masks, needles, scale pieces, digits and
// letters of a 768 x 1024 sheet, here at half that size) plus the
// speed-limit sign the script places, and the split-screen nitro bar
// "nitro.tga".
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "demodata.h"
#include "pictures.h"
#include "writers/ptx_writer.h"

namespace {

// The combined gauge with the built-in dials; the speed-limit display (which
// has no built-in layout) is a larger speedometer with a round sign above
// the scale at the limit.
constexpr const char kCombi[] = R"(-- The combined gauge: the whole dial strip, 500 units wide at the bottom.
ReferenceRect = {8, 29, 760, 159}
ElementWidth = 500

SpeedMarker = {
  ElementPosRel = {0.5, 0.91},
  ElementWidth = 620,
  MinAngleDraw = -45,
  MaxAngleDraw = 45,
  MarkerSpeed = 40,
  MarkerTurnSpeed = 180,
  MarkerTurnBlendArea = 20,
  MarkerMinAngle = -40,
  MarkerMaxAngle = 40,
  MarkerOuterRadius = 246,
  MarkerInnerRadius = 200,
  MarkerFadeInTime = 0.6,
  MarkerFadeOutTime = 0.6,
  SplineBaseFadeInOffset = 1,
  MarkerInterval = 0.8,
  MarkerColor1 = {255, 255, 255, 255},
  MarkerColor2 = {255, 140, 140, 255},
  TextSize = 20,
  TextSpacing = 1,
  TextColor = {20, 20, 20, 255},
  -- The middle of the gauge's own panel (short of the gear's window) and
  -- the speedometer's mask.
  BgCoords = {200 / 768, 58 / 1024, 566 / 768, 318 / 1024},
  BgPosition = {200, 29, 566, 159},
  MaskCoords = {142 / 768, 414 / 1024, 337 / 768, 556 / 1024},
  MaskPosition = {191, 35, 577, 158},
  MarkerCoords = {400 / 768, 870 / 1024, 496 / 768, 998 / 1024},
}

Sounds = {
  SoundBlendIn = "stdstuff\\Sounds\\marker_in.wav",
  SoundBlendOut = "stdstuff\\Sounds\\marker_out.wav",
  SoundBlendInStart = 0.1,
  SoundBlendOutStart = 0,
}
)";

// ---- Strokes ---------------------------------------------------------------------

struct Stroke {
  float x0, y0, x1, y1;
};

// Glyphs drawn with strokes in a box of 0..1 both ways (y down).
std::vector<Stroke> Glyph(char c) {
  std::vector<Stroke> s;
  auto path = [&](std::initializer_list<float> xy) {
    const float* p = xy.begin();
    for (size_t i = 2; i + 1 < xy.size(); i += 2) s.push_back({p[i - 2], p[i - 1], p[i], p[i + 1]});
  };
  switch (c) {
    case '0':
    case 'O':
      path({0, 0, 1, 0, 1, 1, 0, 1, 0, 0});
      break;
    case '1':
      path({0.15f, 0.2f, 0.5f, 0, 0.5f, 1});
      break;
    case '2':
      path({0, 0, 1, 0, 1, 0.5f, 0, 0.5f, 0, 1, 1, 1});
      break;
    case '3':
      path({0, 0, 1, 0, 1, 1, 0, 1});
      path({0.25f, 0.5f, 1, 0.5f});
      break;
    case '4':
      path({0, 0, 0, 0.6f, 1, 0.6f});
      path({0.75f, 0.25f, 0.75f, 1});
      break;
    case '5':
      path({1, 0, 0, 0, 0, 0.5f, 1, 0.5f, 1, 1, 0, 1});
      break;
    case '6':
      path({1, 0, 0, 0, 0, 1, 1, 1, 1, 0.5f, 0, 0.5f});
      break;
    case '7':
      path({0, 0, 1, 0, 0.35f, 1});
      break;
    case '8':
      path({0, 0, 1, 0, 1, 1, 0, 1, 0, 0});
      path({0, 0.5f, 1, 0.5f});
      break;
    case '9':
      path({1, 0.5f, 0, 0.5f, 0, 0, 1, 0, 1, 1, 0, 1});
      break;
    case 'E':
      path({1, 0, 0, 0, 0, 1, 1, 1});
      path({0, 0.5f, 0.75f, 0.5f});
      break;
    case 'F':
      path({1, 0, 0, 0, 0, 1});
      path({0, 0.5f, 0.75f, 0.5f});
      break;
    case 'N':
      path({0, 1, 0, 0, 1, 1, 1, 0});
      break;
    case 'R':
      path({0, 1, 0, 0, 1, 0, 1, 0.5f, 0, 0.5f});
      path({0.4f, 0.5f, 1, 1});
      break;
    case 'x':
      path({0, 0.35f, 1, 1});
      path({1, 0.35f, 0, 1});
      break;
    default:
      break;
  }
  return s;
}

float SegmentDistance(float px, float py, const Stroke& s) {
  const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const float len = dx * dx + dy * dy;
  const float t = len > 0 ? std::clamp(((px - s.x0) * dx + (py - s.y0) * dy) / len, 0.0f, 1.0f) : 0.0f;
  return std::hypot(px - (s.x0 + t * dx), py - (s.y0 + t * dy));
}

// Coverage 0..1 of a glyph at (gx, gy), in units of the glyph's height, for
// a glyph box `width` heights wide.
float GlyphCoverage(char c, float gx, float gy, float width) {
  const float margin = 0.12f, stroke = 0.075f, edge = 0.02f;
  const float w = std::max(width - 2 * margin, 0.05f), h = 1 - 2 * margin;
  float d = 1e9f;
  for (Stroke s : Glyph(c)) {
    s.x0 = margin + s.x0 * w, s.x1 = margin + s.x1 * w;
    s.y0 = margin + s.y0 * h, s.y1 = margin + s.y1 * h;
    d = std::min(d, SegmentDistance(gx, gy, s));
  }
  return std::clamp((stroke - d) / edge + 0.5f, 0.0f, 1.0f);
}

// ---- The gauge sheet -------------------------------------------------------------

struct Box {
  float x0, y0, x1, y1;  // pixels of the 768 x 1024 sheet
  bool Holds(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  float U(float x) const { return (x - x0) / (x1 - x0); }
  float V(float y) const { return (y - y0) / (y1 - y0); }
};

struct GlyphBox {
  char c;
  Box box;
};
constexpr GlyphBox kGlyphs[] = {
    {'0', {12, 590, 40, 660}},   {'1', {66, 590, 82, 660}},   {'2', {109, 590, 137, 660}},
    {'3', {156, 590, 185, 660}}, {'4', {11, 686, 39, 756}},   {'5', {61, 686, 89, 756}},
    {'6', {109, 686, 137, 756}}, {'7', {157, 686, 183, 756}}, {'8', {13, 782, 41, 852}},
    {'9', {60, 782, 89, 852}},   {'N', {158, 782, 185, 852}}, {'R', {109, 782, 136, 852}},
    {'E', {14, 878, 40, 948}},   {'F', {63, 878, 87, 948}},
};

// Words written small across a box: the nitro's and the rev counter's labels.
// `aspect` is the width over the height of the place the layout draws it at.
struct Label {
  const char* text;
  Box box;
  float aspect;
};
constexpr Label kLabels[] = {{"N2O", {202, 882, 283, 1002}, 32.0f / 24.0f},
                             {"x100", {301, 886, 372, 942}, 35.0f / 14.0f}};

constexpr Box kMasks[] = {{8, 432, 134, 556}, {142, 414, 337, 556}, {346, 432, 472, 556}};
constexpr Box kNeedles[] = {{218, 696, 358, 840}, {410, 696, 550, 840}, {602, 696, 742, 840}};
// The pieces of one step, and the caps that fade in (toward the middle
// piece) or out.
constexpr Box kSteps[] = {{240, 576, 336, 672}, {432, 576, 528, 672}, {624, 576, 720, 672}};
constexpr Box kCapsIn[] = {{216, 576, 240, 672}, {408, 576, 432, 672}, {720, 576, 744, 672}};
constexpr Box kCapsOut[] = {{336, 576, 360, 672}, {528, 576, 552, 672}, {600, 576, 624, 672}};
constexpr Box kPanel = {8, 58, 760, 318};
constexpr Box kSign = {400, 870, 496, 998};

uint32_t Pack(float a, uint32_t rgb) {
  return uint32_t(std::clamp(a, 0.0f, 1.0f) * 255.0f + 0.5f) << 24 | rgb;
}

float Smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// The panel behind the three dials: the tops of three discs in the layout
// space the background is drawn onto (the sheet's 260 rows hold its 130).
uint32_t Panel(float x, float y) {
  const float lx = x, ly = 29 + (y - kPanel.y0) / 2;
  struct Disc {
    float cx, cy, r;
  };
  const Disc discs[] = {{384, 239, 208}, {183, 229, 182}, {585, 229, 182}};
  // The outline of the three discs together: how far inside the nearest
  // edge a point lies.
  float depth = -1e9f;
  for (const Disc& d : discs) depth = std::max(depth, d.r - std::hypot(lx - d.cx, ly - d.cy));
  const float inside = Smooth(-1, 1, depth);
  const float rim = Smooth(6, 3, depth);
  // The gear's window.
  const bool gear = std::fabs(lx - 590) < 22 && std::fabs(ly - 129) < 27;
  if (inside <= 0) return 0;
  if (rim > 0.5f) return Pack(0.9f * inside, 0x8C9AAA);
  return Pack(0.8f * inside, gear ? 0x2A3440 : 0x141A22);
}

// A scale piece: the rim along the outer edge and the ticks of one step
// (full at its ends, half and quarter marks between).
uint32_t ScaleStep(float u, float radial) {
  const bool rim = radial > 0.82f;
  const bool major = u < 0.03f || u > 0.97f;
  const bool half = std::fabs(u - 0.5f) < 0.025f && radial > 0.35f;
  const bool quarter = (std::fabs(u - 0.25f) < 0.02f || std::fabs(u - 0.75f) < 0.02f) && radial > 0.6f;
  return rim || major || half || quarter ? 0xFFFFFFFFu : 0x00FFFFFFu;
}

uint32_t GaugeSheet(float x, float y) {
  if (kPanel.Holds(x, y)) return Panel(x, y);
  for (const Box& b : kMasks)
    if (b.Holds(x, y)) {
      const float u = b.U(x);
      return Pack(Smooth(0, 0.2f, u) * Smooth(0, 0.2f, 1 - u), 0xFFFFFF);
    }
  for (const Box& b : kNeedles)
    if (b.Holds(x, y)) {
      // Lying along u: the base at u 0, the tip at u 1.
      const float along = b.U(x), across = std::fabs(b.V(y) - 0.5f) * 2;
      const float half = 0.5f * (1 - along) + 0.1f;
      return Pack(Smooth(half + 0.04f, half - 0.04f, across), along > 0.8f ? 0xFFD0A0 : 0xFF4A20);
    }
  for (const Box& b : kSteps)
    if (b.Holds(x, y)) return ScaleStep(b.U(x), 1 - b.V(y));
  for (const Box& b : kCapsIn)
    if (b.Holds(x, y)) return 1 - b.V(y) > 0.82f ? Pack(b.U(x), 0xFFFFFF) : 0x00FFFFFFu;
  for (const Box& b : kCapsOut)
    if (b.Holds(x, y)) return 1 - b.V(y) > 0.82f ? Pack(1 - b.U(x), 0xFFFFFF) : 0x00FFFFFFu;
  for (const GlyphBox& g : kGlyphs)
    if (g.box.Holds(x, y)) {
      // In units of the glyph's height as it is drawn (a texel is 1/768
      // wide and 1/1024 high).
      const float h = (g.box.y1 - g.box.y0) / 1024.0f;
      const float width = (g.box.x1 - g.box.x0) / 768.0f / h;
      return Pack(GlyphCoverage(g.c, (x - g.box.x0) / 768.0f / h, g.box.V(y), width), 0xFFFFFF);
    }
  for (const Label& l : kLabels)
    if (l.box.Holds(x, y)) {
      const int n = int(std::char_traits<char>::length(l.text));
      const float width = l.aspect / float(n);
      const float gx = l.box.U(x) * l.aspect;
      const int i = std::min(int(gx / width), n - 1);
      return Pack(GlyphCoverage(l.text[i], gx - float(i) * width, l.box.V(y), width), 0xFFFFFF);
    }
  if (kSign.Holds(x, y)) {
    // A round speed-limit sign: a red ring round a white disc.
    const float r = std::hypot(kSign.U(x) - 0.5f, kSign.V(y) - 0.5f);
    const float disc = Smooth(0.48f, 0.46f, r);
    return Pack(disc, r > 0.37f ? 0xE02020 : 0xFFFFFF);
  }
  return 0;
}

// The nitro bar: the empty bar in the left half, the full one in the right,
// the bar's bottom at v = 1.
uint32_t NitroBar(float u, float v) {
  const float side = u < 0.5f ? u * 2 : (u - 0.5f) * 2;
  const bool frame = side < 0.1f || side > 0.9f || v < 0.04f || v > 0.96f;
  if (u < 0.5f) return frame ? 0xC0C0D0E0u : 0x60102030u;
  if (frame) return 0xF0E0F0FFu;
  return demodata::Argb(0.95f, 0.1f + 0.5f * (1 - v), 0.5f + 0.5f * (1 - v), 1.0f);
}

void WriteGauges(const demodata::Tree& tree) {
  demodata::WriteFile(tree.game, "stdstuff/tachos/combi.lc", kCombi);
  // Half the sheet's size; each level sampled at its texels' centres.
  constexpr uint32_t kW = 384, kH = 512;
  demodata::WriteFile(
      tree.game, "stdstuff/tachos/combi.PTX",
      testsupport::BuildPtx(testsupport::MakeArgbPtx(kW, kH, 3, [](uint32_t x, uint32_t y, uint32_t level) {
        const float scale = 768.0f / float(kW >> level);
        return GaugeSheet((float(x) + 0.5f) * scale, (float(y) + 0.5f) * scale);
      })));
  demodata::WriteFile(
      tree.game, "stdstuff/nitro.PTX",
      testsupport::BuildPtx(testsupport::MakeArgbPtx(64, 64, 1, [](uint32_t x, uint32_t y, uint32_t) {
        return NitroBar((float(x) + 0.5f) / 64, (float(y) + 0.5f) / 64);
      })));
}

// After the global textures, whose stand-ins these replace.
demodata::Registrar g_Gauges(36, "gauges", WriteGauges);

}  // namespace

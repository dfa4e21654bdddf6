// The HUD's panels in "stdstuff": the layout scripts of the top and bottom
// info panels and of the objective's distance bar (plain Lua under their
// ".lc" names), the pictures they draw from ("info_top.tga", "info_btm.tga",
// "distinfo.tga"), the stopwatch of "Elemente.tga", the direction arrow of
// "Pfeile.tga" and the waypoint arrow's model "Pfeil1.mox".
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "demodata.h"
#include "writers/mox_writer.h"
#include "writers/mtl_writer.h"
#include "writers/ptx_writer.h"

namespace {

// ---- Layout scripts ------------------------------------------------------------

// Position, lap time and damage side by side in the top-left corner.
constexpr const char kInfoTop[] = R"(-- The top info panels: position, lap time and damage in a row.
Offset = {0, 0}

Position = {
  ReferenceRect = {0, 0, 128, 80},
  ElementWidth = 72,
  BgCoords = {0, 0, 1, 0.5},
  BgPosition = {0, 0, 128, 80},
  TextPosition = {10, 22}, TextAlign = "left", TextSize = 16, TextColor = {180, 200, 255},
  NumCarsPosition = {118, 66}, NumCarsAlign = "right", NumCarsSize = 20,
  PosBlendTime = 0.6, PosOffset = {-6, 4},
  PosSize1 = 40, PosSize2 = 52, PosSize3 = 52,
  PosColor2 = {90, 255, 90}, PosColor3 = {255, 90, 70},
}

LapTime = {
  ReferenceRect = {0, 0, 176, 80},
  ElementWidth = 99,
  OffsetDir = {1, 0},
  BgCoords = {0, 0, 1, 0.5},
  BgPosition = {0, 0, 176, 80},
  TextPosition = {10, 22}, TextAlign = "left", TextSize = 16, TextColor = {180, 200, 255},
  TimePosition = {166, 62}, TimeAlign = "right", TimeSize = 30,
  TimeColorBest = {90, 255, 90},
  TimeHoldTime = 3, TimeHoldBestTime = 5, TimeBlendTime = 0.4,
}

Damage = {
  ReferenceRect = {0, 0, 128, 80},
  ElementWidth = 72,
  OffsetDir = {1, 0},
  BgCoords = {0, 0, 1, 0.5},
  BgPosition = {0, 0, 128, 80},
  TextPosition = {10, 22}, TextAlign = "left", TextSize = 16, TextColor = {180, 200, 255},
  DamPosition = {118, 62}, DamAlign = "right", DamSize = 30, DamColor = {255, 210, 140},
}
)";

// The mission panels stacked upwards from the bottom-left corner.
constexpr const char kInfoBtm[] =
    R"(-- The mission panels, stacked upwards; the clock ticks in the last five seconds.
Offset = {0, 0}

-- The icons lie in two rows of two in the picture's lower left quarter
-- (the split-screen speed-limit sign takes the column beside them).
local function Panel(icon)
  local u, v = (icon % 2) * 0.25, 0.5 + math.floor(icon / 2) * 0.25
  return {
    ReferenceRect = {0, 0, 160, 64},
    ElementWidth = 100,
    OffsetDir = {0, -1},
    BgCoords = {0, 0, 1, 0.5},
    BgPosition = {0, 0, 160, 64},
    IconCoords = {u, v, u + 0.25, v + 0.25},
    IconPosition = {8, 12, 48, 52},
  }
end

local function Counter(t)
  t.CountPosition = {150, 50}
  t.CountAlign = "right"
  t.CountSize = 18
  t.CountColor = {220, 220, 220}
  t.NumBlendTime = 0.5
  t.NumOffset = {-4, 4}
  t.NumSize1 = 30
  t.NumSize2 = 42
  t.NumColor1 = {255, 255, 255}
  t.NumColor2 = {255, 220, 80}
  return t
end

local function Limited(t)
  t.MaxPosition = {150, 50}
  t.MaxAlign = "right"
  t.MaxSize = 18
  t.MaxColor = {220, 220, 220}
  t.DamOffset = {-4, 4}
  t.DamSize = 30
  t.DamColor1 = {120, 255, 120}
  t.DamColor2 = {255, 80, 60}
  return t
end

Damage = Limited(Panel(0))
Waypoints = Counter(Panel(1))
Time = Panel(2)
Time.TimePosition = {150, 46}
Time.TimeAlign = "right"
Time.TimeSize = 28
Ramps = Counter(Panel(3))
Collisions = Counter(Panel(0))
TankBooms = Counter(Panel(3))
DamageCaused = Limited(Panel(0))

Sounds = {
  SoundTimer = "stdstuff\\Sounds\\timer.wav",
  TimerSoundNumSeconds = 5,
}
)";

// A bar on the left edge: the player's marker on its left, the target's on
// its right, the range's limits at its ends.
constexpr const char kDistInfo[] = R"(-- The objective's distance bar.
ReferenceRect = {0, 0, 128, 512}
ElementWidth = 90
BgCoords = {0, 0, 0.5, 1}
BgPosition = {0, 0, 128, 512}

local function Car(u, x0, x1, colour, dist)
  return {
    CarCoords = {u, 0, u + 0.125, 0.125},
    CarPosMin = {x0, 436, x1, 476},
    CarPosMax = {x0, 36, x1, 76},
    DamOut = true, DamRelTo = 2, DamOffset = {0, 16}, DamAlign = "center", DamSize = 18,
    DamColor = {255, 255, 255},
    DamLimited = {
      MaxRelTo = 3, MaxOffset = {0, 16}, MaxAlign = "right", MaxSize = 16,
      MaxColor = {220, 220, 220}, DamOffset = {-4, 2}, DamSize = 20,
      DamColor1 = {255, 255, 255}, DamColor2 = {255, 80, 60},
    },
    DistOut = dist, DistRelTo = 1, DistOffset = {6, 28}, DistAlign = "left", DistSize = 20,
    DistColor = {255, 230, 120},
    CarColor1 = colour, CarColor2 = {255, 200, 0}, CarColor3 = {255, 40, 40},
    Threshold = 20, Interval = 0.5,
  }
end

local function Bar()
  return {
    BarCoords = {0.5, 0, 0.625, 1},
    BarPosition = {48, 32, 80, 480},
    MinTextPosition = {64, 500}, MinTextAlign = "center", MinTextSize = 18, MinTextColor = {255, 255, 255},
    MaxTextPosition = {64, 24}, MaxTextAlign = "center", MaxTextSize = 18, MaxTextColor = {255, 255, 255},
    Car1 = Car(0.75, 8, 48, {120, 200, 255}, true),
    Car2 = Car(0.875, 80, 120, {255, 140, 60}, false),
  }
end

FreeBar = Bar()
MinBar = Bar()
MaxBar = Bar()
MinMaxBar = Bar()
EscapeBar = Bar()
ApproachBar = Bar()
)";

// ---- Pictures ----------------------------------------------------------------------

uint32_t Argb(float a, float r, float g, float b) {
  auto c = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

uint32_t Levels(uint32_t size) {
  uint32_t n = 1;
  while (size > 1) size >>= 1, ++n;
  return n;
}

// A translucent dark plate with a lighter rim, for (u, v) within 0..1.
uint32_t Plate(float u, float v, float rimR, float rimG, float rimB) {
  const float edge = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v));
  if (edge < 0.04f) return Argb(0.9f, rimR, rimG, rimB);
  const float shade = 0.08f + 0.1f * (1.0f - v);
  return Argb(0.7f, shade, shade, shade + 0.1f);
}

// Simple icons in cells of a quarter: 0 a cross (damage), 1 a flag, 2 a
// clock, 3 a ramp.
uint32_t Icon(int icon, float u, float v) {
  const float x = u * 2.0f - 1.0f, y = v * 2.0f - 1.0f;
  bool on = false;
  switch (icon) {
    case 0:
      on = std::fabs(x) < 0.25f || std::fabs(y) < 0.25f;
      on = on && std::fabs(x) < 0.8f && std::fabs(y) < 0.8f;
      break;
    case 1:
      on = (x > -0.7f && x < -0.55f && std::fabs(y) < 0.8f) ||
           (x >= -0.55f && x < 0.7f && y > -0.8f && y < 0.0f &&
            (int((x + 1) * 4) + int((y + 1) * 4)) % 2 == 0);
      break;
    case 2: {
      const float r = std::sqrt(x * x + y * y);
      on = (r > 0.6f && r < 0.8f) || (std::fabs(x) < 0.08f && y < 0.0f && y > -0.5f) ||
           (std::fabs(y) < 0.08f && x > 0.0f && x < 0.4f);
      break;
    }
    default:
      on = y > -x * 0.6f + 0.1f && y < 0.8f && x > -0.8f && x < 0.8f;
      break;
  }
  return on ? Argb(1.0f, 1.0f, 1.0f, 1.0f) : 0u;
}

uint32_t InfoTopTexel(uint32_t x, uint32_t y, uint32_t level) {
  const float n = float(128u >> level);
  const float u = (float(x) + 0.5f) / n, v = (float(y) + 0.5f) / n;
  if (v < 0.5f) return Plate(u, v * 2.0f, 0.45f, 0.6f, 1.0f);
  return 0;
}

// A round speed-limit sign filling its cell (u, v 0..1 across it): a red
// ring round a white disc, soft at the edge.
uint32_t LimitSign(float u, float v) {
  const float r = std::hypot(u - 0.5f, v - 0.5f) * 2.0f;
  const float a = std::clamp((0.96f - r) / 0.06f, 0.0f, 1.0f);
  if (a <= 0.0f) return 0;
  return r > 0.7f ? Argb(a, 0.88f, 0.1f, 0.1f) : Argb(a, 1.0f, 1.0f, 1.0f);
}

// 256 x 256: the panel plate in the upper half; below it the four icons in
// two rows of two (u 0 to 0.5), and the split-screen speed-limit sign, drawn
// square from the tall cell u 0.5 to 0.625, v 0.5 to 1 (32 x 128 texels).
uint32_t InfoBtmTexel(uint32_t x, uint32_t y, uint32_t level) {
  const float n = float(256u >> level);
  const float u = (float(x) + 0.5f) / n, v = (float(y) + 0.5f) / n;
  if (v < 0.5f) return Plate(u, v * 2.0f, 1.0f, 0.7f, 0.3f);
  if (u < 0.5f) {
    const int column = std::min(int(u * 4.0f), 1), row = std::min(int((v - 0.5f) * 4.0f), 1);
    return Icon(column + 2 * row, u * 4.0f - float(column), (v - 0.5f) * 4.0f - float(row));
  }
  if (u < 0.625f) return LimitSign((u - 0.5f) * 8.0f, (v - 0.5f) * 2.0f);
  return 0;
}

// 128 x 128: the frame in the left half, the bar's strip (green at the top
// to red at the bottom) at u 0.5..0.625, the two markers (a triangle
// pointing at the bar) in the top corner cells of the last quarter.
uint32_t DistInfoTexel(uint32_t x, uint32_t y, uint32_t level) {
  const float n = float(128u >> level);
  const float u = (float(x) + 0.5f) / n, v = (float(y) + 0.5f) / n;
  if (u < 0.5f) return Plate(u * 2.0f, v, 0.8f, 0.6f, 0.3f);
  if (u < 0.625f) return Argb(0.95f, v, 1.0f - v, 0.15f);
  if (u >= 0.75f && v < 0.125f) {
    const float cu = (u - (u < 0.875f ? 0.75f : 0.875f)) * 8.0f, cv = v * 8.0f;
    const bool left = u < 0.875f;  // the player's marker points right, the target's left
    const float along = left ? cu : 1.0f - cu;
    return std::fabs(cv - 0.5f) < along * 0.5f ? Argb(1.0f, 1.0f, 1.0f, 1.0f) : 0u;
  }
  return 0;
}

// 512 x 512, of which the stopwatch at texels (428, 401) to (511, 510) is
// drawn: a dial with a crown on top.
uint32_t ElementeTexel(uint32_t x, uint32_t y, uint32_t level) {
  const float s = float(1u << level);
  const float px = (float(x) + 0.5f) * s, py = (float(y) + 0.5f) * s;
  if (px < 428.0f || py < 401.0f) return 0;
  const float cx = 469.5f, cy = 466.0f, r = 38.0f;
  const float dx = px - cx, dy = py - cy, d = std::sqrt(dx * dx + dy * dy);
  if (d < r - 4.0f) return Argb(0.85f, 0.92f, 0.92f, 0.95f);
  if (d < r) return Argb(1.0f, 0.25f, 0.25f, 0.3f);
  if (std::fabs(dx) < 6.0f && py > 404.0f && py < cy - r + 2.0f) return Argb(1.0f, 0.35f, 0.35f, 0.4f);
  return 0;
}

// 512 x 256, of which the cell (256, 0) to (512, 170) is the direction
// arrow: a white arrow turning back (the colour tints it).
uint32_t PfeileTexel(uint32_t x, uint32_t y, uint32_t level) {
  const float s = float(1u << level);
  const float px = (float(x) + 0.5f) * s, py = (float(y) + 0.5f) * s;
  if (px < 256.0f || py > 170.0f) return 0;
  const float u = (px - 256.0f) / 256.0f, v = py / 170.0f;  // 0..1 across the cell
  // A bow from the right down to the left, its head at the left end.
  const float dx = (u - 0.55f) / 0.32f, dy = (v - 0.5f) / 0.34f;
  const float r = std::sqrt(dx * dx + dy * dy);
  const bool bow = r > 0.72f && r < 1.0f && (dx > -0.1f || dy < 0.0f);
  const bool head = u > 0.08f && u < 0.34f && v > 0.55f && std::fabs(u - 0.21f) < (0.95f - v) * 0.6f;
  return bow || head ? Argb(1.0f, 1.0f, 1.0f, 1.0f) : 0u;
}

void Picture(const demodata::Tree& tree, const char* path, uint32_t w, uint32_t h,
             uint32_t (*texel)(uint32_t, uint32_t, uint32_t)) {
  demodata::WriteFile(tree.game, path,
                      testsupport::BuildPtx(testsupport::MakeArgbPtx(w, h, Levels(std::max(w, h)), texel)));
}

// ---- The waypoint arrow -----------------------------------------------------------

// An arrow along +z, 80 units long (drawn at a scale of 0.005): a shaft and
// a wider head, in yellow.
void WriteArrowModel(const demodata::Tree& tree) {
  testsupport::MoxFile mox;
  const float shaft[3] = {0, 0, -12}, shaftHalf[3] = {6, 3, 28};
  const float head[3] = {0, 0, 28}, headHalf[3] = {16, 4, 12};
  testsupport::AppendBox(mox, shaft, shaftHalf, 0);
  testsupport::AppendBox(mox, head, headHalf, 0);
  mox.materialIds = {1};
  mox.nodes.push_back(testsupport::MakeNode("Pfeil", 0, 2));
  testsupport::MtlFile mtl;
  testsupport::MtlMaterial m;
  m.id = 1;
  m.matClass = std::array<int, 4>{0, 1, 0, 0};
  m.tex1Name = "pfeil.tga";
  m.diffuse = {0xFFD020};
  m.ambient = {0xFFD020};
  m.specular = {0xFFFFFF};
  mtl.materials = {m};
  demodata::WriteFile(tree.game, "stdstuff/Pfeil1.mox", testsupport::BuildMox(mox));
  demodata::WriteFile(tree.game, "stdstuff/Pfeil1.MTL", testsupport::BuildMtl(mtl));
  demodata::WriteFile(tree.game, "stdstuff/Textures/pfeil.PTX",
                      testsupport::BuildPtx(testsupport::MakeArgbPtx(
                          4, 4, 1, [](uint32_t, uint32_t, uint32_t) { return 0xFFFFD020u; })));
}

void WriteHudPanels(const demodata::Tree& tree) {
  const std::pair<const char*, const char*> scripts[] = {
      {"stdstuff/info_top.lc", kInfoTop},
      {"stdstuff/info_btm.lc", kInfoBtm},
      {"stdstuff/distinfo.lc", kDistInfo},
  };
  for (const auto& [path, source] : scripts) demodata::WriteFile(tree.game, path, source);
  Picture(tree, "stdstuff/info_top.PTX", 128, 128, InfoTopTexel);
  Picture(tree, "stdstuff/info_btm.PTX", 256, 256, InfoBtmTexel);
  Picture(tree, "stdstuff/distinfo.PTX", 128, 128, DistInfoTexel);
  Picture(tree, "stdstuff/Elemente.PTX", 512, 512, ElementeTexel);
  Picture(tree, "stdstuff/Pfeile.PTX", 512, 256, PfeileTexel);
  WriteArrowModel(tree);
}

// After the global textures, whose stand-ins these pictures replace.
demodata::Registrar g_HudPanels(36, "hud panels", WriteHudPanels);

}  // namespace

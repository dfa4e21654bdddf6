// The HUD's files in "stdstuff": the layout script of the event texts (plain
// Lua source under its ".lc" name; the gauges', the panels' and the minimap's
// scripts are written with their pictures), the event texts' picture
// "event.tga" (a band to write on and four frames of a pulsing ring) and the
// HUD's sounds.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "demodata.h"
#include "writers/ptx_writer.h"
#include "writers/wav_writer.h"

namespace {

// ---- Layout scripts ------------------------------------------------------------

// A band across the view, above its middle and below what the top of the
// view holds (the minimap's lap and progress counters beside it, the
// waypoint arrow under the mirror): it opens from the middle, the ring
// pulses at its left end, the text grows into place; a title with its
// points counting up for the style scoring.
constexpr const char kEvent[] = R"(-- Event texts.
ReferenceRect = {0, 0, 512, 96}
ElementPosRel = {0.5, 0.4}
ElementWidth = 480
DefaultHoldTime = 2.5
OnChangeHoldTime = 2
MinimumHoldTime = 0.5

Background = {
  BgCoords = {0, 0, 1, 0.5},
  BgPosition = {0, 16, 512, 80},
  BgBlendInPos = {256, 16, 256, 80},
  BgBlendInStart = 0,
  BgBlendInTime = 0.25,
  BgBlendOutPos = {0, 48, 512, 48},
  BgBlendOutStart = 0.1,
  BgBlendOutTime = 0.3,
}

Icon = {
  IconCoords = {
    {0, 0.5, 0.25, 0.75},
    {0.25, 0.5, 0.5, 0.75},
    {0.5, 0.5, 0.75, 0.75},
    {0.75, 0.5, 1, 0.75},
  },
  IconPosition = {20, 24, 68, 72},
  IconLoopAnimation = true,
  IconAniCycleLength = 0.8,
  IconBlendInPos = {44, 48, 44, 48},
  IconBlendInStart = 0.15,
  IconBlendInTime = 0.2,
  IconBlendOutStart = 0,
  IconBlendOutTime = 0.2,
}

SingleText = {
  TextPosition = {284, 62},
  TextAlign = "center",
  TextSize = 36,
  TextColor = {255, 232, 150},
  TextBlendInPos = {284, 66},
  TextBlendInSize = 56,
  TextBlendInColor = {255, 255, 255, 0},
  TextBlendInStart = 0.1,
  TextBlendInTime = 0.25,
  TextBlendOutPos = {284, 58},
  TextBlendOutSize = 28,
  TextBlendOutColor = {255, 232, 150, 0},
  TextBlendOutStart = 0,
  TextBlendOutTime = 0.3,
}

TitleAndValue = {
  -- The title above, the points and their unit below it.
  TextPosition = {200, 46}, TextAlign = "center", TextSize = 24, TextColor = {230, 230, 255},
  TextBlendInPos = {200, 46}, TextBlendInColor = {230, 230, 255, 0}, TextBlendInSize = 24,
  TextBlendInStart = 0.1, TextBlendInTime = 0.2,
  TextBlendOutPos = {200, 46}, TextBlendOutColor = {230, 230, 255, 0}, TextBlendOutSize = 24, TextBlendOutTime = 0.3,
  UnitPosition = {380, 72}, UnitAlign = "center", UnitSize = 22,
  UnitBlendInPos = {380, 72}, UnitBlendInColor = {255, 255, 255, 0}, UnitBlendInSize = 22,
  UnitBlendInStart = 0.2, UnitBlendInTime = 0.2,
  UnitBlendOutPos = {380, 72}, UnitBlendOutSize = 22, UnitBlendOutTime = 0.3,
  ValueBlendTime = 0.4, ValueOffset = {-8, -8},
  ValueSize1 = 30, ValueSize2 = 40, ValueSize3 = 40,
  ValueColor2 = {120, 255, 120}, ValueColor3 = {255, 90, 70},
}

Sounds = {
  SoundBlendIn = "stdstuff\\Sounds\\event_in.wav",
  SoundBlendOut = "stdstuff\\Sounds\\event_out.wav",
  SoundCountUp = "stdstuff\\Sounds\\event_count.wav",
  SoundSuccess = "stdstuff\\Sounds\\event_success.wav",
  SoundFailure = "stdstuff\\Sounds\\event_failure.wav",
  SoundBlendInStart = 0,
  SoundBlendOutStart = 0.05,
}
)";

// ---- The event picture ----------------------------------------------------------

// 128 x 128: the band in the upper half (dark, translucent, lighter rims
// top and bottom, soft ends), four frames of a ring in the row below it.
uint32_t EventTexel(uint32_t x, uint32_t y, uint32_t level) {
  const float n = float(128u >> level);
  const float u = (float(x) + 0.5f) / n, v = (float(y) + 0.5f) / n;
  if (v < 0.5f) {
    const float across = std::fabs(v - 0.25f) / 0.25f;  // 0 in the middle, 1 at the rims
    const float ends = std::fmin(1.0f, std::fmin(u, 1.0f - u) * 8.0f);
    const bool rim = across > 0.85f;
    const float alpha = (rim ? 0.95f : 0.7f) * ends;
    const uint32_t shade = rim ? 0xD0A040u : 0x201810u;
    return uint32_t(alpha * 255.0f) << 24 | shade;
  }
  if (v < 0.75f) {
    const int frame = int(u * 4.0f);
    const float fu = u * 4.0f - float(frame), fv = (v - 0.5f) * 4.0f;
    const float d = std::sqrt((fu - 0.5f) * (fu - 0.5f) + (fv - 0.5f) * (fv - 0.5f)) * 2.0f;
    const float radius = 0.45f + 0.15f * float(frame);
    const float ring = std::fmax(0.0f, 1.0f - std::fabs(d - radius) * 6.0f);
    const float core = d < 0.25f ? 1.0f : 0.0f;
    const float a = std::fmin(1.0f, ring + core);
    return uint32_t(a * 255.0f) << 24 | 0xFFD060u;
  }
  return 0;
}

// ---- Sounds ----------------------------------------------------------------------

// A short tone that fades out.
std::string Blip(double hz, double seconds, double amplitude) {
  testsupport::WavFile wav;
  wav.rate = 22050;
  const uint32_t frames = uint32_t(seconds * wav.rate);
  wav.samples = testsupport::SineSamples(frames, hz, wav.rate, amplitude);
  for (uint32_t i = 0; i < frames; ++i)
    wav.samples[i] = int16_t(double(wav.samples[i]) * (1.0 - double(i) / frames));
  return testsupport::BuildWav(wav);
}

void WriteHud(const demodata::Tree& tree) {
  const std::pair<const char*, const char*> scripts[] = {
      {"stdstuff/event.lc", kEvent},
  };
  for (const auto& [path, source] : scripts) demodata::WriteFile(tree.game, path, source);

  demodata::WriteFile(tree.game, "stdstuff/event.PTX",
                      testsupport::BuildPtx(testsupport::MakeArgbPtx(128, 128, 8, EventTexel)));

  const std::pair<const char*, std::string> sounds[] = {
      {"stdstuff/Sounds/event_in.wav", Blip(660, 0.15, 9000)},
      {"stdstuff/Sounds/event_out.wav", Blip(440, 0.15, 7000)},
      {"stdstuff/Sounds/event_count.wav", Blip(1760, 0.03, 6000)},
      {"stdstuff/Sounds/event_success.wav", Blip(990, 0.4, 10000)},
      {"stdstuff/Sounds/event_failure.wav", Blip(220, 0.4, 10000)},
      {"stdstuff/Sounds/marker_in.wav", Blip(880, 0.1, 7000)},
      {"stdstuff/Sounds/marker_out.wav", Blip(587, 0.1, 7000)},
      {"stdstuff/Sounds/timer.wav", Blip(1320, 0.05, 8000)},
  };
  for (const auto& [path, bytes] : sounds) demodata::WriteFile(tree.game, path, bytes);
}

// After the global textures, so the event picture replaces nothing of theirs.
demodata::Registrar g_Hud(35, "hud", WriteHud);

}  // namespace

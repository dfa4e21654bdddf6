// The GUI's pictures and menu sounds under "FrontEnd2": the boxes and the
// fleck the resource cache keeps loaded, the list's scroll arrows and corner
// frames, the screen background (backdrop, cross pattern, top and bottom
// bars), the port symbols and check marks, a decoration set; four short menu
// blips. (The GUI's fonts are written with the other fonts.)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "demodata.h"
#include "pictures.h"
#include "writers/tga_writer.h"
#include "writers/wav_writer.h"

namespace {

using demodata::Argb;
using demodata::Picture;

// A box corner: a soft-edged quarter frame in the top-left of the picture,
// turned for the other corners.
std::string Corner(bool right, bool bottom) {
  return Picture(64, 64, [=](float u, float v) {
    if (right) u = 1 - u;
    if (bottom) v = 1 - v;
    const float d = std::fmin(u, v);
    const float a = d < 0.12f && std::fmax(u, v) < 0.8f ? 1.0f - d / 0.12f * 0.3f : 0.0f;
    return Argb(a, 1, 1, 1);
  });
}

// A script dialog text box: a dark plate, nearly opaque, under the box's
// white text, so the words read over any scene and over the HUD drawn
// beneath the box (the countdown's numbers, the event texts); an amber rim
// along the two edges at its screen corner (the top left box's top and left
// edges, the bottom right box's bottom and right edges). The plate reaches
// `reach` of the box's height from that corner; the rest is clear. The
// bottom right box's words stand on its bottom edge and grow upward, so its
// plate leaves the top clear: the box's top left corner lies in the middle
// of the screen, where the map screen shows the player's car and what lies
// round it and the loading screen its tip (the box's top sixth and more).
std::string TextBox(bool right, bool bottom, float reach) {
  return Picture(64, 64, [=](float u, float v) {
    if (right) u = 1 - u;
    if (bottom) v = 1 - v;
    if (v > reach) return 0u;
    if (u < 0.04f || v < 0.04f) return Argb(0.95f, 0.8f, 0.62f, 0.25f);
    return Argb(0.88f, 0.05f, 0.06f, 0.09f);
  });
}

// The arrows: left and right in the upper half (the music manager's
// albums), the scroll arrows up and down in the lower half.
uint32_t Arrows(float u, float v) {
  const float x = std::fmod(u * 2, 1.0f), y = std::fmod(v * 2, 1.0f);
  const float along = v < 0.5f ? x : y, across = v < 0.5f ? y : x;
  const float tip = u < 0.5f ? along : 1 - along;  // 0 at the tip
  const bool inside = tip > 0.2f && tip < 0.8f && std::fabs(across - 0.5f) < (tip - 0.2f) * 0.6f;
  return inside ? Argb(1, 1, 0.85f, 0.4f) : 0;
}

// A thin cross in the middle of a transparent tile.
uint32_t Cross(float u, float v, float alpha) {
  const bool bar = (std::fabs(u - 0.5f) < 0.04f && std::fabs(v - 0.5f) < 0.25f) ||
                   (std::fabs(v - 0.5f) < 0.04f && std::fabs(u - 0.5f) < 0.25f);
  return bar ? Argb(alpha, 0.9f, 0.7f, 0.3f) : 0;
}

// A bar fading from dark at the screen's edge (`edgeAtTop`) to transparent.
std::string Bar(bool edgeAtTop) {
  return Picture(16, 32, [=](float, float v) {
    const float d = edgeAtTop ? v : 1 - v;
    return Argb(0.9f * (1 - d * d), 0.05f, 0.04f, 0.03f);
  });
}

// Port symbol n: a disc of the port's colour with n dots.
std::string PortSymbol(int n) {
  static const float kColours[4][3] = {
      {0.9f, 0.3f, 0.2f}, {0.2f, 0.5f, 0.9f}, {0.3f, 0.8f, 0.3f}, {0.9f, 0.8f, 0.2f}};
  const float* c = kColours[n - 1];
  return Picture(32, 32, [=](float u, float v) {
    const float d = std::hypot(u - 0.5f, v - 0.5f);
    if (d > 0.48f) return 0u;
    for (int i = 0; i < n; ++i) {
      const float dx = u - (0.5f + 0.22f * std::cos(6.2831853f * float(i) / float(n))),
                  dy = v - (0.5f + 0.22f * std::sin(6.2831853f * float(i) / float(n)));
      if (n > 1 ? std::hypot(dx, dy) < 0.08f : d < 0.1f) return Argb(1, 1, 1, 1);
    }
    return Argb(1, c[0], c[1], c[2]);
  });
}

// A tick (good) or a cross (not).
std::string CheckMark(bool good) {
  return Picture(40, 40, [=](float u, float v) {
    bool on;
    if (good)
      on = (u < 0.4f && std::fabs(v - (0.5f + (u - 0.15f))) < 0.08f) ||
           (u >= 0.35f && std::fabs(v - (0.75f - (u - 0.4f) * 1.1f)) < 0.08f);
    else
      on = std::fabs(u - v) < 0.08f || std::fabs(u + v - 1) < 0.08f;
    return on ? (good ? Argb(1, 0.3f, 0.9f, 0.3f) : Argb(1, 0.9f, 0.2f, 0.2f)) : 0u;
  });
}

void WriteFrontEndGui(const demodata::Tree& tree) {
  const std::string base = "FrontEnd2/";
  auto write = [&](const std::string& rel, const std::string& bytes) {
    demodata::WriteFile(tree.game, base + rel, bytes);
  };
  write("BGrounds/BoxLeftTop.tga", TextBox(false, false, 1.0f));
  write("BGrounds/BoxRightBott.tga", TextBox(true, true, 0.65f));
  write("BGrounds/Ecke_LO.tga", Corner(false, false));
  write("BGrounds/Ecke_RO.tga", Corner(true, false));
  write("BGrounds/Ecke_RU.tga", Corner(true, true));
  write("BGrounds/Ecke_LU.tga", Corner(false, true));
  // The requesters' splotch: opaque in the middle, so the screen beneath
  // does not show through the question, fading out at its rim.
  write("BGrounds/Fleck.tga", Picture(128, 128, [](float u, float v) {
          const float d = std::hypot(u - 0.5f, v - 0.5f) * 2;
          return Argb(std::clamp((1 - d) / 0.2f, 0.0f, 1.0f), 0.1f, 0.12f, 0.16f);
        }));
  write("BGrounds/HTG.tga",
        Picture(160, 90, [](float u, float v) { return Argb(1, 0.1f + 0.1f * u, 0.12f, 0.2f + 0.2f * v); }));
  write("Icons/Arrows.tga", Picture(64, 64, Arrows));
  write("BGrounds/Kreuze.tga", Picture(64, 64, [](float u, float v) { return Cross(u, v, 0.5f); }));
  write("BGrounds/Kreuze2.tga", Picture(64, 64, [](float u, float v) { return Cross(u, v, 0.2f); }));
  write("BGrounds/Balken_O.tga", Bar(true));
  write("BGrounds/Balken_U.tga", Bar(false));
  for (int n = 1; n <= 4; ++n) write("Icons/Player" + std::to_string(n) + ".tga", PortSymbol(n));
  write("Icons/CheckMark.tga", CheckMark(true));
  write("Icons/CheckMarkRed.tga", CheckMark(false));
  // The music manager's panels: a dark plate with a light rim.
  write("BGrounds/MusicManagerArea.tga", Picture(128, 52, [](float u, float v) {
          const float edge = std::fmin(std::fmin(u, 1 - u) * 128, std::fmin(v, 1 - v) * 52);
          return edge < 2 ? Argb(0.9f, 0.8f, 0.6f, 0.3f) : Argb(0.6f, 0.06f, 0.05f, 0.04f);
        }));
  // The game options' decoration: a backdrop and the picture its four pieces
  // come from (gauges in the four regions the pieces cut out).
  write("Animations/Options_BG.tga", Picture(128, 96, [](float u, float v) {
          const float d = std::hypot(u - 0.5f, v - 0.5f) * 2;
          return Argb(0.7f * std::fmax(1 - d, 0), 0.5f, 0.35f, 0.15f);
        }));
  write("Animations/Options.tga", Picture(128, 128, [](float u, float v) {
          const float cx = u < 0.6f ? (v < 0.58f ? 0.34f : 0.15f) : 0.77f, cy = v < 0.58f ? 0.29f : 0.76f;
          const float d = std::hypot(u - cx, v - cy);
          const bool ring = std::fabs(d - 0.12f) < 0.02f,
                     needle = std::fabs(u - cx) < 0.01f && v < cy && v > cy - 0.1f;
          return ring || needle ? Argb(1, 0.85f, 0.65f, 0.3f) : 0u;
        }));

  // Menu sounds 0 to 3: click, step, cancel, scroll.
  struct Blip {
    const char* name;
    double hz;
    uint32_t frames;
  };
  for (const Blip& b : {Blip{"MenuClick", 1320, 1600}, Blip{"MenuStep", 880, 900},
                        Blip{"MenuCancel", 440, 2400}, Blip{"MenuScroll", 1100, 700}}) {
    testsupport::WavFile wav;
    wav.rate = 22050;
    wav.samples = testsupport::SineSamples(b.frames, b.hz, wav.rate, 6000);
    write(std::string("Sounds/") + b.name + ".wav", testsupport::BuildWav(wav));
  }
}

demodata::Registrar g_FrontEndGui(32, "frontend_gui", WriteFrontEndGui);

}  // namespace

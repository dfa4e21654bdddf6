// The GUI's pictures and menu sounds under "FrontEnd2": the boxes and the
// fleck the resource cache keeps loaded, the list's scroll arrows and corner
// frames, the backdrop; four short menu blips. (The GUI's fonts are written
// with the other fonts.)
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "demodata.h"
#include "support/writers/tga_writer.h"
#include "support/writers/wav_writer.h"

namespace {

uint32_t Argb(float a, float r, float g, float b) {
  auto byte = [](float v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

template <class Paint>
std::string Picture(uint32_t w, uint32_t h, Paint paint) {
  testsupport::TgaImage img;
  img.width = w, img.height = h;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      img.argb.push_back(paint(float(x) / float(w - 1), float(y) / float(h - 1)));
  return testsupport::BuildTga(img);
}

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

// The scroll arrows in the lower half: up on the left, down on the right.
uint32_t Arrows(float u, float v) {
  if (v < 0.5f) return 0;
  const float x = std::fmod(u * 2, 1.0f), y = (v - 0.5f) * 2;
  const float tip = u < 0.5f ? y : 1 - y;  // 0 at the tip
  const bool inside = tip > 0.2f && tip < 0.8f && std::fabs(x - 0.5f) < (tip - 0.2f) * 0.6f;
  return inside ? Argb(1, 1, 0.85f, 0.4f) : 0;
}

void WriteFrontEndGui(const demodata::Tree& tree) {
  const std::string base = "FrontEnd2/";
  auto write = [&](const std::string& rel, const std::string& bytes) {
    demodata::WriteFile(tree.game, base + rel, bytes);
  };
  write("BGrounds/BoxLeftTop.tga", Corner(false, false));
  write("BGrounds/BoxRightBott.tga", Corner(true, true));
  write("BGrounds/Ecke_LO.tga", Corner(false, false));
  write("BGrounds/Ecke_RO.tga", Corner(true, false));
  write("BGrounds/Ecke_RU.tga", Corner(true, true));
  write("BGrounds/Ecke_LU.tga", Corner(false, true));
  write("BGrounds/Fleck.tga", Picture(128, 128, [](float u, float v) {
          const float d = std::hypot(u - 0.5f, v - 0.5f) * 2;
          return Argb(0.8f * (1 - d * d), 0.1f, 0.12f, 0.16f);
        }));
  write("BGrounds/HTG.tga",
        Picture(160, 90, [](float u, float v) { return Argb(1, 0.1f + 0.1f * u, 0.12f, 0.2f + 0.2f * v); }));
  write("Icons/Arrows.tga", Picture(64, 64, Arrows));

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

// The menus' pictures under "FrontEnd2" (the two logos, the case menu's
// roster decoration, the case list's, the name entry's box and corners) and the credits text
// "Videos\Credits" with its markup.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "demodata.h"
#include "pictures.h"
#include "writers/tga_writer.h"

namespace {

using demodata::Argb;
using demodata::Picture;

// A flame-like logo: a glowing band with a wave, warmer for the German one.
std::string Logo(float warmth) {
  return Picture(192, 64, [=](float u, float v) {
    const float centre = 0.5f + 0.18f * std::sin(u * 9.0f);
    const float d = std::fabs(v - centre);
    const float a = d < 0.22f ? 1.0f - d / 0.22f : 0.0f;
    return Argb(a, 1.0f, 0.45f + 0.3f * warmth * (1 - u), 0.1f);
  });
}

// Four case files standing side by side in the four quarters of the picture.
uint32_t Roster(float u, float v) {
  const float x = std::fmod(u * 4, 1.0f);
  const bool edge = x < 0.06f || x > 0.94f || v < 0.04f;
  const bool tab = v < 0.12f && x > 0.2f && x < 0.5f;
  if (edge || tab) return Argb(1, 0.75f, 0.6f, 0.35f);
  return Argb(0.85f, 0.55f + 0.1f * std::floor(u * 4) / 4, 0.45f, 0.3f);
}

void WriteMenus(const demodata::Tree& tree) {
  auto write = [&](const std::string& rel, const std::string& bytes) {
    demodata::WriteFile(tree.game, "FrontEnd2/" + rel, bytes);
  };
  write("Logos/Logo.tga", Logo(1.0f));
  write("Logos/Logo_WreckR2.tga", Logo(0.0f));
  write("Animations/Roster_BG.tga", Picture(128, 96, [](float u, float v) {
          const float d = std::hypot(u - 0.5f, v - 0.5f) * 2;
          return Argb(0.6f * std::fmax(1 - d, 0), 0.3f, 0.25f, 0.15f);
        }));
  write("Animations/Roster.tga", Picture(128, 128, Roster));
  // The case list's decoration: a backdrop and three stacked case files.
  write("Animations/Cases_BG.tga", Picture(128, 96, [](float u, float v) {
          const float d = std::hypot(u - 0.5f, v - 0.5f) * 2;
          return Argb(0.6f * std::fmax(1 - d, 0), 0.2f, 0.25f, 0.3f);
        }));
  write("Animations/Cases.tga", Picture(128, 128, [](float u, float v) { return Roster(v, u); }));
  // The name entry's splotch: opaque in the middle (the menu beneath does
  // not show through the field), fading out at its rim.
  write("BGrounds/Fleck02.tga", Picture(128, 96, [](float u, float v) {
          const float d = std::hypot(u - 0.5f, (v - 0.5f) * 1.3f) * 2;
          return Argb(std::clamp((1 - d) / 0.2f, 0.0f, 1.0f), 0.08f, 0.1f, 0.14f);
        }));
  for (int right = 0; right < 2; ++right)
    write(right ? "BGrounds/Ecken_R.tga" : "BGrounds/Ecken_L.tga", Picture(16, 48, [=](float u, float v) {
            const float x = right ? 1 - u : u;
            const bool on = x < 0.25f || ((v < 0.08f || v > 0.92f) && x < 0.9f);
            return on ? Argb(1, 0.85f, 0.65f, 0.25f) : 0u;
          }));

  demodata::WriteFile(tree.game, "Videos/Credits",
                      "[size=44][b][color=FFC040]Ember Chase[/b]\n"
                      "[size=20][color=]\n"
                      "[size=28][i]Demo data[/i]\n"
                      "[size=20]Every picture, sound, model and text of this tree\n"
                      "is made by the demo-data generator.\n"
                      "\n"
                      "[size=28][u]Programming[/u]\n"
                      "[size=20]The Ember Chase team\n"
                      "\n"
                      "[size=28][u]Thanks[/u]\n"
                      "[size=20]Everyone who played the demo\n"
                      "[size=16][color=A0A0A0]Press a button to return[size]\n");
}

demodata::Registrar g_Menus(33, "menus", WriteMenus);

}  // namespace

// The pictures of the option, controls, graphics, car and track screens
// under "FrontEnd2" (decorations of the single-race and split-screen options,
// the car and the scene choice, the list areas, one picture per car) and
// the graphics setup's texts "SetUp_Loka.ini" beside the game.
#include <cmath>
#include <string>

#include "demodata.h"
#include "pictures.h"

namespace {

using demodata::Argb;
using demodata::Picture;

// A soft glow for a decoration's backdrop.
std::string Backdrop(float r, float g, float b) {
  return Picture(128, 96, [=](float u, float v) {
    const float d = std::hypot(u - 0.5f, v - 0.5f) * 2;
    return Argb(0.7f * std::fmax(1 - d, 0), r, g, b);
  });
}

// Decoration pieces: panels with a frame, in a grid of tiles.
std::string Pieces(float r, float g, float b, int tiles) {
  return Picture(128, 128, [=](float u, float v) {
    const float x = std::fmod(u * float(tiles), 1.0f), y = std::fmod(v * float(tiles), 1.0f);
    const bool edge = x < 0.05f || x > 0.95f || y < 0.05f || y > 0.95f;
    if (edge) return Argb(1, 0.8f, 0.65f, 0.3f);
    const float shade = 0.75f + 0.25f * std::sin((x + y) * 6.0f);
    return Argb(0.9f, r * shade, g * shade, b * shade);
  });
}

// A car seen from the side: body, cabin and two wheels.
std::string CarPicture(float r, float g, float b, float length) {
  return Picture(128, 64, [=](float u, float v) {
    const float front = 0.5f + length * 0.5f, rear = 0.5f - length * 0.5f;
    for (float wheel : {rear + 0.12f, front - 0.12f}) {
      if (std::hypot((u - wheel) * 2.0f, v - 0.75f) < 0.16f) return Argb(1, 0.1f, 0.1f, 0.1f);
    }
    if (u > rear && u < front && v > 0.45f && v < 0.72f) return Argb(1, r, g, b);
    if (u > rear + 0.2f && u < front - 0.25f && v > 0.25f && v <= 0.45f) return Argb(1, 0.6f, 0.75f, 0.9f);
    return 0u;
  });
}

// A list area: a dark panel with a lighter rim.
std::string Area() {
  return Picture(64, 64, [](float u, float v) {
    const bool rim = u < 0.03f || u > 0.97f || v < 0.03f || v > 0.97f;
    return rim ? Argb(0.9f, 0.7f, 0.55f, 0.25f) : Argb(0.6f, 0.05f, 0.05f, 0.08f);
  });
}

// The controls screen's area (1080 x 404 at (122, 286)): a clear band at the
// top, where the last settings row ("Dead zone", 42 high from 260) reaches
// down to 302, then the framed panel of the binding list from 304, the
// list's first row, to the bottom, 26 below the last visible row.
std::string ControlsArea() {
  constexpr float kHeight = 404, kClearBand = 18, kRim = 6;
  return Picture(128, uint32_t(kHeight), [=](float u, float v) {
    const float y = v * (kHeight - 1);  // one pixel a unit
    if (y < kClearBand) return 0u;
    const bool rim = u < 0.03f || u > 0.97f || y < kClearBand + kRim || y >= kHeight - kRim;
    return rim ? Argb(0.9f, 0.7f, 0.55f, 0.25f) : Argb(0.6f, 0.05f, 0.05f, 0.08f);
  });
}

struct SetupText {
  const char* key;
  const char* de;
  const char* en;
  const char* fr;
};

const SetupText kSetupTexts[] = {
    {"IDC_DISPLAYMODE1", "Darstellung", "Display", "Affichage"},
    {"DisplayModeFullscreen", "Vollbild", "Full screen", "Plein ecran"},
    {"DisplayModeWinWide", "Fenster 16:9", "Window 16:9", "Fenetre 16:9"},
    {"DisplayModeWinNormal", "Fenster 4:3", "Window 4:3", "Fenetre 4:3"},
    {"IDC_STATIC1", "Aufloesung", "Resolution", "Resolution"},
    {"IDC_STATIC2", "Fenstergroesse", "Window size", "Taille de la fenetre"},
    {"IDC_STATIC3", "Texturen", "Textures", "Textures"},
    {"TexResLow", "Niedrig", "Low", "Basse"},
    {"TexResMed", "Mittel", "Medium", "Moyenne"},
    {"TexResHigh", "Hoch", "High", "Haute"},
    {"IDC_STATIC6", "Sichtweite", "View distance", "Distance de vue"},
    {"ViewDistVLow", "Sehr kurz", "Very short", "Tres courte"},
    {"ViewDistLow", "Kurz", "Short", "Courte"},
    {"ViewDistMed", "Mittel", "Medium", "Moyenne"},
    {"ViewDistHigh", "Weit", "Far", "Longue"},
    {"IDC_STATIC5", "Spiegelungen", "Reflections", "Reflets"},
    {"EnvMap0", "Aus", "Off", "Aucun"},
    {"EnvMap1", "Einfach", "Simple", "Simples"},
    {"EnvMap2", "Voll", "Full", "Complets"},
    {"EnvMap3", "Bewegt", "Animated", "Animes"},
    {"IDC_STATIC7", "Gras", "Grass", "Herbe"},
    {"GrassOff", "Aus", "Off", "Aucune"},
    {"GrassLow", "Wenig", "Low", "Peu"},
    {"GrassMed", "Mittel", "Medium", "Moyenne"},
    {"GrassHigh", "Viel", "High", "Beaucoup"},
    {"GrassVeryHigh", "Sehr viel", "Very high", "Enormement"},
    {"GrassExtreme", "Extrem", "Extreme", "Extreme"},
    {"IDC_ANTIALIAS1", "Kantenglaettung", "Anti-aliasing", "Anticrenelage"},
    {"IDC_MOTIONBLUR1", "Bewegungsunschaerfe", "Motion blur", "Flou de mouvement"},
    {"Off", "Aus", "Off", "Non"},
    {"On", "An", "On", "Oui"},
    {"IDC_STATIC10", "Schatten", "Shadows", "Ombres"},
    {"ShadowDetailMed", "Mittel", "Medium", "Moyennes"},
    {"ShadowDetailHigh", "Hoch", "High", "Hautes"},
    {"ShadowDetailVeryHigh", "Sehr hoch", "Very high", "Tres hautes"},
};

std::string SetupTexts() {
  std::string text;
  const struct {
    const char* section;
    const char* SetupText::*language;
  } sections[] = {{"Deutsch", &SetupText::de}, {"English", &SetupText::en}, {"French", &SetupText::fr}};
  for (const auto& s : sections) {
    text += std::string("[") + s.section + "]\r\n";
    for (const SetupText& t : kSetupTexts) text += std::string(t.key) + "=" + t.*s.language + "\r\n";
    text += "\r\n";
  }
  return text;
}

void WriteOptionMenus(const demodata::Tree& tree) {
  auto write = [&](const std::string& rel, const std::string& bytes) {
    demodata::WriteFile(tree.game, "FrontEnd2/" + rel, bytes);
  };
  write("Animations/SingleRace_BG.tga", Backdrop(0.35f, 0.2f, 0.1f));
  write("Animations/SingleRace.tga", Pieces(0.6f, 0.35f, 0.15f, 2));
  write("Animations/SplitScreen_BG.tga", Backdrop(0.15f, 0.25f, 0.35f));
  write("Animations/SplitScreen.tga", Pieces(0.2f, 0.4f, 0.6f, 2));
  write("Animations/CarSel_BG.tga", Backdrop(0.3f, 0.3f, 0.3f));
  write("Animations/CarSel.tga", Pieces(0.45f, 0.45f, 0.5f, 3));
  write("Animations/SceneSel_BAB_BG.tga", Backdrop(0.2f, 0.3f, 0.2f));
  write("Animations/SceneSel_BAB.tga", Pieces(0.35f, 0.35f, 0.38f, 3));
  write("Animations/SceneSel_City_BG.tga", Backdrop(0.3f, 0.2f, 0.25f));
  write("Animations/SceneSel_City.tga", Pieces(0.55f, 0.4f, 0.3f, 3));
  write("BGrounds/ControlsConfigArea.tga", ControlsArea());
  write("BGrounds/MusicManagerArea.tga", Area());
  // The pictures named by row 53 of the cars table.
  write("CarImages/Coupe.tga", CarPicture(0.8f, 0.2f, 0.1f, 0.7f));
  write("CarImages/Hauler.tga", CarPicture(0.3f, 0.4f, 0.7f, 0.9f));

  demodata::WriteFile(tree.game, "SetUp_Loka.ini", SetupTexts());
}

demodata::Registrar g_OptionMenus(34, "option_menus", WriteOptionMenus);

}  // namespace

#pragma once

#include "render/vec_font.h"

// The engine's nine vector fonts, loaded once per run of the game (after the
// renderer) and freed at shutdown. A font that fails to load stays empty and
// texts in it are not drawn.
enum EngineFontId : int {
  kHUDFont,     // "stdstuff\HUDFont.vtf"
  kHUDFont_B,   // "stdstuff\HUDFont_B.vtf"
  kHUDFont_I,   // "stdstuff\HUDFont_I.vtf"
  kHUDFont_BI,  // "stdstuff\HUDFont_BI.vtf"
  kVecFont,     // "stdstuff\VecFont.vtf"
  kVecFont_B,   // "stdstuff\VecFont_B.vtf"
  kVecFont_I,   // "stdstuff\VecFont_I.vtf"
  kVecFont_BI,  // "stdstuff\VecFont_BI.vtf"
  kArrowsFont,  // "stdstuff\Arrows.vtf"
  kEngineFontCount
};
extern VecFont EngineFonts[kEngineFontCount];
// The file an engine font is loaded from.
const char* EngineFontPath(int id);

// Loads the nine fonts in their order; the four HUD fonts get digits of one
// common advance.
void LoadEngineFonts();
void FreeEngineFonts();

/*
 * Keeps the vector fonts in one array and loads or frees them in a single pass. A font's id is its
 * index into both the path table and the font array, so both must follow the order of the enum.
 */
#include "render/engine_fonts.h"

#include "frame/call_trace.h"
#include "frame/debug_log.h"

VecFont EngineFonts[kEngineFontCount];

namespace {
const char* const kEngineFontPaths[kEngineFontCount] = {
    "stdstuff\\HUDFont.vtf",    "stdstuff\\HUDFont_B.vtf",  "stdstuff\\HUDFont_I.vtf",
    "stdstuff\\HUDFont_BI.vtf", "stdstuff\\VecFont.vtf",    "stdstuff\\VecFont_B.vtf",
    "stdstuff\\VecFont_I.vtf",  "stdstuff\\VecFont_BI.vtf", "stdstuff\\Arrows.vtf",
};
}  // namespace

const char* EngineFontPath(int id) {
  return id >= 0 && id < kEngineFontCount ? kEngineFontPaths[id] : "";
}

void LoadEngineFonts() {
  RecordSubsystemCall("LoadEngineFonts");
  int loaded = 0;
  for (int id = 0; id < kEngineFontCount; ++id) loaded += EngineFonts[id].Load(kEngineFontPaths[id]);
  // Counts through the ids, so the four HUD fonts must stay consecutive in the enum.
  for (int id = kHUDFont; id <= kHUDFont_BI; ++id) EngineFonts[id].EqualiseDigits();
  DebugLog("LoadEngineFonts: %d of %d fonts loaded\n", loaded, int(kEngineFontCount));
}

void FreeEngineFonts() {
  RecordSubsystemCall("FreeEngineFonts");
  for (VecFont& font : EngineFonts) font.Free();
}

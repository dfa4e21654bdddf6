#include "render/engine_fonts.h"

#include "frame/call_trace.h"

// The font files are read here once the font reader exists.
void LoadEngineFonts() {
  RecordSubsystemCall("LoadEngineFonts");
}
void FreeEngineFonts() {
  RecordSubsystemCall("FreeEngineFonts");
}

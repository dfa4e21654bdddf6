/*
 * Creates and releases the device objects of the HUD elements and draws their shadowed text.
 * Release runs in the reverse order within each list and drops the 2D batch's buffers last, as
 * creation made them first.
 */
#include "hud/hud_startup.h"

#include "frame/call_trace.h"
#include "render/batch2d.h"
#include "render/font_text.h"
#include "state/hud_list.h"
#include "state/views.h"

HudHooks g_HudHooks;

void CreateAllHUDDeviceObjects() {
  RecordSubsystemCall("CreateAllHUDDeviceObjects");
  Create2DBatchBuffers();
  for (ViewRecord& v : Views)
    for (HUDElement* e = v.ViewHud.Head; e; e = e->Next) e->CreateDeviceObjects();
  for (HUDElement* e = MapScreenHUD.Head; e; e = e->Next) e->CreateDeviceObjects();
}

void ReleaseAllHUDDeviceObjects() {
  RecordSubsystemCall("ReleaseAllHUDDeviceObjects");
  for (ViewRecord& v : Views)
    for (HUDElement* e = v.ViewHud.Tail; e; e = e->Prev) e->ReleaseDeviceObjects();
  for (HUDElement* e = MapScreenHUD.Tail; e; e = e->Prev) e->ReleaseDeviceObjects();
  Release2DBatchBuffers();
}

void DrawShadowedText(const VecFont& font, uint32_t colour, const char* text, float x, float y, float size,
                      bool keep) {
  constexpr uint32_t kCentred = kTextAlignCentre | kTextAlignMiddle;
  // At size 50 the shadow is shifted by 1 unit and thickened by 2. It goes first so that the text
  // covers it.
  DrawFontText(font, text, x + 0.02f * size, y + 0.02f * size, size, colour & 0xFF000000u, 0.04f * size,
               kCentred, true);
  DrawFontText(font, text, x, y, size, colour, 0.0f, kCentred, keep);
}

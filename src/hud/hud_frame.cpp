#include "hud/hud_frame.h"

uint8_t HUDShown = 1;

void PreDrawHudList(HUDList*) {}
void UpdateHudList(HUDList*) {}
void DrawHudList(HUDList*) {}
void DrawViewOverlays() {}
void DrawStuntCameraFade() {}
void DrawResetFlash() {}
void DrawFadeOverlay() {}
void UpdateStartLights() {}
void DrawDeveloperOverlay() {}

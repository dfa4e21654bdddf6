/*
 * Gives the race frame's overlay calls bodies that do nothing.
 */
#include "hud/hud_frame.h"

void DrawViewOverlays() {}
void DrawStuntCameraFade() {}
void DrawResetFlash() {}
void DrawFadeOverlay() {}
void UpdateStartLights() {}
void DrawDeveloperOverlay() {}

#pragma once

#include <cstdint>

struct HUDList;

// The HUD's part of the race frame: the per-view list passes (pre-draw
// before the post-processing, update and draw after it) and the overlays.
// The elements' passes follow with the HUD elements; the race frame
// already calls them in their places.

// HUD lists and overlays may be drawn.
extern uint8_t HUDShown;

void PreDrawHudList(HUDList* list);
void UpdateHudList(HUDList* list);
void DrawHudList(HUDList* list);
void DrawViewOverlays();
void DrawStuntCameraFade();
void DrawResetFlash();
void DrawFadeOverlay();
void UpdateStartLights();
void DrawDeveloperOverlay();

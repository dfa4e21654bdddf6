#pragma once

// The HUD's overlays of the race frame: the view overlays, the stunt-camera
// fade, the reset flash, the fade overlay, the start lights and the
// developer overlay. They follow with the HUD's overlays; the race frame
// already calls them in their places.
void DrawViewOverlays();
void DrawStuntCameraFade();
void DrawResetFlash();
void DrawFadeOverlay();
void UpdateStartLights();
void DrawDeveloperOverlay();

#pragma once

// The road-side sprite renderer: the sprites of the 256-unit cells around
// the camera (two cells each way in the mirror), through the two radar
// vertex buffers. The level renderer calls it once in pass 0 of a normal
// main view, after the sky dome. Not drawn yet: the sprites are loaded, the
// drawing comes with the HUD.
void DrawRadar();

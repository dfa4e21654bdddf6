#pragma once

// The GUI renderer's device objects (its vertex buffers and render states),
// released before and made again after a reset of the graphics device. Both
// do nothing while no GUI context exists.
void ReleaseGuiDeviceObjects();
void CreateGuiDeviceObjects();

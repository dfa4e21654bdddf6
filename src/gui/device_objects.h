#pragma once

// The GUI renderers' device objects (their buffers and programs), released
// before and made again after a reset of the graphics device.
void ReleaseGuiDeviceObjects();
void CreateGuiDeviceObjects();

#pragma once

// Fills in every hook through which a lower subsystem calls one above it
// (the input poll, the renderer, the HUD, the physics engine and the
// platform's log lines). WinMain does it first; test programs do it before
// their tests run.
void InstallGameHooks();

#pragma once

#include <cstdint>

// Bring-up and release of the renderer's device and global resources.
// InitRenderer also runs the six HUD layout scripts between its texture
// loads; false ends the run.
bool InitRenderer();
void ReleaseRenderer();

// The adapter's video memory in bytes (0 when it cannot be had), kept in
// VideoMemoryBytes; the settings reader asks for it before it reads the file.
void QueryVideoMemory();
extern uint64_t VideoMemoryBytes;

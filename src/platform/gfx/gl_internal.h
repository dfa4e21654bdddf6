#pragma once

// Shared between the GL backend's files (not for callers of the layer).

#include <cstdint>
#include <vector>

#include "platform/gfx/types.h"

namespace platform::gfx {

// The GL internal format that holds a Direct3D format (0 when none).
unsigned GlInternalFormat(D3DFORMAT format);
// What the GL backend supports, as CheckDeviceFormat answers it.
bool GlFormatSupported(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format, bool srgb_decode);
// Sample counts of an internal format, from a probe context (empty when unknown).
std::vector<int> GlProbeSampleCounts(unsigned internal_format);
uint64_t QueryGlVideoMemory();
// Keeps the OpenGL driver that a new context brought in loaded until the
// process ends. Mesa unloads its driver with the last display connection and
// loads it again with the next: nothing is gained by that, and the blocks the
// driver's own data still held then count as lost for LeakSanitizer (whose
// reports can name no function of an unloaded library).
void KeepGlDriverLoaded();

}  // namespace platform::gfx

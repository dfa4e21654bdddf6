#pragma once

// The amount of video memory (the DirectDraw query of the original): the
// VRAM of the adapter's DRM device where the kernel reports it (amdgpu), the
// driver's figure where it offers one (GL_NVX_gpu_memory_info), else 512 MiB
// (software rasterizers and drivers that tell nothing).

#include <cstdint>

namespace platform::gfx {

uint64_t QueryVideoMemory();
// Pins the answer for tests; 0 goes back to the real query.
void OverrideVideoMemory(uint64_t bytes);

}  // namespace platform::gfx

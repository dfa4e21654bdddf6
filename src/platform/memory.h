#pragma once

namespace platform {

// Keeps big blocks in the process instead of handing them back to the kernel
// after every free. Page faults are slow on the machines we run on and the
// software rasterizer's frame times swing several-fold without this. Call it
// first thing in main() of the game and of every test binary.
void TuneAllocator();

}  // namespace platform

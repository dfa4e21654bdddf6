/*
 * Sets glibc malloc's mmap threshold to 32 MiB, trim threshold to 1 GiB.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace platform {

void TuneAllocator() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

}  // namespace platform

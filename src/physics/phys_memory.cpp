/*
 * Wraps the C heap behind one shared countdown that can refuse requests; a null result means
 * either a refusal or an exhausted heap.
 */
#include "physics/phys_memory.h"

#include <cstdlib>

namespace {
long g_allowedAllocations = -1;  // negative: no limit

bool AllocationAllowed() {
  if (g_allowedAllocations < 0) return true;
  if (g_allowedAllocations == 0) return false;
  --g_allowedAllocations;
  return true;
}
}  // namespace

void* PhysMalloc(size_t bytes) {
  if (!AllocationAllowed()) return nullptr;
  return std::malloc(bytes ? bytes : 1);
}

void* PhysMallocAligned(size_t bytes, size_t alignment) {
  if (!AllocationAllowed()) return nullptr;
  // aligned_alloc expects a multiple of the alignment: 100 bytes at alignment 64 become 128.
  const size_t rounded = (bytes + alignment - 1) / alignment * alignment;
  return std::aligned_alloc(alignment, rounded ? rounded : alignment);
}

void* PhysRealloc(void* block, size_t bytes) {
  // A refusal leaves the old block allocated, still the caller's to free.
  if (!AllocationAllowed()) return nullptr;
  return std::realloc(block, bytes ? bytes : 1);
}

void PhysFree(void* block) {
  std::free(block);
}

void SetPhysAllocFailAfter(long allowed) {
  g_allowedAllocations = allowed;
}

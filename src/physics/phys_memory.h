#pragma once

#include <cstddef>

// The C-heap allocations of the physics engine (body slots, islands, end
// points, pair pool, contacts, shape instances). Callers check every result:
// a failed allocation leaves a body out of the world or drops contacts, and
// is never written through.

void* PhysMalloc(size_t bytes);
void* PhysRealloc(void* block, size_t bytes);
// `alignment` a power of two; freed with PhysFree.
void* PhysMallocAligned(size_t bytes, size_t alignment);
void PhysFree(void* block);

// Test hook: after `allowed` further successful allocations every allocation
// fails, until the hook is reset with a negative value.
void SetPhysAllocFailAfter(long allowed);

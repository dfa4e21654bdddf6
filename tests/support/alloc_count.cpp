#include "support/alloc_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Every plain and array form of operator new (the nothrow ones too, which a
// sanitizer runtime would otherwise serve itself) counts and takes its
// storage from malloc; every matching delete hands it back to free.
// ThreadSanitizer's runtime defines these operators itself (a second
// definition does not link), so under it nothing is counted.

#if defined(__SANITIZE_THREAD__)
#define EC_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define EC_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef EC_COUNT_ALLOCATIONS
#define EC_COUNT_ALLOCATIONS 1
#endif

namespace {

std::atomic<uint64_t> g_News{0};

}  // namespace

#if EC_COUNT_ALLOCATIONS
namespace {

void* Allocate(std::size_t size) noexcept {
  g_News.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop
#endif

namespace testsupport {

uint64_t AllocationCount() {
  return g_News.load(std::memory_order_relaxed);
}

bool AllocationsCounted() {
  return EC_COUNT_ALLOCATIONS != 0;
}

}  // namespace testsupport

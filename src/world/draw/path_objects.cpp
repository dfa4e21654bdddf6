#include "world/draw/path_objects.h"

#include <new>

PathObject* PathObjects = nullptr;
int32_t PathObjectCount = 0;
PathKey* PathKeys = nullptr;
int32_t PathKeyCount = 0;

void FreePathObjects() {
  ::operator delete(static_cast<void*>(PathObjects), std::nothrow);
  PathObjects = nullptr;
  PathObjectCount = 0;
  PathKeys = nullptr;
  PathKeyCount = 0;
}

void QueuePathObjects() {}

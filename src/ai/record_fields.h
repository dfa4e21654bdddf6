#pragma once

#include <cstring>

// A little-endian field of a file record in memory (the track files of this
// folder).
template <class T>
T Field(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

#pragma once

#include <string>

namespace demodata {

// The demo scenario's explosive barrel, which its race script blows up:
// inside the road loop, between its first straight and the town, far
// enough from every lane that its blast sets no traffic car alight (a
// burning car's own blast would go on from car to car and close the road
// with wrecks).
constexpr float kBarrelX = 300.0f, kBarrelZ = -1120.0f;

// Where the generator writes: the game tree (the current folder of the game)
// and the per-machine data folder beside it. (Plain strings: every source of
// the generator includes this header, and <filesystem> alone costs each of
// them more than a second to compile.)
struct Tree {
  std::string game;
  std::string data;
};

// Writes `bytes` to `rel` under `root`; `rel` uses '/' and folders on the way
// are created.
void WriteFile(const std::string& root, const std::string& rel, const std::string& bytes);

using WriterFn = void (*)(const Tree&);

// Registers a writer of one part of the tree. Writers run in ascending
// `order`, then by name; each source file of the generator registers its own.
struct Registrar {
  Registrar(int order, const char* name, WriterFn fn);
};

}  // namespace demodata

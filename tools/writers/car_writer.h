#pragma once

// Writers of the car files that go beside the models: the animated axle
// chains inside a car body model and the wear and damage table "damage".

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "writers/mox_writer.h"

namespace testsupport {

// One animated axle of a car body: a node "A<axle><side>_" (axle 'V' front,
// 'H' rear; side 'L' or 'R') of control kind 5 at (x, y, z), its arm "B" reaching
// `arm` further out, the arm's knuckle "C" `knuckle` lower, the strut "D"
// `strut` further out on the knuckle, and the steering link "L".
struct AxleChain {
  char axle = 'V';
  char side = 'L';
  float x = 0, y = 0, z = 0;
  float arm = 0, knuckle = 0, strut = 0;
};

// Appends the chains as children of node `parent` (after its existing
// children): five nodes each, A, B, C, D, L.
void AppendAxleChains(MoxFile& file, int16_t parent, const std::vector<AxleChain>& chains);

// The four chains of a car with a half track `track`, the front and rear
// axles at `front` and `rear` along z, the pivots `pivotX` out from the
// middle at height `y`.
std::vector<AxleChain> FourAxleChains(float track, float front, float rear, float pivotX, float y);

// The text file "damage": one "KEY value" line per pair, lines ended by CR.
std::string BuildDamageFile(const std::vector<std::pair<std::string, float>>& values);

}  // namespace testsupport

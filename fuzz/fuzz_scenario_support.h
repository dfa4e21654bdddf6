#pragma once

// The scenario file targets: the demo scenario set of the fixture writers,
// from which each target takes the files its reader needs beside the fuzzed
// one (the grid needs its terrain, the collision list its object types).

#include <string>

#include "fuzz_support.h"
#include "writers/scenario_set_writer.h"

namespace fuzz_support {

inline const testsupport::ScenarioSet& DemoSet() {
  static const testsupport::ScenarioSet set = testsupport::MakeScenarioSet();
  return set;
}

// Writes the set's file whose path ends with `suffix` to `rel`.
inline void WriteSetFile(const std::string& suffix, const std::string& rel) {
  for (const auto& [path, bytes] : DemoSet().Files())
    if (path.size() >= suffix.size() &&
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
      WriteTreeFile(rel, bytes);
      return;
    }
  __builtin_trap();
}

}  // namespace fuzz_support

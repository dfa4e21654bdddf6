#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "bench_scenes.h"

namespace {

struct SceneCase {
  const char* name;
  std::unique_ptr<phystest::BenchScene> (*make)();
  uint64_t hashAt600;
};

// The scenes of the physics benchmarks as their settled windows start: 600
// steps with sleeping off. Pinned: any change to the step's arithmetic or
// order shows here.
const SceneCase kScenes[] = {
    {"Pile",
     [] { return std::unique_ptr<phystest::BenchScene>(new phystest::BoxScene(phystest::PileScene())); },
     6741400849656657838ull},
    {"Pyramid",
     [] { return std::unique_ptr<phystest::BenchScene>(new phystest::BoxScene(phystest::PyramidScene())); },
     1426579596438180325ull},
    {"Islands", [] { return std::unique_ptr<phystest::BenchScene>(new phystest::IslandScene()); },
     6493601283065300607ull},
};

class BenchScenes : public ::testing::TestWithParam<SceneCase> {};

}  // namespace

TEST_P(BenchScenes, HashAtStep600IsPinned) {
  const SceneCase& c = GetParam();
  auto scene = c.make();
  scene->keepAwake = true;
  for (int i = 0; i < 600; ++i) scene->Step();
  EXPECT_EQ(scene->Hash(), c.hashAt600) << scene->Hash();
}

INSTANTIATE_TEST_SUITE_P(Scenes, BenchScenes, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return info.param.name; });

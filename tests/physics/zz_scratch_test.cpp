/*
 * Runs three bench scenes for 660 steps each and prints the solver's sort counts, without checking
 * them.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "bench_scenes.h"
#include "physics/solver_internal.h"
TEST(Scratch, SortStats) {
  for (int which = 0; which < 3; ++which) {
    std::unique_ptr<phystest::BenchScene> s;
    if (which == 0) s.reset(new phystest::BoxScene(phystest::PileScene()));
    if (which == 1) s.reset(new phystest::BoxScene(phystest::PyramidScene()));
    if (which == 2) s.reset(new phystest::IslandScene());
    s->keepAwake = true;
    int prevHeap = 0, prevReplay = 0;
    for (int i = 0; i < 660; ++i) {
      s->Step();
      SolverWork& w = *s->world->solverWork;
      // The counters keep running, so the previous values are subtracted to give the sorts of the
      // last 60 steps, 11 lines a scene.
      if (i % 60 == 59) { printf("scene %d steps %d heap sorts %d replays %d\n", which, i+1, w.heapSorts - prevHeap, w.replayedSorts - prevReplay); prevHeap = w.heapSorts; prevReplay = w.replayedSorts; }
    }
  }
}

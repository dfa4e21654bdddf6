#include "race/race_frame.h"

#include "render/frame.h"
#include "state/race_state.h"

std::thread LoaderThread;

void OverviewFrame() {
  BeginSceneFrame();
}

void RaceFrame() {
  BeginSceneFrame();
}

void RunReplayFrame() {
  BeginSceneFrame();
}

void TearDownReplay() {
  ReplayMode = 0;
  RaceLoaded = 0;
}

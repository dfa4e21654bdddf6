/*
 * Passes each reported entry name straight to the one installed recorder, or drops it when none is
 * set.
 */
#include "frame/call_trace.h"

namespace {
SubsystemCallRecorder g_Recorder = nullptr;
void* g_RecorderUser = nullptr;
}  // namespace

void SetSubsystemCallRecorder(SubsystemCallRecorder recorder, void* user) {
  g_Recorder = recorder;
  g_RecorderUser = user;
}

void RecordSubsystemCall(const char* entry) {
  if (g_Recorder) g_Recorder(entry, g_RecorderUser);
}

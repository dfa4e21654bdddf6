#pragma once

// The order in which start-up and shutdown enter the subsystems. Each
// subsystem entry point the run function calls reports itself here; nothing
// is kept unless a recorder is installed (tests install one to check the
// order). Main thread only.
using SubsystemCallRecorder = void (*)(const char* entry, void* user);

void SetSubsystemCallRecorder(SubsystemCallRecorder recorder, void* user);
void RecordSubsystemCall(const char* entry);

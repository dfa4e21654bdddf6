#include "gui/device_objects.h"

#include "frame/call_trace.h"

// The batched 2D renderer is not built yet: it owns no device objects, and
// each entry only takes its place in the reset order.
void ReleaseGuiDeviceObjects() {
  RecordSubsystemCall("ReleaseGuiDeviceObjects");
}

void CreateGuiDeviceObjects() {
  RecordSubsystemCall("CreateGuiDeviceObjects");
}

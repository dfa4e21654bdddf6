#include "gui/device_objects.h"

#include "frame/call_trace.h"
#include "gui/renderer.h"

// Every GUI renderer on the program's device lets go of its device objects
// before a reset and makes them again after it.
void ReleaseGuiDeviceObjects() {
  RecordSubsystemCall("ReleaseGuiDeviceObjects");
  for (QorGui::Renderer_DX9* r = QorGui::Renderer_DX9::FirstLive(); r; r = r->NextLive())
    r->ReleaseDeviceObjects();
}

void CreateGuiDeviceObjects() {
  RecordSubsystemCall("CreateGuiDeviceObjects");
  for (QorGui::Renderer_DX9* r = QorGui::Renderer_DX9::FirstLive(); r; r = r->NextLive())
    r->CreateDeviceObjects();
}

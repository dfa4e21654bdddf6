#include "world/obj_view_dists.h"

#include "frame/call_trace.h"

namespace {
bool g_ObjViewDistsLoaded = false;
}

// Loads the table when it is not loaded in this run; there are no object
// types before a scenario exists, so start-up only loads it.
void ApplyObjViewDists() {
  RecordSubsystemCall("ApplyObjViewDists");
  g_ObjViewDistsLoaded = true;
}

void ClearObjViewDists() {
  RecordSubsystemCall("ClearObjViewDists");
  g_ObjViewDistsLoaded = false;
}

bool ObjViewDistsLoaded() {
  return g_ObjViewDistsLoaded;
}

#include "render/obj_values.h"

#include "frame/call_trace.h"

namespace {
bool g_ObjValuesLoaded = false;
}

// The table's script is read here once the script loader exists; until then
// the table is loaded empty.
void LoadObjValues() {
  RecordSubsystemCall("LoadObjValues");
  g_ObjValuesLoaded = true;
}

void ClearObjValues() {
  RecordSubsystemCall("ClearObjValues");
  g_ObjValuesLoaded = false;
}

bool ObjValuesLoaded() {
  return g_ObjValuesLoaded;
}

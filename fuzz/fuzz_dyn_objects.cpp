// Feeds arbitrary bytes to the added-object files ("Dyn\<name>.dyn") on a
// level of 4 x 4 cells with two object types: placements join the lists of
// their cells, and freeing them leaves every list empty.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "state/dyn_props.h"
#include "state/scenario_records.h"
#include "world/dyn_objects.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  QuadGrid.width = QuadGrid.height = 4;
  QuadGrid.cellCount = 16;
  QuadGrid.cells = new Quad[16]();
  for (int i = 0; i < 16; ++i) QuadGrid.cells[i].dynHead = QuadGrid.cells[i].dynTail = -1;
  ObjectTypeCount = 2;
  ObjectTypes = new ObjectType[2]();
  std::strcpy(ObjectTypes[0].name, "Crate");
  std::strcpy(ObjectTypes[1].name, "Fence");
  for (int t = 0; t < 2; ++t) ObjectTypes[t].modelSlot = -1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("Dyn/f.dyn", data, size)) return 0;
  LoadDynObjects("Dyn\\f.dyn");
  Check(DynPropCount >= 0 && DynPropCount <= DynPropCapacity);
  int32_t listed = 0;
  for (int c = 0; c < 16; ++c) {
    int32_t n = 0;
    for (int32_t i = QuadGrid.cells[c].dynHead; i >= 0 && n <= DynPropCount; i = DynProps[i].next) {
      Check(i < DynPropCapacity);
      ++n;
    }
    Check(n == QuadGrid.cells[c].dynCount);
    listed += n;
  }
  Check(listed <= DynPropCount);
  FreeDynamicProps();
  for (int c = 0; c < 16; ++c) Check(QuadGrid.cells[c].dynHead < 0 && QuadGrid.cells[c].dynCount == 0);
  return 0;
}

#include "state/dyn_props.h"

#include "state/scenario_records.h"

DynProp* DynProps = nullptr;
int32_t DynPropCount = 0;
int32_t DynPropCapacity = 0;
int32_t DynPropFreeHead = -1;

void FreeDynamicProps() {
  delete[] DynProps;
  DynProps = nullptr;
  DynPropCount = DynPropCapacity = 0;
  DynPropFreeHead = -1;
  for (int32_t i = 0; i < QuadGrid.cellCount; ++i) {
    Quad& q = QuadGrid.cells[i];
    q.dynHead = q.dynTail = -1;
    q.dynCount = 0;
  }
}

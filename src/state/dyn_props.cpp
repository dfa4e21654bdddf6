/*
 * Defines the placement array's globals, which start empty with no free record.
 */
#include "state/dyn_props.h"

DynProp* DynProps = nullptr;
int32_t DynPropCount = 0;
int32_t DynPropCapacity = 0;
int32_t DynPropFreeHead = -1;

#include "world/tree_models.h"

TreeModel* TreeModelTable[kTreeModelTableSize] = {};
int32_t TreeModelCount = 0;

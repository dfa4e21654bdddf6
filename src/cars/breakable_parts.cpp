#include "cars/breakable_parts.h"

#include "render/models/mox_model.h"

static_assert(sizeof(PartNodeState) == sizeof(NodeControl),
              "the drawing reads the node states as NodeControl");

void InitBreakableParts(MoxModel* model, PartStateBlock* block) {
  block->ModelData = model;
  const int32_t groups = model ? model->GroupCount : 0;
  block->PartCount = groups >= 2 && groups <= kPartStateSlots ? groups : 0;
  block->SettleSteps = 2;
  block->FlapTimer = 0.0f;
  block->SpinTimer = 0.0f;
  for (PartNodeState& s : block->NodeStates) s = PartNodeState{};
}

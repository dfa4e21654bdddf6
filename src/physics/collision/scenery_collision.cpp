/*
 * Finds collision shapes for scenery object types by taking a type's model slot into the tree,
 * impostor or hull table. Both functions share no state and range-check the slot before indexing,
 * so a bad type answers null or false.
 */
#include "physics/collision/scenery_collision.h"

#include "render/models/mox_model.h"
#include "render/models/tree_table.h"
#include "state/scenario_records.h"

namespace {}  // namespace

CollBase* StaticObjectShape(int32_t type) {
  const ObjectType* t = ObjectTypeAt(type);
  if (!t || t->modelSlot < 0 || t->modelSlot >= kModelTableSize) return nullptr;
  // Trees and impostors keep their collision with the vegetation.
  if (t->kind == 16)
    return t->modelSlot < kTreeModelTableSize && TreeModelTable[t->modelSlot]
               ? TreeModelTable[t->modelSlot]->Collision
               : nullptr;
  if (t->kind == 17)
    return t->modelSlot < kTreeImpostorTableSize && TreeImpostorTable[t->modelSlot]
               ? TreeImpostorTable[t->modelSlot]->Collision
               : nullptr;
  // The range check at the top covers this index; an empty entry gives null.
  return ModelHullTable[t->modelSlot];
}

bool KickableObjectHasShape(int32_t type) {
  const ObjectType* t = ObjectTypeAt(type);
  if (!t) return false;
  return ModelAt(t->modelSlot) != nullptr ||
         (t->modelSlot >= 0 && t->modelSlot < kModelTableSize && ModelHullTable[t->modelSlot]);
}

#include "world/scenery_collision.h"

#include "render/models/mox_model.h"
#include "world/scenario_records.h"

namespace {

const ObjectType* TypeAt(int32_t type) {
  return type >= 0 && type < ObjectTypeCount && ObjectTypes ? &ObjectTypes[type] : nullptr;
}

}  // namespace

CollBase* StaticObjectShape(int32_t type) {
  const ObjectType* t = TypeAt(type);
  if (!t || t->modelSlot < 0 || t->modelSlot >= kModelTableSize) return nullptr;
  // Trees and impostors keep their collision with the vegetation, which does
  // not load any yet.
  if (t->kind == 16 || t->kind == 17) return nullptr;
  return ModelHullTable[t->modelSlot];
}

bool KickableObjectHasShape(int32_t type) {
  const ObjectType* t = TypeAt(type);
  if (!t) return false;
  return ModelAt(t->modelSlot) != nullptr ||
         (t->modelSlot >= 0 && t->modelSlot < kModelTableSize && ModelHullTable[t->modelSlot]);
}

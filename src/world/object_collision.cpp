/*
 * Attaches the shape chains of the scenario's collision files to the models of the object types.
 * LoadObjectTypeCollision walks the list once just to log names that match no type, then has each
 * match bound by BindObjectTypeCollision. The chain belongs to the model's slot, not to the type,
 * so types sharing a model share the chain and the last successful binding wins. Models must be
 * loaded beforehand, since a type without one gets no collision.
 */
#include "world/object_collision.h"

#include <cstdio>

#include "frame/debug_log.h"
#include "physics/collision_file.h"
#include "physics/shapes.h"
#include "render/models/mox_model.h"
#include "state/scenario_records.h"
#include "world/scenario_files.h"
#include "world/tree_models.h"

namespace {

CollisionFileObserver g_Observer = nullptr;
void* g_ObserverUser = nullptr;

// Where the collision of a type's model is kept, or null without a model.
CollBase** CollisionSlot(const ObjectType& t) {
  if (t.modelSlot < 0) return nullptr;
  if (t.kind == 16) {
    TreeModel* tree = t.modelSlot < kTreeModelTableSize ? TreeModelTable[t.modelSlot] : nullptr;
    return tree ? &tree->Collision : nullptr;
  }
  if (t.kind == 17) {
    TreeImpostor* impostor = t.modelSlot < kTreeImpostorTableSize ? TreeImpostorTable[t.modelSlot] : nullptr;
    return impostor ? &impostor->Collision : nullptr;
  }
  // The hull table shares its index with the model table, so its slot is offered only while a
  // model is there.
  return ModelAt(t.modelSlot) ? &ModelHullTable[t.modelSlot] : nullptr;
}

}  // namespace

void SetCollisionFileObserver(CollisionFileObserver observer, void* user) {
  g_Observer = observer;
  g_ObserverUser = user;
}

bool BindObjectTypeCollision(int32_t type, const char* name) {
  if (type < 0 || type >= ObjectTypeCount) return false;
  char path[260];
  const int n = std::snprintf(path, sizeof path, "Scenarios\\%s\\V%i\\Colli\\%s.cpo", ScenarioName,
                              ScenarioVariant, name);
  // snprintf returns the length it needed; 260 or more means the path was cut and would name
  // another file.
  if (n < 0 || size_t(n) >= sizeof path) return false;
  // Called before loading, so the observer also sees files that turn out to give no shape.
  if (g_Observer) g_Observer(type, path, g_ObserverUser);
  CollBase* chain = LoadCollisionCpo(path);
  if (!chain) {
    DebugLog("Collision file %s gives no shape; object type %d has no collision\n", path, type);
    return false;
  }
  // The chain replaces what an earlier line of the list bound to the same model.
  CollBase** owner = CollisionSlot(ObjectTypes[type]);
  if (!owner) {
    delete chain;
    return false;
  }
  // Reached only once the new chain exists, so a failing file leaves the earlier collision in
  // place.
  delete *owner;
  *owner = chain;
  // The named groups follow the nodes of the model that comes loose: the
  // kickable variant when there is one.
  const ObjectType& t = ObjectTypes[type];
  // The slot of a tree or impostor counts in its own table and must not index the model tables.
  if (t.kind != 16 && t.kind != 17)
    BindCollisionGroupsToModel(
        chain, AltModelTable[t.modelSlot] ? AltModelTable[t.modelSlot] : ModelTable[t.modelSlot]);
  return true;
}

int32_t LoadObjectTypeCollision() {
  char path[260];
  std::snprintf(path, sizeof path, "Scenarios\\%s\\V%i\\Colli\\ColliList", ScenarioName, ScenarioVariant);
  ColliList list;
  if (!ReadColliList(path, &list)) return 0;
  int32_t names = 0;
  list.ForEachName([&](const char* name) {
    ++names;
    bool known = false;
    for (int32_t t = 0; t < ObjectTypeCount && !known; ++t) known = ColliListNameMatches(name, t);
    if (!known) DebugLog("Collision list %s: \"%.64s\" names no object type\n", path, name);
  });
  if (names == 0) DebugLog("Collision list %s names no collision file\n", path);
  int32_t bound = 0;
  ApplyColliList(list, [&](int32_t type, const char* name) {
    if (BindObjectTypeCollision(type, name)) ++bound;
  });
  return bound;
}

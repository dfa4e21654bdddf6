#pragma once

#include <cstdint>

struct BindingRecord;
struct lua_State;

// The scenario's named objects as the mission scripts see them: one global
// handle of class "NamedObj" per named object, under its name, with the
// methods MoveToPos, MoveToOrient, Rotate and Explode. The motions and the
// explosion themselves are the world's (world/named_objects.h).
extern BindingRecord NamedObjClass[];

// Resets named object `index` to its place (its motion and its body) and
// publishes it under its name; the global's value before becomes the
// handle's extension table (a table stays as it was, nil gives an empty
// one on the first write; a handle of the object from an earlier load hands
// over its table). Nothing without a mission state or for an index out of
// range.
void BindNamedObject(int32_t index);

// Engine.AddObjects(name) -> bool: the added-object file of that name of the
// loaded scenario (false for a wrong argument count or a refused name);
// Engine.ClearObjects(): every added object goes.
int Engine_AddObjects(lua_State* L);
int Engine_ClearObjects(lua_State* L);

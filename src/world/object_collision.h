#pragma once

#include <cstdint>

class CollBase;

// Collision of the scenario's object types: the collision list
// "Colli\ColliList" names collision files ("Colli\<name>.cpo") by object type
// name; each matching type with a model gets the file's shape chain: a tree
// type (kind 16) on its tree model, an impostor type (kind 17) on its
// impostor, any other type on its model slot (ModelHullTable), with the
// file's named groups bound to the nodes of the model (its kickable variant
// when it has one).

// Reads the list of the loaded scenario and binds what it names. Returns the
// number of collision files bound.
int32_t LoadObjectTypeCollision();

// Loads one collision file for object type `type`: "Colli\<name>.cpo" of the
// loaded scenario. False when the file gives no shape.
bool BindObjectTypeCollision(int32_t type, const char* name);

// Test hook: sees every collision file the binding asks for.
using CollisionFileObserver = void (*)(int32_t type, const char* path, void* user);
void SetCollisionFileObserver(CollisionFileObserver observer, void* user);

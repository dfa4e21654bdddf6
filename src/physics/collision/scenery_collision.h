#pragma once

#include <cstdint>

class CollBase;

// The collision shapes of scenery objects, asked by the physics engine when a
// body comes near one.

// The shape chain through which a static object of type `type` collides:
// kind 16 (tree) its tree's, kind 17 (impostor) its impostor's, every other
// kind its model slot's collision file. Null when it has none (a bad type
// index included).
CollBase* StaticObjectShape(int32_t type);

// Whether the prop code can give a kickable object of type `type` a body
// without making a new shape (its model's collision file, else the scenario's
// shared box fitted to the model's bounds): false for a bad type index or a
// type without a loaded model.
bool KickableObjectHasShape(int32_t type);

#pragma once

#include <cstdint>

class CollBase;
struct MoxModel;

// Collision files (".cpo"): the collision geometry of an object as spheres,
// boxes and convex hulls, optionally split into named groups. Lengths in the
// file are world units and are read into body units (x 0.1).
//
// Layout, little-endian: the magic "!OPC", the record count N (group-name
// records are not counted), the group slot count G and 4 unread bytes; then
// records, each an int32 kind followed by its content:
//   -1 group name: int32 length L (at most 255), L bytes of name
//    0 end
//    1 sphere: radius, position (floats)
//    2 box: 3 edge lengths, position, 3x3 rotation by rows
//    3 hull: int32 vertex count V, face count F, face data size S in bytes, an
//      unread int32; V x 3 floats; S bytes of faces (per face a 16-bit vertex
//      count and that many 16-bit vertex numbers); position; 3x3 rotation
// Any other kind ends the records.

constexpr uint32_t kCpoMagic = 0x43504F21;  // "!OPC"
constexpr int kCpoMaxNameLength = 255;

enum : int32_t { kCpoGroupName = -1, kCpoEnd = 0, kCpoSphere = 1, kCpoBox = 2, kCpoHull = 3 };

// Reads a collision file into a chain of Ball and Convex shapes: the shapes
// before the first group name form the main chain; each later group becomes a
// sub-group chain of the first shape, named after its group (at most G groups
// are kept). Null when the file cannot be opened, is not a collision file or
// holds no shape. A truncated or corrupt file keeps the shapes read before the
// bad record (with a line in the debug log). The caller owns the chain.
CollBase* LoadCollisionCpo(const char* path);

// Matches the chain's named sub-groups to the model's nodes by dotted node
// path ("Body.Door_L", compared without case) and moves each matched group
// into its node's frame, so that it can follow the node; the node's collision
// group index becomes the group's index (-1 for every other node). A group
// binds to one node at most: its name is freed when it binds. Nothing for a
// null chain or model.
void BindCollisionGroupsToModel(CollBase* chain, MoxModel* model);

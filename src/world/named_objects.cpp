/*
 * Keeps the table of script-moved objects: a record array, a parallel set of bodies in fixed
 * blocks, and one block of names that the records refer to by offset. A caller reserves room,
 * appends the name to get its offset, then appends the record, which does no capacity check of its
 * own. Lookups lead from a scenery object to its body or from an index to its name.
 * FreeNamedObjects returns everything to the empty state, from which the table can be filled
 * again.
 */
#include "world/named_objects.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "physics/collision/level_mesh.h"
#include "physics/rigid_body.h"
#include "state/scenario_records.h"

MovedObject* MovedObjects = nullptr;
int32_t MovedObjectCount = 0;
int32_t MovedObjectCapacity = 0;
MovedObjectBodyArray MovedObjectBody;
NamedObjectNameBlock NamedObjectNames = {nullptr, 0, 0};

RigidBody& MovedObjectBodyArray::operator[](int32_t index) const {
  // Index 130 is slot 2 of block 2. Nothing is checked here, so the index must lie within the
  // reserved capacity.
  return blocks_[index / kNamedObjectGrowth][index % kNamedObjectGrowth];
}

bool MovedObjectBodyArray::Reserve(int32_t capacity) {
  while (blockCount_ * kNamedObjectGrowth < capacity) {
    // kBlocks is (32767 + 64) / 64 = 512, and 512 blocks hold 32768 bodies, enough for the largest
    // table.
    if (blockCount_ >= kBlocks) return false;
    RigidBody* block = new (std::nothrow) RigidBody[kNamedObjectGrowth];
    if (!block) return false;
    for (int32_t i = 0; i < kNamedObjectGrowth; ++i) block[i].Init();
    blocks_[blockCount_++] = block;
  }
  return true;
}

void MovedObjectBodyArray::Free() {
  for (int32_t b = 0; b < blockCount_; ++b) {
    for (int32_t i = 0; i < kNamedObjectGrowth; ++i) blocks_[b][i].FreeShapeInstances();
    delete[] blocks_[b];
    blocks_[b] = nullptr;
  }
  blockCount_ = 0;
}

bool ReserveNamedObjects(int32_t count) {
  // The sum is made in 64 bits so that a huge count cannot wrap round and pass the limit.
  if (count < 0 || int64_t(MovedObjectCount) + count > kMaxNamedObjects) return false;
  const int32_t needed = MovedObjectCount + count;
  if (needed <= MovedObjectCapacity) return true;
  const int32_t capacity = (needed + kNamedObjectGrowth - 1) / kNamedObjectGrowth * kNamedObjectGrowth;
  auto* records =
      static_cast<MovedObject*>(std::realloc(MovedObjects, size_t(capacity) * sizeof(MovedObject)));
  if (!records) return false;
  // Stored at once, because realloc may already have freed the old array; a failure in the next
  // step must not leave a dangling pointer.
  MovedObjects = records;
  if (!MovedObjectBody.Reserve(capacity)) return false;  // records grown, capacity unchanged
  MovedObjectCapacity = capacity;
  return true;
}

int32_t AppendNamedObjectNames(const char* names, int32_t size) {
  if (size < 0) return -1;
  const int64_t needed = int64_t(NamedObjectNames.used) + size + 1;
  if (needed > INT32_MAX) return -1;
  if (needed > NamedObjectNames.capacity) {
    // The block may move here, which is why records hold offsets and why `names` must not point
    // into the block itself.
    char* data = static_cast<char*>(std::realloc(NamedObjectNames.data, size_t(needed)));
    if (!data) return -1;
    NamedObjectNames.data = data;
    NamedObjectNames.capacity = int32_t(needed);
  }
  const int32_t offset = NamedObjectNames.used;
  if (size > 0) std::memcpy(NamedObjectNames.data + offset, names, size_t(size));
  NamedObjectNames.data[offset + size] = 0;
  NamedObjectNames.used = offset + size + 1;
  return offset;
}

int32_t AppendNamedObject(int16_t kind, uint16_t index, int32_t nameOffset) {
  const int32_t n = MovedObjectCount++;
  MovedObject& m = MovedObjects[n];
  std::memset(&m, 0, sizeof(m));
  m.kind = kind;
  m.objectIndex = index;
  m.nameOffset = nameOffset;
  // An all-zero quaternion is no rotation, so the cleared orientations are set to identity.
  m.referenceOrientation = m.startOrientation = m.targetOrientation = IdentityQuat();
  MovedObjectBody[n].FreeShapeInstances();
  MovedObjectBody[n].Init();
  return n;
}

RigidBody* MovedObjectBodyOf(int32_t list, int32_t index) {
  if (list == kSceneryPlacedObject) {
    // A placed object stores its record index, so no search is needed; the other kinds are found
    // by a linear scan.
    const int16_t moved = PlacedObjects[index].movedObject;
    return moved >= 0 && moved < MovedObjectCount ? &MovedObjectBody[moved] : nullptr;
  }
  const int16_t kind = list == kSceneryTrackObject ? kMovedTrackObject : kMovedDynamicProp;
  for (int32_t m = 0; m < MovedObjectCount; ++m)
    if (MovedObjects[m].kind == kind && MovedObjects[m].objectIndex == index) return &MovedObjectBody[m];
  return nullptr;
}

const char* NamedObjectName(int32_t index) {
  if (index < 0 || index >= MovedObjectCount) return "";
  const int32_t offset = MovedObjects[index].nameOffset;
  if (offset < 0 || offset >= NamedObjectNames.used) return "";
  return NamedObjectNames.data + offset;
}

void FreeNamedObjects() {
  for (int32_t i = 0; i < MovedObjectCount; ++i) {
    MovedObject& m = MovedObjects[i];
    // The nodes go first, since their only list heads are in the array freed below.
    while (MoveHistoryNode* node = m.moveHistoryHead) {
      m.moveHistoryHead = node->next;
      delete node;
    }
    while (RotationHistoryNode* node = m.rotationHistoryHead) {
      m.rotationHistoryHead = node->next;
      delete node;
    }
    m.moveHistoryTail = nullptr;
    m.rotationHistoryTail = nullptr;
  }
  std::free(MovedObjects);
  MovedObjects = nullptr;
  MovedObjectCount = 0;
  MovedObjectCapacity = 0;
  MovedObjectBody.Free();
  std::free(NamedObjectNames.data);
  NamedObjectNames = {nullptr, 0, 0};
}

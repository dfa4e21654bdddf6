// The reader of collision files.

#include "physics/collision_file.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "physics/shapes.h"
#include "render/models/mox_model.h"

namespace {

// A hull's packed faces can never be longer than this (48 faces of at most 12
// vertices, each with its count).
constexpr int32_t kMaxRingWords = kHullMaxFaces * (1 + kHullMaxFaceVertices);

// The group slots actually kept: a group needs at least one counted record, so
// more slots than records can never be filled.
constexpr int32_t kMaxGroupSlots = 65536;

// Position (x 0.1) and rotation of a box or hull record.
bool ReadPlacement(ByteReader& r, CollBase* shape) {
  float pos[3];
  if (!r.ReadFloats(pos, 3) || !r.ReadFloats(shape->localRotation.m, 9)) return false;
  shape->localPosition = Vec3{pos[0] * 0.1f, pos[1] * 0.1f, pos[2] * 0.1f};
  return true;
}

CollBase* ReadSphere(ByteReader& r) {
  float v[4];
  if (!r.ReadFloats(v, 4)) return nullptr;
  Ball* ball = new (std::nothrow) Ball;
  if (!ball) return nullptr;
  const float radius = std::fabs(v[0]) * 0.1f;
  ball->radius = radius;
  ball->unitVolume = radius * radius * radius * 4.1887903f;
  ball->localPosition = Vec3{v[1] * 0.1f, v[2] * 0.1f, v[3] * 0.1f};
  return ball;
}

CollBase* ReadBox(ByteReader& r) {
  float e[3];
  if (!r.ReadFloats(e, 3)) return nullptr;
  Convex* box = new (std::nothrow) Convex;
  if (!box) return nullptr;
  box->MakeBox(std::fabs(e[0]) * 0.1f, std::fabs(e[1]) * 0.1f, std::fabs(e[2]) * 0.1f);
  if (!ReadPlacement(r, box)) {
    delete box;
    return nullptr;
  }
  return box;
}

CollBase* ReadHull(ByteReader& r, const char* path) {
  int32_t head[4];
  if (!r.ReadBytes(head, sizeof(head))) return nullptr;
  const int32_t vertexCount = head[0], faceCount = head[1], faceBytes = head[2];
  if (vertexCount < 0 || vertexCount > kHullMaxVertices || faceCount < 0 || faceCount > kHullMaxFaces ||
      faceBytes < 0 || faceBytes > kMaxRingWords * 2) {
    DebugLog("Collision file %s: a hull of %d vertices, %d faces and %d bytes of faces is not possible\n",
             path, vertexCount, faceCount, faceBytes);
    return nullptr;
  }
  float vertices[kHullMaxVertices * 3];
  uint16_t rings[kMaxRingWords];
  if (!r.ReadFloats(vertices, size_t(vertexCount) * 3) || !r.ReadBytes(rings, size_t(faceBytes)))
    return nullptr;
  Convex* hull = new (std::nothrow) Convex;
  if (!hull) return nullptr;
  if (!hull->SetHull(vertexCount, vertices, rings, faceBytes / 2, faceCount, true, 0.1f)) {
    DebugLog("Collision file %s: a hull has faces that do not fit its vertices\n", path);
    delete hull;
    return nullptr;
  }
  if (!ReadPlacement(r, hull)) {
    delete hull;
    return nullptr;
  }
  return hull;
}

char* CopyName(const char* name) {
  size_t n = std::strlen(name);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy) std::memcpy(copy, name, n + 1);
  return copy;
}

}  // namespace

CollBase* LoadCollisionCpo(const char* path) {
  GameFile* file = OpenGameFile(path);
  if (!file) return nullptr;
  // The whole file, read in order from memory.
  std::vector<uint8_t> bytes(file->size);
  bytes.resize(bytes.empty() ? 0 : ReadGameFile(file, bytes.data(), file->size));
  CloseGameFile(file);
  ByteReader r(bytes.data(), bytes.size());
  int32_t header[4] = {};
  if (!r.ReadBytes(header, sizeof(header)) || uint32_t(header[0]) != kCpoMagic) {
    DebugLog("Collision file %s: not a collision file\n", path);
    return nullptr;
  }
  const int32_t recordCount = header[1];
  int32_t groupSlots = header[2];
  if (groupSlots < 0) groupSlots = 0;
  if (groupSlots > recordCount) groupSlots = recordCount > 0 ? recordCount : 0;
  if (groupSlots > kMaxGroupSlots) groupSlots = kMaxGroupSlots;

  char name[kCpoMaxNameLength + 1] = "";
  CollBase* first = nullptr;
  CollBase* chainEnd = nullptr;
  // Shapes of groups beyond the slots: read and freed at the end, never kept.
  CollBase* dropped = nullptr;
  CollBase* droppedTail = nullptr;
  bool droppingGroup = false;

  for (int32_t read = 0; read < recordCount;) {
    int32_t kind;
    if (!r.ReadI32(kind)) break;
    if (kind == kCpoGroupName) {
      int32_t length;
      if (!r.ReadI32(length)) break;
      if (length < 0 || length > kCpoMaxNameLength) {
        DebugLog("Collision file %s: a group name of %d characters\n", path, length);
        break;
      }
      if (!r.ReadBytes(name, size_t(length))) break;
      name[length] = 0;
      chainEnd = nullptr;  // the next shape starts a new chain
      continue;
    }
    CollBase* shape = nullptr;
    if (kind == kCpoSphere) {
      shape = ReadSphere(r);
    } else if (kind == kCpoBox) {
      shape = ReadBox(r);
    } else if (kind == kCpoHull) {
      shape = ReadHull(r, path);
    } else {
      if (kind != kCpoEnd) DebugLog("Collision file %s: record kind %d ends the records\n", path, kind);
      break;
    }
    if (!shape) break;  // a truncated or bad record, or no memory
    ++read;
    shape->boundingCentre = shape->localPosition;

    if (chainEnd) {
      chainEnd->next = shape;
    } else if (!first) {
      first = shape;
      droppingGroup = false;
    } else {
      // A new sub-group in the first empty slot.
      if (!first->subGroups && groupSlots > 0) {
        first->subGroups = static_cast<CollBase**>(std::calloc(size_t(groupSlots) + 1, sizeof(CollBase*)));
        if (!first->subGroups) {
          delete shape;
          break;
        }
      }
      int32_t slot = 0;
      while (slot < groupSlots && first->subGroups[slot]) ++slot;
      droppingGroup = slot >= groupSlots;
      if (droppingGroup) {
        if (droppedTail)
          droppedTail->next = shape;
        else
          dropped = shape;
      } else {
        first->subGroups[slot] = shape;
        shape->name = CopyName(name);
      }
    }
    if (droppingGroup) droppedTail = shape;
    chainEnd = shape;
  }
  if (r.Failed()) DebugLog("Collision file %s: ends inside a record\n", path);

  delete dropped;  // and the rest of its chain
  if (!first) return nullptr;
  ComputeChainMassProperties(first);
  if (first->subGroups)
    for (CollBase** g = first->subGroups; *g; ++g) ComputeChainMassProperties(*g);
  return first;
}

namespace {

// Moves every shape of a group from the object's frame into a node's frame,
// the node placed by the model-space matrix m (row vectors, world units).
void MoveGroupIntoNode(CollBase* group, const float* m) {
  const Mat3 n{{m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]}};
  Mat3 nt;
  TransposeMatrix3(n.m, nt.m);
  const Vec3 t{m[12] * 0.1f, m[13] * 0.1f, m[14] * 0.1f};
  for (CollBase* s = group; s; s = s->next) {
    Mat3 r;
    MulMatrix3(nt.m, r.m, s->localRotation.m);  // local rotation x N^T
    s->localRotation = r;
    s->localPosition = MulRow(s->localPosition - t, nt);
  }
  ComputeChainMassProperties(group);
}

struct GroupBinder {
  CollBase** groups;
  MoxModel* model;
  std::string path;

  // The node, its subtree and its following siblings; `parent` is the
  // model-space matrix of their parent.
  void Walk(int node, const float* parent) {
    const size_t parentLength = path.size();
    for (; node >= 0 && node < model->NodeCount; node = model->Nodes[node].NextSibling) {
      MoxNode& n = model->Nodes[node];
      path.resize(parentLength);
      if (parentLength > 0) path += '.';
      path.append(n.Name, strnlen(n.Name, sizeof(n.Name)));
      float matrix[16];
      MulMatrix4(parent, n.Local, matrix);  // local, then the parent's
      for (int g = 0; groups[g]; ++g) {
        CollBase* group = groups[g];
        if (!group->name || strcasecmp(group->name, path.c_str()) != 0) continue;
        n.CollisionGroup = g;
        std::free(group->name);
        group->name = nullptr;
        MoveGroupIntoNode(group, matrix);
        break;
      }
      if (n.FirstChild >= 0) Walk(n.FirstChild, matrix);
    }
    path.resize(parentLength);
  }
};

}  // namespace

void BindCollisionGroupsToModel(CollBase* chain, MoxModel* model) {
  if (!chain || !model || !model->Nodes) return;
  for (int32_t i = 0; i < model->NodeCount; ++i) model->Nodes[i].CollisionGroup = -1;
  if (!chain->subGroups || model->NodeCount <= 0) return;
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GroupBinder binder{chain->subGroups, model, {}};
  binder.Walk(0, kIdentity);
}

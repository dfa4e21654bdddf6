// Added-object files and the cell lists of the dynamic prop placements.

#include "world/dyn_objects.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "state/dyn_props.h"
#include "state/scenario_records.h"
#include "world/named_objects.h"
#include "world/props.h"
#include "world/scenario_file_io.h"
#include "world/shadow_queries.h"

namespace {

bool ReadAll(GameFile* f, void* destination, uint32_t size) {
  return size == 0 || ReadGameFile(f, destination, size) == size;
}

int32_t CellAxis(float v, int32_t count) {
  const double c = std::floor(double(v) / double(kQuadCellSize)) + double(count / 2);
  if (!(c >= 0)) return 0;  // NaN too
  if (c >= double(count)) return count - 1;
  return int32_t(c);
}

Quad* CellAt(int32_t cell) {
  return cell >= 0 && cell < QuadGrid.cellCount && QuadGrid.cells ? &QuadGrid.cells[cell] : nullptr;
}

void AppendToCell(int32_t cell, int32_t index) {
  Quad* q = CellAt(cell);
  DynProps[index].next = -1;
  if (!q) return;
  if (q->dynTail >= 0 && q->dynTail < DynPropCapacity)
    DynProps[q->dynTail].next = index;
  else
    q->dynHead = index;
  q->dynTail = index;
  ++q->dynCount;
}

void UnlinkFromCell(int32_t cell, int32_t index) {
  Quad* q = CellAt(cell);
  if (!q) return;
  int32_t prev = -1;
  int32_t steps = 0;
  for (int32_t i = q->dynHead; i >= 0 && i < DynPropCapacity && steps < DynPropCapacity;
       prev = i, i = DynProps[i].next, ++steps) {
    if (i != index) continue;
    const int32_t next = DynProps[i].next;
    if (prev >= 0)
      DynProps[prev].next = next;
    else
      q->dynHead = next;
    if (q->dynTail == index) q->dynTail = prev;
    --q->dynCount;
    DynProps[i].next = -1;
    return;
  }
}

// Grows the array so that `more` placements fit; false when out of memory.
bool GrowDynProps(int32_t more) {
  const int64_t needed = int64_t(DynPropCount) + more;
  if (needed <= DynPropCapacity) return true;
  const int64_t capacity = (int64_t(DynPropCapacity) + 255 + more) / 256 * 256;
  auto* grown = new (std::nothrow) DynProp[size_t(capacity)];
  if (!grown) return false;
  DynProp* old = DynProps;
  DynProps = grown;
  for (int32_t i = 0; i < DynPropCapacity; ++i) CopyDynProp(old[i], &DynProps[i]);
  delete[] old;
  // The new records, in index order, join the end of the free list.
  const int32_t first = DynPropCapacity;
  for (int64_t i = first; i < capacity; ++i) {
    DynProps[i] = DynProp{};
    DynProps[i].next = i + 1 < capacity ? int32_t(i + 1) : -1;
  }
  if (DynPropFreeHead < 0) {
    DynPropFreeHead = first;
  } else {
    int32_t tail = DynPropFreeHead;
    while (DynProps[tail].next >= 0) tail = DynProps[tail].next;
    DynProps[tail].next = first;
  }
  DynPropCapacity = int32_t(capacity);
  return true;
}

struct DynRecord {
  uint16_t name;
  Vec3 position;
  Quat orientation;
  float scale;
};

bool Fail(GameFile* f, const char* path, const char* why) {
  DebugLog("Added objects %s: %s\n", path, why);
  CloseGameFile(f);
  return false;
}

// Says (into `why`) which of a placement's values place nothing: a
// position or scale that is no number, or an orientation that is no
// rotation (a rotation's quaternion has length 1; a garbled one is far from
// it, or no number). False when all can be used.
bool Unplaceable(const float (&place)[4], const float (&turn)[4], char (&why)[160]) {
  for (int k = 0; k < 4; ++k)
    if (!std::isfinite(place[k])) {
      std::snprintf(why, sizeof why, "%s holds %g, which is no number", k < 3 ? "position" : "scale",
                    double(place[k]));
      return true;
    }
  double length2 = 0;
  for (const float q : turn) length2 += double(q) * double(q);
  if (length2 >= 0.25 && length2 <= 2.25) return false;  // NaN fails both
  std::snprintf(why, sizeof why, "orientation (%g, %g, %g, %g) is no rotation", double(turn[0]),
                double(turn[1]), double(turn[2]), double(turn[3]));
  return true;
}

bool IsPlainFileName(const char* name) {
  if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* c = name; *c; ++c)
    if (*c == '\\' || *c == '/' || *c == ':' || static_cast<unsigned char>(*c) < 0x20) return false;
  return true;
}

}  // namespace

int32_t DynPropCellOf(const Vec3& p) {
  if (!QuadGrid.cells || QuadGrid.width <= 0 || QuadGrid.height <= 0) return -1;
  return CellAxis(p.z, QuadGrid.height) * QuadGrid.width + CellAxis(p.x, QuadGrid.width);
}

bool LoadDynObjects(const char* path) {
  GameFile* f = OpenGameFile(path);
  if (!f) {
    DebugLog("Added objects %s: cannot be opened\n", path);
    return false;
  }
  uint8_t header[32];
  if (!ReadAll(f, header, sizeof header)) return Fail(f, path, "no header");
  const ByteReader h(header, sizeof header);
  const uint32_t magic = h.U32(0), version = h.U32(4), names = h.U32(8), count = h.U32(12);
  const uint32_t trailerA = h.U32(16), trailerB = h.U32(20);
  if (magic != kDynFileMagic || version != kDynFileVersion) return Fail(f, path, "not an added-object file");
  if (names > uint32_t(kDynMaxTypeNames)) return Fail(f, path, "more than 256 type names");
  // The file must hold what its header promises.
  const uint64_t body = uint64_t(names) * kDynTypeNameSize + uint64_t(count) * kDynRecordSize;
  if (body > f->left || count > uint32_t(kDynMaxPlacements) ||
      int64_t(DynPropCount) + count > kDynMaxPlacements)
    return Fail(f, path, "placement count out of range");

  char label[300];
  std::snprintf(label, sizeof label, "Added objects %s", path);

  // Type names to object types. A name of no loaded type (or a garbled one)
  // has no type: its placements are left out, and the first such name is
  // said.
  int16_t typeOf[kDynMaxTypeNames];
  {
    scenario_io::Mend unknown(label, "type names of no object type");
    for (uint32_t i = 0; i < names; ++i) {
      char name[kDynTypeNameSize + 1] = {};
      if (!ReadAll(f, name, kDynTypeNameSize)) return Fail(f, path, "type names cut short");
      typeOf[i] = -1;
      for (int32_t t = 0; t < ObjectTypeCount && ObjectTypes; ++t)
        if (strcasecmp(name, ObjectTypes[t].name) == 0) {
          typeOf[i] = int16_t(t);
          break;
        }
      if (typeOf[i] >= 0) continue;
      for (char* c = name; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) > 0x7E) *c = '?';
      unknown.Note("the type name \"%s\" is no object type of the scenario; its placements are left out",
                   name);
    }
  }

  std::vector<uint8_t> raw;
  try {
    raw.resize(size_t(count) * kDynRecordSize);
  } catch (...) {
    return Fail(f, path, "out of memory");
  }
  if (!ReadAll(f, raw.data(), uint32_t(raw.size()))) return Fail(f, path, "placements cut short");
  if (!GrowDynProps(int32_t(count))) return Fail(f, path, "out of memory");

  scenario_io::FarValues far(label);
  scenario_io::Mend pastNames(label, "placements naming a type past the type names");
  scenario_io::Mend unplaceable(label, "placements left out for values that place nothing");
  for (uint32_t i = 0; i < count; ++i) {
    const ByteReader r(raw.data() + size_t(i) * kDynRecordSize, kDynRecordSize);
    const uint16_t name = r.U16(0);
    // An index past the names has no type, like a name of no loaded type.
    if (name >= names) {
      pastNames.Note("a placement names type %u, past the %u type names; it is left out", name, names);
      continue;
    }
    if (typeOf[name] < 0) continue;
    // Values that are no numbers place nothing (nor does an orientation
    // that is no rotation: a rotation's quaternion has length 1): the
    // placement is left out, as one of no type is.
    const float place[4] = {r.F32(4), r.F32(8), r.F32(12), r.F32(32)};
    const float turn[4] = {r.F32(16), r.F32(20), r.F32(24), r.F32(28)};
    char why[160];
    if (Unplaceable(place, turn, why)) {
      unplaceable.Note("a placement's %s; it is left out", why);
      continue;
    }
    far.Check(place, 3, "a placement's position");
    far.Check(place + 3, 1, "a placement's scale");
    if (DynPropFreeHead < 0) break;  // cannot happen after the growth
    const int32_t index = DynPropFreeHead;
    DynProp& d = DynProps[index];
    DynPropFreeHead = d.next;
    d = DynProp{};
    d.objectType = typeOf[name];
    d.value2 = -1;
    d.position = Vec3{r.F32(4), r.F32(8), r.F32(12)};
    d.orientation = Quat{r.F32(16), r.F32(20), r.F32(24), r.F32(28)};
    d.scale = r.F32(32);
    d.shadow = IsPointInShadow(d.position.x, d.position.y + 6.0f, d.position.z) ? 1 : 0;
    d.inUse = 0;
    d.group = -1;
    AppendToCell(DynPropCellOf(d.position), index);
    ++DynPropCount;
    DynPropBounds(d);
  }
  if (trailerA > 0 && trailerB > 0) SkipGameFile(f, trailerA + 8u * trailerB);
  CloseGameFile(f);
  return true;
}

bool ScenarioFileOfScript(char (&path)[kScriptPathSize], const char* folder, const char* name,
                          const char* extension, const char* what) {
  path[0] = 0;
  if (!IsPlainFileName(name)) {
    DebugLog("%s: \"%s\" is not a plain file name\n", what, name ? name : "");
    return false;
  }
  const bool dotted = std::strchr(name, '.') != nullptr;
  const int n = std::snprintf(path, sizeof path, "Scenarios\\%s\\V%i\\%s%s%s%s", ScenarioName,
                              ScenarioVariant, folder, name, dotted ? "" : ".", dotted ? "" : extension);
  if (n < 0 || size_t(n) >= sizeof path) {
    DebugLog("%s: the name \"%.40s...\" is too long\n", what, name);
    path[0] = 0;
    return false;
  }
  return true;
}

bool AddDynObjectsNamed(const char* name) {
  char path[kScriptPathSize];
  return ScenarioFileOfScript(path, "Dyn\\", name, "dyn", "Added objects") && LoadDynObjects(path);
}

void FreeDynamicProps() {
  // Nothing may keep naming a placement by its index once the array goes.
  ForgetDynamicPropOrigins();
  ForgetMovedDynamicProps();
  delete[] DynProps;
  DynProps = nullptr;
  DynPropCount = DynPropCapacity = 0;
  DynPropFreeHead = -1;
  for (int32_t i = 0; i < QuadGrid.cellCount && QuadGrid.cells; ++i) {
    Quad& q = QuadGrid.cells[i];
    q.dynHead = q.dynTail = -1;
    q.dynCount = 0;
  }
}

void MovePropCell(int32_t index, const Vec3& position) {
  if (!DynProps || index < 0 || index >= DynPropCapacity) return;
  const int32_t from = DynPropCellOf(DynProps[index].position), to = DynPropCellOf(position);
  if (from != to) {
    UnlinkFromCell(from, index);
    AppendToCell(to, index);
  }
  DynProps[index].position = position;
}

void CopyDynProp(const DynProp& source, DynProp* destination) {
  *destination = source;
}

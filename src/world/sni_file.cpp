// The key-path object file (.sni, binary, optional): a 16-byte header
// (object count, key count), 48-byte object records and 20-byte keys.

#include <algorithm>
#include <new>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "world/draw/path_objects.h"
#include "world/scenario_file_io.h"
#include "world/scenario_files.h"

using namespace scenario_io;

namespace {

constexpr uint32_t kSniHeaderSize = 16;
constexpr uint32_t kSniObjectSize = 48;

// Fills one object from its 48-byte record, then gives the running state that the file does not
// hold its start values.
void ReadPathObject(PathObject& p, const ByteReader& r) {
  p.keyCount = r.U16(0);
  p.model = r.S16(2);
  p.firstKey = r.U16(4);
  p.orientationMode = r.U16(6);
  CopyName(p.name, sizeof(p.name), r.Sub(8, 32));
  p.volume = r.U16(40);
  p.pitch = r.U16(42);
  p.referenceDistance = r.U16(44);
  p.reserved = r.U16(46);
  p.pathParameter = 0;
  p.spinAngle = 0;
  p.sample = -1;
  p.voice = -1;
  p.position = Vec3{0, 0, 0};
  p.orientation = IdentityMat3();
}

// Shared exit for failures after the file is open: it closes the file and frees what was loaded,
// so the caller must not use f again.
bool Fail(GameFile* f, const char* path, const char* why) {
  DebugLog("Key-path file %s: %s; no key-path objects\n", path, why);
  CloseGameFile(f);
  FreePathObjects();
  return false;
}

}  // namespace

bool ReadSniFile(const char* path) {
  FreePathObjects();
  GameFile* f = OpenGameFile(path);
  if (!f) return false;  // a scenario without key-path objects
  uint8_t header[kSniHeaderSize];
  if (!ReadExact(f, header, sizeof(header))) return Fail(f, path, "header cut short");
  const uint32_t objects = ByteReader(header).U32(0), keys = ByteReader(header).U32(4);
  // The counts are checked against the file before they size the allocation; 2 objects and 10 keys
  // of 20 bytes need 296 bytes.
  if (!Holds(f, uint64_t(objects) * kSniObjectSize + uint64_t(keys) * sizeof(PathKey)))
    return Fail(f, path, "file ends before its objects and keys");
  const uint64_t bytes = uint64_t(objects) * sizeof(PathObject) + uint64_t(keys) * sizeof(PathKey);
  void* block = bytes > 0 ? ::operator new(size_t(bytes), std::nothrow) : nullptr;
  if (bytes > 0 && !block) return Fail(f, path, "no memory");
  PathObjects = static_cast<PathObject*>(block);
  // Objects and keys share one block, with the keys behind the objects as counted in the file, so
  // PathKeys must not be freed on its own.
  PathKeys = reinterpret_cast<PathKey*>(PathObjects + objects);
  if (!ReadRecords(f, objects, kSniObjectSize,
                   [](uint32_t i, const ByteReader& r) { ReadPathObject(PathObjects[i], r); }) ||
      !ReadExact(f, PathKeys, uint64_t(keys) * sizeof(PathKey)))
    return Fail(f, path, "read failed");
  CloseGameFile(f);
  PathKeyCount = int32_t(keys);
  {
    FarValues far(path);
    for (uint32_t k = 0; k < keys; ++k) far.Check(&PathKeys[k].x, 3, "a key's position");
  }

  // Every loop must lie inside the keys: a loop that runs past them is cut,
  // one without keys is dropped.
  Mend cut(path, "key-path loops cut"), dropped(path, "key-path objects dropped");
  int32_t kept = 0;
  for (uint32_t i = 0; i < objects; ++i) {
    PathObject& p = PathObjects[i];
    // An object that passes this test has a first key in range, so the cut below leaves it at
    // least one: with 10 keys, first key 8 and count 5, the count becomes 2.
    if (p.keyCount == 0 || p.firstKey >= keys) {
      dropped.Note("object %u (\"%s\") has keys %u + %u of %u; dropped", i, p.name, p.firstKey, p.keyCount,
                   keys);
      continue;
    }
    if (uint32_t(p.firstKey) + p.keyCount > keys) {
      cut.Note("object %u (\"%s\") has keys %u + %u of %u; cut", i, p.name, p.firstKey, p.keyCount, keys);
      p.keyCount = uint16_t(keys - p.firstKey);
    }
    // Kept objects move down over dropped ones; kept is at most i here, so no object still to be
    // looked at is overwritten. The keys stay where they are.
    PathObjects[kept++] = p;
  }
  PathObjectCount = kept;
  return true;
}

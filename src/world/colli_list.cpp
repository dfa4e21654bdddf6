// The collision list ("Colli\ColliList", text): one collision file base name
// per line, matched against the object types' .qad names.

#include <strings.h>

#include <cstring>
#include <vector>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "world/scenario_file_io.h"
#include "world/scenario_files.h"

using namespace scenario_io;

// Steps through the buffer as zero-terminated strings and skips the empty ones, so blank lines and
// CR LF pairs cause no call. The text "a", CR, LF, "b" has size 4: i goes 0, 2, 3, 5, and fn gets
// "a" and "b". The last name needs the extra zero at text[size] to end it.
void ColliList::ForEachName(const std::function<void(const char* name)>& fn) const {
  for (uint32_t i = 0; i < size;) {
    const char* name = text.get() + i;
    const uint32_t length = uint32_t(std::strlen(name));
    if (length > 0) fn(name);
    i += length + 1;
  }
}

// The list is emptied first and filled only after a complete read, so after a failure it holds no
// names.
bool ReadColliList(const char* path, ColliList* list) {
  list->text.reset();
  list->size = 0;
  GameFile* f = OpenGameFile(path);
  if (!f) return false;
  const uint32_t size = f->size;
  // The size is widened to 64 bits before the 1 is added, so the sum cannot wrap to 0.
  std::unique_ptr<char[]> text(NewArray<char>(uint64_t(size) + 1));
  if (!text || !ReadExact(f, text.get(), size)) {
    DebugLog("Collision list %s: cannot be read\n", path);
    CloseGameFile(f);
    return false;
  }
  CloseGameFile(f);
  text[size] = 0;
  for (uint32_t i = 0; i < size; ++i)
    if (text[i] == '\r' || text[i] == '\n') text[i] = 0;
  list->text = std::move(text);
  list->size = size;
  return true;
}

bool ColliListNameMatches(const char* name, int32_t type) {
  if (type < 0 || type >= ObjectTypeCount || !ObjectTypeNames) return false;
  const char* qadName = ObjectTypeNames[type];
  const int16_t kind = ObjectTypes[type].kind;
  if (kind == 16 || kind == 17) {  // trees and impostors drop the name's first two characters
    if (std::strlen(qadName) < 2) return false;
    qadName += 2;
  }
  return strcasecmp(name, qadName) == 0;
}

// A name binds every type it matches, and a name listed twice binds twice, so the result counts
// calls of bind, not types.
int32_t ApplyColliList(const ColliList& list,
                       const std::function<void(int32_t type, const char* name)>& bind) {
  std::vector<bool> matched(size_t(ObjectTypeCount), false);
  int32_t binds = 0;
  list.ForEachName([&](const char* name) {
    for (int32_t t = 0; t < ObjectTypeCount; ++t) {
      if (ObjectTypes[t].modelSlot < 0 || !ColliListNameMatches(name, t)) continue;
      bind(t, name);
      matched[size_t(t)] = true;
      ++binds;
    }
  });
  // Runs after the last bind, so the callback still sees the old KickClass.
  for (int32_t t = 0; t < ObjectTypeCount; ++t) {
    const int16_t kind = ObjectTypes[t].kind;
    if (matched[size_t(t)] && (kind == 11 || kind == 16 || kind == 17)) ObjectTypes[t].KickClass = -1;
  }
  return binds;
}

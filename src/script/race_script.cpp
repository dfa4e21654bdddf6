#include "script/race_script.h"

#include <cstdint>
#include <cstring>

#include "frame/debug_log.h"
#include "frame/game_file.h"

void RegisterRaceGlobals(bool) {}

void CallScriptEvent(const char*) {}

void FireOnSirenChanged(AutoStruct*) {}

bool LoadRaceTriggerFile(const char* path, bool) {
  GameFile* file = OpenGameFile(path);
  if (!file) {
    DebugLog("Triggers: \"%s\" not found\n", path);
    return false;
  }
  uint8_t header[32];
  const uint32_t got = ReadGameFile(file, header, sizeof header);
  CloseGameFile(file);
  if (got != sizeof header) {
    DebugLog("Triggers: \"%s\" is too short\n", path);
    return false;
  }
  uint32_t magic, version;
  std::memcpy(&magic, header, 4);
  std::memcpy(&version, header + 4, 4);
  if (magic != 0x54524947u || version != 0x10001u) {
    DebugLog("Triggers: \"%s\" is not a trigger file\n", path);
    return false;
  }
  return true;
}

void BindNamedObject(int32_t) {}

void ResetShowCounts() {}

void FinishCurrentObjective() {}

void CloseCurrentObjectiveAtUnload() {}

void ResetCareerForRaceStart(bool) {}

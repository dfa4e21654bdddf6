// Feeds arbitrary bytes to the settings files: as "Config.ini" and
// "SampleVolumes.ini" through the settings reader, as "CtrlMappings.ini" and
// "CtrlDefaults.ini" through the controller mapping reader of a keyboard and
// a pad, or through the section and key lists with buffers of every small
// size, where a key written into the file must read back as written.
#include <cstdint>
#include <cstring>
#include <string>

#include "frame/ctrl_mappings.h"
#include "frame/input.h"
#include "frame/settings.h"
#include "fuzz_support.h"
#include "platform/fs.h"
#include "platform/gfx/adapter.h"
#include "platform/gfx/video_memory.h"
#include "platform/ini.h"
#include "platform/input/scripted_input.h"

namespace {

platform::input::ScriptedInputSystem g_Input;
std::string g_Config;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Every list the section reader gives, into buffers of 0 to 40 bytes and
// one that fits: each ends with two terminators inside the buffer.
void ReadLists(const char* file) {
  char big[8192];
  platform::GetPrivateProfileSectionNames(big, sizeof big, file);
  for (uint32_t size = 0; size <= 40; size += 3) {
    char small[40 + 2];
    std::memset(small, 'x', sizeof small);
    uint32_t n = platform::GetPrivateProfileSectionNames(small, size, file);
    Check(size == 0 ? n == 0 : n < size);
    // A list that fits ends at n - 1 and n; a cut one (n = size - 2) at n and n + 1.
    if (size >= 2)
      Check(small[n] == '\0' && ((n + 1 < size && small[n + 1] == '\0') || (n > 0 && small[n - 1] == '\0')));
    Check(small[size] == 'x');
  }
  int sections = 0;
  for (const char* name = big; *name && sections < 8; name += std::strlen(name) + 1, ++sections) {
    char keys[4096];
    platform::GetPrivateProfileString(name, nullptr, nullptr, keys, sizeof keys, file);
    int count = 0;
    for (const char* key = keys; *key && count < 8; key += std::strlen(key) + 1, ++count) {
      char value[64];
      platform::GetPrivateProfileString(name, key, "", value, sizeof value, file);
      (void)platform::GetPrivateProfileInt(name, key, -1, file);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  platform::gfx::AdapterIdentity adapter;
  adapter.VendorId = 0x10DE;
  adapter.DeviceId = 0x1234;
  adapter.Description = "fuzz";
  platform::gfx::OverrideAdapterIdentity(&adapter);
  platform::gfx::OverrideVideoMemory(uint64_t(256) << 20);
  g_Config = UserDataFolderPath() + "/Config.ini";
  SetCtrlMappingsFolder(UserDataFolderPath().c_str());
  g_Input.AddController({});
  platform::input::InstallInputSystem(&g_Input);
  if (!InitInput()) __builtin_trap();
  PollInput(false);
  PollInput(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The profile functions read the whole file on every call, and the readers
  // make hundreds of calls: each input goes to one reader, by its length.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  switch (size % 4) {
    case 0:
      if (!platform::WriteFileAtomically(g_Config, bytes)) return 0;
      ReadConfigIni();
      DebugLogClose();  // "Logging" may have opened the log file
      platform::DeleteFile(UserDataFolderPath() + "/emberchase.log");
      ResetSettingsToProgramStart();
      break;
    case 1:
      if (!platform::WriteFileAtomically("SampleVolumes.ini", bytes)) return 0;
      ReadSampleVolumes();
      break;
    case 2: {
      // The mappings, then the defaults when the device has no section of
      // its own; a save of the pad keeps every other line.
      const std::string mappings = UserDataFolderPath() + "/CtrlMappings.ini";
      if (!platform::WriteFileAtomically(mappings, bytes) ||
          !platform::WriteFileAtomically("CtrlDefaults.ini", bytes))
        return 0;
      for (int port = 0; port < kInputPorts; ++port) LoadCtrlMappings(port);
      platform::DeleteFile(mappings);
      for (int port = 0; port < kInputPorts; ++port) LoadCtrlMappings(port);
      break;
    }
    default:
      if (!platform::WriteFileAtomically("Lists.ini", bytes)) return 0;
      ReadLists("Lists.ini");
      // A written key reads back; the rest of the file keeps its lines.
      if (platform::WritePrivateProfileString("Resolution", "Xres", "1234", "Lists.ini")) {
        char value[16];
        platform::GetPrivateProfileString("Resolution", "Xres", "", value, sizeof value, "Lists.ini");
        Check(std::strcmp(value, "1234") == 0);
      }
      break;
  }
  return 0;
}

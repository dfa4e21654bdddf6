// Feeds arbitrary bytes to the script sounds through their loader, as
// Engine.Sound.Load and Engine.Sound.PlaySpeaker reach it: the file is read on
// the sound's own loader thread, made into a buffer on the first play and
// played on a manual sound device. A buffer holds what it claims.
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <cstdint>

#include "audio/mixer.h"
#include "audio/script_sound.h"
#include "frame/settings.h"
#include "fuzz_support.h"
#include "platform/sound.h"

namespace {

platform::sound::ManualSoundDevice g_Device;
lua_State* g_Lua = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  g_Device.SetCapture(false);
  platform::sound::UseManualSoundDevice(&g_Device);
  ResetSettingsToProgramStart();
  SoundEnable = true;
  if (!InitSound()) __builtin_trap();
  g_Lua = luaL_newstate();
  luaL_openlibs(g_Lua);
  OpenEngineSoundLibrary(g_Lua);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("Sounds/s.wav", data, size)) return 0;
  // Through the script library: loaded, played, the speaker's copy played
  // out and released.
  if (luaL_dostring(g_Lua, "local s = Engine.Sound.Load('Sounds\\\\s.wav') s:Play() s:SetVolume(0.5) s:Stop()\n"
                           "Engine.Sound.PlaySpeaker('sounds/S.WAV')") != 0)
    __builtin_trap();
  lua_gc(g_Lua, LUA_GCCOLLECT, 0);
  for (int frame = 0; frame < 3; ++frame) {
    UpdateScriptSounds();
    g_Device.Advance(256);
  }
  DeleteSpeakerSounds();
  // A record of its own, looping.
  Sound sound("Sounds\\s.wav");
  sound.WaitLoaded();
  sound.PlayBuffer(true);
  if (sound.buffer) {
    g_Device.Advance(512);
    sound.buffer->Stop();
  }
  return 0;
}

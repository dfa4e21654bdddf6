// Script sounds through a script state: Engine.Sound.Load, the Sound methods
// and the fire-and-forget speaker sounds.
#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/script_sound.h"
#include "audio_fixture.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/script_budget.h"
#include "support/cpu_time.h"
#include "support/watchdog.h"

namespace audiotest {
namespace {

class ScriptSoundTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    StartSound();
    testsupport::WavFile w;
    w.rate = 48000;
    w.samples = std::vector<int16_t>(2000, 8000);
    WriteSample("speech.wav", w);
    L = luaL_newstate();
    luaL_openlibs(L);
    OpenEngineSoundLibrary(L);
  }
  void TearDown() override {
    if (L) lua_close(L);
    DeleteSpeakerSounds();
    ScriptMemoryLimit = kDefaultScriptMemoryLimit;
    AudioTest::TearDown();
  }
  // Runs a chunk; the error text, or "" when it ran.
  std::string Run(const char* code) {
    if (luaL_dostring(L, code) == 0) return "";
    std::string e = lua_tostring(L, -1);
    lua_pop(L, 1);
    return e;
  }
  bool Global(const char* name, bool* isNil) {
    lua_getglobal(L, name);
    *isNil = lua_isnil(L, -1);
    lua_pop(L, 1);
    return true;
  }
  uint32_t Playing(Sound* s) {
    uint32_t status = 0;
    if (s && s->buffer) s->buffer->GetStatus(&status);
    return status & platform::sound::DSBSTATUS_PLAYING;
  }
  lua_State* L = nullptr;
};

TEST_F(ScriptSoundTest, LoadWantsExactlyOneString) {
  EXPECT_EQ(Run("a = Engine.Sound.Load('speech.wav', 1)\n"
                "b = Engine.Sound.Load(12)\n"
                "c = Engine.Sound.Load()\n"
                "d = Engine.Sound.Load('speech.wav')\n"),
            "");
  bool nil = false;
  for (const char* n : {"a", "b", "c"}) {
    Global(n, &nil);
    EXPECT_TRUE(nil) << n;
  }
  Global("d", &nil);
  EXPECT_FALSE(nil);
  EXPECT_EQ(LoadedScriptSoundCount(), 1u);
  EXPECT_EQ(ScriptSoundCount, 1);
  // Collected by the script state: off the list, released.
  EXPECT_EQ(Run("d = nil collectgarbage()"), "");
  EXPECT_EQ(LoadedScriptSoundCount(), 0u);
  EXPECT_EQ(ScriptSoundCount, 0);
}

// The loaded list keeps the order the sounds were loaded in whichever of
// them leave it: from its middle, its ends, or all.
TEST_F(ScriptSoundTest, TheLoadedListKeepsItsOrder) {
  ASSERT_EQ(Run("S = {} for i = 1, 6 do S[i] = Engine.Sound.Load('speech.wav') end"), "");
  auto Record = [this](int i) {
    lua_getglobal(L, "S");
    lua_rawgeti(L, -1, i);
    Sound* s = ScriptSoundOf(L, -1);
    lua_pop(L, 2);
    return s;
  };
  Sound* records[7] = {};
  for (int i = 1; i <= 6; ++i) records[i] = Record(i);
  auto Order = [&] {
    std::string order;
    for (size_t at = 0; Sound* s = LoadedScriptSoundAt(at); ++at)
      for (int i = 1; i <= 6; ++i)
        if (records[i] == s) order += char('0' + i);
    return order;
  };
  const struct {
    const char* drop;
    const char* left;
  } steps[] = {
      {"S[3] = nil S[4] = nil", "1256"},  // the middle
      {"S[1] = nil", "256"},              // the first
      {"S[6] = nil", "25"},               // the last
      {"S[2] = nil S[5] = nil", ""},      // all
  };
  EXPECT_EQ(Order(), "123456");
  for (const auto& step : steps) {
    ASSERT_EQ(Run((std::string(step.drop) + " collectgarbage()").c_str()), "");
    EXPECT_EQ(Order(), step.left) << step.drop;
    EXPECT_EQ(LoadedScriptSoundCount(), std::strlen(step.left)) << step.drop;
  }
  // Emptied, the list takes new sounds from its start.
  ASSERT_EQ(Run("S[1] = Engine.Sound.Load('speech.wav') S[2] = Engine.Sound.Load('speech.wav')"), "");
  for (Sound*& gone : records) gone = nullptr;  // their memory may hold the new ones
  records[1] = Record(1);
  records[2] = Record(2);
  EXPECT_EQ(Order(), "12");
  EXPECT_EQ(LoadedScriptSoundAt(2), nullptr);
}

// Scripts get no metatable of the engine's (getmetatable gives false), so
// no finaliser of theirs can be put into it. The engine's finaliser, called
// on a live object, and again, and by the collector, releases the record
// once, and the object's methods then do nothing.
TEST_F(ScriptSoundTest, AFinaliserCalledByTheScriptReleasesTheRecordOnce) {
  ASSERT_EQ(Run("s = Engine.Sound.Load('speech.wav')\n"
                "assert(getmetatable(s) == false)\n"
                "assert(not pcall(setmetatable, s, {}))\n"
                "assert(not pcall(function() getmetatable(s).__gc = print end))\n"),
            "");
  luaL_getmetatable(L, "Sound");
  lua_setglobal(L, "SoundMeta");
  ASSERT_EQ(Run("local gc = SoundMeta.__gc\n"
                "gc(s) gc(s)\n"
                "s:Play() s:SetVolume(0.5) s:Stop()\n"),
            "");
  EXPECT_EQ(LoadedScriptSoundCount(), 0u);
  EXPECT_EQ(ScriptSoundCount, 0);
  lua_getglobal(L, "s");
  EXPECT_EQ(ScriptSoundOf(L, -1), nullptr);
  lua_pop(L, 1);
  EXPECT_EQ(Run("s = nil collectgarbage()"), "");
  EXPECT_EQ(ScriptSoundCount, 0);
}

// A name that is there but is no file to read (a FIFO, a folder) makes no
// object, at once; a missing file gives a silent one. A FIFO opened to be
// read waits for a writer that never comes: the watchdog ends a load that
// waits so.
TEST_F(ScriptSoundTest, LoadOfSomethingThatIsNoFileGivesNil) {
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.wav").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() / "Folder.wav");
  testsupport::Watchdog watchdog("Engine.Sound.Load of a FIFO, a folder and a missing file");
  ASSERT_EQ(Run("fifo = Engine.Sound.Load('pipe.wav')\n"
                "folder = Engine.Sound.Load('Folder.wav')\n"
                "missing = Engine.Sound.Load('missing.wav')\n"),
            "");
  bool isNil = false;
  Global("fifo", &isNil);
  EXPECT_TRUE(isNil);
  Global("folder", &isNil);
  EXPECT_TRUE(isNil);
  Global("missing", &isNil);
  EXPECT_FALSE(isNil);
  EXPECT_EQ(LoadedScriptSoundCount(), 1u);
  EXPECT_EQ(ScriptSoundCount, 1);
}

TEST_F(ScriptSoundTest, PlayTwiceRestartsFromTheBeginning) {
  ASSERT_EQ(Run("s = Engine.Sound.Load('speech.wav') s:Play()"), "");
  lua_getglobal(L, "s");
  Sound* s = ScriptSoundOf(L, -1);
  lua_pop(L, 1);
  ASSERT_NE(s->buffer, nullptr);
  EXPECT_EQ(s->image, nullptr);
  EXPECT_TRUE(Playing(s));
  int32_t volume = 0;
  s->buffer->GetVolume(&volume);
  EXPECT_EQ(volume, ScriptSoundAttenuation);
  device.Advance(1500);
  uint32_t play = 0;
  s->buffer->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 1500u * 2);
  ASSERT_EQ(Run("s:Play()"), "");
  s->buffer->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 0u);
  device.Advance(2000);
  EXPECT_FALSE(Playing(s)) << "a one-shot ends at its end";
  ASSERT_EQ(Run("s:Play() s:Stop()"), "");
  EXPECT_FALSE(Playing(s));
}

TEST_F(ScriptSoundTest, SetVolumeWantsANumber) {
  ASSERT_EQ(Run("s = Engine.Sound.Load('speech.wav') s:Play()"), "");
  EXPECT_EQ(Run("s:SetVolume('loud')"), "Required Parameter for SetVolume is a number!");
  EXPECT_EQ(Run("s:SetVolume(0.5)"), "");
  lua_getglobal(L, "s");
  Sound* s = ScriptSoundOf(L, -1);
  lua_pop(L, 1);
  int32_t volume = 0;
  s->buffer->GetVolume(&volume);
  EXPECT_EQ(volume, VolumeToAttenuation(0.5f * EffectsVolume));
  ApplyScriptSoundVolume();
  s->buffer->GetVolume(&volume);
  EXPECT_EQ(volume, ScriptSoundAttenuation);
}

TEST_F(ScriptSoundTest, SpeakerSoundsPlayOnceAndGo) {
  ASSERT_EQ(Run("for i = 1, 3 do Engine.Sound.PlaySpeaker('speech.wav') end\n"
                "Engine.Sound.PlaySpeaker('missing.wav')\n"
                "Engine.Sound.PlaySpeaker(5)\n"),
            "");
  EXPECT_EQ(SpeakerSoundCount(), 4u);
  EXPECT_EQ(ScriptSoundCount, 4);
  // Wait for the loader threads as the main loop would, frame by frame.
  for (int i = 0; i < 100000 && SpeakerSoundCount() > 0; ++i) {
    UpdateScriptSounds();
    if (i == 0) continue;
    device.Advance(100);
  }
  EXPECT_EQ(SpeakerSoundCount(), 0u);
  EXPECT_EQ(ScriptSoundCount, 0);
}

TEST_F(ScriptSoundTest, ThreeSpeakerSoundsOverlap) {
  ScriptSoundAttenuation = 0;
  ASSERT_EQ(Run("for i = 1, 3 do Engine.Sound.PlaySpeaker('speech.wav') end"), "");
  ASSERT_EQ(SpeakerSoundCount(), 3u);
  // Frames of the main loop until the three loaders are done and all play.
  for (int i = 0; i < 10000000; ++i) {
    UpdateScriptSounds();
    if (Playing(SpeakerSoundAt(0)) && Playing(SpeakerSoundAt(1)) && Playing(SpeakerSoundAt(2))) break;
    std::this_thread::yield();
  }
  device.Advance(1);
  ASSERT_EQ(device.Output().size(), 2u);
  EXPECT_EQ(device.Output()[0], 3 * 8000);
  EXPECT_EQ(device.Output()[1], 3 * 8000);
  device.Advance(2000);
  UpdateScriptSounds();
  EXPECT_EQ(SpeakerSoundCount(), 0u);
  EXPECT_EQ(ScriptSoundCount, 0);
}

TEST_F(ScriptSoundTest, SoundOffGivesASilentObjectAtOnce) {
  SoundEnable = false;
  ASSERT_EQ(Run("s = Engine.Sound.Load('speech.wav') s:Play() s:SetVolume(1) s:Stop()"), "");
  bool nil = true;
  Global("s", &nil);
  EXPECT_FALSE(nil);
  EXPECT_EQ(Run("Engine.Sound.PlaySpeaker('speech.wav')"), "");
  UpdateScriptSounds();
  EXPECT_EQ(SpeakerSoundCount(), 0u);
  SoundEnable = true;
}

// What a script makes the engine hold for its sounds counts against the
// scripts' cap: a script keeping sounds gets nil at the cap (said once),
// every load has finished once Load returns, fire-and-forget sounds stop
// at their count, and releasing the sounds gives the room back; all of it
// takes the game's threads (the script's and the loaders') less than 2 s.
TEST_F(ScriptSoundTest, WhatScriptSoundsHoldIsCapped) {
  const double start = testsupport::ProcessCpuSeconds();
  std::string log;
  DebugLogSetCapture([&](std::string_view line) { log.append(line); });
  const size_t savedLimit = ScriptMemoryLimit;
  ScriptMemoryLimit = 64 << 10;  // 16 of the 4044-byte file at most
  ASSERT_EQ(Run("Kept = {}\n"
                "for i = 1, 1000 do\n"
                "  local s = Engine.Sound.Load('speech.wav')\n"
                "  if s then Kept[#Kept + 1] = s end\n"
                "end\n"
                "Made = #Kept"),
            "");
  lua_getglobal(L, "Made");
  const int made = int(lua_tointeger(L, -1));
  lua_pop(L, 1);
  EXPECT_GE(made, 10);
  EXPECT_LE(made, 16);
  EXPECT_EQ(LoadedScriptSoundCount(), size_t(made));
  EXPECT_LE(ScriptSoundBytes(), ScriptMemoryLimit);
  EXPECT_GE(ScriptSoundBytes(), size_t(made) * 4044);
  size_t told = 0;
  const std::string line = "Scripts' memory: the sound \"speech.wav\" (";
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++told;
  EXPECT_EQ(told, 1u) << log;
  lua_getglobal(L, "Kept");
  for (int i = 1; i <= made; ++i) {
    lua_rawgeti(L, -1, i);
    Sound* s = ScriptSoundOf(L, -1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->loading.load(), 0) << i;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  // Played, the buffers take the images' place.
  ASSERT_EQ(Run("for _, s in ipairs(Kept) do s:Play() end"), "");
  EXPECT_LE(ScriptSoundBytes(), ScriptMemoryLimit);
  EXPECT_GE(ScriptSoundBytes(), size_t(made) * 4044);

  // A file larger than the cap is not read at all.
  ASSERT_EQ(Run("Kept = nil collectgarbage()"), "");
  WriteSample("big.wav", MonoWav(std::vector<int16_t>(40000, 100)));
  EXPECT_EQ(Run("assert(Engine.Sound.Load('big.wav') == nil)"), "");
  EXPECT_EQ(ScriptSoundBytes(), 0u);

  // Released, the room is there again. Records of missing files count too.
  ASSERT_EQ(Run("Kept = nil collectgarbage()"), "");
  EXPECT_EQ(ScriptSoundBytes(), 0u);
  EXPECT_EQ(Run("assert(Engine.Sound.Load('speech.wav'))"), "");
  ASSERT_EQ(Run("Kept = {} for i = 1, 1000 do Kept[#Kept + 1] = Engine.Sound.Load('missing.wav') end"), "");
  EXPECT_LE(LoadedScriptSoundCount(), ScriptMemoryLimit / sizeof(Sound));
  EXPECT_LE(ScriptSoundBytes(), ScriptMemoryLimit);
  ASSERT_EQ(Run("Kept = nil collectgarbage()"), "");

  // Speaker sounds: at most kMaxSpeakerSounds at once, the rest left out.
  ScriptMemoryLimit = savedLimit;
  ASSERT_EQ(Run("for i = 1, 300 do Engine.Sound.PlaySpeaker('speech.wav') end"), "");
  EXPECT_EQ(SpeakerSoundCount(), kMaxSpeakerSounds);
  EXPECT_NE(log.find("speaker sounds are playing"), std::string::npos) << log;
  DeleteSpeakerSounds();
  ASSERT_EQ(Run("collectgarbage()"), "");
  EXPECT_EQ(ScriptSoundBytes(), 0u);
  DebugLogSetCapture(nullptr);
  EXPECT_LT(testsupport::ProcessCpuSeconds() - start, 2.0);
}

// An empty name is no file: a silent object at once, no loader, no line.
TEST_F(ScriptSoundTest, AnEmptyNameGivesASilentObject) {
  std::string log;
  DebugLogSetCapture([&](std::string_view line) { log.append(line); });
  ASSERT_EQ(Run("s = Engine.Sound.Load('') s:Play() Engine.Sound.PlaySpeaker('')"), "");
  DebugLogSetCapture(nullptr);
  lua_getglobal(L, "s");
  Sound* s = ScriptSoundOf(L, -1);
  lua_pop(L, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->buffer, nullptr);
  EXPECT_EQ(s->loading.load(), 0);
  EXPECT_EQ(log, "");
  UpdateScriptSounds();
  UpdateScriptSounds();
  EXPECT_EQ(SpeakerSoundCount(), 0u);
}

// The budget's clock of this test: it stands still on the test's thread
// and moves on `loaderStepNs` at every look from any other (a loader), so a
// loader seems to run that long while the script only waits for it.
std::thread::id g_ScriptThread;
std::atomic<int64_t> g_LoaderClockNs{0};
std::atomic<int64_t> g_LoaderStepNs{0};
int64_t LoadersRunLong() {
  if (std::this_thread::get_id() == g_ScriptThread) return 0;
  return g_LoaderClockNs.fetch_add(g_LoaderStepNs.load());
}

// A script state under a bound of 100 ms on the test's clock, on which the
// loaders' reads take as long as LoadersRunLong says; the bound and the
// thread's clock come back at the end.
struct LoadersOnTheTestClock {
  int64_t limit = ScriptTimeLimitMs;
  lua_State* state = NewScriptState();
  LoadersOnTheTestClock() {
    ScriptTimeLimitMs = 100;
    g_ScriptThread = std::this_thread::get_id();
    SetScriptBudgetClock(LoadersRunLong);
  }
  ~LoadersOnTheTestClock() {
    CloseScriptState(state);
    SetScriptBudgetClock(nullptr);
    ScriptTimeLimitMs = limit;
  }
};

// A Load waits for its loader: the loader's time is the script's, so a
// script waiting on slow loaders is stopped at its bound as one running
// that long would be; each call has its whole bound again.
TEST_F(ScriptSoundTest, LoadCountsItsLoadersTimeAgainstTheScriptsBound) {
  LoadersOnTheTestClock restore;
  lua_State* B = restore.state;
  ASSERT_NE(B, nullptr);
  luaL_openlibs(B);
  OpenEngineSoundLibrary(B);
  // The script's call under its budget; its error, or "".
  auto Call = [B](const char* code) -> std::string {
    if (luaL_loadstring(B, code) != 0) return lua_tostring(B, -1);
    StartScriptBudget(B, 1000000000);
    const int status = lua_pcall(B, 0, 0, 0);
    EndScriptBudget(B);
    if (status == 0) return "";
    std::string error = lua_tostring(B, -1);
    lua_pop(B, 1);
    return error;
  };
  const char* loads =
      "Made = 0\n"
      "for i = 1, 50 do\n"
      "  Kept[#Kept + 1] = Engine.Sound.Load('speech.wav')\n"
      "  Made = Made + 1\n"
      "end\n";
  ASSERT_EQ(Call("Kept = {}"), "");
  const struct {
    int64_t loaderMs;
    const char* error;
    int made;
  } cases[] = {
      // 30 ms a load: the fourth passes the 100 ms.
      {30, "the script ran longer than 100 ms without returning and was stopped", 3},
      // 1 ms a load: fifty fit, in a call of their own.
      {1, "", 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loaderMs);
    g_LoaderStepNs = c.loaderMs * 1000000;
    EXPECT_EQ(Call(loads), c.error);
    lua_getglobal(B, "Made");
    EXPECT_EQ(lua_tointeger(B, -1), c.made);
    lua_pop(B, 1);
  }
  // The record of the stopped Load goes with the state's garbage.
  EXPECT_EQ(Call("Kept = nil collectgarbage()"), "");
  EXPECT_EQ(LoadedScriptSoundCount(), 0u);
  EXPECT_EQ(ScriptSoundCount, 0);
  EXPECT_EQ(ScriptSoundBytes(), 0u);
}

// Test clocks that stand still for every thread. CountLoaders notes every
// other thread that looks at it (the loaders); HoldLoaders keeps such a
// thread at its look while g_LoadersHeld is set.
std::mutex g_LookersMutex;
std::set<pid_t> g_Lookers;
int64_t CountLoaders() {
  if (std::this_thread::get_id() != g_ScriptThread) {
    std::lock_guard<std::mutex> lock(g_LookersMutex);
    g_Lookers.insert(::gettid());
  }
  return 0;
}
std::atomic<bool> g_LoadersHeld{false};
int64_t HoldLoaders() {
  if (std::this_thread::get_id() != g_ScriptThread)
    while (g_LoadersHeld.load()) std::this_thread::yield();
  return 0;
}

// The files the game's file layer opens, in order, from any thread.
struct OpenedFiles : GameFileReadObserver {
  OpenedFiles() { SetGameFileReadObserver(this); }
  ~OpenedFiles() override { SetGameFileReadObserver(nullptr); }
  void OnDiskRead(uint32_t, uint32_t) override {}
  void OnDiskOpen(const char* path) override {
    std::lock_guard<std::mutex> lock(mutex);
    paths.push_back(path);
  }
  std::vector<std::string> Paths() {
    std::lock_guard<std::mutex> lock(mutex);
    return paths;
  }
  std::mutex mutex;
  std::vector<std::string> paths;
};

// Loads do not each make a thread: a hundred loads, kept and speaker ones,
// are read by the same few long-lived loaders.
TEST_F(ScriptSoundTest, LoadsAreReadByAFewLongLivedLoaders) {
  g_ScriptThread = std::this_thread::get_id();
  g_Lookers.clear();
  SetScriptBudgetClock(CountLoaders);
  const std::string result =
      Run("for i = 1, 80 do assert(Engine.Sound.Load('speech.wav')) end\n"
          "for i = 1, 16 do Engine.Sound.PlaySpeaker('speech.wav') end\n"
          "for i = 1, 4 do assert(Engine.Sound.Load('speech.wav')) end\n");
  for (int i = 0; i < 10000000 && SpeakerSoundCount() > 0; ++i) {
    UpdateScriptSounds();
    device.Advance(2000);
  }
  SetScriptBudgetClock(nullptr);
  ASSERT_EQ(result, "");
  EXPECT_EQ(SpeakerSoundCount(), 0u);
  EXPECT_GE(g_Lookers.size(), 1u);
  EXPECT_LE(g_Lookers.size(), size_t(kScriptSoundLoaders));
}

// A record released while its load waits in the queue is taken off it: its
// file is never opened and it cost the script nothing. One released while
// its loader runs waits for it and gives the loader's time.
TEST_F(ScriptSoundTest, AReleasedQueuedLoadIsNeverRead) {
  g_ScriptThread = std::this_thread::get_id();
  OpenedFiles opened;
  g_LoadersHeld = true;
  SetScriptBudgetClock(HoldLoaders);
  for (int i = 0; i < 16; ++i) WriteSample("s" + std::to_string(i) + ".wav", MonoWav({1, 2, 3}));
  ASSERT_EQ(Run("for i = 0, 15 do Engine.Sound.PlaySpeaker('s' .. i .. '.wav') end"), "");
  ASSERT_EQ(SpeakerSoundCount(), 16u);
  // The loaders are held at their first look: no load but the first can
  // have begun.
  for (size_t i = 1; i < 16; ++i) {
    Sound* s = SpeakerSoundAt(i);
    EXPECT_EQ(s->Release(), 0) << i;
    EXPECT_EQ(s->loading.load(), 0) << i;
    EXPECT_EQ(s->image, nullptr) << i;
  }
  g_LoadersHeld = false;
  DeleteSpeakerSounds();
  SetScriptBudgetClock(nullptr);
  // The first load may have begun before the hold, or still waited in the
  // queue when it was released.
  std::vector<std::string> paths = opened.Paths();
  if (!paths.empty() && paths[0] == "s0.wav") paths.erase(paths.begin());
  EXPECT_EQ(paths, std::vector<std::string>{});
  EXPECT_EQ(ScriptSoundCount, 0);
  EXPECT_EQ(ScriptSoundBytes(), 0u);
}

// The loaders end at the program's end: the queued loads are dropped (their
// records load nothing and go), the threads end, and a later load starts
// them again.
TEST_F(ScriptSoundTest, StoppedLoadersDropTheQueueAndStartAgain) {
  ASSERT_EQ(Run("for i = 1, 16 do Engine.Sound.PlaySpeaker('speech.wav') end"), "");
  StopScriptSoundLoaders();
  EXPECT_EQ(ScriptSoundLoaderThreads(), 0);
  for (size_t i = 0; i < SpeakerSoundCount(); ++i) EXPECT_EQ(SpeakerSoundAt(i)->loading.load(), 0) << i;
  for (int i = 0; i < 100 && SpeakerSoundCount() > 0; ++i) {
    UpdateScriptSounds();
    device.Advance(2000);
  }
  EXPECT_EQ(SpeakerSoundCount(), 0u);
  ASSERT_EQ(Run("s = Engine.Sound.Load('speech.wav') s:Play()"), "");
  EXPECT_EQ(ScriptSoundLoaderThreads(), kScriptSoundLoaders);
  lua_getglobal(L, "s");
  Sound* s = ScriptSoundOf(L, -1);
  lua_pop(L, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->buffer, nullptr);
  EXPECT_TRUE(Playing(s));
  StopScriptSoundLoaders();
  EXPECT_EQ(Run("s = nil collectgarbage()"), "");
  EXPECT_EQ(ScriptSoundCount, 0);
}

// The process's resident memory in bytes.
size_t ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long total = 0, resident = 0;
  const int got = std::fscanf(f, "%lu %lu", &total, &resident);
  std::fclose(f);
  return got == 2 ? size_t(resident) * size_t(::sysconf(_SC_PAGESIZE)) : 0;
}

// A script that loads sounds without end is stopped at its bound, round
// after round, and each round holds what the account lets it (64 MB of
// images) until the collector takes it: every round reuses the memory the
// first one took, so the process holds no more after five rounds than after
// one.
TEST_F(ScriptSoundTest, RoundsOfStoppedLoadsHoldTheMemoryOfTheFirst) {
  LoadersOnTheTestClock restore;
  g_LoaderStepNs = 50000;  // 50 us a load: some 2000 loads a round
  WriteSample("mid.wav", MonoWav(std::vector<int16_t>(32000, 100)));
  lua_State* B = restore.state;
  ASSERT_NE(B, nullptr);
  luaL_openlibs(B);
  OpenEngineSoundLibrary(B);
  std::vector<size_t> resident;
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(luaL_loadstring(B,
                              "for i = 1, 16 do Engine.Sound.PlaySpeaker('mid.wav') end\n"
                              "Kept = {} while true do Kept[#Kept + 1] = Engine.Sound.Load('mid.wav') end"),
              0);
    StartScriptBudget(B, INT64_MAX / 2);
    const int status = lua_pcall(B, 0, 0, 0);
    EndScriptBudget(B);
    ASSERT_NE(status, 0);
    EXPECT_STREQ(lua_tostring(B, -1), "the script ran longer than 100 ms without returning and was stopped");
    lua_pop(B, 1);
    EXPECT_GT(ScriptSoundBytes(), ScriptMemoryLimit - (size_t(1) << 17)) << round;  // the account is full
    ASSERT_EQ(luaL_dostring(B, "Kept = nil collectgarbage()"), 0);
    DeleteSpeakerSounds();
    EXPECT_EQ(LoadedScriptSoundCount(), 0u);
    EXPECT_EQ(ScriptSoundBytes(), 0u);
    resident.push_back(ResidentBytes());
  }
  for (size_t r : resident) EXPECT_LT(r, resident[0] + (size_t(4) << 20)) << "first " << resident[0];
}

}  // namespace
}  // namespace audiotest

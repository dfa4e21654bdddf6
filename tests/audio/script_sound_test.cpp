// Script sounds through a script state: Engine.Sound.Load, the Sound methods
// and the fire-and-forget speaker sounds.
#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "audio/script_sound.h"
#include "audio_fixture.h"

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
// object, at once; a missing file gives a silent one.
TEST_F(ScriptSoundTest, LoadOfSomethingThatIsNoFileGivesNil) {
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.wav").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() / "Folder.wav");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Run("fifo = Engine.Sound.Load('pipe.wav')\n"
                "folder = Engine.Sound.Load('Folder.wav')\n"
                "missing = Engine.Sound.Load('missing.wav')\n"),
            "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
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

}  // namespace
}  // namespace audiotest

#include "audio/script_sound.h"

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "audio/volumes.h"
#include "audio/wav.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/script_budget.h"
#include "frame/settings.h"

int32_t ScriptSoundCount = 0;

// The loader threads and the queue of records whose files they read. One
// lock guards the queue, the records' `queued_` marks and the clearing of
// `loading`: a loader clears it under the lock as its last touch of the
// record, so whoever then sees 0 may free the record.
class ScriptSoundLoaders {
 public:
  ~ScriptSoundLoaders() { Stop(); }

  // Queues the record's load, starting the threads when none runs. False
  // when no loader can run (no thread could be made).
  bool Queue(Sound* s) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (threads_.size() < size_t(kScriptSoundLoaders)) {
      try {
        threads_.emplace_back(&ScriptSoundLoaders::Run, this);
      } catch (const std::system_error&) {
        break;
      }
    }
    if (threads_.empty()) return false;
    s->queued_ = true;
    queue_.push_back(s);
    lock.unlock();
    work_.notify_one();
    return true;
  }

  // Waits until the record's load has finished; a queued one is read next.
  void Wait(Sound* s) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (s->queued_ && queue_.front() != s) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), s));
      queue_.push_front(s);
    }
    done_.wait(lock, [s] { return !s->loading.load(std::memory_order_acquire); });
  }

  // A queued load leaves the queue unread (loading 0, no image); a running
  // one is waited for. No loader touches the record afterwards.
  void Withdraw(Sound* s) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (s->queued_) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), s));
      s->queued_ = false;
      s->loading.store(0, std::memory_order_release);
      return;
    }
    done_.wait(lock, [s] { return !s->loading.load(std::memory_order_acquire); });
  }

  // Drops the queued loads, lets a running one end, and ends the threads.
  void Stop() {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (Sound* s : queue_) {
        s->queued_ = false;
        s->loading.store(0, std::memory_order_release);
      }
      queue_.clear();
      stopping_ = true;
      threads.swap(threads_);
    }
    work_.notify_all();
    done_.notify_all();
    for (std::thread& t : threads) t.join();
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }

  int Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(threads_.size());
  }

 private:
  // A loader's time goes to the loads it runs: each gets all the thread ran
  // since the end of the one before (waking, taking the lock, telling the
  // waiters), so none of it is left to no one.
  void Run() {
    uint64_t clock = ScriptBudgetClockSets();
    int64_t counted = ScriptClockExactNs();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      Sound* s = queue_.front();
      queue_.pop_front();
      s->queued_ = false;
      lock.unlock();
      // A clock set anew (tests) gives a new start.
      if (ScriptBudgetClockSets() != clock) {
        clock = ScriptBudgetClockSets();
        counted = ScriptClockExactNs();
      }
      s->ReadFile();
      const int64_t now = ScriptClockExactNs();
      s->loaderNs = std::max<int64_t>(now - counted, 0);
      s->loaderTaken_ = false;
      counted = now;
      lock.lock();
      s->loading.store(0, std::memory_order_release);
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;  // a load was queued, or the threads end
  std::condition_variable done_;  // a load has finished or left the queue
  std::deque<Sound*> queue_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

namespace {

ScriptSoundLoaders g_Loaders;

// The loaded list (owned by the script state), linked through its records,
// and the speaker list (owned by the list).
Sound* g_LoadedFirst = nullptr;
Sound* g_LoadedLast = nullptr;
size_t g_LoadedCount = 0;
std::vector<Sound*> g_SpeakerList;

constexpr const char* kSoundClass = "Sound";

bool g_SpeakerCapTold = false;  // the refusal at the speaker count was logged (again once the list is empty)

// The refusal at the scripts' memory limit, with the sound's name.
void TellCapReached(const char* name, size_t bytes) {
  char what[kScriptSoundNameSize + 48];
  std::snprintf(what, sizeof what, "the sound \"%s\" (%zu bytes)", name, bytes);
  TellScriptMemoryRefused(kHeldBySounds, what);
}

bool TryHold(const char* name, size_t bytes) {
  if (ChargeScriptMemory(kHeldBySounds, bytes)) return true;
  TellCapReached(name, bytes);
  return false;
}

void Unhold(size_t bytes) {
  ReleaseScriptMemory(kHeldBySounds, bytes);
}

}  // namespace

Sound::Sound(const char* name) {
  ChargeScriptMemory(kHeldBySounds, sizeof(Sound), true);  // the scripts check for room first
  StartLoad(name);
  ScriptSoundCount++;
  counted_ = true;
}

Sound::~Sound() {
  Release();
  Unhold(sizeof(Sound));
}

bool Sound::StartLoad(const char* name) {
  DropLoaderAndBuffer();
  std::free(image);
  image = nullptr;
  imageSize = 0;
  Unhold(held_);
  held_ = 0;
  loading.store(0, std::memory_order_release);
  playPending = 0;
  openError = 0;
  loaderNs = 0;
  loaderTaken_ = true;
  if (SoundEnable && (!name || !*name)) {
    // No name, no file: a silent sound, as for a missing one.
    fileName[0] = '\0';
    openError = ENOENT;
    playPending = 1;
  } else if (SoundEnable) {
    loading.store(1, std::memory_order_release);
    playPending = 1;
    std::strncpy(fileName, name ? name : "", kScriptSoundNameSize - 1);
    fileName[kScriptSoundNameSize - 1] = '\0';
    // Without a loader nothing is read: a silent sound.
    if (!g_Loaders.Queue(this)) loading.store(0, std::memory_order_release);
  }
  return buffer != nullptr;
}

void Sound::DropLoaderAndBuffer() {
  if (loading.load(std::memory_order_acquire)) g_Loaders.Withdraw(this);
  if (buffer) {
    buffer->Stop();
    buffer->Release();
    buffer = nullptr;
  }
}

void Sound::ReadFile() {
  GameFile* file = OpenGameFile(fileName);
  openError = file ? 0 : errno;
  if (file && !TryHold(fileName, file->size)) {
    openError = ENOMEM;
  } else if (file) {
    auto* bytes = static_cast<uint8_t*>(std::malloc(file->size ? file->size : 1));
    if (bytes && ReadGameFile(file, bytes, file->size) == file->size) {
      image = bytes;
      imageSize = file->size;
      held_ = file->size;
    } else {
      std::free(bytes);
      Unhold(file->size);
    }
  }
  if (file) CloseGameFile(file);
}

void Sound::WaitLoaded() {
  if (loading.load(std::memory_order_acquire)) g_Loaders.Wait(this);
}

int64_t Sound::TakeLoaderTime() {
  if (loading.load(std::memory_order_acquire) || loaderTaken_) return 0;
  loaderTaken_ = true;
  return loaderNs;
}

void Sound::PlayBuffer(bool looping) {
  if (!buffer && image && !loading.load(std::memory_order_acquire)) {
    buffer = CreateBufferFromWavImage(image, imageSize);
    std::free(image);
    image = nullptr;
    imageSize = 0;
    // The buffer holds the samples the image held; without one nothing is.
    if (!buffer) {
      Unhold(held_);
      held_ = 0;
    }
  }
  if (buffer) {
    buffer->SetCurrentPosition(0);
    buffer->SetVolume(ScriptSoundAttenuation);
    buffer->Play(0, 0, looping ? platform::sound::DSBPLAY_LOOPING : 0);
  }
}

int64_t Sound::Release() {
  DropLoaderAndBuffer();
  std::free(image);
  image = nullptr;
  imageSize = 0;
  Unhold(held_);
  held_ = 0;
  if (counted_) {
    // A new profile zeroes the count while records may still live: they
    // never take it below 0.
    if (ScriptSoundCount > 0) ScriptSoundCount--;
    counted_ = false;
  }
  return TakeLoaderTime();
}

void UpdateScriptSounds() {
  for (size_t i = 0; i < g_SpeakerList.size();) {
    Sound* s = g_SpeakerList[i];
    const bool loaded = !s->loading.load(std::memory_order_acquire);
    if (loaded && s->playPending) {
      s->playPending = 0;
      s->PlayBuffer(s->loop != 0);
      ++i;
      continue;
    }
    uint32_t status = 0;
    if (s->buffer && s->buffer->GetStatus(&status) == platform::sound::DS_OK &&
        (status & platform::sound::DSBSTATUS_PLAYING)) {
      ++i;
      continue;
    }
    if (loaded) {
      s->Release();
      delete s;
      g_SpeakerList.erase(g_SpeakerList.begin() + ptrdiff_t(i));
      continue;
    }
    ++i;
  }
  if (g_SpeakerList.empty()) g_SpeakerCapTold = false;
}

void ApplyScriptSoundVolume() {
  for (Sound* s = g_LoadedFirst; s; s = s->loadedNext)
    if (s->buffer) s->buffer->SetVolume(ScriptSoundAttenuation);
  for (Sound* s : g_SpeakerList)
    if (s->buffer) s->buffer->SetVolume(ScriptSoundAttenuation);
}

int64_t DeleteSpeakerSounds() {
  int64_t loaders = 0;
  for (Sound* s : g_SpeakerList) {
    loaders += s->Release();
    delete s;
  }
  g_SpeakerList.clear();
  g_SpeakerCapTold = false;
  return loaders;
}

void LinkScriptSound(Sound* sound) {
  if (!sound || sound->onLoadedList) return;
  sound->loadedPrev = g_LoadedLast;
  sound->loadedNext = nullptr;
  (g_LoadedLast ? g_LoadedLast->loadedNext : g_LoadedFirst) = sound;
  g_LoadedLast = sound;
  sound->onLoadedList = true;
  ++g_LoadedCount;
}

void UnlinkScriptSound(Sound* sound) {
  if (!sound || !sound->onLoadedList) return;
  (sound->loadedPrev ? sound->loadedPrev->loadedNext : g_LoadedFirst) = sound->loadedNext;
  (sound->loadedNext ? sound->loadedNext->loadedPrev : g_LoadedLast) = sound->loadedPrev;
  sound->loadedPrev = sound->loadedNext = nullptr;
  sound->onLoadedList = false;
  --g_LoadedCount;
}

void StopScriptSoundLoaders() {
  g_Loaders.Stop();
}

int ScriptSoundLoaderThreads() {
  return g_Loaders.Threads();
}

size_t ScriptSoundBytes() {
  return ScriptMemoryHeldBy(kHeldBySounds);
}

size_t LoadedScriptSoundCount() {
  return g_LoadedCount;
}

Sound* LoadedScriptSoundAt(size_t index) {
  Sound* s = g_LoadedFirst;
  for (; s && index > 0; --index) s = s->loadedNext;
  return s;
}

size_t SpeakerSoundCount() {
  return g_SpeakerList.size();
}

Sound* SpeakerSoundAt(size_t index) {
  return index < g_SpeakerList.size() ? g_SpeakerList[index] : nullptr;
}

// ---- The script side ----------------------------------------------------------

namespace {

// A `Sound` object holds the place of its record: the finaliser empties it,
// so a record is released once however often a script calls the finaliser
// (getmetatable(s).__gc(s)), and the methods of a finalised object do
// nothing.
Sound** SoundPlaceOf(lua_State* L, int index) {
  void* p = lua_touserdata(L, index);
  if (!p || !lua_getmetatable(L, index)) return nullptr;
  lua_getfield(L, LUA_REGISTRYINDEX, kSoundClass);
  const bool same = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return same ? static_cast<Sound**>(p) : nullptr;
}

// The record of a `Sound` object, or null when the value is not one or it
// has been finalised.
Sound* ToSound(lua_State* L, int index) {
  Sound** place = SoundPlaceOf(L, index);
  return place ? *place : nullptr;
}

// Script sounds are files of the game folder; any other name is a script
// error raised before the file is looked at (an empty name loads nothing).
const char* CheckedSoundName(lua_State* L, int index) {
  const char* name = lua_tostring(L, index);
  if (*name && !IsGameTreeName("", name)) luaL_error(L, "\"%s\" is not a file of the game folder", name);
  return name;
}

// True when one more record fits under the scripts' memory limit; else the
// refusal is logged.
bool HasRoomForRecord(const char* name) {
  if (ScriptMemoryRoom() >= sizeof(Sound)) return true;
  TellCapReached(name, sizeof(Sound));
  return false;
}

int EngineSound_Load(lua_State* L) {
  if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TSTRING) {
    lua_pushnil(L);
    return 1;
  }
  const char* name = CheckedSoundName(L, 1);
  if (!HasRoomForRecord(name)) {
    lua_pushnil(L);
    return 1;
  }
  auto* place = static_cast<Sound**>(lua_newuserdata(L, sizeof(Sound*)));
  *place = nullptr;
  Sound* sound = new (std::nothrow) Sound(name);
  if (!sound) {
    lua_pushnil(L);
    return 1;
  }
  *place = sound;
  lua_getfield(L, LUA_REGISTRYINDEX, kSoundClass);
  lua_setmetatable(L, -2);
  sound->WaitLoaded();
  // The script waited while the loader ran for it: that time is the
  // script's, and may end its call (the object then goes with the state's
  // garbage).
  ChargeScriptWait(L, sound->TakeLoaderTime());
  // A name that is there but cannot be read as a file (a FIFO, a folder, a
  // link out of the game folder: the file layer said why) or whose image
  // would pass the cap makes no object; a missing file gives a silent one.
  if (sound->openError != 0 && sound->openError != ENOENT && sound->openError != ENOTDIR) {
    *place = nullptr;
    delete sound;
    lua_pushnil(L);
    return 1;
  }
  sound->playPending = 0;
  LinkScriptSound(sound);
  return 1;
}

int EngineSound_PlaySpeaker(lua_State* L) {
  if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TSTRING) return 0;
  const char* name = CheckedSoundName(L, 1);
  if (g_SpeakerList.size() >= kMaxSpeakerSounds) {
    if (!g_SpeakerCapTold)
      DebugLog(
          "Script sounds: %zu speaker sounds are playing; \"%s\" is left out (no more are until they end)\n",
          g_SpeakerList.size(), name);
    g_SpeakerCapTold = true;
    return 0;
  }
  if (!HasRoomForRecord(name)) return 0;
  Sound* sound = new (std::nothrow) Sound(name);
  if (sound) g_SpeakerList.push_back(sound);
  return 0;
}

int Sound_Play(lua_State* L) {
  if (Sound* s = ToSound(L, 1)) s->PlayBuffer(false);
  return 0;
}

int Sound_Stop(lua_State* L) {
  Sound* s = ToSound(L, 1);
  if (s && s->buffer) s->buffer->Stop();
  return 0;
}

int Sound_SetVolume(lua_State* L) {
  if (lua_type(L, 2) != LUA_TNUMBER) {
    lua_pushstring(L, "Required Parameter for SetVolume is a number!");
    return lua_error(L);
  }
  Sound* s = ToSound(L, 1);
  if (s && s->buffer) s->buffer->SetVolume(VolumeToAttenuation(float(lua_tonumber(L, 2)) * EffectsVolume));
  return 0;
}

int Sound_Delete(lua_State* L) {
  Sound** place = SoundPlaceOf(L, 1);
  if (!place || !*place) return 0;
  Sound* s = *place;
  *place = nullptr;
  UnlinkScriptSound(s);
  delete s;
  return 0;
}

}  // namespace

Sound* ScriptSoundOf(lua_State* L, int index) {
  return ToSound(L, index);
}

void OpenEngineSoundLibrary(lua_State* L) {
  luaL_newmetatable(L, kSoundClass);
  lua_newtable(L);
  lua_pushcfunction(L, Sound_Play);
  lua_setfield(L, -2, "Play");
  lua_pushcfunction(L, Sound_Stop);
  lua_setfield(L, -2, "Stop");
  lua_pushcfunction(L, Sound_SetVolume);
  lua_setfield(L, -2, "SetVolume");
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, Sound_Delete);
  lua_setfield(L, -2, "__gc");
  ProtectScriptMetatable(L, -1);
  lua_pop(L, 1);

  lua_getglobal(L, "Engine");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "Engine");
  }
  lua_newtable(L);
  lua_pushcfunction(L, EngineSound_Load);
  lua_setfield(L, -2, "Load");
  lua_pushcfunction(L, EngineSound_PlaySpeaker);
  lua_setfield(L, -2, "PlaySpeaker");
  lua_setfield(L, -2, "Sound");
  lua_pop(L, 1);
}

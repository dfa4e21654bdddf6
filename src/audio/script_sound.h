#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/sound.h"

struct lua_State;

// Script sounds: speech and other sound files that mission scripts play
// outside the race mixer. Each is a buffer of its own on the sound device,
// filled from a WAV file that a loader thread reads into memory.
// Scripts keep a `Sound` object (Engine.Sound.Load, then Play, Stop,
// SetVolume) or fire one and forget it (Engine.Sound.PlaySpeaker).
//
// kScriptSoundLoaders long-lived loader threads (one) run from the first
// load to StopScriptSoundLoaders and read the files of the records queued
// for them, the oldest first; a record that is waited for goes to the
// front, so a load waited for waits at most for the one running. A thread
// per load cost each load a thread's start and its scheduling, and spread
// the images over the allocator arenas of many threads, each of which kept
// the most it ever held; one loader keeps them in one.
//
// A loader and the main thread share the record through `loading` only:
// the loader writes the image and then clears `loading`; the main thread
// touches the image only after it reads 0. Buffers are created, played and
// released on the main thread. A record released while its load waits in
// the queue is taken off it (nothing is read); one released while its load
// runs waits for it.
//
// What the engine holds for the scripts' sounds (each record, and the file
// image or the buffer made from it) is charged to the scripts' memory
// account (frame/script_budget.h), with their state and the rest: a load
// past its limit is refused (Engine.Sound.Load gives nil, PlaySpeaker does
// nothing), with a line in the debug log. At most kMaxSpeakerSounds
// fire-and-forget sounds are alive at once.
//
// The time the loaders spend on a record (their CPU time) is the script's
// that started the load: Engine.Sound.Load counts it once it has waited for
// the load, and Engine.CancelDialogs counts it for the speaker sounds it
// drops, loaded or still loading (DeleteSpeakerSounds gives it); a load
// dropped from the queue took none.
constexpr size_t kScriptSoundNameSize = 261;
constexpr size_t kMaxSpeakerSounds = 16;
constexpr int kScriptSoundLoaders = 1;

class ScriptSoundLoaders;

class Sound {
 public:
  // Starts loading `name` (Sound::Sound of the script class).
  explicit Sound(const char* name);
  ~Sound();
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  // Stops and drops an existing buffer and queues the load of `name` when
  // sound is on. True when a buffer exists afterwards.
  bool StartLoad(const char* name);
  // Makes the buffer from the loaded image if there is none yet, then plays
  // it from the start at the script-sound volume.
  void PlayBuffer(bool loop);
  // Waits until `loading` is 0 (a queued load is read next).
  void WaitLoaded();
  // Drops a queued load or waits for a running one, frees buffer and image;
  // the record stays usable as a silent one. Lowers the script-sound count
  // once. Gives the time the loaders spent on the record that no one has
  // counted yet (TakeLoaderTime).
  int64_t Release();
  // The time, in nanoseconds on the budget's clock, that the loaders spent
  // on the record and no one has taken yet; 0 from then on. Read once
  // loading is 0.
  int64_t TakeLoaderTime();

  platform::sound::SoundBuffer* buffer = nullptr;
  uint8_t* image = nullptr;  // the whole file while there is no buffer
  size_t imageSize = 0;
  uint8_t loop = 0;
  std::atomic<uint8_t> loading{0};
  uint8_t playPending = 0;
  char fileName[kScriptSoundNameSize] = "";
  // Why the loader could not open the file (errno; 0 when it opened or was
  // never tried; ENOMEM when the image would pass the scripts' cap). Read
  // once loading is 0.
  int openError = 0;
  // The time the loader ran for this record on the budget's clock, in
  // nanoseconds (read once loading is 0).
  int64_t loaderNs = 0;
  // The loaded list's links (LinkScriptSound, UnlinkScriptSound).
  Sound* loadedPrev = nullptr;
  Sound* loadedNext = nullptr;
  bool onLoadedList = false;

 private:
  friend class ScriptSoundLoaders;
  // The loader's work: reads the file into the image.
  void ReadFile();
  // Withdraws a queued load or waits for a running one, then stops and
  // releases the buffer.
  void DropLoaderAndBuffer();
  size_t held_ = 0;  // bytes of the image (then of the buffer) counted against the cap
  bool counted_ = false;
  bool queued_ = false;      // waits in the loaders' queue (under their lock)
  bool loaderTaken_ = true;  // loaderNs has been taken (TakeLoaderTime)
};

// Live script-sound records; the front end ducks the other sounds while it
// is above 0.
extern int32_t ScriptSoundCount;

// Per frame from the main loop: plays loaded speaker sounds and deletes the
// ones that have finished.
void UpdateScriptSounds();
// Sets every script sound's buffer to ScriptSoundAttenuation.
void ApplyScriptSoundVolume();
// Releases and deletes every speaker record. Gives the time their loaders
// spent on them (nanoseconds on the budget's clock): a script whose call
// drops them counts it as its own (ChargeScriptWait).
int64_t DeleteSpeakerSounds();
// Appends a record to the loaded list (once), and takes it off the list; in
// constant time, the order of the others kept.
void LinkScriptSound(Sound* sound);
void UnlinkScriptSound(Sound* sound);
// Ends the loader threads at the program's end: queued loads are dropped
// (their records have no image), a running one ends first. Loads queued
// later start the threads again.
void StopScriptSoundLoaders();
// Loader threads running now (tests).
int ScriptSoundLoaderThreads();
// The bytes the engine holds for the scripts' sounds now (their share of
// the account).
size_t ScriptSoundBytes();
// The lists' sizes (tests, developer overlay).
size_t LoadedScriptSoundCount();
size_t SpeakerSoundCount();
Sound* SpeakerSoundAt(size_t index);
// The loaded list's record at `index` (in the order they were linked), or
// null.
Sound* LoadedScriptSoundAt(size_t index);

// Registers Engine.Sound (Load, PlaySpeaker) and the class Sound (Play,
// Stop, SetVolume, collected through __delete) in a script state.
void OpenEngineSoundLibrary(lua_State* L);
// The record of the `Sound` object at `index` of a script state's stack;
// null for any other value and for an object already finalised.
Sound* ScriptSoundOf(lua_State* L, int index);

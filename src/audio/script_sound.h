#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "platform/sound.h"

struct lua_State;

// Script sounds: speech and other sound files that mission scripts play
// outside the race mixer. Each is a buffer of its own on the sound device,
// filled from a WAV file that a short loader thread reads into memory.
// Scripts keep a `Sound` object (Engine.Sound.Load, then Play, Stop,
// SetVolume) or fire one and forget it (Engine.Sound.PlaySpeaker).
//
// The loader thread and the main thread share the record through `loading`
// only: the thread writes the image and then clears `loading`; the main
// thread touches the image only after it reads 0. Buffers are created,
// played and released on the main thread.
//
// What the engine holds for the scripts' sounds (each record, and the file
// image or the buffer made from it) is charged to the scripts' memory
// account (frame/script_budget.h), with their state and the rest: a load
// past its limit is refused (Engine.Sound.Load gives nil, PlaySpeaker does
// nothing), with a line in the debug log. At most kMaxSpeakerSounds fire-and-forget sounds are alive
// at once; a loader thread is joined as soon as it has finished.
constexpr size_t kScriptSoundNameSize = 261;
constexpr size_t kMaxSpeakerSounds = 16;

class Sound {
 public:
  // Starts loading `name` (Sound::Sound of the script class).
  explicit Sound(const char* name);
  ~Sound();
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  // Stops and drops an existing buffer and starts loading `name` when sound
  // is on. True when a buffer exists afterwards.
  bool StartLoad(const char* name);
  // Makes the buffer from the loaded image if there is none yet, then plays
  // it from the start at the script-sound volume.
  void PlayBuffer(bool loop);
  void WaitLoaded();
  // Waits for the loader, frees buffer and image; the record stays usable
  // as a silent one. Lowers the script-sound count once.
  void Release();

  platform::sound::SoundBuffer* buffer = nullptr;
  uint8_t* image = nullptr;  // the whole file while there is no buffer
  size_t imageSize = 0;
  std::thread loader;
  uint8_t loop = 0;
  std::atomic<uint8_t> loading{0};
  uint8_t playPending = 0;
  char fileName[kScriptSoundNameSize] = "";
  // Why the loader could not open the file (errno; 0 when it opened or was
  // never tried; ENOMEM when the image would pass the scripts' cap). Read
  // once loading is 0.
  int openError = 0;
  // The time the loader thread ran on the budget's clock, in microseconds
  // (read once loading is 0): a script's Load counts it as the script's own.
  int32_t loaderUs = 0;

 private:
  void LoadThread();
  size_t held_ = 0;  // bytes of the image (then of the buffer) counted against the cap
  // Waits for a running loader, then stops and releases the buffer.
  void DropLoaderAndBuffer();
  bool counted_ = false;
};

// Live script-sound records; the front end ducks the other sounds while it
// is above 0.
extern int32_t ScriptSoundCount;

// Per frame from the main loop: plays loaded speaker sounds and deletes the
// ones that have finished.
void UpdateScriptSounds();
// Sets every script sound's buffer to ScriptSoundAttenuation.
void ApplyScriptSoundVolume();
// Releases and deletes every speaker record.
void DeleteSpeakerSounds();
// Takes a record off the loaded list.
void UnlinkScriptSound(Sound* sound);
// The bytes the engine holds for the scripts' sounds now (their share of
// the account).
size_t ScriptSoundBytes();
// The lists' sizes (tests, developer overlay).
size_t LoadedScriptSoundCount();
size_t SpeakerSoundCount();
Sound* SpeakerSoundAt(size_t index);

// Registers Engine.Sound (Load, PlaySpeaker) and the class Sound (Play,
// Stop, SetVolume, collected through __delete) in a script state.
void OpenEngineSoundLibrary(lua_State* L);
// The record of the `Sound` object at `index` of a script state's stack;
// null for any other value and for an object already finalised.
Sound* ScriptSoundOf(lua_State* L, int index);

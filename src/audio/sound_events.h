#pragma once

#include <cstdint>

// The replay sound log: every one-shot positional voice start of a recorded
// race, with the changes of reference distance, volume, pitch and position
// made to that voice before the next start, kept in a ring and played again
// when a replay passes its time. Main thread only.

constexpr int kSoundEventRing = 2048;

// Bits of SoundEvent::changed.
constexpr int32_t kEventRefDistance = 1;
constexpr int32_t kEventVolume = 2;
constexpr int32_t kEventPitch = 4;
constexpr int32_t kEventPosition = 8;

struct SoundEvent {
  float time;  // ReplayRecordClock at the start
  int32_t changed;
  int32_t sample;
  int32_t flags;      // always 0
  int32_t kind;       // always 2
  float refDistance;  // as passed to SetVoiceRefDistance
  float volume;
  float pitch;
  float x, y, z;
};

struct SoundEventLog {
  SoundEvent events[kSoundEventRing];
  int32_t oldest = 0;
  int32_t count = 0;
  int32_t current = -1;       // the event of the latest PlaySample, -1 none
  int32_t currentVoice = -1;  // its voice
};
extern SoundEventLog g_SoundEvents;

// Empties the ring and forgets the current event.
void ClearSoundEvents();
// Drops the events recorded before `time` (race control's replay window).
void DropSoundEventsBefore(float time);
// Plays the events whose time lies in [from, ReplayPlayClock).
void ReplaySoundEvents(float from);

// Called by PlaySample and the voice setters.
void LogSoundStart(int32_t voice, int32_t sample, int32_t flags, int32_t kind);
void LogSoundRefDistance(int32_t voice, float distance);
void LogSoundVolume(int32_t voice, float volume);
void LogSoundPitch(int32_t voice, float factor);
void LogSoundPosition(int32_t voice, float x, float y, float z);

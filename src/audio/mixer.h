#pragma once

#include <cstdint>

#include "platform/sound.h"

// The race's software mixer: one looping streaming buffer on the sound
// device, the sample table (sound data loaded from WAV files, shared by
// name), the voice table (sounds now playing) and the five listeners. The
// mixing pass (MixSoundFrame) runs once per race, overview or replay frame on
// the main thread; there is no mixing thread.
//
// Fixed point throughout: gains in 1/4096, play positions, steps and delays
// in source frames with 12 fraction bits (20.12).
//
// With sound off (the setting is off, or start-up failed) every operation
// returns its failure value (-1, false or null) and changes nothing.

constexpr int kMaxSamples = 256;
constexpr int kMaxVoices = 48;
constexpr int kMaxListeners = 5;
constexpr int kSampleNameSize = 64;
constexpr uint32_t kStreamFrames = 32768;     // the streaming buffer
constexpr uint32_t kMixFrames = 8192;         // the mixing buffer
constexpr int32_t kMaxSampleFrames = 491520;  // longer samples are cut
constexpr int kEchoLineFrames = 8192;

// Voice kinds.
constexpr int32_t kVoicePanned = 1;
constexpr int32_t kVoicePositional = 2;
// Play flags.
constexpr int32_t kPlayLoop = 1;
constexpr int32_t kPlayFollow = 2;

struct SoundSample {
  void* data = nullptr;  // mono frames (int16 or int8) and one pad frame; owned
  int32_t frames = 0;    // without the pad frame
  int32_t rate = 0;      // Hz
  int32_t eightBit = 0;
  int32_t loopMode = 0;  // 1 looped, 0 one-shot
  char name[kSampleNameSize] = "";
  uint8_t inUse = 0;
  int32_t references = 0;
};

struct SoundVoice {
  int32_t active;
  int32_t inaudible;
  int32_t changed;  // 0 nothing, 1 ramp to the new values, 2 jump to them
  int32_t kind;     // kVoicePanned or kVoicePositional
  int32_t loop;
  int32_t follow;
  int32_t eightBit;
  const void* data;
  int32_t sample;
  int32_t frames;
  int32_t rate;
  // 20.12 source frames. 64 bits: a far one-shot plays on until its
  // position passes the end plus its delay, which can pass 2^31.
  int64_t position;
  int32_t stepTarget, stepCurrent;
  int32_t gainTarget[4], gainCurrent[4];
  int32_t delayTarget[4], delayCurrent[4];
  float x, y, z;
  float volume;
  float stepRatio;
  float panX, panY;
  float refDistance;
  float prevDistance[4];
  int32_t listener;
};

struct SoundListener {
  float position[3];
  float orientation[9];  // row by row; the columns are right, up and forward
};

// The mixer's state besides the tables.
struct MixerState {
  int32_t latency = 2048;  // frames ahead of the previous play position
  int32_t margin = 0;      // largest write-cursor lead seen + 32, at most 8192
  int32_t lateness = 0;    // +2000 per late pass, minus elapsed milliseconds
  uint32_t lastPassTime = 0;
  int32_t lastPlayPosition = -1;  // frames; -1 none
  int32_t echoLevel = 0;          // 0..4096
  int32_t echoLine[kEchoLineFrames] = {};
  int32_t echoIndex = 0;
  int32_t voicesActive = 0;  // statistics for the developer overlay
  int32_t voicesMixed = 0;
};

extern SoundSample g_SoundSamples[kMaxSamples];
extern int32_t g_SoundSampleCount;  // one past the highest entry used since the last reset
extern SoundVoice g_SoundVoices[kMaxVoices];
extern SoundListener g_SoundListeners[kMaxListeners];
extern MixerState g_Mixer;
// While set, the next pass lets every active voice's delays jump to their
// targets. Set by StartSoundBuffer and by race control after any jump of the
// camera or the world.
extern uint8_t SoundResyncFlag;
// The pass mixes with AVX2 vector loops where the processor has them (set at
// start-up); off, it uses the plain integer loops alone. The output is the
// same bit for bit either way.
extern bool MixerVectorPaths;
// The tunnel echo switch, set by the race sound update.
extern bool TunnelEcho;
// The waypoint sample, loaded by race control (-1 none).
extern int32_t WaypointSample;

// The device and the streaming buffer (null while sound is off).
extern platform::sound::DirectSound8* g_DirectSound;
extern platform::sound::SoundBuffer* g_SoundStreamBuffer;

// ---- Start-up and race lifecycle ----

// True on success or when the setting switches sound off; false when sound
// cannot start (it then stays off and "SoundEnable" is cleared).
bool InitSound();
// Frees the mixing buffer, releases the streaming buffer and the device.
// Safe to call twice.
void ShutdownSound();
// First frame of a loaded race: silence, play from 0 looping, fresh echo and
// per-race mixer state, resync.
bool StartSoundBuffer();
// Race unload: empties the replay event ring, frees every sample, stops
// every voice.
void ResetSoundSys();

// ---- Samples and voices ----

int32_t LoadSample(const char* fileName, int32_t loopMode);
void ReleaseSample(int32_t sample);
int32_t PlaySample(int32_t sample, int32_t flags, int32_t kind);
int32_t PlaySampleSpare(int32_t sample, int32_t flags, int32_t kind);
int32_t PlaySampleAtVolume(int32_t sample, int32_t flags, int32_t kind, float volume);
int32_t PlayWaypointSound();

// Voice setters. Voices outside 0..47 are ignored.
void SetVoiceRefDistance(int32_t voice, float distance);
void SetVoiceVolume(int32_t voice, float volume);
void SetVoicePitch(int32_t voice, float factor);
void SetVoicePosition(int32_t voice, float x, float y, float z);
void SetVoiceListener(int32_t voice, int32_t listener);
void SetVoicePan(int32_t voice, int32_t side);
void SetVoiceSpeakerPreset(int32_t voice, int32_t preset);
// `orientation`: 9 floats row by row (columns right, up, forward).
void SetListener(float x, float y, float z, const float* orientation);
void SetViewListener(int32_t listener, float x, float y, float z, const float* orientation);

// ---- The mixing pass ----

void MixSoundFrame();
void UpdateVoice3D(SoundVoice& voice);

// Number of free voices.
int32_t FreeVoiceCount();

// Code that keeps a voice index from frame to frame: true while `voice`
// still plays `sample` (a stopped voice may have been taken by another
// sound since), and the stop of such a voice.
bool VoicePlays(int32_t voice, int32_t sample);
void StopVoice(int32_t voice, int32_t sample);

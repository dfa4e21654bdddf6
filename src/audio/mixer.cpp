/*
 * Opens the output device and its looping stream buffer, and keeps the tables of samples, voices
 * and listeners that the mixing pass works on. A sound goes from LoadSample, which shares loaded
 * data by reference count, to PlaySample, which points a free voice slot at that data; the voice
 * setters then change the record and mark it with changed = 1. Voices borrow sample data without
 * owning it, so freeing data always has to go together with stopping its voices. InitSound has to
 * succeed before the rest does anything useful.
 */
#include "audio/mixer.h"

#include <strings.h>
#include <cstdlib>
#include <cstring>

#include "audio/sound_events.h"
#include "audio/wav.h"
#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "frame/settings.h"

using namespace platform::sound;

SoundSample g_SoundSamples[kMaxSamples];
int32_t g_SoundSampleCount = 0;
SoundVoice g_SoundVoices[kMaxVoices];
SoundListener g_SoundListeners[kMaxListeners];
MixerState g_Mixer;
uint8_t SoundResyncFlag = 0;
bool TunnelEcho = false;
int32_t WaypointSample = -1;
DirectSound8* g_DirectSound = nullptr;
SoundBuffer* g_SoundStreamBuffer = nullptr;

// The mixing buffer (Part of the pass in mix_pass.cpp).
int64_t* g_MixBuffer = nullptr;

namespace {

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

bool ValidVoice(int32_t voice) {
  return voice >= 0 && voice < kMaxVoices;
}

void FreeSampleData(SoundSample& s) {
  std::free(s.data);
  s.data = nullptr;
}

void SetListenerRecord(SoundListener& l, float x, float y, float z, const float* orientation) {
  l.position[0] = x;
  l.position[1] = y;
  l.position[2] = z;
  std::memcpy(l.orientation, orientation ? orientation : kIdentity, sizeof l.orientation);
}

}  // namespace

bool InitSound() {
  RecordSubsystemCall("InitSound");
  if (!SoundEnable) return true;
  // Cleared up front so that each early return below leaves sound off; only the end of the
  // function sets it again.
  SoundEnable = false;

  const uint32_t channels = QuadroOut ? 4 : 2;
  if (DirectSoundCreate8(uint32_t(OutputRate > 0 ? OutputRate : 0), channels, &g_DirectSound) != DS_OK) {
    g_DirectSound = nullptr;
    DebugLog("Sound: no output device, sound is off\n");
    return false;
  }
  g_DirectSound->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);

  DeviceCaps caps;
  if (g_DirectSound->GetCaps(&caps) != DS_OK || (caps.flags & DSCAPS_EMULDRIVER)) {
    g_DirectSound->Release();
    g_DirectSound = nullptr;
    return false;
  }
  // A device limited to 44100 Hz lowers a setting of 48000 to 44100. The cast makes a negative
  // setting huge, so that too becomes the device's maximum.
  if (caps.maxSecondarySampleRate < uint32_t(OutputRate)) OutputRate = int32_t(caps.maxSecondarySampleRate);
  if (OutputRate < kMinOutputRate) {
    DebugLog("Sound: an output rate of %d Hz is below %d, sound is off\n", OutputRate, kMinOutputRate);
    g_DirectSound->Release();
    g_DirectSound = nullptr;
    return false;
  }

  WaveFormat format;
  format.channels = uint16_t(channels);
  format.samplesPerSec = uint32_t(OutputRate);
  format.bitsPerSample = 16;
  format.blockAlign = uint16_t(channels * 2);
  format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
  if (QuadroOut) {
    format.formatTag = WAVE_FORMAT_EXTENSIBLE;
    format.cbSize = 22;
    format.validBitsPerSample = 16;
    format.channelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
    format.subFormatPcm = true;
  }
  BufferDesc desc;
  desc.size = 36;
  desc.flags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY;
  desc.bufferBytes = format.blockAlign * kStreamFrames;
  desc.format = &format;
  const HRESULT hr = g_DirectSound->CreateSoundBuffer(desc, &g_SoundStreamBuffer);
  if (hr != DS_OK) {
    g_SoundStreamBuffer = nullptr;
    DebugLog("CreateSoundBuffer() failed, hr: 0x%08x\n", uint32_t(hr));
    ShutdownSound();
    return false;
  }

  std::memset(&g_SoundListeners[0], 0, sizeof g_SoundListeners[0]);
  for (int i = 1; i < kMaxListeners; ++i) SetListenerRecord(g_SoundListeners[i], 0, 0, 0, kIdentity);
  // Voices stop before the sample data goes, since their data pointers lead into it.
  for (SoundVoice& v : g_SoundVoices) v.active = 0;
  // A second start frees what the samples held (nothing plays them now).
  for (SoundSample& s : g_SoundSamples) {
    FreeSampleData(s);
    s.inUse = 0;
    s.references = 0;
  }
  g_Mixer.latency = 2048;
  g_Mixer.margin = 0;
  g_Mixer.lastPlayPosition = -1;
  g_SoundSampleCount = 0;
  SoundResyncFlag = 0;

  g_MixBuffer = static_cast<int64_t*>(std::calloc(size_t(kMixFrames) * channels, sizeof(int64_t)));
  if (!g_MixBuffer) {
    ShutdownSound();
    return false;
  }
  SoundEnable = true;
  DebugLog("Sound: output opened at %d Hz, %u channels\n", OutputRate, channels);
  return true;
}

// Each pointer is nulled after its release, which lets InitSound call this half way through. The
// buffer goes before the device that created it. Sample data and SoundEnable stay as they are.
void ShutdownSound() {
  RecordSubsystemCall("ShutdownSound");
  std::free(g_MixBuffer);
  g_MixBuffer = nullptr;
  if (g_SoundStreamBuffer) {
    g_SoundStreamBuffer->Release();
    g_SoundStreamBuffer = nullptr;
  }
  if (g_DirectSound) {
    g_DirectSound->Release();
    g_DirectSound = nullptr;
    DebugLog("Sound: output closed\n");
  }
}

// Sound switched off counts as success here; only a missing stream buffer gives false. The buffer
// is stopped before it is cleared and rewound.
bool StartSoundBuffer() {
  if (!SoundEnable) return true;
  if (!g_SoundStreamBuffer) return false;
  g_SoundStreamBuffer->Stop();
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0;
  uint32_t n2 = 0;
  if (g_SoundStreamBuffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER) == DS_OK) {
    std::memset(p1, 0, n1);
    if (p2) std::memset(p2, 0, n2);
    g_SoundStreamBuffer->Unlock(p1, n1, p2, n2);
  }
  g_SoundStreamBuffer->SetCurrentPosition(0);
  g_SoundStreamBuffer->SetFrequency(uint32_t(OutputRate));
  g_SoundStreamBuffer->SetVolume(0);
  g_SoundStreamBuffer->Play(0, 0, DSBPLAY_LOOPING);
  std::memset(g_Mixer.echoLine, 0, sizeof g_Mixer.echoLine);
  g_Mixer.echoIndex = 0;
  g_Mixer.echoLevel = 0;
  TunnelEcho = false;
  g_Mixer.lateness = 0;
  g_Mixer.lastPassTime = 0;
  SoundResyncFlag = 1;
  return true;
}

// The event ring is emptied even with sound off. Samples are freed whatever their reference
// counts, so indices from LoadSample are void afterwards.
void ResetSoundSys() {
  ClearSoundEvents();
  if (!SoundEnable) return;
  if (g_SoundStreamBuffer) g_SoundStreamBuffer->Stop();
  for (SoundSample& s : g_SoundSamples) {
    // Voices still hold these pointers until the loop further down clears them, so the mixing pass
    // must not run in between.
    FreeSampleData(s);
    s.inUse = 0;
    s.references = 0;
  }
  g_SoundSampleCount = 0;
  for (SoundVoice& v : g_SoundVoices) v.active = 0;
  SoundResyncFlag = 0;
}

int32_t LoadSample(const char* fileName, int32_t loopMode) {
  if (!SoundEnable || !fileName) return -1;
  for (int32_t i = 0; i < g_SoundSampleCount; ++i) {
    SoundSample& s = g_SoundSamples[i];
    // The comparison ignores case and covers 63 characters. A name of 64 or more might differ
    // beyond that, so it never matches and is loaded afresh each time.
    if (s.inUse && s.loopMode == loopMode && strncasecmp(s.name, fileName, kSampleNameSize - 1) == 0 &&
        std::strlen(fileName) < size_t(kSampleNameSize)) {
      s.references++;
      return i;
    }
  }
  int32_t index = -1;
  // Holes left by ReleaseSample are filled first: with a count of 5 and slot 2 free, the sample
  // goes to 2 and the count stays 5. Without a hole it goes to 5 and the count becomes 6.
  for (int32_t i = 0; i < g_SoundSampleCount; ++i)
    if (!g_SoundSamples[i].inUse) {
      index = i;
      break;
    }
  if (index < 0) {
    if (g_SoundSampleCount >= kMaxSamples) return -1;
    index = g_SoundSampleCount;
  }
  SoundSample& s = g_SoundSamples[index];
  s.name[0] = '\0';
  if (!LoadWavSample(fileName, loopMode, &s)) return -1;
  if (index >= g_SoundSampleCount) g_SoundSampleCount = index + 1;
  s.inUse = 1;
  s.references = 1;
  return index;
}

void ReleaseSample(int32_t sample) {
  if (sample < 0 || sample >= kMaxSamples) return;
  SoundSample& s = g_SoundSamples[sample];
  if (!s.inUse) return;
  if (--s.references > 0) return;
  // Playing voices hold no reference, so the last release silences them here, before the memory
  // they point to is freed.
  for (SoundVoice& v : g_SoundVoices)
    if (v.active && v.data == s.data) {
      v.data = nullptr;
      v.active = 0;
    }
  FreeSampleData(s);
  s.inUse = 0;
  s.references = 0;
}

int32_t FreeVoiceCount() {
  int32_t n = 0;
  for (const SoundVoice& v : g_SoundVoices) n += v.active == 0;
  return n;
}

// Matches by data pointer. Null is ruled out because a voice without data would otherwise match an
// empty sample slot.
bool VoicePlays(int32_t voice, int32_t sample) {
  if (!ValidVoice(voice) || sample < 0 || sample >= kMaxSamples) return false;
  const SoundVoice& v = g_SoundVoices[voice];
  return v.active && v.data && v.data == g_SoundSamples[sample].data;
}

void StopVoice(int32_t voice, int32_t sample) {
  if (VoicePlays(voice, sample)) g_SoundVoices[voice].active = 0;
}

// Takes the lowest free voice and returns -1 when all 48 are busy; no playing sound is cut off to
// make room.
int32_t PlaySample(int32_t sample, int32_t flags, int32_t kind) {
  if (!SoundEnable || sample < 0 || sample >= kMaxSamples) return -1;
  const SoundSample& s = g_SoundSamples[sample];
  if (!s.data) return -1;
  int32_t index = -1;
  for (int32_t i = 0; i < kMaxVoices; ++i)
    if (!g_SoundVoices[i].active) {
      index = i;
      break;
    }
  if (index < 0) return -1;
  SoundVoice& v = g_SoundVoices[index];
  // Wipes what the slot's last sound left, so position, volume and listener start at 0. Setters
  // therefore belong after this call, and the volume stays 0 until SetVoiceVolume.
  std::memset(&v, 0, sizeof v);
  v.active = 1;
  v.changed = 1;
  v.kind = kind;
  v.loop = flags & kPlayLoop;
  v.follow = (flags & kPlayFollow) ? 1 : 0;
  v.data = s.data;
  v.sample = sample;
  v.frames = s.frames;
  v.rate = s.rate;
  v.eightBit = s.eightBit;
  // Source frames per output frame: 22050 Hz into 44100 Hz gives 0.5.
  v.stepRatio = float(s.rate) / float(OutputRate);
  v.refDistance = 2.0f;
  LogSoundStart(index, sample, flags, kind);
  return index;
}

// Keeps one voice in reserve for PlaySample: with 47 of 48 active this returns -1, while
// PlaySample would still find the last one.
int32_t PlaySampleSpare(int32_t sample, int32_t flags, int32_t kind) {
  if (FreeVoiceCount() < 2) return -1;
  return PlaySample(sample, flags, kind);
}

// A failed start passes -1 to the setter, which ignores it, and then returns it to the caller.
int32_t PlaySampleAtVolume(int32_t sample, int32_t flags, int32_t kind, float volume) {
  const int32_t voice = PlaySampleSpare(sample, flags, kind);
  SetVoiceVolume(voice, volume);
  return voice;
}

int32_t PlayWaypointSound() {
  return PlaySample(WaypointSample, 0, kVoicePositional);
}

// A distance of 4 is stored as 10 while the log gets the 4, so a logged value passed in again is
// not scaled twice.
void SetVoiceRefDistance(int32_t voice, float distance) {
  if (!SoundEnable || !ValidVoice(voice)) return;
  g_SoundVoices[voice].refDistance = 2.5f * distance;
  g_SoundVoices[voice].changed = 1;
  LogSoundRefDistance(voice, distance);
}

void SetVoiceVolume(int32_t voice, float volume) {
  if (!SoundEnable || !ValidVoice(voice)) return;
  g_SoundVoices[voice].volume = volume;
  g_SoundVoices[voice].changed = 1;
  LogSoundVolume(voice, volume);
}

// Works from the sample's own rate, not the present ratio, so repeated calls do not add up: factor
// 2 on 22050 Hz at 44100 Hz output gives 1.0 however often it is set.
void SetVoicePitch(int32_t voice, float factor) {
  if (!SoundEnable || !ValidVoice(voice)) return;
  SoundVoice& v = g_SoundVoices[voice];
  v.stepRatio = float(v.rate) * factor / float(OutputRate);
  v.changed = 1;
  LogSoundPitch(voice, factor);
}

void SetVoicePosition(int32_t voice, float x, float y, float z) {
  if (!ValidVoice(voice)) return;
  SoundVoice& v = g_SoundVoices[voice];
  v.x = x;
  v.y = y;
  v.z = z;
  v.changed = 1;
  LogSoundPosition(voice, x, y, z);
}

void SetVoiceListener(int32_t voice, int32_t listener) {
  if (!SoundEnable || !ValidVoice(voice) || listener < 0 || listener >= kMaxListeners) return;
  g_SoundVoices[voice].listener = listener;
  g_SoundVoices[voice].changed = 1;
}

void SetVoicePan(int32_t voice, int32_t side) {
  if (!SoundEnable || !ValidVoice(voice)) return;
  SoundVoice& v = g_SoundVoices[voice];
  v.panX = side == 0 ? -0.66f : 0.66f;
  v.panY = 0.0f;
  v.changed = 1;
}

// The low bit picks the sign of panX, and presets below 2 get the positive panY: 0 is (-0.66,
// 0.66), 1 is (0.66, 0.66), 2 is (-0.66, -0.66), 3 is (0.66, -0.66).
void SetVoiceSpeakerPreset(int32_t voice, int32_t preset) {
  if (!SoundEnable || !ValidVoice(voice) || preset < 0 || preset > 3) return;
  SoundVoice& v = g_SoundVoices[voice];
  v.panX = (preset & 1) ? 0.66f : -0.66f;
  v.panY = preset < 2 ? 0.66f : -0.66f;
  v.changed = 1;
}

void SetListener(float x, float y, float z, const float* orientation) {
  if (!SoundEnable) return;
  SetListenerRecord(g_SoundListeners[0], x, y, z, orientation);
}

// Index 0 is refused here, since that record belongs to SetListener.
void SetViewListener(int32_t listener, float x, float y, float z, const float* orientation) {
  if (!SoundEnable || listener < 1 || listener >= kMaxListeners) return;
  SetListenerRecord(g_SoundListeners[listener], x, y, z, orientation);
}

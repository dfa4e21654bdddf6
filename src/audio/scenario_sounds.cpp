/*
 * Turns the sound names in the scenario's records into sample slots, then works out a level for
 * each ambient point from its distance to the camera. That level decides whether the point sounds.
 * A loop keeps its voice in voiceSlot from frame to frame, while a repeated shot keeps only a
 * timer and lets go of its voice. LoadAmbientSounds has to run before the update, which reads the
 * slots it sets.
 */
#include "audio/scenario_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/mixer.h"
#include "audio/race_sounds.h"
#include "audio/volumes.h"
#include "state/engine_frame.h"
#include "state/path_object_records.h"
#include "state/scenario_records.h"
#include "state/views.h"

namespace {

// A loop starts above this level and stops below the second; it fades in
// over the first hundredth above the start.
constexpr float kAmbientStart = 0.05f;
constexpr float kAmbientStop = 0.0499f;

// "Sounds\<name>.wav" of a name field of `size` bytes; -1 for an empty name.
int32_t LoadNamed(const char* name, size_t size, int32_t loop) {
  if (!name[0]) return -1;
  char path[64];
  // The precision stops the read at the field's end, so a name that fills the field needs no
  // terminator.
  std::snprintf(path, sizeof path, "Sounds\\%.*s.wav", int(size), name);
  return LoadSample(path, loop);
}

void UpdateLoop(AmbientSoundPoint& a, float level) {
  // Forgets a slot that no longer plays this sample, so the code below neither changes nor stops
  // another sound's voice. The loop can then start again.
  if (a.voiceSlot >= 0 && !VoicePlays(a.voiceSlot, a.sampleSlot)) a.voiceSlot = -1;
  if (a.voiceSlot < 0 && level > kAmbientStart) {
    const int32_t voice = PlaySampleSpare(a.sampleSlot, kPlayLoop | kPlayFollow, kVoicePositional);
    if (voice >= 0) {
      a.voiceSlot = int16_t(voice);
      SetVoiceRefDistance(voice, float(a.range) * 4.0f);
      SetVoicePitch(voice, float(a.pitch) * 0.01f);
      SetVoicePosition(voice, a.position.x * 0.1f, a.position.y * 0.1f, a.position.z * 0.1f);
    }
  } else if (a.voiceSlot >= 0 && level < kAmbientStop) {
    StopVoice(a.voiceSlot, a.sampleSlot);
    a.voiceSlot = -1;
  }
  if (a.voiceSlot >= 0) {
    // Level 0.055 gives half volume and 0.06 full. The level itself is not a factor in the volume.
    const float fade = std::clamp((level - kAmbientStart) * 100.0f, 0.0f, 1.0f);
    SetVoiceVolume(a.voiceSlot, float(a.volume) * AmbientVolume * fade * 0.01f);
  }
}

void UpdateRepeated(AmbientSoundPoint& a, float level) {
  // The timer stands still while the camera is too far away.
  if (!(level > kAmbientStart) || a.repeatMin == 0) return;
  if (a.repeatTimer > 0.0f) a.repeatTimer -= FrameTime;
  if (a.repeatTimer > 0.0f) return;
  const int32_t voice = PlaySampleSpare(a.sampleSlot, kPlayFollow, kVoicePositional);
  if (voice >= 0) {
    SetVoiceRefDistance(voice, float(a.range) * 4.0f);
    float pitch = float(a.pitch) * 0.01f;
    // Draws of 0 to 99 scale the pitch by 0.95 to 1.049.
    if (a.flags & kAmbientRandomPitch) pitch *= float(950 + SoundRandom.Int() % 100) * 0.001f;
    SetVoicePitch(voice, pitch);
    // Somewhere around the point, within the sound's range.
    float at[3] = {a.position.x, a.position.y, a.position.z};
    // Each axis has its own draw, so shots fill a box: with range 50, a draw of 1500 moves that
    // axis by 25.
    for (float& c : at) c += float(SoundRandom.Int() % 2000 - 1000) * float(a.range) * 0.001f;
    SetVoicePosition(voice, at[0] * 0.1f, at[1] * 0.1f, at[2] * 0.1f);
    SetVoiceVolume(voice, float(a.volume) * AmbientVolume * 0.01f);
  }
  const int32_t lo = a.repeatMin, hi = a.repeatMax;
  // Set even when no voice was free, so that shot is skipped, not retried next frame. Limits 20
  // and 50 give 2.0 to 5.0.
  a.repeatTimer = hi > lo ? float(lo + SoundRandom.Int() % (hi - lo + 1)) * 0.1f : float(hi) * 0.1f;
}

}  // namespace

void LoadObjectSounds() {
  for (int32_t i = 0; i < PathObjectCount; ++i) {
    PathObject& o = PathObjects[i];
    o.sample = LoadNamed(o.name, sizeof o.name, 1);
  }
}

void LoadObjectTypeSounds() {
  for (int32_t i = 0; i < ObjectTypeCount; ++i) {
    ObjectType& t = ObjectTypes[i];
    // Cleared first because types skipped below must still hold -1.
    t.sampleSlot1 = t.sampleSlot2 = -1;
    if (t.KickClass <= 1) continue;
    t.sampleSlot1 = int16_t(LoadNamed(t.soundName1, sizeof t.soundName1, 0));
    t.sampleSlot2 = int16_t(LoadNamed(t.soundName2, sizeof t.soundName2, 0));
  }
}

void LoadAmbientSounds() {
  for (int32_t i = 0; i < AmbientSoundPointCount; ++i) {
    AmbientSoundPoint& a = AmbientSoundPoints[i];
    a.sampleSlot = int16_t(LoadNamed(a.soundName, sizeof a.soundName, (a.flags & kAmbientRepeated) ? 0 : 1));
  }
}

void UpdateAmbientSounds() {
  if (!CurrentView) return;
  const float* camera = CurrentView->CamPos;
  for (int32_t i = 0; i < AmbientSoundPointCount; ++i) {
    AmbientSoundPoint& a = AmbientSoundPoints[i];
    if (a.sampleSlot < 0) continue;
    const float dx = a.position.x - camera[0], dy = a.position.y - camera[1], dz = a.position.z - camera[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.1f;
    const float r = float(a.range) * 2.66f;
    const float near = r / (d + r);
    // With volume 100, the level is 0.25 where d equals r.
    const float level = std::min(near * near * float(a.volume) * 0.01f, 1.0f);
    if (a.flags & kAmbientRepeated)
      UpdateRepeated(a, level);
    else
      UpdateLoop(a, level);
  }
}

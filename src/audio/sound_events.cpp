/*
 * Logs sound starts in a fixed ring and plays a span of them back through the mixer. A start that
 * qualifies becomes the current event, and the setter calls that follow add to it as long as they
 * name the same voice. Old events leave at the front, so the oldest index and the count together
 * say which slots are live.
 */
#include "audio/sound_events.h"

#include "audio/mixer.h"
#include "state/engine_frame.h"
#include "state/race_state.h"

SoundEventLog g_SoundEvents;

namespace {

// Gives null unless the voice belongs to the latest logged start, so a change to an older voice
// leaves the log alone.
SoundEvent* CurrentEvent(int32_t voice) {
  SoundEventLog& log = g_SoundEvents;
  if (log.current < 0 || voice != log.currentVoice) return nullptr;
  return &log.events[log.current];
}

const SoundEvent& EventAt(int32_t n) {
  return g_SoundEvents.events[(g_SoundEvents.oldest + n) % kSoundEventRing];
}

}  // namespace

void ClearSoundEvents() {
  g_SoundEvents.oldest = 0;
  g_SoundEvents.count = 0;
  g_SoundEvents.current = -1;
  g_SoundEvents.currentVoice = -1;
}

void DropSoundEventsBefore(float time) {
  SoundEventLog& log = g_SoundEvents;
  while (log.count > 0 && log.events[log.oldest].time < time) {
    // The slot may be reused by a later start, so a dropped event must not stay current.
    if (log.current == log.oldest) log.current = log.currentVoice = -1;
    log.oldest = (log.oldest + 1) % kSoundEventRing;
    log.count--;
  }
}

void LogSoundStart(int32_t voice, int32_t sample, int32_t flags, int32_t kind) {
  SoundEventLog& log = g_SoundEvents;
  // A full ring refuses new starts and keeps the old ones.
  if (ReplayMode || !ReplayRecording || log.count >= kSoundEventRing || flags != 0 ||
      kind != kVoicePositional) {
    // A start that is not logged also ends the current event; otherwise setters for a reused voice
    // number would alter the earlier sound.
    log.current = log.currentVoice = -1;
    return;
  }
  // The slot after the newest event, wrapping at the end: oldest 2000 and count 100 give 2100 %
  // 2048 = 52.
  const int32_t index = (log.oldest + log.count) % kSoundEventRing;
  log.count++;
  SoundEvent& e = log.events[index];
  e = SoundEvent{};
  e.time = ReplayRecordClock;
  e.changed = 0;
  e.sample = sample;
  e.flags = 0;
  e.kind = kVoicePositional;
  log.current = index;
  log.currentVoice = voice;
}

void LogSoundRefDistance(int32_t voice, float distance) {
  if (SoundEvent* e = CurrentEvent(voice)) {
    // The bit marks the field as set, so playback leaves untouched whatever was not changed.
    e->changed |= kEventRefDistance;
    e->refDistance = distance;
  }
}

void LogSoundVolume(int32_t voice, float volume) {
  if (SoundEvent* e = CurrentEvent(voice)) {
    e->changed |= kEventVolume;
    e->volume = volume;
  }
}

void LogSoundPitch(int32_t voice, float factor) {
  if (SoundEvent* e = CurrentEvent(voice)) {
    e->changed |= kEventPitch;
    e->pitch = factor;
  }
}

void LogSoundPosition(int32_t voice, float x, float y, float z) {
  if (SoundEvent* e = CurrentEvent(voice)) {
    e->changed |= kEventPosition;
    e->x = x;
    e->y = y;
    e->z = z;
  }
}

void ReplaySoundEvents(float from) {
  const float until = ReplayTime;
  const int32_t count = g_SoundEvents.count;
  // The first event not before `from`: a binary search, then a scan past
  // events still earlier (the ring is in time order but may hold equal
  // times).
  int32_t lo = 0;
  int32_t hi = count;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (EventAt(mid).time < from)
      lo = mid + 1;
    else
      hi = mid;
  }
  while (lo < count && EventAt(lo).time < from) ++lo;
  for (int32_t n = lo; n < count; ++n) {
    const SoundEvent e = EventAt(n);
    if (!(e.time < until)) break;
    // Plays only while two voices are free, which leaves one for other sounds; an event passed
    // over here is not retried in this call.
    if (FreeVoiceCount() < 2) continue;
    const int32_t voice = PlaySample(e.sample, e.flags, e.kind);
    if (voice < 0) continue;
    if (e.changed & kEventRefDistance) SetVoiceRefDistance(voice, e.refDistance);
    if (e.changed & kEventVolume) SetVoiceVolume(voice, e.volume);
    if (e.changed & kEventPitch) SetVoicePitch(voice, e.pitch);
    if (e.changed & kEventPosition) SetVoicePosition(voice, e.x, e.y, e.z);
  }
}

#pragma once

#include <cstdint>

#include "platform/sound.h"

// A HUD sound: one buffer of its own on the sound device, played once from
// the start on demand. All HUD sounds share one volume.
class HUDSound {
 public:
  // An empty or missing name, sound off or an unreadable file give a holder
  // without a buffer, which plays nothing and is not listed.
  explicit HUDSound(const char* fileName);
  // Takes the sound off the list, stops and releases its buffer.
  ~HUDSound();
  HUDSound(const HUDSound&) = delete;
  HUDSound& operator=(const HUDSound&) = delete;

  // Plays from the start (a sound still playing restarts).
  void Play();
  platform::sound::SoundBuffer* Buffer() const { return buffer_; }

 private:
  platform::sound::SoundBuffer* buffer_ = nullptr;
};

// Releases an owner's sound (its buffer stopped and released, off the list)
// and clears the owner's pointer.
void ReleaseHUDSound(HUDSound*& sound);

// Volume of every HUD sound in hundredths of a decibel; -600 at start.
extern int32_t HUDSoundVolume;

// Stores the volume and sets it on every listed HUD sound.
void SetHUDSoundVolume(int32_t hundredthsDb);
// Number of HUD sounds with a buffer.
int32_t HUDSoundCount();

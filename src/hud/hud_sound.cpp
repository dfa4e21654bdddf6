/*
 * Plays HUD sounds and keeps those with a buffer in one list, through which a volume change
 * reaches them.
 */
#include "hud/hud_sound.h"

#include <algorithm>
#include <vector>

#include "audio/wav.h"

int32_t HUDSoundVolume = -600;

namespace {
// Every HUD sound that has a buffer, in creation order.
std::vector<HUDSound*> g_HUDSoundList;
}  // namespace

HUDSound::HUDSound(const char* fileName) {
  if (!fileName || !*fileName) return;
  buffer_ = CreateBufferFromWavFile(fileName);
  if (!buffer_) return;
  buffer_->SetVolume(HUDSoundVolume);
  // Listed only once the buffer exists, so SetHUDSoundVolume can use Buffer() without a null
  // check.
  g_HUDSoundList.push_back(this);
}

HUDSound::~HUDSound() {
  if (!buffer_) return;
  // Leaves the list before the release, so the list never holds a sound whose buffer is gone.
  g_HUDSoundList.erase(std::remove(g_HUDSoundList.begin(), g_HUDSoundList.end(), this), g_HUDSoundList.end());
  buffer_->Stop();
  buffer_->Release();
  buffer_ = nullptr;
}

void HUDSound::Play() {
  if (!buffer_) return;
  buffer_->SetCurrentPosition(0);
  buffer_->Play(0, 0, 0);
}

void ReleaseHUDSound(HUDSound*& sound) {
  delete sound;
  sound = nullptr;
}

void SetHUDSoundVolume(int32_t hundredthsDb) {
  HUDSoundVolume = hundredthsDb;
  for (HUDSound* s : g_HUDSoundList) s->Buffer()->SetVolume(hundredthsDb);
}

int32_t HUDSoundCount() {
  return int32_t(g_HUDSoundList.size());
}

// Feeds arbitrary bytes to the GUI's Ogg Theora video as its file: what the
// manager would keep has its planes and a sane picture and sound, and plays
// (clock, decoding, pictures into the planes, sound into its ring) until the
// file ends or a few seconds have passed.
#include <cstdint>
#include <string>

#include "gui/video_theora.h"
#include "gui_fuzz.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "support/gui_memory_reader.h"

namespace {

struct Sound {
  platform::sound::ManualSoundDevice device;
  platform::sound::DirectSound8* object = nullptr;
  platform::ManualClock clock;
  Sound() {
    device.SetCapture(false);
    platform::sound::UseManualSoundDevice(&device);
    platform::sound::DirectSoundCreate8(44100, 2, &object);
    platform::SetClock(&clock);
  }
};

Sound& GetSound() {
  static Sound s;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gui_fuzz::Services& services = gui_fuzz::Get();
  Sound& sound = GetSound();
  auto* reader = new testsupport::MemoryFileReader(std::string(reinterpret_cast<const char*>(data), size));
  auto* video = new QorGui::Rsc_TheoraVideo_DX9(reader, services.device, sound.object);
  if (video->planes[0]) {
    if (!video->hasVideo || video->pictureWidth <= 0 || video->pictureHeight <= 0) __builtin_trap();
    if (!video->planes[1] || !video->planes[2]) __builtin_trap();
    if (video->hasAudio && (video->channels <= 0 || video->sampleRate <= 0 || video->bitsPerSample != 16))
      __builtin_trap();
    video->Play();
    for (int frame = 0; frame < 150 && video->playing; ++frame) {
      sound.clock.AdvanceMs(20);
      sound.device.Advance(882);
      video->Update();
      if (video->soundBuffer && video->bytesWritten - video->PlayedBytes() > video->ringSize)
        __builtin_trap();
    }
  }
  QorGui::ReleaseResource(video);
  return 0;
}

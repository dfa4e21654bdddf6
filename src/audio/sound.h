#pragma once

// Start-up and shutdown of the sound output (InitSound, ShutdownSound) are
// the mixer's; see audio/mixer.h.
#include "audio/mixer.h"

// Observer of the music stream: told when a track has ended.
class MusicStreamObserver {
 public:
  virtual ~MusicStreamObserver() = default;
  virtual void OnStreamEnded() = 0;
};

// The one music stream.
class MusicStream {
 public:
  // Stops the stream (and its thread), then tells the observer when one is
  // set.
  void Stop();
  void SetObserver(MusicStreamObserver* observer) { observer_ = observer; }
  MusicStreamObserver* Observer() const { return observer_; }
  bool Playing() const { return playing_; }

 private:
  MusicStreamObserver* observer_ = nullptr;
  bool playing_ = false;
};

extern MusicStream g_MusicStream;

/*
 * Ends the music stream, clearing its playing flag before the observer hears of it.
 */
#include "audio/sound.h"

#include "frame/call_trace.h"

MusicStream g_MusicStream;

void MusicStream::Stop() {
  RecordSubsystemCall("MusicStream::Stop");
  playing_ = false;
  if (observer_) observer_->OnStreamEnded();
}

#include "audio/sound.h"

#include "frame/call_trace.h"

MusicStream g_MusicStream;

// The mixer and its output device come with the sound subsystem; until then
// the game runs silent whatever the setting says.
bool InitSound() {
  RecordSubsystemCall("InitSound");
  return true;
}

void ShutdownSound() {
  RecordSubsystemCall("ShutdownSound");
}

void MusicStream::Stop() {
  RecordSubsystemCall("MusicStream::Stop");
  playing_ = false;
  if (observer_) observer_->OnStreamEnded();
}

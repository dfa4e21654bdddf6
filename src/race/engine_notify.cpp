/*
 * Carries pause, status and errors from the engine to the front end, and computes the frame's time
 * step. The menu openers share one path: pause, silence, drop the pending command, save the live
 * switches and only then post, so the front end finds everything settled when it reads the
 * notification. The end of the race follows a similar path, guarded so that it is reported once.
 */
#include "race/engine_notify.h"

#include <algorithm>

#include "audio/volumes.h"
#include "frame/data/data_set.h"
#include "platform/clock.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/views.h"

namespace {

// The race falls silent: effects, ambience, script and HUD sounds and the
// race's sound buffer; a menu silences the music too.
void Silence(bool music) {
  // The parameter is turned round: MuteAllSound is told whether to keep the music.
  MuteAllSound(!music);
}

// The live switches go back into the profile, and no command is pending.
void HandBack() {
  StoreLiveSettings();
  EngineLink.EngineCommand = kEngineCommandNone;
}

// Null without a data set, so callers test the cell before writing.
KTB::CF_NDCell* StatusCell(int row) {
  return EngineLink.DataSet ? &EngineLink.DataSet->GetCellAt(3, row, 1) : nullptr;
}

void OpenMenu(const char* notification, int32_t value) {
  EngineLink.Paused = 1;
  Silence(true);
  EngineLink.EngineCommand = kEngineCommandNone;
  HandBack();
  PostNotification(notification, value);
}

}  // namespace

void StoreLiveSettings() {
  if (Profile* p = CurrentProfile) {
    p->SetGameOption(kGameOptionCameraMode, CameraViewMode[0]);
    p->SetGameOption(kGameOptionMirror, GameSwitches.MirrorOn);
    p->SetGameOption(kGameOptionMinimap, GameSwitches.MinimapOn);
  }
}

void WriteRaceStatus(const char* word) {
  if (KTB::CF_NDCell* cell = StatusCell(2)) cell->SetString(word);
}

void EndRaceAndQuit() {
  EngineLink.Paused = 1;
  // The pause above applies to repeated calls too; everything below runs once per race.
  if (RaceEnded) return;
  Silence(false);
  // Lap counts the lap being driven, so one is taken off: lap 3 means 2 completed, and lap 0 stays
  // 0.
  if (RaceType == 2 && PlayerCarIndex >= 0 && PlayerCarIndex < kCarSlots) {
    if (KTB::CF_NDCell* cell = StatusCell(4))
      cell->SetInt(std::max(CarArray[PlayerCarIndex].Race.Lap - 1, 0));
  }
  RaceEnded = 1;
  EngineLink.EngineCommand = kEngineCommandNone;
  WriteRaceStatus("QuitRace");
  HandBack();
  PostNotification("QuitRace", 0);
}

void OpenEngineMenu(int32_t player) {
  EngineLink.MapScreen = 0;
  OpenMenu("EngineMenu", player);
}

void OpenLostDefaultPort() {
  OpenMenu("LostDefaultPort", 0);
}

void OpenLostPort(int32_t player) {
  OpenMenu("LostPort", player);
}

void ReportReadError() {
  Silence(false);
  PostNotification("BadDisc", 0);
}

void StepFrameTime() {
  PrevFrameTime = FrameTime;
  const uint32_t now = platform::TimeGetTime();
  // Unsigned subtraction stays right when the millisecond timer wraps: from 0xFFFFFFF0 to 0x10 is
  // 32.
  const uint32_t d = now - LastFrameTick;
  LastFrameTick = now;
  // Halving the sum and turning milliseconds into seconds in one factor: 16 and 18 give 0.017.
  FrameTime = float(PrevFrameDuration + d) * 0.0005f;
  PrevFrameDuration = d;
  FrameTime *= FrameTimeScale;
  if (FrameTime > 0.2f) FrameTime = 0.2f;
  if (FramesSinceLoad < 2) {
    ++FramesSinceLoad;
    if (FrameTime > 0.03f) FrameTime = 0.03f;
    // Limits the stored duration as well, or a long first frame would enter the next frame's mean.
    if (d > 30) PrevFrameDuration = 30;
  }
  // Comes after the limits, so captured frames get an even step whatever time they took.
  if (MovieCapture) FrameTime = PrevFrameTime = FrameTimeScale * 0.04f;
  FrameTimeScale = 1.0f;
}

/*
 * Plays the recorded race back one frame at a time. RunReplayFrame gathers input, turns it into
 * changes of the shared clock, speed, pause and camera state, poses and draws the world for the
 * clock, plays its sounds and then advances the clock, so a speed or pause chosen by input shapes
 * the drawing at once and the clock step at the end. The clock limits depend on the active camera
 * and are therefore asked for again wherever the clock is moved. When the ending has played out or
 * continue is pressed, HandBackReplay puts the race back to the state kept in RewindSave;
 * TearDownReplay unloads the race instead.
 */
#include "race/replay_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/mixer.h"
#include "audio/race_sounds.h"
#include "audio/sound_events.h"
#include "cars/car_body_state.h"
#include "cars/car_build.h"
#include "cars/car_draw.h"
#include "cars/car_lamps.h"
#include "cars/deform.h"
#include "cars/trailers.h"
#include "frame/debug_log.h"
#include "frame/input.h"
#include "frame/user_data_folder.h"
#include "frame/winmain.h"
#include "hud/hud_element.h"
#include "hud/race_overlays.h"
#include "hud/view_overlays.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/gfx/device.h"
#include "race/race_frame.h"
#include "race/race_hooks.h"
#include "race/race_markers.h"
#include "race/replay_cameras.h"
#include "race/replay_overlay.h"
#include "race/replay_playback.h"
#include "race/replay_ring.h"
#include "race/rewind.h"
#include "race/stunt_camera.h"
#include "render/camera.h"
#include "render/draw2d.h"
#include "render/frame.h"
#include "render/post_process.h"
#include "render/renderer.h"
#include "render/rotor_blur.h"
#include "render/screenshot.h"
#include "render/shader_tables.h"
#include "render/shadows.h"
#include "render/view_setup.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "state/views.h"
#include "traffic/helis.h"
#include "traffic/traffic_draw.h"
#include "traffic/traffic_frame.h"
#include "traffic/trains.h"
#include "world/draw/level_draw.h"
#include "world/draw/path_objects.h"
#include "world/effects/particles.h"
#include "world/effects/pool_particles.h"
#include "world/named_objects.h"
#include "world/props.h"

// Signed: a negative speed plays backward. The pause is kept apart from it, so a speed can be
// chosen while paused and takes effect on resuming.
float ReplaySpeed = 1.0f;
// Uses the control bar's numbering: 0 to the start, 1 back, 2 pause or play, 3 on, 4 to the end.
int32_t ReplayButton = 2;
float ReplayButtonFlash[kReplayFlashSlots] = {};
// Set while the shuttle control is deflected, so that the speed to return to is saved once per
// deflection and not again each frame.
uint8_t ReplayShuttle = 0;
// The speed before the shuttle took over; 0 stands for paused.
float ReplayShuttleSpeed = 1.0f;

namespace gfx = platform::gfx;

namespace {

// One step of the 25 Hz recording grid; a paused step moves the clock by this much, and a movie
// picture lasts this long at time scale 1.
constexpr float kFrameStep = 0.04f;
constexpr float kSceneRange = 16384.0f;
// Seconds replayed as the closing fade. FadeReplayOverlays multiplies by 1.3333334, which is 1 /
// 0.75, so the two must change together.
constexpr float kEndingSpan = 0.75f;
// Virtual keys.
constexpr int32_t kVkReturn = 0x0D, kVkHome = 0x24, kVkLeft = 0x25, kVkRight = 0x27;
constexpr int32_t kVkF1 = 0x70, kVkF2 = 0x71, kVkF3 = 0x72, kVkF9 = 0x78;
// Controller action bits.
constexpr uint32_t kActSpeedBack = 1u << 2, kActSpeedOn = 1u << 3, kActToStart = 1u << 8, kActToEnd = 1u << 9,
                   kActPause = 1u << 12, kActStepOn = 1u << 13, kActStepBack = 1u << 14, kActOrbit = 1u << 15;
// The second action word's continue bits.
constexpr uint32_t kContinueBits = (1u << 4) | (1u << 18);
// Lies outside the 0 to 7 that F1 and F3 cycle through, and has clock limits of its own in
// ReplayClockBounds.
constexpr int32_t kCrashFlightCamera = 14;

// Returns a reference, so callers both read and set the engine's own pause flag through it.
uint8_t& Paused() {
  return EngineLink.Paused;
}

void Flash(int32_t button) {
  if (button >= 0 && button < kReplayFlashSlots) ReplayButtonFlash[button] = 2.0f;
}

// Called when the clock or view jumps. ReplayCameraVelocity consumes the cut and clears its
// samples; without it the jump would count as a huge camera speed.
void CutNow() {
  SoundResyncFlag = 1;
  Views[0].CameraCut = 1;
}

bool Near(float a, float b) {
  return std::fabs(a - b) < 0.001f;
}

// Step by one frame while paused, else slow play that way (or back to 1).
void StepOrSlow(int32_t dir) {
  float lo, hi;
  ReplayClockBounds(&lo, &hi);
  if (Paused()) {
    ReplayTime = std::clamp(ReplayTime + float(dir) * kFrameStep, lo, hi);
  } else {
    // With dir -1 the speed becomes -0.2; a second press finds it there and returns to 1.
    const float slow = 0.2f * float(dir);
    ReplaySpeed = Near(ReplaySpeed, slow) ? 1.0f : slow;
  }
}

// Pausing keeps AdvanceReplayClock from taking the upper limit for the end of the replay and
// starting the closing fade.
void ToBound(bool upper) {
  float lo, hi;
  ReplayClockBounds(&lo, &hi);
  ReplayTime = upper ? hi : lo;
  Paused() = 1;
  ReplaySpeed = 1.0f;
  CutNow();
}

// Choosing a speed also resumes play, so a paused replay starts moving at once.
void SetSpeed(float speed) {
  ReplaySpeed = speed;
  Paused() = 0;
}

void ShowBar() {
  ReplayPlayback.BarShown = 1;
}

// The replay keys: characters, and F1 to F3.
void ReplayKeys(const ReplayInput& in) {
  float lo, hi;
  ReplayClockBounds(&lo, &hi);
  switch (in.Char) {
    case ' ':
      Paused() = Paused() ? 0 : 1;
      ReplayButton = 2, Flash(2);
      break;
    case '\b':
      // Goes to the start of the replay and not to lo, which under the crash flight camera is the
      // start of the flight. The pause is left as it is.
      ReplayTime = ReplayStartTime;
      ReplayPlayback.CloudCursor = 0;
      ReplayFrameNumber = 0;
      ViewedCarIndex = 0;
      ReplaySpeed = 1.0f;
      ReplayManualCamera = 0;
      RewindCamera = PickNextReplayCamera();
      ReplayButton = 0, Flash(0);
      CutNow();
      break;
    case '1':
      SetSpeed(-5.0f);
      break;
    case '2':
      SetSpeed(-1.0f);
      break;
    case '3':
      // Leaves the pause alone, unlike 1, 2, 5 and 6: while paused, the key moves the clock back
      // one frame, held at the lower limit, and the slow speed waits for play to resume. Key 4
      // mirrors it.
      ReplaySpeed = -0.2f;
      if (Paused()) ReplayTime = std::max(ReplayTime - kFrameStep, lo);
      ReplayButton = 1, Flash(1);
      break;
    case '4':
      ReplaySpeed = 0.2f;
      if (Paused()) ReplayTime = std::min(ReplayTime + kFrameStep, hi);
      ReplayButton = 3, Flash(3);
      break;
    case '5':
      SetSpeed(1.0f);
      ReplayButton = 2, Flash(2);
      break;
    case '6':
      SetSpeed(5.0f);
      break;
    default:
      break;
  }
  if (in.Char == ' ' || in.Char == '\b' || (in.Char >= '1' && in.Char <= '6')) ShowBar();
  if (in.Key == kVkF1 || in.Key == kVkF3) {
    // The crash flight camera is not part of the cycle, so another camera is picked first and the
    // cycle goes on from that one. F1 wraps from 7 to 0, F3 from 0 to 7.
    if (RewindCamera == kCrashFlightCamera) RewindCamera = PickNextReplayCamera();
    RewindCamera = in.Key == kVkF1 ? (RewindCamera >= 7 ? 0 : RewindCamera + 1)
                                   : (RewindCamera <= 0 ? 7 : RewindCamera - 1);
    ReplayManualCamera = 1;
  } else if (in.Key == kVkF2 && RewindCamera != kCrashFlightCamera && CarCount > 0) {
    ViewedCarIndex = (ViewedCarIndex + 1) % CarCount;
  }
}

// A controller's replay actions.
void ControllerActions(const ReplayInput& in) {
  const uint32_t a = in.Actions;
  if (a & (kActPause | kActStepOn | kActStepBack | kActToStart | kActToEnd | kActSpeedBack | kActSpeedOn |
           kActOrbit)) {
    // User control keeps the replay at its last frame when the clock reaches the end, instead of
    // letting it close by itself.
    ReplayUserControl = 1;
    ShowBar();
  }
  // The action bits hold new presses, so a held button toggles the pause once.
  if (a & kActPause) Paused() = Paused() ? 0 : 1;
  if (a & kActStepOn) StepOrSlow(1);
  if (a & kActStepBack) StepOrSlow(-1);
  if (a & kActToStart) ToBound(false);
  if (a & kActToEnd) ToBound(true);
  if (a & kActSpeedBack) SetSpeed(-1.0f);
  if (a & kActSpeedOn) SetSpeed(1.0f);
  if (in.Shuttle != 0.0f) {
    if (!ReplayShuttle) {
      ReplayShuttle = 1;
      ReplayShuttleSpeed = Paused() ? 0.0f : ReplaySpeed;
    }
    ReplayUserControl = 1;
    ShowBar();
    // Squaring gives finer control near the centre: 0.5 gives 1.25, 1 gives 5. The square loses
    // the sign, so the next line restores the direction.
    const float s = in.Shuttle * in.Shuttle * 5.0f;
    SetSpeed(in.Shuttle < 0.0f ? -s : s);
  } else if (ReplayShuttle) {
    ReplayShuttle = 0;
    // The shuttle resumed play through SetSpeed, so a replay that was paused before must be paused
    // again here.
    if (ReplayShuttleSpeed == 0.0f) {
      Paused() = 1;
      ReplaySpeed = 1.0f;
    } else {
      ReplaySpeed = ReplayShuttleSpeed;
    }
  }
  // Switches between modes 2 and 0; from mode 1 it goes to 2.
  if ((a & kActOrbit) && ReplayOrbitCamera) SetReplayOrbitMode(ReplayPlayback.OrbitMode == 2 ? 0 : 2);
}

// The control bar's keys; true when the bar took the key.
bool ControlBarKeys(const ReplayInput& in) {
  ReplayPlaybackRecord& p = ReplayPlayback;
  if (in.Key == kVkLeft || in.Key == kVkRight) {
    // A negative selection counts as button 0, so the first press of Right selects button 1.
    const int32_t sel = std::max(p.SelectedButton, 0);
    p.SelectedButton = in.Key == kVkLeft ? std::max(sel - 1, 0) : std::min(sel + 1, 4);
    ShowBar();
    return true;
  }
  if (in.Key != kVkReturn) return false;
  // With the bar hidden, Return just brings it up; the selected button acts on the next press.
  if (!p.BarShown) {
    ShowBar();
    return true;
  }
  const int32_t b = std::clamp(p.SelectedButton, 0, 4);
  switch (b) {
    case 0:
      ToBound(false);
      break;
    case 1:
      StepOrSlow(-1);
      break;
    case 2:
      Paused() = Paused() ? 0 : 1;
      // Unlike the space key, this also drops any slow, fast or backward speed.
      ReplaySpeed = 1.0f;
      break;
    case 3:
      StepOrSlow(1);
      break;
    default:
      ToBound(true);
      break;
  }
  ReplayButton = b;
  Flash(b);
  ReplayUserControl = 1;
  return true;
}

// The developer keys: I the zoom mode with + and -, V the mouse-cursor mode
// off or the orbit and free cameras on and off together.
void DeveloperKeys(const ReplayInput& in) {
  ViewRecord& v = Views[0];
  switch (in.Char) {
    case 'i':
    case 'I':
      ReplayZoomMode = !ReplayZoomMode;
      break;
    case '+':
      if (ReplayZoomMode) v.ProjDist *= 1.01f;
      break;
    case '-':
      // The inverse of 1.01, so one minus undoes one plus.
      if (ReplayZoomMode) v.ProjDist *= 0.990099f;
      break;
    case 'v':
    case 'V':
      // Leaving the mouse cursor mode uses up this press; the cameras change on the next one.
      if (MouseCursorMode) {
        MouseCursorMode = false;
      } else if (ReplayOrbitCamera) {
        ReplayOrbitCamera = ReplayFreeCamera = 0;
        ReplaySpeed = 1.0f;
      } else {
        ReplayOrbitCamera = ReplayFreeCamera = 1;
        SetReplayOrbitMode(2);
        // The camera at least half its distance above the car.
        const int32_t c = ViewedCarIndex;
        if (c >= 0 && c < CarCount && c < kCarSlots) {
          const float* p = CarArray[c].Pos;
          // Example: a camera 10 units from the car is raised to at least 5 units above it; one
          // already higher stays where it is.
          const float d = std::hypot(v.CamPos[0] - p[0], v.CamPos[1] - p[1], v.CamPos[2] - p[2]);
          v.CamPos[1] = std::max(v.CamPos[1], p[1] + d * 0.5f);
        }
        ReplaySpeed = 1.0f;
      }
      break;
    default:
      break;
  }
}

// With the free camera on, F9 steps through modes 0, 1 and 2; otherwise it switches between 2 and
// 0. Home clears the orbit offset.
void FreeCameraKeys(const ReplayInput& in) {
  if (in.Key == kVkF9) {
    if (ReplayFreeCamera)
      SetReplayOrbitMode((ReplayPlayback.OrbitMode + 1) % 3);
    else
      SetReplayOrbitMode(ReplayPlayback.OrbitMode == 2 ? 0 : 2);
  } else if (in.Key == kVkHome) {
    ReplayOrbit.Offset[0] = ReplayOrbit.Offset[1] = ReplayOrbit.Offset[2] = 0.0f;
  }
}

// The camera's velocity over the last three frames, on the replay clock.
void ReplayCameraVelocity(ViewRecord& v) {
  // Negative in backward play. The camera's displacement is then reversed too, so the quotient is
  // still its velocity in recorded time.
  const float dt = ReplaySpeed * FrameTime;
  // A cut empties the samples and is used up here. While paused, or with a step near zero, the old
  // samples stay, which also avoids dividing by zero.
  if (v.CameraCut) {
    for (auto& s : v.CamVelSamples)
      for (float& c : s) c = 0.0f;
    for (float& c : v.MeanCamVel) c = 0.0f;
    v.CameraCut = 0;
  } else if (std::fabs(dt) > 0.000001f && !Paused()) {
    // Shifts from the oldest end, 1 into 2 and then 0 into 1, so no sample is overwritten before
    // it has been copied.
    for (int s = 2; s > 0; --s)
      for (int k = 0; k < 3; ++k) v.CamVelSamples[s][k] = v.CamVelSamples[s - 1][k];
    for (int k = 0; k < 3; ++k) {
      v.CamVelSamples[0][k] = (v.CamPos[k] - v.CamPrevPos[k]) / dt;
      v.MeanCamVel[k] = (v.CamVelSamples[0][k] + v.CamVelSamples[1][k] + v.CamVelSamples[2][k]) / 3.0f;
    }
  }
  // Runs even on a cut or while paused, so the next difference covers one frame's movement and not
  // the jump.
  for (int k = 0; k < 3; ++k) v.CamPrevPos[k] = v.CamPos[k];
}

// The scene of view 0: the car, prop, traffic and trailer poses, the level
// and the effects.
void DrawReplayScene(ViewRecord& v) {
  SetSceneRenderTarget();
  BuildViewProjection(&v, ProjectionMatrix, false);
  BuildViewFrustumPlanes();
  for (Haenger& t : TrailerArray) t.DrawFlag = 0;
  const ReplaySnapshot* s = ReplaySnapshots.Interp;
  // True when camera 0 shows a moment recorded from inside the car. The loop below then leaves the
  // viewed car unposed and marked as not drawn, though its axle parts are still animated.
  const bool inside = RewindCamera == 0 && !ReplayOrbitCamera && s && s->Cockpit;
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
    AutoStruct& car = CarArray[i];
    if (!car.Present) continue;
    // The arms follow the replayed wheels.
    AnimateAxleParts(&car);
    if (inside && i == ViewedCarIndex) {
      car.DrawMark = -1;
      car.DrawnInView = 0;
      continue;
    }
    PoseCarForDraw(&car);
  }
  QueuePropsForDraw();
  QueueTrafficCarModels();
  for (int32_t t = 0; t < kTrailerSlots; ++t) PoseTrailerForDraw(t);
  QueueRailAndAirModels();
  DrawLevel(true, nullptr);
  DrawCarExhaustFlames(kSceneRange);
  DrawParticlesAndSprites(kSceneRange);
  if (ParticlePool.LiveCount != 0) DrawPoolParticles();
}

// Clears the pause so that the clock moves on after each picture; otherwise the same moment would
// be saved again and again.
void CaptureMoviePicture() {
  Paused() = 0;
  SaveMovieFrame();
}

bool FirstReplayFrame() {
  return !LastFrameWasReplay;
}

}  // namespace

// Take 3, picture 12 becomes Cut03_0012.tga. The number goes up before the write, so a failed
// picture uses one as well.
void SaveMovieFrame() {
  char folder[260];
  GetUserDataFolder(sizeof folder, folder);
  char dir[300];
  std::snprintf(dir, sizeof dir, "%s\\ScreenShots", folder);
  platform::CreateDirectory(dir);
  char path[340];
  std::snprintf(path, sizeof path, "%s\\Cut%02d_%04d.tga", dir, MovieTake % 100, MovieFrameNumber);
  ++MovieFrameNumber;
  // A picture that cannot be written (a full disk, a folder that cannot be
  // made) ends the capture: it would fail again every frame.
  std::string failure;
  if (!SaveScreenshotFile(path, nullptr, &failure)) {
    MovieCapture = 0;
    DebugLog("%s; the movie capture stops\n", failure.c_str());
  }
}

// Merges the controllers of the race's cars: new presses are combined, and the first deflected
// shuttle wins.
ReplayInput GatherReplayInput() {
  ReplayInput in{};
  in.KeyMessage = KeyboardMessages.KeyEvent;
  in.Char = KeyboardMessages.LastChar;
  in.Key = KeyboardMessages.LastKeyCode;
  for (int32_t c = 0; c < CarCount && c < kRaceCarSlots; ++c) {
    const int32_t port = RaceInfo.ControlPlayer[c];
    if (port < 0 || port > kInputPorts) continue;
    const PlayerInputRecord& r = PlayerInput[port];
    in.Actions |= r.actions & r.actionsChanged;
    if (in.Shuttle == 0.0f) in.Shuttle = r.shuttle;
    // Counts a continue bit that is down now and was up the frame before, so holding the button
    // from earlier does not end the replay.
    if ((r.actions2 & kContinueBits) & ~(r.actions2Previous & kContinueBits)) in.Continue = true;
  }
  return in;
}

// The crash flight camera confines the clock to its own track, unless the orbit camera is on. A
// change of camera can therefore change the limits, so values read before one are out of date.
void ReplayClockBounds(float* lower, float* upper) {
  if (RewindCamera == kCrashFlightCamera && !ReplayOrbitCamera) {
    *lower = StuntCamStart;
    *upper = StuntCamStart + StuntCamTrack.EndTime;
  } else {
    *lower = ReplayStartTime;
    *upper = ReplayEndTime;
  }
}

// The replay keys need user control, which controller actions or the bar's Return grant. Once the
// ending runs, just the developer and free camera keys still act. The control bar gets a key
// before the free camera does.
void ApplyReplayInput(const ReplayInput& in) {
  // 5. to 9.
  if (in.KeyMessage && !ReplayEnding && ReplayUserControl) ReplayKeys(in);
  if (in.KeyMessage && ReplayDeveloperCamera()) DeveloperKeys(in);
  if (!ReplayEnding) ControllerActions(in);
  HUDShown = MouseCursorMode ? 0 : 1;
  bool taken = false;
  if (in.KeyMessage && HUDShown && !ReplayEnding) taken = ControlBarKeys(in);
  if (in.KeyMessage && !taken) FreeCameraKeys(in);
}

// Returns true once the closing stretch has played out. Reaching the end without user control
// first jumps back 0.75 s and sets ReplayEnding, for example from 30 to 29.25; reaching it again
// then reports the end.
bool AdvanceReplayClock(float dt) {
  float lo, hi;
  ReplayClockBounds(&lo, &hi);
  ReplayPlayback.Moving = 0;
  if (Paused()) return false;
  ReplayTime += ReplaySpeed * dt;
  ReplayPlayback.Moving = ReplaySpeed != 0.0f;
  if (ReplayTime < lo) {
    ReplayTime = lo;
    ReplayPlayback.Moving = 0;
  } else if (ReplayTime >= hi) {
    ReplayTime = hi;
    MovieCapture = 0;
    ReplayPlayback.Moving = 0;
    if (ReplayUserControl) return false;
    if (ReplayEnding) return true;
    // With the orbit off and camera 0 chosen, the next call gets the limits of the whole replay,
    // even if a crash flight had been showing.
    ReplayOrbitCamera = 0;
    RewindCamera = 0;
    // The lower limit matters for a replay shorter than the closing stretch.
    ReplayTime = std::max(ReplayEndTime - kEndingSpan, ReplayStartTime);
    ReplayEnding = 1;
  }
  return false;
}

// The order matters: the playback update to the end runs before the replay mode is cleared, and
// the saved poses are written after it, so they replace what playback set.
void HandBackReplay() {
  // 1. The end of the recording for what is not restored below.
  if (ReplayTime < ReplayEndTime) {
    ReplayTime = ReplayEndTime;
    UpdateReplayPlayback();
  }
  // 2. to 4.
  Paused() = 0;
  ViewedCarIndex = PlayerCarIndex;
  Views[0].WatchedCar = PlayerCarIndex;
  const RewindSaveRecord& save = RewindSave;
  std::copy(save.CamPos, save.CamPos + 3, Views[0].CamPos);
  std::copy(save.CamRot, save.CamRot + 9, Views[0].CamRot);
  ReplayMode = 0;
  ReplayFromRing = 0;
  ReplayOrbitCamera = 0;
  ReplayFreeCamera = 0;
  // 5. to 7. The saved state of the rewind's start; the newest dents.
  const float newest = ReplayRecordClock + 1.0f;
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) {
    AutoStruct& car = CarArray[i];
    std::copy(save.Cars[i].Pos, save.Cars[i].Pos + 3, car.Pos);
    std::copy(save.Cars[i].Rot, save.Cars[i].Rot + 9, car.Rot);
    car.Flags = save.Cars[i].Flags;
    car.Track = save.Cars[i].Track;
    CarTrafficHit& hit = car.Contacts.TrafficHit;
    // Clears the car's contact with a traffic car, pointer included, so that a hit from before
    // does not carry over into the resumed race.
    hit.Timer = -1.0f;
    hit.Count = hit.Sum = 0;
    hit.TrafficCar = nullptr;
    RestoreDeformForTime(&car.Deform, newest);
  }
  if (TrafficCarArray)
    for (int32_t i = 0; i < TrafficCarCount; ++i) RestoreDeformForTime(&TrafficCarArray[i].Deform, newest);
  for (int32_t i = 0; i < kTrailerSlots; ++i) {
    Haenger& t = TrailerArray[i];
    if (t.Free) continue;
    const RewindSaveRecord::Trailer& st = save.Trailers[i];
    t.Body.position = Vec3{st.Pos[0], st.Pos[1], st.Pos[2]};
    std::copy(st.Rot, st.Rot + 9, t.Body.rotation.m);
    // The transpose and the quaternion are derived from the restored matrix, so that the body's
    // three forms of its rotation agree.
    TransposeMatrix3(t.Body.rotation.m, t.Body.rotationT.m);
    QuatFromMatrix3(&t.Body.orientation.x, t.Body.rotation.m);
    for (int32_t w = 0; w < t.WheelCount && w < kTrailerWheelSlots; ++w) {
      t.Wheels[w].suspensionLength = st.Wheels[w][0];
      t.Wheels[w].spinAngle = st.Wheels[w][1];
    }
    t.Body.Integrate(0.0f);
    RestoreDeformForTime(&t.Deform, newest);
  }
  // 8.
  for (int32_t i = 0; i < TrainWagonCount && i < kTrainWagonSlots; ++i) {
    TrainBody& w = TrainWagonArray[i];
    // The save holds the wagon's two path parameters and no pose, so the transform must be
    // computed again from them. The helicopters below work the same way.
    w.FrontParam = save.Wagons[i].Path[0];
    w.RearParam = save.Wagons[i].Path[1];
    ComputeTrainWagonTransform(&w);
  }
  for (int32_t i = 0; i < HeliCount && i < kHeliSlots; ++i) {
    AniXBody& h = HeliArray[i];
    const float* m = save.Helis[i].Motion;
    h.Param = m[0], h.Speed = m[1], h.SmoothedAccel = m[2], h.Bank = m[3];
    ComputeHeliTransform(&h);
  }
  // 9. and 10.
  ReplayMovedObjects(ReplayRecordClock);
  UpdateMovedObjects(0.0f);
  SyncMovedObjectBodies();
  RelinkPropBodies();
  OverlayFade = 0.0f;
  OverlayAlpha = 0;
  DebugLog("Replay: %lld frames shown, %lld decoded from the ring\n", (long long)ReplayCounts.Shown,
           (long long)ReplayCounts.Decoded);
  // Starts the next replay's counts from zero, after this one's have been logged.
  ReplayCounts = ReplayCountsRecord{};
}

// The fade is 1 until the ending and then falls to 0. With 0.375 s left it is 0.5, which rounds to
// 128 and puts 0x80 in the top byte as the alpha.
void FadeReplayOverlays() {
  OverlayFade = ReplayEnding ? std::clamp((ReplayEndTime - ReplayTime) * 1.3333334f, 0.0f, 1.0f) : 1.0f;
  OverlayAlpha = uint32_t(std::trunc(OverlayFade * 255.0f + 0.5f)) << 24;
}

void RunReplayFrame() {
  // 1. and 2.
  if (MovieCapture) FrameTime = FrameTimeScale * kFrameStep;
  // The scale holds for one frame; it is reset after the movie capture has used it for its fixed
  // step.
  FrameTimeScale = 1.0f;
  FadeReplayOverlays();
  // 3. and 4.
  ViewRecord& v = Views[0];
  CurrentView = &v;
  const ReplayInput in = GatherReplayInput();
  // 5. to 9.
  ApplyReplayInput(in);
  // 10. The world for the clock, and its animation.
  UpdateReplayPlayback();
  UpdatePathObjects();
  UpdateCarShading();
  UpdateTrafficShading();
  UpdateTrailerShading();
  UpdateTrainShading();
  UpdateHeliShading();
  UpdateBrakeLights();
  UpdateCarExhaustFlames();
  UpdateCarLampStates();
  // 11. Water and sky run with the replay clock.
  if (ReplayPlayback.Moving) WorldAnimTime += ReplaySpeed * FrameTime;
  // 12. to 14.
  BeginSceneFrame();
  DrawCarLightFlares();
  // Phase turns per second. They advance by FrameTime without the replay speed or the pause, and
  // wrap into 0 to 1: 1.02 becomes 0.02.
  static const float kRates[4] = {0.1f, 0.117f, 0.053f, 0.0573f};
  for (int k = 0; k < 4; ++k) {
    float p = WaterPhases[k] + kRates[k] * FrameTime;
    p -= std::floor(p);
    if (p < 0.0f) p += 1.0f;
    WaterPhases[k] = p;
  }
  DrawRotorBlurTexture();
  ShadowCastingFlag = true;
  if (RaceUsesEnvMap) UpdateDynamicEnvMap();
  ShadowsFlag = true;
  SendShadowsFlag();
  // The cut must be set before ReplayCameraVelocity runs, or the jump from the race's view would
  // enter the velocity.
  if (FirstReplayFrame()) CutNow();
  for (int32_t i = 0; TrafficCarArray && i < TrafficCarCount; ++i)
    if (TrafficCarArray[i].InUse) DrawTrafficCarFlares(TrafficCarArray[i]);
  // 15. and 16. The camera.
  UpdateReplayCamera();
  // Needs the position UpdateReplayCamera has just set for this frame.
  ReplayCameraVelocity(v);
  RenderShadowAtlas();
  CurrentView = &v;
  // 17. and 18.
  DrawReplayScene(v);
  // 19.
  CycleStartLights(ReplayTime);
  // 20. The recorded sounds in forward play, then the mixer.
  if (ReplaySpeed > 0.0f && !Paused()) ReplaySoundEvents(ReplayTime - ReplaySpeed * FrameTime);
  // Runs in backward play and while paused too, when no recorded sound events are replayed.
  UpdateRaceSound();
  // 21.
  RunPostProcessing(0);
  DrawReplayLetterbox(v);
  DrawReplayControlBar(v);
  DrawDeveloperOverlay();
  if (MovieCapture) CaptureMoviePicture();
  // 22. The clock, then the end.
  const bool over = AdvanceReplayClock(FrameTime);
  // The race is handed back after the drawing, so this frame still shows the replay as a whole.
  if (over || in.Continue) HandBackReplay();
  // The fade applies to this frame's overlays; clearing it keeps it from reaching anything drawn
  // after the replay frame.
  OverlayFade = 0.0f;
  OverlayAlpha = 0;
}

// Waits until the loader is idle, checking every 100 ms, before the race is unloaded. Nothing is
// restored from RewindSave, as no race remains to continue. The loaded and unloaded flags are set
// even when no unload hook is installed.
void TearDownReplay() {
  // The ordinary unload frees the whole race (physics world, trailers,
  // trains and helicopters included) and leaves none loaded.
  while (LoaderBusy.load()) platform::Sleep(100);
  ReplayMode = 0;
  ReplayFromRing = 0;
  RaceLoaded = false;
  if (g_RaceHooks.unloadRace) g_RaceHooks.unloadRace(0);
  RaceUnloaded = true;
}

#include "race/race_input.h"

#include <algorithm>

#include "cars/car_handling.h"
#include "cars/car_record.h"
#include "frame/debug_log.h"
#include "frame/input.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "gui/gui_context.h"
#include "hud/hud_element.h"
#include "hud/map/map_screen.h"
#include "hud/race_overlays.h"
#include "hud/view_overlays.h"
#include "platform/window.h"
#include "race/engine_notify.h"
#include "race/free_camera.h"
#include "race/race_handover.h"
#include "race/race_hooks.h"
#include "race/stunt_camera.h"
#include "render/screenshot.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/profile.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/views.h"
#include "world/scenario_loader.h"

float PauseMenuTimer = 0.0f;

namespace {

// Action bits of a player's input record.
constexpr uint32_t kActMove = 0xF;  // held: overview camera along the ground
constexpr uint32_t kActHeightDown = 1u << 4;
constexpr uint32_t kActHeightUp = 1u << 5;
constexpr uint32_t kActFlyToCar = 1u << 6;
constexpr uint32_t kActMapLegend = 1u << 8;
constexpr uint32_t kActMapInfo = 1u << 9;
constexpr uint32_t kActMirror = 1u << 10;
constexpr uint32_t kActMapMenu = 1u << 12;
constexpr uint32_t kActSkip = 1u << 16;
constexpr uint32_t kActPause = 1u << 18;

// The overview's fly-to lasts at most this long.
constexpr float kOverviewFlySeconds = 3.0f;

// The desktop's virtual-key codes of the race keys.
constexpr int32_t kVkF4 = 0x73, kVkF5 = 0x74, kVkF11 = 0x7A;

// The menu cancel sound of the front end's GUI.
void PlayMenuCancel() {
  QorGui::GuiContext* gui = EngineLink.GuiContext;
  if (gui) QorGui::PlayUISound(gui, gui->menuSounds[2], gui->volume);
}

// The input record a car's player uses, -1 for none: only records 0..4
// exist, whatever the race setup says.
int32_t ControlRecord(int32_t car) {
  const int32_t p = RaceInfo.ControlPlayer[car];
  return p >= 0 && p <= kInputPorts ? p : -1;
}

uint32_t NewPresses(const PlayerInputRecord& in) {
  return in.actions & in.actionsChanged;
}

// The first player's input port from the GUI controller, as the race
// hand-over takes it.
void TakeFirstPlayerPort() {
  const int32_t port = EngineLink.ControllerPort;
  if (CurrentProfile) CurrentProfile->SetRaceOption(kRaceOptionPlayerPort, port);
  if (port >= 0 && port <= 3) SelectInputPort(port);
}

void RefreshAfterMenu() {
  TakeFirstPlayerPort();
  // The demo camera watched other cars: the single view watches the
  // player's car again, as before the pause.
  if (DemoCamera && !RaceInfo.SplitScreen && PlayerCarIndex >= 0 && PlayerCarIndex < CarCount) {
    ViewedCarIndex = Views[0].WatchedCar = PlayerCarIndex;
    Views[0].CameraCut = 1;
  }
  DemoCamera = 0;
  PauseMenuTimer = 0.0f;
  ApplyGameOptions(0);  // the volumes as well
  ReadSampleVolumes();
  FogDensity = 0.01f;
  DenseFogClear = false;
  DenseFogRangeLimit = false;
  ApplyShadowFogQuality();
  for (int32_t i = 0; i < std::clamp(CarCount, 0, kCarSlots); ++i) ComputeCarHandling(&CarArray[i], true);
  // No press made in the menu reaches the race.
  for (PlayerInputRecord& in : PlayerInput) {
    in.actionsChanged = 0;
    in.actions2Previous = in.actions2;
    in.navigationChanged = 0;
  }
}

// F5: the first player's next port that has a device (port 0 otherwise).
void NextInputPort() {
  int32_t port = ActivePort >= 0 && ActivePort < kInputPorts ? ActivePort : 0;
  InputDevice& before = InputDevices[port];
  before.forceTarget = before.previousForce = before.rumbleTarget = 0.0f;
  port = (port + 1) % kInputPorts;
  if (!InputDevices[port].device) port = 0;
  SelectInputPort(port);
  if (CurrentProfile) CurrentProfile->SetRaceOption(kRaceOptionPlayerPort, port);
  const ViewRecord* view = CurrentView ? CurrentView : &Views[0];
  if (view->WatchedCar >= 0 && view->WatchedCar < kCarSlots)
    ShowCameraName(InputDevices[port].instance.productName, &CarArray[view->WatchedCar]);
  if (PlayerCarIndex >= 0 && PlayerCarIndex < kCarSlots) ComputeCarHandling(&CarArray[PlayerCarIndex], true);
  DebugLog("Input port %i: %s\n", int(port), InputDevices[port].instance.productName);
}

void OpenMenuFor(int32_t player) {
  PlayMenuCancel();
  OpenEngineMenu(player);
}

}  // namespace

void HandlePauseMenu() {
  // 1. to 3.
  if (!EngineLink.Paused) return;
  ReplayOrbitCamera = 0;
  const int32_t command = EngineLink.EngineCommand;
  if (command == kEngineCommandResume) {
    EngineLink.Paused = 0;
  } else if (command == kEngineCommandRestart) {
    EngineLink.Paused = 0;
    if (g_RaceHooks.restartRace) g_RaceHooks.restartRace();
    DebugLog("HandlePauseMenu: the race restarts in place\n");
  } else if (command == kEngineCommandMapScreen) {
    EngineLink.MapScreen = 1;
    EnterOverview();
    DebugLog("HandlePauseMenu: the map screen opens over the paused race\n");
  }
  // The answer is taken once.
  if (command != kEngineCommandNone) EngineLink.EngineCommand = kEngineCommandNone;

  // 4. The race resumes.
  if (!EngineLink.Paused) {
    RefreshAfterMenu();
    return;
  }
  // 5. Still paused: the demo camera after a while in the menu.
  if (EngineLink.MapScreen) {
    DemoCamera = 0;
    PauseMenuTimer = 0.0f;
  } else if (!DemoCamera) {
    PauseMenuTimer += FrameTime;
    if (PauseMenuTimer > kPauseDemoDelay) {
      DemoCamera = 1;
      DemoTimer = 0.0f;
    }
  } else {
    PauseMenuTimer = 0.0f;
  }
}

bool HandleRaceKeys() {
  if (KeyboardMessages.KeyEvent) {
    const int32_t key = KeyboardMessages.LastKeyCode;
    // The key is taken: the next frame does not see it again.
    KeyboardMessages.KeyEvent = false;
    KeyboardMessages.LastKeyCode = 0;
    if (key == kVkF4) {
      NameTagsShown = !NameTagsShown;
    } else if (key == kVkF5) {
      if (!RaceInfo.SplitScreen) NextInputPort();
    } else if (key == kVkF11) {
      TakeScreenshot();
    }
  }
  HUDShown = 1;
  return true;
}

void ReadRaceInput() {
  PauseMenuTimer = 0.0f;
  HandleRaceKeys();
  for (int32_t i = 0; i < std::clamp(CarCount, 0, kCarSlots); ++i) {
    const int32_t p = ControlRecord(i);
    if (p < 0) continue;
    const uint32_t pressed = NewPresses(PlayerInput[p]);
    if (pressed & kActMirror) GameSwitches.MirrorOn = !GameSwitches.MirrorOn;
    if (!RaceInfo.Mission) {
      if (pressed & (kActPause | kActSkip)) {
        if (RaceSkipState == 1) {
          SkipStuntCameraFlight();
        } else if (RaceSkipState == 0 && (pressed & kActPause)) {
          OpenMenuFor(p);
          return;
        }
      }
    } else if (pressed & kActPause) {
      const bool taken = g_RaceHooks.fireOnCancel && g_RaceHooks.fireOnCancel();
      if (!taken && RaceSkipState == 0) {
        OpenMenuFor(p);
        return;
      }
    }
  }
}

void ReadOverviewInput() {
  PauseMenuTimer = 0.0f;
  ViewRecord& o = OverviewView;
  const int32_t watched = o.WatchedCar >= 0 && o.WatchedCar < kCarSlots ? o.WatchedCar : PlayerCarIndex;
  const float carY = watched >= 0 && watched < kCarSlots ? CarArray[watched].Pos[1] : 0.0f;
  const float h = o.CamPos[1] - carY;

  float x = 0.0f, y = 0.0f, z = 0.0f;
  for (int32_t i = 0; i < std::clamp(CarCount, 0, kCarSlots); ++i) {
    const int32_t p = ControlRecord(i);
    if (p < 0) continue;
    const PlayerInputRecord& in = PlayerInput[p];
    const uint32_t pressed = NewPresses(in), held = in.actions;
    if (pressed & (kActPause | kActMapMenu)) {
      OpenMenuFor(p);
      return;
    }
    if ((pressed & kActMove) || (in.navigation & (kNavUp | kNavDown | kNavLeft | kNavRight))) {
      OverviewFlyTime = 0.0f;
      OverviewFlyCar = i;
    }
    // The first axis, the second (value 3) and the two triggers' difference.
    x += in.steering + ((held & 0x8) ? 1.0f : 0.0f) - ((held & 0x4) ? 1.0f : 0.0f);
    y += in.value3 + ((held & 0x1) ? 1.0f : 0.0f) - ((held & 0x2) ? 1.0f : 0.0f);
    z += in.throttle - in.brake + ((held & kActHeightUp) ? 1.0f : 0.0f) -
         ((held & kActHeightDown) ? 1.0f : 0.0f);
    if (pressed & kActFlyToCar) {
      OverviewFlyTime = kOverviewFlySeconds;
      OverviewFlyCar = i;
    }
    if (pressed & kActMapLegend) PressMapLegendKey();
    if (pressed & kActMapInfo) PressMapInfoKey();
  }
  x = std::clamp(x, -1.0f, 1.0f);
  y = std::clamp(y, -1.0f, 1.0f);
  z = std::clamp(z, -1.0f, 1.0f);
  // Right axis and the screen's up axis along the ground; the height along
  // the forward axis's vertical part.
  const float k = FrameTime * h;
  o.CamPos[0] += (o.CamRot[0] * x + o.CamRot[1] * y) * k;
  o.CamPos[2] += (o.CamRot[6] * x + o.CamRot[7] * y) * k;
  o.CamPos[1] -= o.CamRot[5] * z * k;
}

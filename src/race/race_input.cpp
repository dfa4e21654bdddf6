#include "race/race_input.h"

#include "frame/debug_log.h"
#include "frame/input.h"
#include "gui/gui_context.h"
#include "hud/map/map_screen.h"
#include "race/engine_notify.h"
#include "race/free_camera.h"
#include "state/engine_link.h"
#include "state/race_info.h"

namespace {

// The map screen's action bits of a player's input record.
constexpr uint32_t kActPause = 1u << 18;     // new presses
constexpr uint32_t kActMapMenu = 1u << 12;   // new presses
constexpr uint32_t kActMapLegend = 1u << 8;  // new presses
constexpr uint32_t kActMapInfo = 1u << 9;    // new presses

// The menu cancel sound of the front end's GUI.
void PlayMenuCancel() {
  QorGui::GuiContext* gui = EngineLink.GuiContext;
  if (gui) QorGui::PlayUISound(gui, gui->menuSounds[2], gui->volume);
}

}  // namespace

void ReadRaceInput() {}

void HandlePauseMenu() {
  if (EngineLink.EngineCommand == kEngineCommandResume) {
    EngineLink.EngineCommand = kEngineCommandNone;
    EngineLink.Paused = 0;
  } else if (EngineLink.EngineCommand == kEngineCommandMapScreen && EngineLink.Paused &&
             !EngineLink.MapScreen) {
    EngineLink.MapScreen = 1;
    EnterOverview();
    DebugLog("HandlePauseMenu: the map screen opens over the paused race\n");
  }
}

void ReadOverviewInput() {
  for (int32_t i = 0; i < kRaceCarSlots; ++i) {
    const int32_t p = RaceInfo.ControlPlayer[i];
    if (p < 0 || p > kInputPorts) continue;
    const PlayerInputRecord& in = PlayerInput[p];
    const uint32_t pressed = in.actions & in.actionsChanged;
    if (pressed & (kActPause | kActMapMenu)) {
      PlayMenuCancel();
      OpenEngineMenu(p);
      return;
    }
    if (pressed & kActMapLegend) PressMapLegendKey();
    if (pressed & kActMapInfo) PressMapInfoKey();
  }
}

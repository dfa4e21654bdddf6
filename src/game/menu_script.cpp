#include "game/menu_script.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "audio/video.h"
#include "frame/debug_log.h"
#include "frame/winmain.h"
#include "frontend/dialogs/fe_requester.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_interface.h"
#include "gui/controller_pc.h"
#include "gui/element.h"
#include "gui/elements.h"
#include "gui/gui_context.h"
#include "platform/input/input_system.h"
#include "platform/input/keys.h"
#include "platform/input/sdl_input.h"
#include "state/engine_link.h"
#include "state/race_state.h"

bool MenuDemoRun = false;

namespace {

bool g_WalkComplete = false;

using QorGui::ButtonID;
namespace pin = platform::input;

// ---- The walk's keyboard ----------------------------------------------------------------

// The key the walk presses and how it presses it, counted in keyboard reads
// from the moment it is armed. For a binding capture it is released for
// three reads, held for three, and so on until it is disarmed: the capture
// waits for everything to be released and then for a press, polling the
// input itself; whichever read it starts on, it sees a release and then the
// press. A held key (the pause key) is down on every read until it is let go.
struct ArmedKey {
  uint8_t code = 0;
  int reads = 0;
  bool held = false;
};
ArmedKey g_ArmedKey;

bool ArmedKeyHeld() {
  if (!g_ArmedKey.code) return false;
  const int n = g_ArmedKey.reads++;
  return g_ArmedKey.held || n % 6 >= 3;
}

// A device of the game's input system with the armed key laid over its
// keyboard state.
class WalkDevice final : public pin::Device {
 public:
  explicit WalkDevice(std::unique_ptr<pin::Device> inner) : inner_(std::move(inner)) {}
  pin::Result Acquire() override { return inner_->Acquire(); }
  pin::Result Unacquire() override { return inner_->Unacquire(); }
  pin::Result Poll() override { return inner_->Poll(); }
  pin::Result GetKeyboardState(uint8_t (&keys)[256]) override {
    pin::Result r = inner_->GetKeyboardState(keys);
    if (r == pin::Result::kOk && ArmedKeyHeld()) keys[g_ArmedKey.code] = 0x80;
    return r;
  }
  pin::Result GetMouseState(pin::MouseSample* state) override { return inner_->GetMouseState(state); }
  pin::Result GetJoystickState(pin::JoystickState* state) override { return inner_->GetJoystickState(state); }
  pin::DeviceCaps GetCapabilities() override { return inner_->GetCapabilities(); }
  bool GetObjectInfo(uint32_t offset, pin::ObjectInfo* info) override {
    return inner_->GetObjectInfo(offset, info);
  }
  pin::Result SetAutoCenter(bool on) override { return inner_->SetAutoCenter(on); }
  std::unique_ptr<pin::Effect> CreateEffect(pin::EffectKind kind, const pin::EffectParams& params) override {
    return inner_->CreateEffect(kind, params);
  }

 private:
  std::unique_ptr<pin::Device> inner_;
};

// The game's own input system with the walk's keyboard: the capture reads
// the key through the same poll and device it reads a player's keys from.
class WalkInput final : public pin::InputSystem {
 public:
  explicit WalkInput(std::unique_ptr<pin::InputSystem> inner) : inner_(std::move(inner)) {}
  int EnumDevices(pin::DeviceInstance* out, int max) override { return inner_->EnumDevices(out, max); }
  std::unique_ptr<pin::Device> CreateDevice(const pin::Guid& instanceGuid) override {
    std::unique_ptr<pin::Device> d = inner_->CreateDevice(instanceGuid);
    if (!d) return d;
    return std::make_unique<WalkDevice>(std::move(d));
  }

 private:
  std::unique_ptr<pin::InputSystem> inner_;
};

std::unique_ptr<WalkInput> g_WalkInput;

// ---- The steps ------------------------------------------------------------------------------

enum Kind {
  kScreen,   // wait until this screen is the latest opened
  kChoose,   // move the shared focus to the item with this id and confirm
  kFocus,    // move the shared focus to the item with this id
  kPress,    // press the button `id`, `seconds` times
  kBind,     // kChoose on a binding row, with the key `seconds` armed for the capture
  kShow,     // log what the focused row shows
  kType,     // type the text and Enter
  kRaceUp,   // wait until the loading screen has closed
  kRace,     // let the race run for `seconds`
  kPause,    // the player presses Escape until the pause menu opens
  kSettled,  // wait until no saving notice and no capture shows
  kMap,      // wait until the map screen shows, then stay on it for `seconds`
  kKey,      // the window reports the key `id` (a virtual-key code) pressed
};

struct Step {
  Kind kind;
  const char* screen;
  int id;
  float seconds;
};

constexpr int kEffectsVolumeRow = 11;
constexpr int kVkScreenshot = 0x7A;  // F11
constexpr int kNitroBindingRow = FE_ControlsConfigPC::kListIdBase + 11;
constexpr float kNewNitroKey = float(platform::input::kKeyN);
constexpr int kGrassSetting = FE_GfxSetup::kGrass + 1;
constexpr int kMissionSelectItem = 10;

// The first run: a track onto the playlist in the music manager, a new
// profile, the options, the controls, two races, the
// language and the graphics, whose change restarts the game.
constexpr Step kFirstRun[] = {
    {kScreen, "FE_StartMenu", 0, 0},
    {kChoose, nullptr, 5, 0},  // the music manager
    {kScreen, "FE_MusicManager", 0, 0},
    {kChoose, nullptr, 1, 0},                   // into the album's tracks
    {kChoose, nullptr, 10000, 0},               // the first track onto the playlist
    {kPress, nullptr, QorGui::kButtonBack, 1},  // back to its menu
    {kPress, nullptr, QorGui::kButtonBack, 1},  // back to the start menu, saving the playlist
    {kScreen, "FE_StartMenu", 0, 0},
    {kChoose, nullptr, 2, 0},  // new profile
    {kScreen, "FE_EnterPlayerName", 0, 0},
    {kType, "Demo", 0, 0},
    {kScreen, "FE_Saving1", 0, 0},
    {kSettled, nullptr, 0, 0},
    {kChoose, nullptr, 3, 0},  // game options
    {kScreen, "FE_GameOptions", 0, 0},
    {kFocus, nullptr, kEffectsVolumeRow, 0},
    {kPress, nullptr, QorGui::kButtonLeft, 5},  // 80 % becomes 75 %
    {kShow, nullptr, 0, 0},
    {kPress, nullptr, QorGui::kButtonBack, 1},
    {kScreen, "FE_MainDialog", 0, 0},
    {kChoose, nullptr, 4, 0},  // controls
    {kScreen, "FE_ControlsConfig1", 0, 0},
    {kChoose, nullptr, 1, 0},  // the keyboard
    {kScreen, "FE_ControlsConfigPC", 0, 0},
    {kBind, nullptr, kNitroBindingRow, kNewNitroKey},
    {kScreen, "FE_GiaReq1", 0, 0},
    {kSettled, nullptr, 0, 0},
    {kShow, nullptr, 0, 0},
    {kPress, nullptr, QorGui::kButtonBack, 1},  // saves the mappings
    {kScreen, "FE_ControlsConfig1", 0, 0},
    {kPress, nullptr, QorGui::kButtonBack, 1},
    {kScreen, "FE_MainDialog", 0, 0},
    {kChoose, nullptr, 1, 0},  // career and cases: the first time asks
    {kScreen, "FE_Requester1", 0, 0},
    {kChoose, nullptr, 2, 0},  // the career
    {kScreen, "FE_Loading1", 0, 0},
    {kRaceUp, nullptr, 0, 0},
    {kRace, nullptr, 0, 2.0f},
    {kPause, nullptr, 0, 0},
    {kChoose, nullptr, 2, 0},  // the map screen
    {kMap, nullptr, 0, 1.5f},
    {kPause, nullptr, 0, 0},   // from the map screen back to the pause menu
    {kChoose, nullptr, 4, 0},  // back to the case menu
    {kScreen, "FE_CasesMain", 0, 0},
    {kChoose, nullptr, 5, 0},  // the main menu lets the race go
    {kScreen, "FE_MainDialog", 0, 0},
    {kChoose, nullptr, 1, 0},
    {kScreen, "FE_CasesMain", 0, 0},
    {kChoose, nullptr, kMissionSelectItem, 0},  // the mission select of the development keys
    {kScreen, "FE_MissCheat", 0, 0},
    {kPress, nullptr, QorGui::kButtonRight, 2},  // past the harbour heist to "Dock Call"
    {kChoose, nullptr, 1, 0},                    // its one mission
    {kScreen, "FE_CaseDiffi", 0, 0},             // with its question
    {kChoose, nullptr, 2, 0},                    // medium: the mission loads
    {kScreen, "FE_Loading1", 0, 0},
    {kRaceUp, nullptr, 0, 0},
    {kScreen, "FE_RaceResults", 0, 0},  // the mission ends the race by itself
    {kChoose, nullptr, 1, 0},
    {kScreen, "FE_CaseDone", 0, 0},  // the case is done and the profile saved
    {kSettled, nullptr, 0, 0},
    {kChoose, nullptr, 1, 0},
    {kScreen, "FE_CasesMain", 0, 0},
    {kChoose, nullptr, 2, 0},  // the case list with the progress
    {kScreen, "FE_CaseSel1", 0, 0},
    {kPress, nullptr, QorGui::kButtonBack, 1},
    {kScreen, "FE_CasesMain", 0, 0},
    {kChoose, nullptr, 1, 0},  // the career's locations
    {kScreen, "FE_TargetSel1", 0, 0},
    {kPress, nullptr, QorGui::kButtonRight, 1},  // the other area
    {kPress, nullptr, QorGui::kButtonLeft, 1},
    {kPress, nullptr, QorGui::kButtonBack, 1},
    {kScreen, "FE_CasesMain", 0, 0},
    {kChoose, nullptr, 3, 0},  // single race
    {kScreen, "FE_RaceOptions", 0, 0},
    {kChoose, nullptr, 0, 0},  // on to the tracks
    {kScreen, "FE_TrackSel1", 0, 0},
    {kPress, nullptr, QorGui::kButtonRight, 1},  // the town's tracks
    {kPress, nullptr, QorGui::kButtonLeft, 1},   // and back to the harbour's
    {kChoose, nullptr, 1, 0},                    // its first track
    {kScreen, "FE_CarSel1", 0, 0},
    {kPress, nullptr, QorGui::kButtonRight, 1},  // the trucks
    {kPress, nullptr, QorGui::kButtonLeft, 1},   // and back to the coupes
    {kChoose, nullptr, 1, 0},                    // the coupe: the race loads
    {kScreen, "FE_Loading1", 0, 0},
    {kRaceUp, nullptr, 0, 0},
    {kRace, nullptr, 0, 2.0f},
    {kPause, nullptr, 0, 0},
    {kChoose, nullptr, 1, 0},  // resume
    {kRace, nullptr, 0, 0.5f},
    {kKey, nullptr, kVkScreenshot, 0},  // a screenshot
    {kRace, nullptr, 0, 0.5f},
    {kPause, nullptr, 0, 0},
    {kChoose, nullptr, 5, 0},  // restart the race
    {kScreen, "FE_Requester1", 0, 0},
    {kChoose, nullptr, 1, 0},  // yes: it restarts in place
    {kRace, nullptr, 0, 1.0f},
    {kPause, nullptr, 0, 0},
    {kChoose, nullptr, 4, 0},  // quit the race
    {kScreen, "FE_Requester1", 0, 0},
    {kChoose, nullptr, 1, 0},  // yes
    {kScreen, "FE_CasesMain", 0, 0},
    {kChoose, nullptr, 5, 0},  // back
    {kScreen, "FE_MainDialog", 0, 0},
    {kChoose, nullptr, 2, 0},  // split screen
    {kScreen, "FE_SplitOptions", 0, 0},
    {kChoose, nullptr, 0, 0},  // on to the tracks
    {kScreen, "FE_TrackSel1", 0, 0},
    {kChoose, nullptr, 0, 0},  // the first track
    {kScreen, "FE_SplitCarSel", 0, 0},
    {kPress, nullptr, QorGui::kButtonConfirm, 1},  // the keyboard's player joins
    {kPress, nullptr, QorGui::kButtonBack, 1},     // and leaves again
    {kPress, nullptr, QorGui::kButtonBack, 1},     // back to the tracks
    {kScreen, "FE_TrackSel1", 0, 0},
    {kPress, nullptr, QorGui::kButtonBack, 1},
    {kScreen, "FE_SplitOptions", 0, 0},
    {kPress, nullptr, QorGui::kButtonBack, 1},
    {kScreen, "FE_MainDialog", 0, 0},
    {kChoose, nullptr, 7, 0},  // to the start menu, saving the profile
    {kScreen, "FE_Saving1", 0, 0},
    {kSettled, nullptr, 0, 0},
    {kChoose, nullptr, 4, 0},  // language
    {kScreen, "FE_Language", 0, 0},
    {kChoose, nullptr, 3, 0},  // French
    {kScreen, "FE_StartMenu", 0, 0},
    {kChoose, nullptr, 7, 0},  // graphics
    {kScreen, "FE_GfxSetup", 0, 0},
    {kChoose, nullptr, kGrassSetting, 0},
    {kPress, nullptr, QorGui::kButtonUp, 1},  // one step less grass
    {kShow, nullptr, 0, 0},
    {kPress, nullptr, QorGui::kButtonConfirm, 1},
    {kPress, nullptr, QorGui::kButtonBack, 1},  // writes the settings: the game starts again
};

// After the restart: the profile, the options and the controls as the first
// run left them, then quit.
constexpr Step kAfterRestart[] = {
    {kScreen, "FE_StartMenu", 0, 0},
    {kChoose, nullptr, 1, 0},  // load: the one profile
    {kScreen, "FE_MainDialog", 0, 0},
    {kChoose, nullptr, 3, 0},  // game options
    {kScreen, "FE_GameOptions", 0, 0},
    {kFocus, nullptr, kEffectsVolumeRow, 0},
    {kShow, nullptr, 0, 0},
    {kPress, nullptr, QorGui::kButtonBack, 1},
    {kScreen, "FE_MainDialog", 0, 0},
    {kChoose, nullptr, 4, 0},  // controls
    {kScreen, "FE_ControlsConfig1", 0, 0},
    {kChoose, nullptr, 1, 0},
    {kScreen, "FE_ControlsConfigPC", 0, 0},
    {kFocus, nullptr, kNitroBindingRow, 0},
    {kShow, nullptr, 0, 0},
    {kPress, nullptr, QorGui::kButtonBack, 1},
    {kScreen, "FE_ControlsConfig1", 0, 0},
    {kPress, nullptr, QorGui::kButtonBack, 1},
    {kScreen, "FE_MainDialog", 0, 0},
    {kChoose, nullptr, 1, 0},  // the case menu: the finished case is kept
    {kScreen, "FE_CasesMain", 0, 0},
    {kChoose, nullptr, 2, 0},
    {kScreen, "FE_CaseSel1", 0, 0},
    {kPress, nullptr, QorGui::kButtonBack, 1},
    {kScreen, "FE_CasesMain", 0, 0},
    {kChoose, nullptr, 5, 0},  // back
    {kScreen, "FE_MainDialog", 0, 0},
    {kChoose, nullptr, 7, 0},  // to the start menu
    {kScreen, "FE_Saving1", 0, 0},
    {kSettled, nullptr, 0, 0},
    {kChoose, nullptr, 6, 0},  // quit
};

struct Walk {
  const Step* steps;
  int count;
};
template <size_t N>
constexpr Walk WalkOf(const Step (&steps)[N]) {
  return Walk{steps, int(N)};
}

constexpr float kStuckAfter = 60.0f;
constexpr float kSettleTime = 0.3f;  // after a screen opens, before pressing
// The pause key is held this long, as a person taps it; a press the race
// took for something else (the skip of a camera flight) is followed by
// another after kPauseRetry.
constexpr float kKeyHoldTime = 0.1f;
constexpr float kPauseRetry = 1.0f;

int g_MenuScriptRuns = 0;

class MenuScript : public QorGui::Element {
 public:
  MenuScript(QorGui::GuiContext* context, Walk walk)
      : Element(nullptr, context), walk_(walk), seen_(FE_OpenedScreens().size()) {
    flags = 0;
  }

  bool OnUpdate(float seconds) override {
    if (step_ >= walk_.count) return true;
    stepTime_ += seconds;
    QorGui::Controller_PC* c = context->controller;
    if (!c) return true;
    if (g_ArmedKey.code && !g_ArmedKey.held && !QorGui::FindInTree<FE_GiaReq1>(context->firstRoot))
      g_ArmedKey = ArmedKey{};
    if (release_) {
      c->currentButtons[1] = 0;
      release_ = false;
      return true;
    }
    if (stepTime_ > kStuckAfter) {
      DebugLog("MenuScript: stuck at step %d\n", step_ + 1);
      std::fprintf(stderr, "emberchase: the menu walk got stuck at step %d of %d\n", step_ + 1, walk_.count);
      g_ExitStatus = 1;
      g_QuitGame = true;
      step_ = walk_.count;
      return true;
    }
    const Step& s = walk_.steps[step_];
    QorGui::Element* focus = c->focus[0];
    switch (s.kind) {
      case kScreen:
        if (Latest(s.screen)) Next();
        break;
      case kChoose:
      case kFocus:
      case kBind:
        if (stepTime_ < kSettleTime) break;
        if (s.id == 0 || (focus && focus->id == s.id)) {
          if (s.kind == kFocus) {
            Next();
            break;
          }
          if (s.kind == kBind) g_ArmedKey = ArmedKey{uint8_t(s.seconds), 0};
          Press(c, QorGui::kButtonConfirm);
          Next();
        } else {
          // Forward through the items (a row of buttons goes right, a
          // column down) until the end, then back.
          if (focus == lastFocus_) backward_ = !backward_;
          lastFocus_ = focus;
          const bool row = focus && (focus->flags & QorGui::kFlagHorizontal);
          Press(c, row ? (backward_ ? QorGui::kButtonLeft : QorGui::kButtonRight)
                       : (backward_ ? QorGui::kButtonUp : QorGui::kButtonDown));
        }
        break;
      case kPress:
        if (stepTime_ < kSettleTime) break;
        Press(c, ButtonID(s.id));
        if (++presses_ >= int(s.seconds)) Next();
        break;
      case kShow:
        if (stepTime_ < kSettleTime) break;
        DebugLog("MenuScript: the focused row shows \"%s\"\n", Shown(focus));
        Next();
        break;
      case kType:
        if (stepTime_ < kSettleTime) break;
        for (const char* p = s.screen; *p; ++p) c->PushTypedChar(*p);
        c->PushTypedChar('\r');
        Next();
        break;
      case kRaceUp:
        if (RaceLoaded.load() && !context->firstRoot->FindById(kLoadingScreenId, context->firstRoot)) Next();
        break;
      case kRace:
        if (stepTime_ >= s.seconds) Next();
        break;
      case kPause:
        // The race frame reads the key through the game's own input poll and
        // opens the menu; the walk goes on once it has opened.
        if (Latest("FE_EngineMenu1")) {
          g_ArmedKey = ArmedKey{};
          Next();
        } else if (!g_ArmedKey.code && stepTime_ >= pauseNext_) {
          g_ArmedKey = ArmedKey{uint8_t(pin::kKeyEscape), 0, true};
          pauseNext_ = stepTime_ + kKeyHoldTime;
        } else if (g_ArmedKey.code && g_ArmedKey.reads > 0 && stepTime_ >= pauseNext_) {
          g_ArmedKey = ArmedKey{};
          pauseNext_ = stepTime_ + kPauseRetry;
        }
        break;
      case kKey:
        KeyboardMessages.LastKeyCode = s.id;
        KeyboardMessages.KeyEvent = true;
        Next();
        break;
      case kMap:
        if (!EngineLink.MapScreen) stepTime_ = 0;
        if (stepTime_ >= s.seconds) Next();
        break;
      case kSettled:
        if (stepTime_ >= kSettleTime && !context->firstRoot->FindById(FE_Saving1::kId, context->firstRoot) &&
            !QorGui::FindInTree<FE_GiaReq1>(context->firstRoot))
          Next();
        break;
    }
    return true;
  }

 private:
  // A screen of that name opened since the last step.
  bool Latest(const char* screen) const {
    const auto& opened = FE_OpenedScreens();
    for (size_t i = seen_; i < opened.size(); ++i)
      if (opened[i] == screen) return true;
    return false;
  }
  // What a row shows: a binding row its binding (its last text), a list row
  // its own text, an option row the value beside its name.
  static const char* Shown(QorGui::Element* focus) {
    if (!focus) return "";
    QorGui::Element* shown = focus->firstChild ? focus->lastChild
                             : dynamic_cast<QorGui::Elem_List1*>(focus->parent) != nullptr
                                 ? focus
                                 : focus->nextSibling;
    auto* text = dynamic_cast<QorGui::Elem_Text*>(shown);
    return text && text->text ? text->text : "";
  }
  void Next() {
    DebugLog("MenuScript: step %d of %d done after %.1f s\n", step_ + 1, walk_.count, stepTime_);
    seen_ = FE_OpenedScreens().size();
    lastFocus_ = nullptr;
    backward_ = false;
    presses_ = 0;
    pauseNext_ = 0;
    ++step_;
    stepTime_ = 0;
    if (step_ == walk_.count) {
      g_WalkComplete = true;
      DebugLog("MenuScript: the walk through the menus is complete\n");
    }
  }
  void Press(QorGui::Controller_PC* c, ButtonID button) {
    c->currentButtons[1] = QorGui::ButtonBit(button);
    release_ = true;
  }

  Walk walk_;
  int step_ = 0;
  float stepTime_ = 0;
  size_t seen_ = 0;
  bool release_ = false;
  int presses_ = 0;
  float pauseNext_ = 0;  // when the pause step presses or lets go of its key next
  QorGui::Element* lastFocus_ = nullptr;
  bool backward_ = false;
};

}  // namespace

bool MenuWalkComplete() {
  return g_WalkComplete;
}

void InstallMenuScriptInput() {
  std::string error;
  std::unique_ptr<pin::InputSystem> sdl = pin::CreateSdlInputSystem(&error);
  if (!sdl) {
    DebugLog("MenuScript: no input system (%s)\n", error.c_str());
    return;
  }
  g_WalkInput = std::make_unique<WalkInput>(std::move(sdl));
  pin::InstallInputSystem(g_WalkInput.get());
}

void RemoveMenuScriptInput() {
  if (!g_WalkInput) return;
  pin::InstallInputSystem(nullptr);
  g_WalkInput.reset();
  g_ArmedKey = ArmedKey{};
}

void StartMenuScript() {
  g_WalkComplete = false;
  if (!g_FEInterface || !g_FEInterface->context) return;
  // Nobody watches: the videos are skipped after their first pictures.
  g_VideoHooks.skipRequested = [](int framesShown) { return framesShown >= 3; };
  const Walk walk = g_MenuScriptRuns++ == 0 ? WalkOf(kFirstRun) : WalkOf(kAfterRestart);
  if (g_MenuScriptRuns > 1) DebugLog("MenuScript: the game started again; the walk checks what it kept\n");
  DebugLog("MenuScript: %d steps\n", walk.count);
  new MenuScript(g_FEInterface->context, walk);
}

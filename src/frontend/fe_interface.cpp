#include "frontend/fe_interface.h"

#include <strings.h>
#include <algorithm>
#include <cstdlib>

#include "audio/playlist.h"
#include "audio/script_sound.h"
#include "audio/video.h"
#include "audio/volumes.h"
#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "frame/input.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "frontend/dialogs/fe_animators.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_builders.h"
#include "frontend/profile_files.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/sys.h"
#include "race/engine_frame.h"
#include "race/race_handover.h"
#include "render/frame.h"
#include "render/renderer.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"

FE_Interface* g_FEInterface = nullptr;
FrontEndHooks g_FrontEndHooks;
uint8_t g_IntroFlag = 1;

namespace {

// Shortest frame while rendering headless: nobody sees the frames, so the
// loop waits for the window system for the rest of it instead of spinning.
constexpr uint32_t kMinFrameMs = 16;
// A longer gap (a breakpoint, a window drag, a long load) counts as 100 ms,
// so animations and fades do not jump.
constexpr uint32_t kLongestFrameMs = 500;
constexpr uint32_t kLongFrameCountsMs = 100;

constexpr const char* kRegistryKey = "Software\\Quellwerk\\EmberChase";

const char* LanguageName(int32_t language) {
  switch (language) {
    case kLanguageGerman:
      return "German";
    case kLanguageFrench:
      return "French";
    default:
      return "English";
  }
}

}  // namespace

// ---- Language ---------------------------------------------------------------------

int32_t LanguageFromLangId(uint16_t langId) {
  switch (platform::PrimaryLangId(langId)) {
    case platform::kLangGerman:
      return kLanguageGerman;
    case platform::kLangFrench:
      return kLanguageFrench;
    default:
      return kLanguageEnglish;
  }
}

int32_t LanguageFromRegistryValue(const char* text, int32_t language) {
  if (!text) return language;
  switch (platform::PrimaryLangId(uint16_t(std::strtol(text, nullptr, 10)))) {
    case platform::kLangGerman:
      return kLanguageGerman;
    case platform::kLangEnglish:
      return kLanguageEnglish;
    case platform::kLangFrench:
      return kLanguageFrench;
    default:
      return language;
  }
}

int32_t ChooseLanguage() {
  if (GlobalOptions::Load()) {
    DebugLog("FE_Interface: language %d (%s) from Global.opt\n", g_GlobalOptions[0],
             LanguageName(g_GlobalOptions[0]));
    return g_GlobalOptions[0];
  }
  int32_t language = LanguageFromLangId(platform::GetUserDefaultLangID());
  char value[32] = {};
  if (platform::RegQueryLocalMachineString(kRegistryKey, "Language", value, sizeof value)) {
    value[sizeof value - 1] = '\0';
    language = LanguageFromRegistryValue(value, language);
  }
  DebugLog("FE_Interface: language %d (%s) from the user's locale\n", language, LanguageName(language));
  g_GlobalOptions[0] = language;
  GlobalOptions::Save();
  return language;
}

float FE_DisplayAspect() {
  const ViewRecord& v = Views[0];
  if (v.Viewport.Width > 0 && v.Viewport.Height > 0)
    return float(v.Viewport.Width) / float(v.Viewport.Height);
  return WideWindow ? 16.0f / 9.0f : 4.0f / 3.0f;
}

// ---- Construction ------------------------------------------------------------------

FE_Interface::FE_Interface() {
  RecordSubsystemCall("FE_Interface::FE_Interface");
  // The one front end: its screens find it through g_FEInterface.
  if (!g_FEInterface) g_FEInterface = this;
  // 1. to 4. The GUI and its services.
  EngineLink.Notifications.clear();
  context = new QorGui::GuiContext;
  resources = new QorGui::RscManager_DX9;
  renderer = new QorGui::Renderer_DX9;
  controller = new QorGui::Controller_PC;
  context->SetResourceManager(resources);
  context->SetRenderer(renderer);
  context->SetController(controller);
  context->dataSet = &dataSet;
  resources->SetBaseFolder("FrontEnd2");
  InstallListAnimators();
  // 5. and 6. The data set, German while the front end builds itself.
  dataSet.Clear();
  if (!dataSet.LoadFile("FrontEnd2\\FrontEnd.ds"))
    DebugLog("FE_Interface: FrontEnd2\\FrontEnd.ds not loaded; every text is empty\n");
  dataSet.SetLanguage(kLanguageGerman);
  EngineLink.DataSet = &dataSet;
  EngineLink.GuiContext = context;
  // 7. and 8. The root screen over the display, and the element that keeps
  // the shared resources loaded.
  root = QorGui::Elem_Project::Create(context);
  root->FitToAspect(FE_DisplayAspect());
  QorGui::Elem_Cache1::Create(root);
  // 9. and 10. Profile, race setup, career, player.
  profile.Reset();
  profile.SetRaceOption(kRaceOptionRacesWon, 0);  // as a new profile: no race won
  raceSetup.Reset();
  raceSetup.SetDataSet(&dataSet);
  career = new MissionsCasesData(&dataSet);
  player = PlayerRecord{};
  CurrentProfile = &profile;
  CurrentRaceSetup = &raceSetup;
  CurrentCareer = career;
  duckLevel = 1.0f;
  menuArea = kMenuAreaInitial;
  EngineLink.MapScreen = 0;
  EngineLink.Paused = 0;
  EngineLink.EngineCommand = kEngineCommandNone;
  // 11. The menu sounds' volume.
  context->volume = float(profile.GameOption(kGameOptionEffectsVolume)) * 0.01f;
  // 12. and 13. The language.
  language = ChooseLanguage();
  dataSet.SetLanguage(language);
  career->Language = language;
}

FE_Interface::~FE_Interface() {
  RecordSubsystemCall("FE_Interface::~FE_Interface");
  // The tree first (it lets go of its resources), then what the manager
  // still holds, then the services.
  if (EngineLink.GuiContext == context) EngineLink.GuiContext = nullptr;
  delete context;
  context = nullptr;
  root = nullptr;
  while (QorGui::Resource* r = resources->oldest) delete r;
  delete resources;
  delete renderer;
  delete controller;
  if (EngineLink.DataSet == &dataSet) EngineLink.DataSet = nullptr;
  dataSet.Clear();
  if (CurrentProfile == &profile) CurrentProfile = nullptr;
  if (CurrentRaceSetup == &raceSetup) CurrentRaceSetup = nullptr;
  if (CurrentCareer == career) CurrentCareer = nullptr;
  delete career;
  // Notifications still queued are not handled.
  EngineLink.Notifications.clear();
  if (g_FEInterface == this) g_FEInterface = nullptr;
}

// ---- Main loop -----------------------------------------------------------------------

void PlayIntroVideos(int32_t language, bool (*play)(const char* file)) {
  if (!play("Videos\\QTV.wmv")) return;
  if (!play("Videos\\Quellwerk.wmv")) return;
  play(language == kLanguageGerman ? "Videos\\EC_Intro.wmv" : "Videos\\EC_IntroIntl.wmv");
}

bool FE_Interface::StartRace() {
  PreviousRaceInfo = RaceInfo;
  CopyRaceSetupToRaceInfo();
  StartRaceInfo = RaceInfo;
  // A scenario stands only while its race is loaded.
  if (!RaceUnloaded && ScenarioLoaded.load() && strcasecmp(ScenarioName, RaceInfo.ScenarioName) == 0) {
    if (g_FrontEndHooks.startRaceLoader) g_FrontEndHooks.startRaceLoader(1);
    return true;
  }
  if (g_FrontEndHooks.unloadRace) g_FrontEndHooks.unloadRace(1);
  ApplyVolumeOptions(-1.0f);
  if (g_FrontEndHooks.startRaceLoader) g_FrontEndHooks.startRaceLoader(0);
  return false;
}

void FE_Interface::UpdateGui(float seconds) {
  QorGui::ReleaseFinishedSounds(context);
  QorGui::ReleaseFinishedVideos(context);
  QorGui::UpdateAnimators(context, context->firstRoot, seconds);
  QorGui::UpdateElements(context, context->firstRoot, seconds);
  if (controller) controller->Update(seconds);
}

void FE_Interface::Run() {
  RecordSubsystemCall("FE_Interface::Run");
  if (g_IntroFlag) {
    g_IntroFlag = 0;
    PlayIntroVideos(language, PlayVideo);
  }
  // One GUI step, so the keys and buttons that skipped the videos are used up.
  PollInput(false);
  UpdateGui(0.01f);
  CheckDeviceLost();
  if (!LoadPlaylist()) BuildDefaultPlaylist();
  FE_StartMenuMusic();
  if (!g_FrontEndHooks.launchRace || !g_FrontEndHooks.launchRace(root)) FE_StartMenu::Create(root);

  DebugLog("FE_Interface::Run: main loop\n");
  frameReference = platform::TimeGetTime();
  do {
    Frame();
  } while (!g_QuitGame.load());
  DebugLog("FE_Interface::Run: quit\n");
}

void FE_Interface::Frame() {
  // 1. The frame time.
  const uint32_t start = platform::TimeGetTime();
  uint32_t ms = start - frameReference;
  if (ms > kLongestFrameMs) {
    DebugLog("FE_Interface::Run: a frame of %u ms counts as %u ms\n", ms, kLongFrameCountsMs);
    ms = kLongFrameCountsMs;
  }
  frameReference = platform::TimeGetTime();
  const float seconds = float(ms) * 0.001f;
  frameSeconds = seconds;

  // 2. to 4. Script sounds, the engine's notifications (those posted while
  // they are handled included), the duck level.
  UpdateScriptSounds();
  FE_Notification notification;
  while (TakeNotification(&notification)) EngineNotification(notification.Name.c_str(), notification.Value);
  FE_RunPendingScriptDialogs();
  Duck(seconds);

  // 5. to 8. While the device is lost (or was just reset) nothing is
  // updated or drawn, and the time starts again from now.
  if (!CheckDeviceLost()) {
    frameReference = platform::TimeGetTime();
    return;
  }
  PollInput(false);
  // A close request among the messages (the window closed, a close signal)
  // cuts the frame short: nothing more is stepped or drawn before the loop
  // ends.
  if (g_QuitGame.load()) return;
  UpdateGui(seconds);
  if (!CheckDeviceLost()) return;

  // 9. to 12. The race, overview and replay frames begin the scene
  // themselves; the GUI goes over whatever the engine drew.
  // Without a race the menus are drawn over the cleared screen.
  if (!RaceLoaded.load()) BeginSceneFrame();
  EngineFrame();
  QorGui::RenderRoots(context);
  EndSceneAndPresent();
  if (RenderingHeadless()) {
    const uint32_t spent = platform::TimeGetTime() - start;
    if (spent < kMinFrameMs) platform::WaitMessage(kMinFrameMs - spent);
  }
}

void FE_Interface::Duck(float seconds) {
  if (ScriptSoundCount > 0) {
    if (duckLevel <= 0.0f) return;
    duckLevel = std::max(duckLevel - seconds * 2.0f, 0.0f);
  } else {
    if (duckLevel >= 1.0f) return;
    duckLevel = std::min(duckLevel + seconds * 0.5f, 1.0f);
  }
  ApplyVolumeOptions(std::max(duckLevel, 0.5f));
}

void FE_Interface::CopyRaceSetupToRaceInfo() {
  EngineLink.ControllerPort = controller ? controller->currentPad : 0;
  ::CopyRaceSetupToRaceInfo(raceSetup);
}

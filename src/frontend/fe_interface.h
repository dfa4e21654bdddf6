#pragma once

#include <cstdint>
#include <string>

#include "frame/data/idataset.h"
#include "gui/controller_pc.h"
#include "gui/element.h"
#include "gui/elements.h"
#include "gui/gui_context.h"
#include "gui/renderer.h"
#include "gui/resource.h"
#include "state/engine_link.h"
#include "state/missions_cases.h"
#include "state/profile.h"
#include "state/race_setup.h"

// The front end's one object: the GUI (context, resource manager, renderer,
// controller, data set, root screen), the player's profile, the race setup
// of the next race, the career and the player record. Its Run is the
// program's main loop: the intro videos, the start menu, then one frame
// after another until the quit flag is set; the race runs inside it through
// the engine frame.
//
// The engine's notifications queue in EngineLink (state/engine_link.h),
// beside the paused flag, the map-screen flag and the engine command word
// that the race frame reads.

// Who plays: the controller port that pressed start on the initial screen
// (0 at construction, -1 none) and the profile's name (kUnnamedProfile for
// the unnamed one).
struct PlayerRecord {
  int32_t DefaultPad = 0;
  std::string ProfileName;
};

// Menu areas: where a race returns to.
enum : int32_t {
  kMenuAreaInitial = 0,
  kMenuAreaStart = 2,
  kMenuAreaMain = 3,
  kMenuAreaCases = 4,
  kMenuAreaSplit = 5,
};

// Languages: the row of data-set table 0 that holds the texts.
enum : int32_t { kLanguageGerman = 2, kLanguageEnglish = 3, kLanguageFrench = 4 };

class FE_Interface {
 public:
  // Builds the GUI, loads the data set, makes the profile, race setup and
  // career and chooses the language.
  FE_Interface();
  ~FE_Interface();
  FE_Interface(const FE_Interface&) = delete;
  FE_Interface& operator=(const FE_Interface&) = delete;

  // The main loop; returns when g_QuitGame is set.
  void Run();
  // One frame of the main loop (see the .cpp). The frame time is measured
  // against `frameReference`.
  void Frame();
  // One GUI step: finished sounds and videos go, animators and elements
  // update, the controller delivers the buttons.
  void UpdateGui(float seconds);

  // Queues a notification of the engine; the main loop hands it to
  // EngineNotification at the start of its next frame.
  void PostNotification(const char* name, int32_t value);
  // Handles one notification of the engine (names compared ignoring case;
  // unknown names are ignored).
  void EngineNotification(const char* name, int32_t value);
  // Pauses the race before a mission script's requester opens.
  void PauseForScriptRequester();
  // Fills RaceInfo from the race setup, right before every race; the GUI
  // controller's current pad is the first player's input port.
  void CopyRaceSetupToRaceInfo();
  // The loading screen's start of the race in the setup: RaceInfo is kept
  // as PreviousRaceInfo, filled from the setup and kept as StartRaceInfo;
  // with the same scenario still loaded a quick restart starts (true),
  // otherwise the old race is unloaded and a full load starts (false).
  bool StartRace();

  QorGui::GuiContext* context = nullptr;
  QorGui::RscManager_DX9* resources = nullptr;  // base folder "FrontEnd2\\"
  QorGui::Renderer_DX9* renderer = nullptr;
  QorGui::Controller_PC* controller = nullptr;
  QorGui::IDataSet dataSet;              // "FrontEnd2\\FrontEnd.ds", texts in `language`
  QorGui::Elem_Project* root = nullptr;  // the 1280 x 720 screen every dialog goes under
  int32_t menuArea = kMenuAreaInitial;
  // The volume level of everything but the script sounds: it falls while
  // script sounds (speech) play and rises again after them.
  float duckLevel = 1.0f;
  Profile profile;
  RaceSetup raceSetup;
  MissionsCasesData* career = nullptr;
  PlayerRecord player;
  int32_t language = kLanguageEnglish;

  // The tick count the next frame's time is measured from, and the last
  // frame's time in seconds.
  uint32_t frameReference = 0;
  float frameSeconds = 0;

 private:
  void Duck(float seconds);
};

extern FE_Interface* g_FEInterface;

// Set at program start, cleared once the intro videos have been started: a
// restart of the run after a change of the graphics settings does not play
// them again.
extern uint8_t g_IntroFlag;

// The intro: "Videos\QTV.wmv", then "Videos\Quellwerk.wmv" only when that
// one played to its end, then the intro of the language ("EC_Intro.wmv" in
// German, else "EC_IntroIntl.wmv") only when that one did. A video that is
// skipped, fails or is switched off ends the chain.
void PlayIntroVideos(int32_t language, bool (*play)(const char* file));

// The language of a Windows language id: German 2, French 4, any other 3.
int32_t LanguageFromLangId(uint16_t langId);
// The language a registry value "Language" (a decimal Windows language id)
// chooses: 7 German, 9 English, 12 French; any other value leaves
// `language`.
int32_t LanguageFromRegistryValue(const char* text, int32_t language);
// The language of the front end: from "Global.opt" when it can be read
// (nothing is written), else from the user's locale and the registry value
// "Language", which is then stored in "Global.opt".
int32_t ChooseLanguage();

// The display's aspect, width over height: the main view's, else 16:9 with
// the wide window, else 4:3.
float FE_DisplayAspect();

// What the front end calls of the game above it: the race loader and the
// unload; and a race to start at once instead of the start menu (a
// developer's shortcut: it opens the loading screen and starts the race;
// false when there is none). The game installs them at start-up.
struct FrontEndHooks {
  void (*startRaceLoader)(uint8_t quick) = nullptr;
  void (*unloadRace)(int keepScriptState) = nullptr;
  bool (*launchRace)(QorGui::Element* root) = nullptr;
  // A race could not be loaded ("BadDisc"): true when the caller has dealt
  // with it (the race the command line asked for), else the front end shows
  // its notice.
  bool (*raceRefused)(QorGui::Element* root) = nullptr;
};
extern FrontEndHooks g_FrontEndHooks;

#include "frontend/fe_interface.h"

#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "frame/input.h"
#include "frame/winmain.h"
#include "platform/clock.h"
#include "race/race_state.h"
#include "race/views.h"
#include "render/batch2d.h"
#include "render/draw2d.h"
#include "render/engine_fonts.h"
#include "render/font_text.h"
#include "render/frame.h"
#include "render/renderer.h"

FE_Interface* g_FEInterface = nullptr;

namespace {
// Shortest frame while rendering headless: nobody sees the frames, so the
// loop waits for the window system for the rest of it instead of spinning.
constexpr uint32_t kMinFrameMs = 16;

// Until the GUI draws its screens, the front end shows the game's title.
void DrawTitle(const char* title) {
  const ViewRecord& v = ViewRecords[0];
  const float w = float(v.Viewport.Width), h = float(v.Viewport.Height);
  Set2DPixelProjection();
  DrawShadowedFontText(EngineFonts[kVecFont_B], kTextAlignCentre | kTextAlignMiddle, title, w * 0.5f,
                       h * 0.5f, h / 8, 0xFFFFFFFFu, false);
}
}  // namespace

FE_Interface::FE_Interface() : controller(new QorGui::Controller_PC) {
  RecordSubsystemCall("FE_Interface::FE_Interface");
  if (!dataSet.LoadFile("FrontEnd2\\FrontEnd.ds"))
    DebugLog("FE_Interface: FrontEnd2\\FrontEnd.ds not loaded\n");
  dataSet.SetLanguage(language);
  DebugLog("FE_Interface: language %d, \"%s\"\n", language, dataSet.GetText(1));
}

FE_Interface::~FE_Interface() {
  RecordSubsystemCall("FE_Interface::~FE_Interface");
  delete controller;
}

void FE_Interface::Run() {
  RecordSubsystemCall("FE_Interface::Run");
  DebugLog("FE_Interface::Run: main loop\n");
  uint32_t last = platform::TimeGetTime();
  while (!g_QuitGame.load()) {
    uint32_t now = platform::TimeGetTime();
    uint32_t elapsed = now - last;
    last = now;
    // A gap of more than 500 ms counts as 100 ms.
    float seconds = elapsed > 500 ? 0.1f : float(elapsed) * 0.001f;
    // While the device is lost (or was just reset) the frame is skipped.
    if (!CheckDeviceLost()) continue;
    PollInput(false);
    controller->Update(seconds);
    if (g_QuitGame.load()) break;
    if (!CheckDeviceLost()) continue;
    // The race, overview and replay frames begin the scene themselves.
    if (RaceUnloaded) {
      BeginSceneFrame();
      DrawTitle(dataSet.GetText(1));
    }
    EndSceneAndPresent();
    if (RenderingHeadless()) {
      uint32_t spent = platform::TimeGetTime() - now;
      if (spent < kMinFrameMs) platform::WaitMessage(kMinFrameMs - spent);
    }
  }
  DebugLog("FE_Interface::Run: quit\n");
}

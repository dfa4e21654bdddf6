#include "frontend/fe_interface.h"

#include <strings.h>
#include <cmath>
#include "audio/script_sound.h"
#include "audio/volumes.h"
#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "frame/input.h"
#include "frame/winmain.h"
#include "gui/text_layout.h"
#include "race/engine_frame.h"
#include "race/race_handover.h"

#include "platform/clock.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/models/model_draw.h"
#include "render/models/model_registry.h"
#include "render/models/node_passes.h"
#include "render/renderer.h"
#include "render/view_setup.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"

FE_Interface* g_FEInterface = nullptr;
FrontEndHooks g_FrontEndHooks;

namespace {
// Shortest frame while rendering headless: nobody sees the frames, so the
// loop waits for the window system for the rest of it instead of spinning.
constexpr uint32_t kMinFrameMs = 16;

// ---- Placeholder scene until the menus exist ----------------------------------
// The demo car turning slowly behind the title, drawn through the model
// renderer from a fixed camera. Nothing when the car's files are missing.
struct PlaceholderScene {
  int body = -1, wheel = -1;
  float yaw = 0.0f;
};
PlaceholderScene g_Placeholder;

// Rotation by `a` about y, for column vectors (world = R * local).
void YawRotation(float a, float* r) {
  const float c = std::cos(a), s = std::sin(a);
  const float m[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  for (int i = 0; i < 9; ++i) r[i] = m[i];
}

void DrawPlaceholderScene(float seconds) {
  if (g_Placeholder.body < 0 || !DeviceD3D) return;
  g_Placeholder.yaw = std::fmod(g_Placeholder.yaw + seconds * 0.4f, 6.2831853f);
  ViewRecord& v = Views[0];
  CurrentView = &v;
  const float eye[3] = {0.0f, 40.0f, -115.0f};
  const float pitch = 0.3f, c = std::cos(pitch), s = std::sin(pitch);
  const float camera[9] = {1, 0, 0, 0, c, -s, 0, s, c};  // columns right, up, forward: looking down a little
  for (int i = 0; i < 3; ++i) v.CamPos[i] = eye[i];
  for (int i = 0; i < 9; ++i) v.CamRot[i] = camera[i];
  // Near plane 1, square pixels, the window 1 / 0.7 wide.
  v.ProjDist = 1.0f;
  v.WindowParam = 2.0f / 1.4f;
  BuildViewProjection(&v, ProjectionMatrix, true);
  SetCameraMatrices(v.CamRot, v.CamPos, v.ProjDist, ProjectionMatrix[0], ProjectionMatrix[5]);
  BuildViewFrustumPlanes();
  DeviceD3D->Clear(0, nullptr, gfx::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  SetupCameraPass(&v);
  const float noFog[4] = {2.718282f, 0, 0, 0};
  DeviceD3D->SetVertexShaderConstantF(31, noFog, 1);
  SendFogColour();
  DeviceD3D->SetRenderState(gfx::D3DRS_ZFUNC, gfx::D3DCMP_LESSEQUAL);
  DeviceD3D->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
  float turn[9];
  YawRotation(g_Placeholder.yaw, turn);
  const float origin[3] = {0, 0, 0};
  for (int pass : {1, 2}) {  // opaque groups, then transparent ones
    ModelDrawPass = pass;
    BeginModelDrawing();
    DrawModelSimple(g_Placeholder.body, false, origin, 1.0f, turn, 0.0f, nullptr, -1, 1.0f);
    for (float x : {-21.0f, 21.0f})
      for (float z : {-26.0f, 26.0f}) {
        const float at[3] = {turn[0] * x + turn[2] * z, 7.0f, turn[6] * x + turn[8] * z};
        DrawModelSimple(g_Placeholder.wheel, false, at, 1.0f, turn, 0.0f, nullptr, -1, 1.0f);
      }
    EndModelDrawing();
  }
  ModelDrawPass = 0;
  SetSamplerSrgbMask(0);  // the 2D text reads its textures as they are
}

// The display's aspect, width over height: the main view's, else 4:3.
float DisplayAspect() {
  const ViewRecord& v = Views[0];
  return v.Viewport.Width > 0 && v.Viewport.Height > 0 ? float(v.Viewport.Width) / float(v.Viewport.Height)
                                                       : 4.0f / 3.0f;
}

// Until the menus exist, the front end shows the game's title (text 1) and
// below it the button legend (text 3) in the bitmap font with the glyph
// font's button pictures.
void AddTitle(QorGui::Element* root) {
  using namespace QorGui;
  if (Elem_Text* title = CreateText(root, 0, 315, 1280, 90, "Fonts\\VecFont_B.vtf", "[1]", 0xFFC08040u))
    title->layoutFlags = kAlignCentre | kAlignMiddle;
  if (Elem_Text* legend = CreateText(root, 0, 640, 1280, 36, "Fonts\\BmpFont.btf", "[3]", 0xFFC0C0C0u))
    legend->layoutFlags = kAlignCentre | kAlignMiddle;
}

// The options of a new profile: RaceOptions 0..14 and GameOptions 0..15.
void SetNewProfileOptions(Profile& p) {
  const int32_t race[15] = {1, 1, 2, 0, 3, 5, 1, 1, 0, 0, 1, 1, 1, 1, 0};
  const int32_t game[16] = {0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 80, 20, 80, 100, 1, 0};
  for (int i = 0; i < 15; ++i) p.slots[8 + i] = race[i];
  for (int i = 0; i < 16; ++i) p.SetGameOption(i, game[i]);
}

}  // namespace

FE_Interface::FE_Interface()
    : context(new QorGui::GuiContext),
      resources(new QorGui::RscManager_DX9),
      renderer(new QorGui::Renderer_DX9),
      controller(new QorGui::Controller_PC) {
  RecordSubsystemCall("FE_Interface::FE_Interface");
  context->SetResourceManager(resources);
  context->SetRenderer(renderer);
  context->SetController(controller);
  context->dataSet = &dataSet;
  resources->SetBaseFolder("FrontEnd2");
  dataSet.Clear();
  SetNewProfileOptions(profile);
  context->volume = float(profile.GameOption(10)) * 0.01f;  // the menu sounds' volume
  CurrentProfile = &profile;
  CurrentRaceSetup = &raceSetup;
  EngineLink.DataSet = &dataSet;
  if (!dataSet.LoadFile("FrontEnd2\\FrontEnd.ds"))
    DebugLog("FE_Interface: FrontEnd2\\FrontEnd.ds not loaded\n");
  dataSet.SetLanguage(language);
  DebugLog("FE_Interface: language %d, \"%s\"\n", language, dataSet.GetText(1));
  root = QorGui::Elem_Project::Create(context);
  root->FitToAspect(DisplayAspect());
  QorGui::Elem_Cache1::Create(root);
  AddTitle(root);
  g_Placeholder.body = LoadModel("Autos\\Demo\\Demo.mox", "Autos\\Demo\\Textures", false);
  if (g_Placeholder.body >= 0)
    g_Placeholder.wheel = LoadModel("Autos\\Demo\\Demo_r_hl.mox", "Autos\\Demo\\Textures", false);
}

FE_Interface::~FE_Interface() {
  RecordSubsystemCall("FE_Interface::~FE_Interface");
  FreeModel(g_Placeholder.wheel, true);
  FreeModel(g_Placeholder.body, true);
  g_Placeholder = PlaceholderScene{};
  // The tree first (it lets go of its resources), then what the manager
  // still holds, then the services.
  delete context;
  while (QorGui::Resource* r = resources->oldest) delete r;
  delete resources;
  delete renderer;
  delete controller;
  if (CurrentProfile == &profile) CurrentProfile = nullptr;
  if (CurrentRaceSetup == &raceSetup) CurrentRaceSetup = nullptr;
  if (EngineLink.DataSet == &dataSet) EngineLink.DataSet = nullptr;
  EngineLink.Notifications.clear();
}

void FE_Interface::PostNotification(const char* name, int32_t value) {
  ::PostNotification(name, value);
}

void FE_Interface::EngineNotification(const FE_Notification& notification) {
  // The screens that answer the engine arrive with the menus.
  DebugLog("FE_Interface::EngineNotification: \"%s\" %d\n", notification.Name.c_str(), notification.Value);
}

bool FE_Interface::StartRace() {
  PreviousRaceInfo = RaceInfo;
  CopyRaceSetupToRaceInfo();
  StartRaceInfo = RaceInfo;
  // Only a race's scenario counts: the backdrop's is not the race's.
  if (!RaceUnloaded && ScenarioLoaded.load() && strcasecmp(ScenarioName, RaceInfo.ScenarioName) == 0) {
    if (g_FrontEndHooks.startRaceLoader) g_FrontEndHooks.startRaceLoader(1);
    return true;
  }
  if (g_FrontEndHooks.unloadRace) g_FrontEndHooks.unloadRace(1);
  ApplyVolumeOptions(-1.0f);
  if (g_FrontEndHooks.startRaceLoader) g_FrontEndHooks.startRaceLoader(0);
  return false;
}

void FE_Interface::CopyRaceSetupToRaceInfo() {
  EngineLink.ControllerPort = controller ? controller->currentPad : 0;
  ::CopyRaceSetupToRaceInfo(raceSetup);
}

void FE_Interface::UpdateGui(float seconds) {
  QorGui::ReleaseFinishedSounds(context);
  QorGui::ReleaseFinishedVideos(context);
  QorGui::UpdateAnimators(context, context->firstRoot, seconds);
  QorGui::UpdateElements(context, context->firstRoot, seconds);
  controller->Update(seconds);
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
    UpdateScriptSounds();
    // The engine's notifications of the last frame, oldest first.
    FE_Notification notification;
    while (TakeNotification(&notification)) EngineNotification(notification);
    // While the device is lost (or was just reset) the frame is skipped.
    if (!CheckDeviceLost()) continue;
    PollInput(false);
    UpdateGui(seconds);
    if (g_QuitGame.load()) break;
    if (!CheckDeviceLost()) continue;
    // The race, overview and replay frames begin the scene themselves.
    if (!RaceLoaded.load()) {
      BeginSceneFrame();
      // While a race loads, the loader fills the scenario and the model
      // table: nothing 3D is drawn.
      if (!LoaderBusy.load() && (!g_FrontEndHooks.drawBackdrop || !g_FrontEndHooks.drawBackdrop(seconds)))
        DrawPlaceholderScene(seconds);
    }
    EngineFrame();
    QorGui::RenderRoots(context);
    EndSceneAndPresent();
    if (RenderingHeadless()) {
      uint32_t spent = platform::TimeGetTime() - now;
      if (spent < kMinFrameMs) platform::WaitMessage(kMinFrameMs - spent);
    }
  }
  DebugLog("FE_Interface::Run: quit\n");
}

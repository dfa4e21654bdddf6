// The career's missions on the OpenGL device, as a player sees them, from
// the demo tree through the front end's mission start, the race load and
// the engine's frames (the GUI drawn over them as the main loop does):
// - the special case's briefing in the script dialog text box while the
//   start countdown runs: the box's white words stand out from the plate
//   under them, and the countdown's numbers, drawn before the GUI, lie under
//   the plate where the box covers them;
// - the free roam's map screen, opened from the pause menu over the start:
//   the harbour gate, which starts the harbour heist, is in its first view
//   with its picture and its name;
// - driving through the harbour gate without stopping: the HUD asks for a
//   stop, and the place does not fire.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../hud/race_gl_fixture.h"
#include "ai/waypoints.h"
#include "cars/player_controls.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "frontend/dialogs/fe_cases.h"
#include "frontend/dialogs/fe_race_screens.h"
#include "frontend/fe_interface.h"
#include "frontend/profile_files.h"
#include "game/demo_drive.h"
#include "game/frame_order.h"
#include "gui/elements.h"
#include "gui/gui_context.h"
#include "hud/countdown.h"
#include "hud/map/map_screen.h"
#include "physics/world.h"
#include "race/engine_frame.h"
#include "race/engine_notify.h"
#include "state/missions_cases.h"
#include "state/race_state.h"
#include "support/temp_dir.h"

namespace {

constexpr int kWidth = 400, kHeight = 300;  // the demo's 4:3 window, smaller

// The brightness of a pixel, 0..255 (Rec. 601 weights).
float Luma(uint32_t argb) {
  const float r = float(argb >> 16 & 0xFF), g = float(argb >> 8 & 0xFF), b = float(argb & 0xFF);
  return 0.299f * r + 0.587f * g + 0.114f * b;
}

struct PixelRect {
  int x0, y0, x1, y1;  // x1, y1 exclusive
};

class MissionScreensGlTest : public race_gl_fixture::DemoRaceGlTest {
 protected:
  void SetUp() override {
    OpenRaceGl(kWidth, kHeight, "MissionScreensGlTest", true);
    if (Stopped()) return;
    savedProjection_ = Projection;
    Projection.StartProj = 2.0f;  // the demo's Config.ini: the map screen's field of view
    ForgetUserDataFolder();
    fe_ = std::make_unique<FE_Interface>();
    Profile_New(*fe_, "Sam");
    LoadMapButtonsTexture();  // as the run function does once the front end is there
  }
  void TearDown() override {
    if (demoCwd_ && !IsSkipped()) {
      UnloadAndPutBack();
      ReleaseMapButtonsTexture();
      fe_.reset();
      ForgetUserDataFolder();
      Projection = savedProjection_;
    }
    DemoRaceGlTest::TearDown();
  }

  // The race of the mission the career has put into the race setup, started
  // as the loading screen starts it, loaded, past the start flight.
  bool StartMissionRace() {
    SameStart();
    fe_->StartRace();
    testsupport::WaitForRaceLoader();
    if (!RaceLoaded.load() || !CurrentPhysicsWorld) return false;
    testsupport::SkipStartFlight();
    CurrentPhysicsWorld->solverThreads = 1;
    GameSwitches.DrivetrainSwitch2 = 1;
    for (PlayerInputRecord& in : PlayerInput) in.present = true;  // no lost pad pauses the race
    return true;
  }
  // The front end's part of a frame before the engine's: the engine's
  // notifications, the scripts' dialogs, the GUI's step.
  void FrontEndStep(float seconds) {
    FE_Notification n;
    while (TakeNotification(&n)) fe_->EngineNotification(n.Name.c_str(), n.Value);
    FE_RunPendingScriptDialogs();
    fe_->UpdateGui(seconds);
  }
  // Engine frames of `ms` with the GUI over them, as the main loop runs
  // them.
  void Frames(int n, int ms = 40) {
    for (int i = 0; i < n; ++i) {
      clock_.AdvanceMs(ms);
      FrontEndStep(float(ms) * 0.001f);
      EngineFrame();
      QorGui::RenderRoots(fe_->context);
      EndSceneAndPresent();
    }
  }
  render_test::Image LastFrame() {
    clock_.AdvanceMs(40);
    FrontEndStep(0.04f);
    EngineFrame();
    QorGui::RenderRoots(fe_->context);
    render_test::Image image = render_fixture::ReadBackBuffer();
    EndSceneAndPresent();
    return image;
  }
  // Standing steps (the simulation alone) until the start countdown is over.
  void RunCountdown() {
    FrameTime = 0.04f;
    for (int s = 0; s < 500 && RaceState == 0; ++s) {
      PlayerInput[0].throttle = PlayerInput[0].steering = 0.0f;
      PlayerInput[0].brake = 1.0f;
      SimulationStep();
    }
  }

  // A press of `button` on the keyboard's pad, as the input poll gives it.
  void Press(QorGui::ButtonID button) {
    fe_->controller->currentButtons[1] = QorGui::ButtonBit(button);
    fe_->controller->Update(0.01f);
    fe_->controller->currentButtons[1] = 0;
    fe_->controller->Update(0.01f);
  }
  // The free roam of a new career, started from the main menu's question:
  // the career's mission at its first place, past the countdown, then two
  // seconds standing (the frames of the second one fade the view in), the
  // player's hands off the keys.
  bool StartFreeRoam() {
    fe_->career->StartCareer(true);
    if (fe_->raceSetup.FrontEndMode != kFrontEndCareer || !StartMissionRace()) return false;
    Frames(2);
    RunCountdown();
    for (int s = 0; s < 25; ++s) SimulationStep();
    PlayerInput[0].brake = 0.0f;
    Frames(12, 80);
    return RaceState == 1;
  }
  // The pause key, then the pause menu's map, its panels faded in.
  bool OpenMapScreen() {
    PlayerInput[0].actions = PlayerInput[0].actionsChanged = 1u << 18;  // the pause key
    Frames(1);
    PlayerInput[0].actions = PlayerInput[0].actionsChanged = 0;
    Frames(1);
    if (EngineLink.Paused != 1) return false;
    Press(QorGui::kButtonDown);  // from "resume" to the map
    Press(QorGui::kButtonConfirm);
    Frames(30);  // the panels fade in
    return EngineLink.MapScreen == 1;
  }
  // The free roam's map point of `location`, and where it stands.
  const MapPoint* Point(int32_t location, const float** at) const {
    for (const MapPoint& p : fe_->career->MapPoints)
      if (p.Location == location) {
        *at = WaypointTables.waypoints[WaypointTables.routes[p.Route].FirstWaypoint].Pos;
        return &p;
      }
    return nullptr;
  }

  // An element's rectangle in pixels of the window.
  PixelRect OnScreen(const QorGui::Element* e) const {
    const QorGui::Elem_Project* root = fe_->root;
    float x = 0.0f, y = 0.0f;
    QorGui::GetAbsolutePosition(e, fe_->context, &x, &y);
    const float k = float(kWidth) / root->virtualWidth;
    x += root->x, y += root->y;
    return {int(std::ceil(x * k)), int(std::ceil(y * k)), int((x + e->width) * k), int((y + e->height) * k)};
  }

  std::unique_ptr<FE_Interface> fe_;
  testsupport::TempDir home_;
  testsupport::ScopedEnv env_{"EMBERCHASE_DATA_HOME", home_.str().c_str()};
  ProjectionSettings savedProjection_;
};

// The special case's briefing shows its text box from the race's start on,
// over the start countdown. In the frame of each number ("3", "2", "1",
// "GO!") at its fullest, the box is drawn twice over the engine's picture:
// its plate alone, then its words over that; and once more alone on black,
// where its words' pixels show. Under the words the plate is dark: each
// word pixel is far brighter than the plate beneath it. The number lies
// partly under the box (the box reaches the middle of the screen, where the
// countdown stands): the plate, drawn after the HUD, darkens it there.
TEST_F(MissionScreensGlTest, TheBriefingsTextBoxStaysReadableOverTheCountdown) {
  if (Stopped()) return;
  FE_Interface& fe = *fe_;
  fe.career->StartSpecialCase();
  ASSERT_EQ(fe.career->Mission, 5) << "the briefing";
  ASSERT_TRUE(StartMissionRace());
  Frames(2);  // the load reported, the script's box opened
  auto* box = QorGui::FindInTree<FE_DialogText>(fe.root);
  ASSERT_NE(box, nullptr) << "the briefing's text box";
  QorGui::Element* plate = box->firstChild;
  QorGui::Element* words = plate ? plate->nextSibling : nullptr;
  ASSERT_NE(dynamic_cast<QorGui::Elem_Image*>(plate), nullptr);
  ASSERT_NE(dynamic_cast<QorGui::Elem_Text*>(words), nullptr);
  const PixelRect r = OnScreen(plate);

  // Where the words' pixels are: the box's words alone over black.
  plate->flags &= ~1u;
  BeginSceneFrame();
  DeviceD3D->Clear(0, nullptr, platform::gfx::D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  QorGui::RenderRoots(fe.context);
  const render_test::Image alone = render_fixture::ReadBackBuffer();
  EndSceneAndPresent();
  plate->flags |= 1u;
  std::vector<std::pair<int, int>> wordPixels;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x)
      if (Luma(alone.At(x, y)) >= 200.0f) wordPixels.push_back({x, y});
  ASSERT_GT(wordPixels.size(), 200u) << "the briefing's words";

  HUDElement_Countdown* countdown = nullptr;
  for (HUDElement* e = Views[0].ViewHud.Head; e; e = e->Next)
    if (auto* c = dynamic_cast<HUDElement_Countdown*>(e)) countdown = c;
  ASSERT_NE(countdown, nullptr);

  // The plate's inside, clear of its rim.
  const PixelRect inside{r.x0 + (r.x1 - r.x0) / 16, r.y0 + (r.y1 - r.y0) / 16, r.x1, r.y1};
  std::vector<std::string> checked;
  for (int frame = 0; frame < 120 && countdown && checked.size() < 4; ++frame) {
    clock_.AdvanceMs(80);
    FrontEndStep(0.08f);
    EngineFrame();
    countdown = nullptr;
    for (HUDElement* e = Views[0].ViewHud.Head; e; e = e->Next)
      if (auto* c = dynamic_cast<HUDElement_Countdown*>(e)) countdown = c;
    const CountdownFace face = countdown ? CountdownFaceAt(countdown->Timer) : CountdownFace{};
    const bool full = countdown && Views[0].ViewHud.Alpha > 0.0f && face.Opacity >= 0.9f &&
                      (checked.empty() || checked.back() != face.Text);
    if (!full) {
      QorGui::RenderRoots(fe.context);
      EndSceneAndPresent();
      continue;
    }
    SCOPED_TRACE(face.Text);
    checked.push_back(face.Text);
    const render_test::Image scene = render_fixture::ReadBackBuffer();
    words->flags &= ~1u;
    QorGui::RenderRoots(fe.context);
    const render_test::Image plated = render_fixture::ReadBackBuffer();
    words->flags |= 1u;
    plate->flags &= ~1u;
    QorGui::RenderRoots(fe.context);
    const render_test::Image shown = render_fixture::ReadBackBuffer();
    plate->flags |= 1u;
    EndSceneAndPresent();

    // The words over the plate.
    int faint = 0;
    for (const auto& [x, y] : wordPixels) faint += Luma(shown.At(x, y)) - Luma(plated.At(x, y)) < 110.0f;
    EXPECT_LE(faint, int(wordPixels.size() / 50))
        << faint << " of " << wordPixels.size() << " word pixels hardly stand out from the plate";
    // The number under the plate.
    int number = 0, bright = 0;
    for (int y = inside.y0; y < inside.y1; ++y)
      for (int x = inside.x0; x < inside.x1; ++x) {
        if (Luma(scene.At(x, y)) < 240.0f) continue;
        ++number;
        bright += Luma(plated.At(x, y)) > 90.0f;
      }
    EXPECT_GT(number, 20) << "the countdown's number lies under the box";
    EXPECT_EQ(bright, 0) << "of " << number << " pixels of the number under the box, " << bright
                         << " show through the plate";
  }
  EXPECT_EQ(checked, (std::vector<std::string>{"3", "2", "1", "GO!"}));
}

// The pause key in the free roam, then the pause menu's map item: the map
// screen opens over the player's car. In its first view, before the player
// moves it, the harbour gate (a place that starts a case) shows its picture
// (the current place's yellow pin) with its name over it.
TEST_F(MissionScreensGlTest, TheFreeRoamsMapShowsTheHarbourGateInItsFirstView) {
  if (Stopped()) return;
  ASSERT_TRUE(StartFreeRoam());
  const float* gate = nullptr;
  const MapPoint* point = Point(1, &gate);
  ASSERT_NE(point, nullptr);
  ASSERT_TRUE(point->Marked) << "the harbour gate starts the harbour heist";
  ASSERT_GT(point->Fade, 0.0f);

  ASSERT_TRUE(OpenMapScreen());
  const render_test::Image map = LastFrame();

  // The pin: the current place's yellow.
  int pins = 0;
  float cx = 0.0f, cy = 0.0f;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t c = map.At(x, y);
      const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
      if (r < 225 || g < 185 || g > 245 || b > 110) continue;
      ++pins;
      cx += float(x), cy += float(y);
    }
  ASSERT_GT(pins, 30) << "the harbour gate's pin is not on the map screen";
  cx /= float(pins), cy /= float(pins);
  // It stands right of the player's car, whose place it is not.
  EXPECT_GT(cx, kWidth * 0.55f);
  // Its name: white letters round the pin.
  int letters = 0;
  for (int y = int(cy) - 8; y <= int(cy) + 8; ++y)
    for (int x = int(cx) - 40; x <= int(cx) + 40; ++x) {
      if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
      const uint32_t c = map.At(x, y);
      letters += (c >> 16 & 0xFF) >= 235 && (c >> 8 & 0xFF) >= 235 && (c & 0xFF) >= 235;
    }
  EXPECT_GT(letters, 25) << "the harbour gate's name";
}

// The free roam's map screen opened while the mission's objective box still
// shows: the box, drawn by the GUI over the map, leaves the map's pictures
// of the player's car, of the course's next waypoint (just below and right
// of the car) and of the harbour gate in sight, with their labels
// ("Player", the gate's name). Each is found in the frame as the engine
// drew it (before the GUI) by its pin's colour; round each, what the player
// sees with the GUI over it is that frame unchanged.
TEST_F(MissionScreensGlTest, TheObjectiveBoxLeavesTheMapsPinsAndLabelsInSight) {
  if (Stopped()) return;
  ASSERT_TRUE(StartFreeRoam());
  ASSERT_TRUE(OpenMapScreen());
  auto* box = QorGui::FindInTree<FE_DialogText>(fe_->root);
  ASSERT_NE(box, nullptr) << "the mission's objective box shows";

  clock_.AdvanceMs(40);
  FrontEndStep(0.04f);
  EngineFrame();
  const render_test::Image map = render_fixture::ReadBackBuffer();
  QorGui::RenderRoots(fe_->context);
  const render_test::Image seen = render_fixture::ReadBackBuffer();
  EndSceneAndPresent();

  const auto differs = [&](int x, int y) {
    const uint32_t a = map.At(x, y), b = seen.At(x, y);
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 24) return true;
    return false;
  };
  // The box is on the screen: the GUI changed the picture where it stands.
  const PixelRect r = OnScreen(box->firstChild);
  int boxed = 0;
  for (int y = std::max(r.y0, 0); y < std::min(r.y1, kHeight); ++y)
    for (int x = std::max(r.x0, 0); x < std::min(r.x1, kWidth); ++x) boxed += differs(x, y);
  ASSERT_GT(boxed, 1000) << "the objective box is not drawn";

  // A pin by its colour in the engine's frame; the region of it and its
  // label (centred on the pin, some 20 units high, the width of its text).
  struct Pin {
    const char* name;
    bool (*colour)(int r, int g, int b);
    int halfWidth;
  };
  const Pin pins[] = {
      {"the player's car", [](int r, int g, int b) { return g >= 200 && r <= 110 && b <= 120; }, 30},
      {"the next waypoint", [](int r, int g, int b) { return r >= 220 && g <= 90 && b <= 90; }, 0},
      {"the harbour gate", [](int r, int g, int b) { return r >= 225 && g >= 185 && g <= 245 && b <= 110; },
       50},
  };
  for (const Pin& pin : pins) {
    SCOPED_TRACE(pin.name);
    int n = 0, x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t c = map.At(x, y);
        if (!pin.colour(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF))) continue;
        ++n;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    ASSERT_GT(n, 20) << "the pin is not on the map screen";
    const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    int covered = 0, all = 0;
    for (int y = std::max(std::min(y0, cy - 8), 0); y <= std::min(std::max(y1, cy + 8), kHeight - 1); ++y)
      for (int x = std::max(std::min(x0, cx - pin.halfWidth), 0);
           x <= std::min(std::max(x1, cx + pin.halfWidth), kWidth - 1); ++x) {
        ++all;
        covered += differs(x, y);
      }
    EXPECT_EQ(covered, 0) << covered << " of " << all << " pixels round the pin at (" << cx << ", " << cy
                          << ") are covered by the GUI";
  }
}

// Driven through the harbour gate at some 30 km/h: while the car is inside
// the place's circle the HUD asks for a stop ("Stop!" in yellow in the upper
// middle of the view); a moment before, on the way there, it does not. The
// place does not fire.
TEST_F(MissionScreensGlTest, DrivingThroughTheHarbourGateAsksForAStop) {
  if (Stopped()) return;
  ASSERT_TRUE(StartFreeRoam());
  const float* gate = nullptr;
  const MapPoint* point = Point(1, &gate);
  ASSERT_NE(point, nullptr);
  AutoStruct& car = CarArray[PlayerCarIndex];
  const auto distance = [&] {
    const float dx = gate[0] - car.Pos[0], dz = gate[2] - car.Pos[2];
    return std::sqrt(dx * dx + dz * dz);
  };
  // Toward the gate at up to 8.5 m/s, until `reach` units from it.
  const auto driveTo = [&](float reach) {
    for (int s = 0; s < 1000 && distance() > reach; ++s) {
      PlayerInputRecord& in = PlayerInput[0];
      in.steering = SteerToward(car, gate);
      in.throttle = car.State.Speed < 8.5f ? 1.0f : 0.0f;
      in.brake = 0.0f;
      in.actions = in.actionsChanged = car.Drive.Gear == 0 ? uint32_t(kActGearUp) : 0u;
      SimulationStep();
    }
    return distance() <= reach;
  };
  // The yellow pixels in the view's upper middle.
  const auto stopAsked = [](const render_test::Image& image) {
    int n = 0;
    for (int y = 0; y < kHeight / 2; ++y)
      for (int x = kWidth / 4; x < kWidth * 3 / 4; ++x) {
        const uint32_t c = image.At(x, y);
        n += (c >> 16 & 0xFF) >= 230 && (c >> 8 & 0xFF) >= 230 && (c & 0xFF) <= 60;
      }
    return n;
  };

  ASSERT_TRUE(driveTo(200.0f)) << "the car did not come near the gate";
  const render_test::Image before = LastFrame();
  EXPECT_EQ(car.Rules.MustStop, 0);
  EXPECT_LT(stopAsked(before), 5);

  ASSERT_TRUE(driveTo(40.0f));
  ASSERT_GT(car.State.Speed, 5.0f);
  const render_test::Image inside = LastFrame();
  ASSERT_LT(distance(), 50.0f);
  EXPECT_EQ(car.Rules.MustStop, 1);
  EXPECT_GT(stopAsked(inside), 60) << "the HUD does not ask for a stop";
  EXPECT_EQ(point->Reached, 0) << "the place fired without a stop";
  EXPECT_EQ(fe_->career->PendingCase, -1);
}

// The free roam's objective shows while its race still loads, over the
// loading screen, whose tip stands in a line across the screen's middle:
// the box (bottom right) leaves that line as it was drawn before the box
// came, every pixel of it.
TEST_F(MissionScreensGlTest, TheObjectiveBoxOverTheLoadingScreenLeavesItsTipWhole) {
  if (Stopped()) return;
  fe_->career->StartCareer(true);
  ASSERT_EQ(fe_->raceSetup.FrontEndMode, kFrontEndCareer);
  SameStart();
  FE_Loading1* loading = FE_Loading1::Create(fe_->root);
  ASSERT_NE(loading, nullptr);
  ASSERT_NE(loading->tip, nullptr) << "a race loaded anew shows a tip";
  // The loading screen's frames, as the main loop draws them before the
  // race stands: the GUI over the cleared screen.
  const auto frame = [&] {
    clock_.AdvanceMs(40);
    fe_->UpdateGui(0.04f);
    BeginSceneFrame();
    QorGui::RenderRoots(fe_->context);
    render_test::Image image = render_fixture::ReadBackBuffer();
    EndSceneAndPresent();
    return image;
  };
  for (int f = 0; f < 50; ++f) frame();  // the screen fades in
  ASSERT_EQ(QorGui::FindInTree<FE_DialogText>(fe_->root), nullptr);
  const render_test::Image before = frame();

  testsupport::WaitForRaceLoader();
  FE_RunPendingScriptDialogs();
  auto* box = QorGui::FindInTree<FE_DialogText>(fe_->root);
  ASSERT_NE(box, nullptr) << "the mission's objective box shows over the loading screen";
  for (int f = 0; f < 50; ++f) frame();  // the box fades in
  ASSERT_EQ(QorGui::FindInTree<FE_Loading1>(fe_->root), loading) << "the race is not yet shown";
  const render_test::Image after = frame();

  const auto differs = [&](int x, int y) {
    const uint32_t a = before.At(x, y), b = after.At(x, y);
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 24) return true;
    return false;
  };
  const PixelRect boxRect = OnScreen(box->firstChild);
  int boxed = 0;
  for (int y = std::max(boxRect.y0, 0); y < std::min(boxRect.y1, kHeight); ++y)
    for (int x = std::max(boxRect.x0, 0); x < std::min(boxRect.x1, kWidth); ++x) boxed += differs(x, y);
  ASSERT_GT(boxed, 500) << "the objective box is not drawn";

  // The tip's white letters, pixel by pixel (the background's pattern
  // moves from frame to frame; the letters stand still).
  const auto white = [](uint32_t c) {
    return (c >> 16 & 0xFF) >= 200 && (c >> 8 & 0xFF) >= 200 && (c & 0xFF) >= 200;
  };
  const PixelRect tip = OnScreen(loading->tip);
  int letters = 0, changed = 0;
  for (int y = std::max(tip.y0 - 2, 0); y < std::min(tip.y1 + 2, kHeight); ++y)
    for (int x = std::max(tip.x0, 0); x < std::min(tip.x1, kWidth); ++x) {
      letters += white(before.At(x, y));
      changed += white(before.At(x, y)) != white(after.At(x, y));
    }
  ASSERT_GT(letters, 80) << "the tip is not drawn";
  EXPECT_EQ(changed, 0) << changed << " of the tip's " << letters
                        << " letter pixels are changed under the box";
}

}  // namespace

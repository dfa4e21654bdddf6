// The panels, the mirror, the waypoint arrow and the race overlays in the
// demo race on the null device, through the real load and race frames: the
// start lights fill with their beeps and go dark at the start, the top
// panels follow the player's car over two laps to its result, a mission
// shows its damage limit at the bottom, the mirror renders the scene behind
// into its own target and leaves the device as it found it, and in the
// demo's checkpoint race the arrow points from gate to gate.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../game/race_load_fixture.h"
#include "ai/race_line.h"
#include "ai/waypoints.h"
#include "audio/mixer.h"
#include "audio/race_sounds.h"
#include "frame/data/data_set.h"
#include "frame/settings.h"
#include "hud/event_text.h"
#include "hud/hud_element.h"
#include "hud/hud_startup.h"
#include "hud/info_panels.h"
#include "hud/mirror.h"
#include "hud/race_hud.h"
#include "hud/waypoint_arrow.h"
#include "platform/sound.h"
#include "render/batch2d.h"
#include "render/models/mox_model.h"
#include "render/shader_tables.h"
#include "state/race_marker_models.h"
#include "state/views.h"
#include "support/demo_race.h"
#include "support/device_state.h"

namespace {

template <typename T>
T* First(const HUDList& list) {
  for (HUDElement* e = list.Head; e; e = e->Next)
    if (auto* t = dynamic_cast<T*>(e)) return t;
  return nullptr;
}

// The texts of the data set's English row, as the front end gives them.
const char* EnglishText(int n) {
  static std::string text;
  text = EngineLink.DataSet ? EngineLink.DataSet->GetCellAt(0, 3, n).GetText() : "";
  return text.c_str();
}

class PanelsRaceTest : public race_load_fixture::DemoDrivingTest {
 protected:
  void SetUp() override {
    DemoDrivingTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    CreateAllHUDDeviceObjects();
    text_ = g_HudHooks.text;
    g_HudHooks.text = EnglishText;
  }
  void TearDown() override {
    if (!IsSkipped()) {
      g_HudHooks.text = text_;
      for (ViewRecord& v : Views) v.ViewHud.DeleteElements();
      ReleaseAllHUDDeviceObjects();
    }
    DemoDrivingTest::TearDown();
  }
  // One race frame of 50 ms with the (frozen) player's car at `pos`.
  void FrameAt(const float* pos) {
    AutoStruct& car = CarArray[0];
    std::copy(pos, pos + 3, car.Pos);
    std::copy(pos, pos + 3, car.State.PrevPos);
    for (PlayerInputRecord& in : PlayerInput) in.present = true;
    FrameTime = 0.05f;
    DeviceD3D->BeginScene();
    RaceFrame();
    DeviceD3D->EndScene();
  }
  void FrameAtPoint(int32_t p) { FrameAt(RaceLine[p % RaceLineCount].Pos); }
  // The event texts of view 0's list.
  static std::string Events() {
    std::string out;
    for (HUDElement* e = Views[0].ViewHud.Head; e; e = e->Next)
      if (e->Kind == kHudKindEvent) out += std::string(static_cast<HUDElement_Event*>(e)->Text) + "|";
    return out;
  }
  const char* (*text_)(int) = nullptr;
};

// "1" for a lit lamp of the start light, "0" for a dark one.
std::string Lamps() {
  const MoxModel* m = ModelAt(StartGantryModels[kGantryLight]);
  std::string s;
  for (int i = 0; m && i < 6 && i < m->NodeCount; ++i) s += (m->Nodes[i].Flags & 0x8000u) ? '0' : '1';
  return s;
}

class PanelsRaceSoundTest : public PanelsRaceTest {
 protected:
  void SetUp() override {
    PanelsRaceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    platform::sound::UseManualSoundDevice(&device_);
    OutputRate = 48000;
    QuadroOut = false;
    SoundEnable = true;
    ASSERT_TRUE(InitSound());
  }
  void TearDown() override {
    PanelsRaceTest::TearDown();
    ShutdownSound();
    platform::sound::UseManualSoundDevice(nullptr);
  }
  // The start-light beeps that began since the last call, each named by the
  // lamps lit with it (3, 2, 1; 0 for the last one, at the start).
  std::string NewBeeps() {
    std::string out;
    for (int v = 0; v < kMaxVoices; ++v) {
      const SoundVoice& voice = g_SoundVoices[v];
      bool beep = false;
      for (int m = 0; m < 4; ++m)
        beep = beep || (voice.active && voice.sample >= 0 && voice.sample == RaceSoundSamples.StartLight[m]);
      const bool fresh = beep && seen_[v] != voice.sample + 1;
      seen_[v] = voice.active ? voice.sample + 1 : 0;
      const int32_t state = CarArray[0].Hud.StartLightState;
      if (fresh) out += char('0' + (state > 0 ? state : 0));
    }
    return out;
  }
  platform::sound::ManualSoundDevice device_;
  int32_t seen_[kMaxVoices] = {};
};

TEST_F(PanelsRaceSoundTest, TopPanelsFollowTheCarOverTwoLapsToTheResult) {
  SetRace({1, 2});
  RaceInfo.TotalLaps = StartRaceInfo.TotalLaps = 2;
  StartRaceLoader(0);
  WaitForLoader();
  ASSERT_TRUE(RaceLoaded.load()) << log_;
  testsupport::SkipStartFlight();
  const HUDList& list = Views[0].ViewHud;
  HUDElement_Info1* top = First<HUDElement_Info1>(list);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(First<HUDElement_Info2>(list), nullptr) << "not a mission";
  ASSERT_GE(RaceInfo.JumpZonePos, 0);
  AutoStruct& car = CarArray[0];
  car.State.Frozen = 1;
  ASSERT_EQ(Lamps(), "000000") << "the race loads its start light dark";

  // The countdown: the lamps fill pair by pair with a beep each, then a
  // last beep and dark at the start.
  const int32_t grid = car.Track.Point;
  std::string beeps, lampTrace;
  for (int f = 0; f < 120 && RaceState == 0; ++f) {
    FrameAtPoint(grid);
    beeps += NewBeeps();
    const std::string lamps = Lamps();
    if (lampTrace.size() < 6 || lampTrace.substr(lampTrace.size() - 6) != lamps) lampTrace += lamps;
  }
  ASSERT_EQ(RaceState, 1);
  FrameAtPoint(grid);
  beeps += NewBeeps();
  EXPECT_EQ(beeps, "3210");
  EXPECT_EQ(lampTrace, "000000110000111100111111000000");
  EXPECT_EQ(car.Hud.StartLightState, -1);
  EXPECT_EQ(top->Panels[kInfoPosition].Shown, 1);
  EXPECT_EQ(top->Panels[kInfoLapTime].Shown, 1) << "a closed race line of two laps";
  EXPECT_EQ(top->Panels[kInfoDamage].Shown, 1);
  EXPECT_GT(top->X1, top->X0) << "the group covers its panels";

  // Two laps, one race-line point per frame; the top panel takes up the
  // first lap as the best and holds it.
  int32_t p = grid;
  bool heldBest = false;
  for (int f = 0; f < 4 * RaceLineCount && !(car.Flags & CF_Finished); ++f) {
    const int32_t lap = car.Race.Lap;
    FrameAtPoint(++p);
    if (car.Race.Lap == 2 && lap == 1) {
      heldBest = top->TimeState == kTimeHoldBest && top->ShownTime == car.Rules.LastLapTime;
    }
    EXPECT_EQ(top->ShownPosition, car.Race.Position);
  }
  ASSERT_TRUE(car.Flags & CF_Finished);
  EXPECT_TRUE(heldBest);
  EXPECT_EQ(top->CarsShown, 2);

  // The result: "Finished!" once, the race after its finish within 4 s.
  for (int f = 0; f < 20; ++f) FrameAtPoint(p);
  EXPECT_NE(Events().find("Finished!|"), std::string::npos) << Events();
  EXPECT_GT(car.Hud.FinishTimer, 0.9f);
  EXPECT_EQ(RaceState, 2);
  EXPECT_TRUE(top->TimeState == kTimeHoldLap || top->TimeState == kTimeHoldBest);
  EXPECT_EQ(top->ShownTime, car.Rules.LastLapTime) << "the final lap stays";
}

// A mission with a damage limit: the top group leaves the damage to the
// bottom group, which shows it against its limit.
TEST_F(PanelsRaceTest, AMissionShowsItsDamageLimitAtTheBottom) {
  SetRace({1});
  RaceInfo.Mission = StartRaceInfo.Mission = 1;
  RaceInfo.GoalValue[kGoalMaxCarDamage] = StartRaceInfo.GoalValue[kGoalMaxCarDamage] = 50;
  StartRaceLoader(0);
  WaitForLoader();
  ASSERT_TRUE(RaceLoaded.load()) << log_;
  const HUDList& list = Views[0].ViewHud;
  HUDElement_Info1* top = First<HUDElement_Info1>(list);
  HUDElement_Info2* bottom = First<HUDElement_Info2>(list);
  ASSERT_NE(top, nullptr);
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(bottom->Kind, kHudKindInfoBottom);
  CarArray[0].State.Frozen = 1;
  for (int f = 0; f < 10; ++f) FrameAt(CarArray[0].Pos);
  EXPECT_EQ(top->Panels[kInfoDamage].Shown, 0);
  EXPECT_EQ(bottom->Panels[kInfoBtmDamage].Shown, 1);
  EXPECT_EQ(bottom->DamageLimit, 50);
  EXPECT_EQ(bottom->Panels[kInfoBtmTime].Shown, 0);
  // The demo's layout stacks the shown panel at the bottom of the group.
  const InfoPanelLayout& damage = InfoBtmLayout.Panels[kInfoBtmDamage];
  EXPECT_GT(damage.ElementHeight, 0.0f) << "info_btm.lua read at start-up";
  EXPECT_NEAR(bottom->Panels[kInfoBtmDamage].Y + damage.ElementHeight, bottom->Y1 - bottom->Y0, 1e-3f);
}

// The mirror: shown by the player's switch, its scene pass draws into its
// own target and puts back every state of the device, then the picture is
// drawn through the mirror's pixel shader.
TEST_F(PanelsRaceTest, TheMirrorRendersTheSceneBehindAndLeavesTheDeviceAsItWas) {
  SetRace({1, 2});
  StartRaceLoader(0);
  WaitForLoader();
  ASSERT_TRUE(RaceLoaded.load()) << log_;
  testsupport::SkipStartFlight();
  HUDElement_Mirror* mirror = First<HUDElement_Mirror>(Views[0].ViewHud);
  ASSERT_NE(mirror, nullptr);
  ASSERT_NE(mirror->Texture, nullptr);
  ASSERT_NE(mirror->RenderSurface, nullptr);
  ASSERT_NE(mirror->DepthSurface, nullptr);
  EXPECT_EQ(mirror->TargetWidth % 16, 0);
  GameSwitches.MirrorOn = 1;
  AutoStruct& car = CarArray[0];
  car.State.Frozen = 1;
  for (int f = 0; f < 120 && RaceState == 0; ++f) FrameAt(car.Pos);
  for (int f = 0; f < 25; ++f) FrameAt(car.Pos);
  EXPECT_EQ(mirror->Alpha, 1.0f);
  EXPECT_FLOAT_EQ(MirrorSlideOffset, 50.0f * Views[0].ViewHud.PixelsPerUnitY);

  DeviceD3D->BeginScene();
  CurrentView = &Views[0];
  Set2DVirtualProjection();
  Null()->ClearDraws();
  const testsupport::DeviceStateReading before = testsupport::ReadDeviceState(*DeviceD3D);
  mirror->ScenePass(300, 60);
  const testsupport::DeviceStateReading after = testsupport::ReadDeviceState(*DeviceD3D);
  EXPECT_EQ(testsupport::FirstStateDifference(before, after), "");
  const auto draws = Null()->draws();
  const size_t intoMirror = size_t(std::count_if(
      draws.begin(), draws.end(), [&](const auto& d) { return d.target == mirror->RenderSurface; }));
  EXPECT_GT(intoMirror, 0u) << "the level and the cars behind";
  EXPECT_EQ(intoMirror, draws.size()) << "nothing else is drawn by the pass";
  EXPECT_EQ(CurrentView, &Views[0]);
  EXPECT_EQ(mirror->MirrorView.Viewport.Width, uint32_t(std::min(300, mirror->TargetWidth)));

  Null()->ClearDraws();
  FreeCameraActive = true;  // the last picture again, without a scene pass
  mirror->Draw();
  FreeCameraActive = false;
  const auto picture = Null()->draws();
  ASSERT_EQ(picture.size(), 2u) << "the frame, the picture";
  EXPECT_EQ(picture[1].textures[0], mirror->Texture);
  EXPECT_EQ(picture[1].pixel_shader, PairedPixelShader(kMirrorPicturePixelShader));
  DeviceD3D->EndScene();
}

// The demo's checkpoint race: the arrow points at the next gate, switches
// when a gate is passed and draws its model in the view's scene pass.
TEST_F(PanelsRaceTest, TheArrowPointsFromGateToGate) {
  SetRace({1});
  RaceInfo.RaceMode = StartRaceInfo.RaceMode = 4;
  StartRaceLoader(0);
  WaitForLoader();
  ASSERT_TRUE(RaceLoaded.load()) << log_;
  ASSERT_GE(ActiveRouteCount, 3);
  ASSERT_NE(ModelAt(RaceMarkerModels[kMarkerArrow1]), nullptr) << "stdstuff\\Pfeil1.mox";
  HUDElement_Waypoint* arrow = First<HUDElement_Waypoint>(Views[0].ViewHud);
  ASSERT_NE(arrow, nullptr);
  AutoStruct& car = CarArray[0];
  car.State.Frozen = 1;
  const float start[3] = {car.Pos[0], car.Pos[1], car.Pos[2]};
  for (int f = 0; f < 120 && RaceState == 0; ++f) FrameAt(start);
  ASSERT_EQ(RaceState, 1);
  for (int f = 0; f < 12; ++f) FrameAt(start);
  ASSERT_EQ(car.Race.LastGate, 0);
  EXPECT_EQ(arrow->Shown, 1);
  EXPECT_EQ(arrow->ShowBlend, 1.0f);
  EXPECT_TRUE(std::equal(arrow->Target, arrow->Target + 3, ActiveRoute[1].Pos));
  const float dx = 0.1f * ActiveRoute[1].Pos[0] - car.Body.position.x;
  const float dy = 0.1f * ActiveRoute[1].Pos[1] - car.Body.position.y;
  const float dz = 0.1f * ActiveRoute[1].Pos[2] - car.Body.position.z;
  EXPECT_NEAR(arrow->Distance, std::sqrt(dx * dx + dy * dy + dz * dz), 1e-3f);

  // The arrow model in the scene pass.
  DeviceD3D->BeginScene();
  CurrentView = &Views[0];
  Null()->ClearDraws();
  arrow->PreDraw();
  EXPECT_FALSE(Null()->draws().empty()) << "the arrow model";
  DeviceD3D->EndScene();

  // Through gate 1: the arrow switches to gate 2.
  const RouteWaypoint& gate = ActiveRoute[1];
  for (float along : {-20.0f, -10.0f, 10.0f}) {
    const float at[3] = {gate.Pos[0] + gate.Axes[2] * along, gate.Pos[1] + gate.Axes[5] * along,
                         gate.Pos[2] + gate.Axes[8] * along};
    FrameAt(at);
  }
  EXPECT_EQ(car.Race.LastGate, 1);
  EXPECT_TRUE(std::equal(arrow->Target, arrow->Target + 3, ActiveRoute[2].Pos));
  EXPECT_TRUE(arrow->Switching) << "the gates lie more than 100 units apart";
  EXPECT_TRUE(std::equal(arrow->PreviousTarget, arrow->PreviousTarget + 3, ActiveRoute[1].Pos));
}

}  // namespace

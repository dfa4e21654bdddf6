#pragma once

// HUD tests without a device: fresh views, car records, race records and
// engine link; probe elements that record what the list calls; views given
// the metrics of a 800 x 600 unit screen.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cars/car_record.h"
#include "frame/debug_log.h"
#include "hud/dist_bar.h"
#include "hud/event_text.h"
#include "hud/hud_element.h"
#include "hud/info_panels.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"
#include "state/race_info.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/views.h"

namespace hud_fixture {

// An element that records its calls in a shared log ("start a", "update a",
// "draw a", "gone a") and may act during its update.
struct Probe : HUDElement {
  Probe(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  ~Probe() override { Note("gone"); }
  void Start() override {
    HUDElement::Start();
    Note("start");
  }
  void Update(float t) override {
    HUDElement::Update(t);
    Note("update");
    if (onUpdate) onUpdate(this);
  }
  void PreDraw() override { Note("pre"); }
  void Draw() override { Note("draw"); }
  void CreateDeviceObjects() override { Note("create"); }
  void ReleaseDeviceObjects() override { Note("release"); }
  void Note(const char* what) {
    if (log_) log_->push_back(std::string(what) + " " + name_);
  }
  std::function<void(Probe*)> onUpdate;
  std::vector<std::string>* log_;
  std::string name_;
};

class HudTest : public testing::Test {
 protected:
  void SetUp() override {
    InitCarArray();
    ResetRaceInfo();
    ResetRaceState();
    ResetRaceRules();
    ResetFrameClocks();
    EngineLink = EngineLinkRecord{};
    GameSwitches = GameSwitchesRecord{};
    for (int32_t& mode : CameraViewMode) mode = 0;
    ClearViews();
    ViewCount = 1;
    CurrentView = &Views[0];
    FrameTime = 0.1f;
    HUDShown = 1;
    EventLayout = EventLayoutRecord{};
    ResetPanelLayouts();
    DebugLogSetCapture([this](std::string_view line) { log_.append(line); });
  }
  void TearDown() override {
    DebugLogSetCapture(nullptr);
    ClearViews();
    EventLayout = EventLayoutRecord{};
    ResetPanelLayouts();
    EngineLink = EngineLinkRecord{};
    ResetRaceState();
    ResetRaceRules();
    ResetRaceInfo();
    ResetFrameClocks();
    CarCount = 0;
    InitCarArray();  // fresh records for the next test, as the test main left them
  }

  // The panels' layouts as before any layout script ran (a test that loaded
  // the demo tree leaves its layouts behind).
  static void ResetPanelLayouts() {
    InfoTopLayout = InfoTopLayoutRecord{};
    InfoBtmLayout = InfoBtmLayoutRecord{};
    DistInfoLayout = DistInfoLayoutRecord{};
  }

  static void ClearViews() {
    for (ViewRecord& v : Views) {
      v.ViewHud = HUDList{};
      v.WatchedCar = -1;
    }
    MapScreenHUD = HUDList{};
  }

  // A view covering x0..x1, y0..y1 of an 800 x 600 unit screen, its safe
  // rectangle 5 units inside.
  static void Metrics(ViewRecord& v, float x0, float y0, float x1, float y1) {
    HUDList& l = v.ViewHud;
    l.UnitsWidth = x1 - x0;
    l.UnitsHeight = y1 - y0;
    l.ViewportWidth = l.UnitsWidth * 1.28f;
    l.ViewportHeight = l.UnitsHeight * 1.28f;
    l.PixelsPerUnitX = l.PixelsPerUnitY = 1.28f;
    const float safe[4] = {5, 5, l.UnitsWidth - 5, l.UnitsHeight - 5};
    for (int i = 0; i < 4; ++i) {
      l.SafeRectUnits[i] = safe[i];
      l.SafeRectPixels[i] = safe[i] * 1.28f;
    }
  }

  // The kinds (and for kind 0 the class names) of a list, head first.
  static int Count(const HUDList& list) {
    int n = 0;
    for (HUDElement* e = list.Head; e; e = e->Next) ++n;
    return n;
  }

  // Runs the list's update `frames` times.
  static void Frames(HUDList& list, int frames) {
    for (int i = 0; i < frames; ++i) list.Update();
  }

  bool LogHas(const std::string& text) const { return log_.find(text) != std::string::npos; }

  std::string log_;
};

}  // namespace hud_fixture

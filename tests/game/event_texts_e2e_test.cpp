// A mission's texts on the demo race's HUD, through the race load and the
// race frames: a briefing of ten lines that the mission posts while the
// start countdown stands, and a burst of nine messages in one frame once
// the race runs. Every text shows, in the order posted, each for at least
// the layout's shortest hold, and the last one for its full hold.

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "frame/script_budget.h"
#include "hud/countdown.h"
#include "hud/event_text.h"
#include "race/race_frame.h"
#include "race_load_fixture.h"
#include "script/script_world.h"
#include "state/race_state.h"
#include "state/views.h"

namespace {

constexpr float kStep = 0.05f;

// The mission's texts: Engine.TextOut from its own functions.
const char kTextsMission[] = R"lua(
function Briefing()
  for i = 1, 10 do Engine.TextOut('Briefing line ' .. i) end
end
function Burst()
  for i = 1, 9 do Engine.TextOut('Burst ' .. i) end
end
)lua";

// One text as the HUD showed it.
struct Shown {
  std::string text;
  float startedAt = 0;  // race-frame seconds since the watch began
  float held = 0;       // seconds in its hold phase
};

class EventTextsE2ETest : public race_load_fixture::DemoDrivingTest {
 protected:
  void TearDown() override {
    for (ViewRecord& v : Views) v.ViewHud.DeleteElements();
    for (PlayerInputRecord& in : PlayerInput) in = PlayerInputRecord{};
    DemoDrivingTest::TearDown();
  }

  // The mission's script run as the mission loader runs one, into the front
  // end's fresh state; then the demo race loads, past its start flight.
  bool LoadMissionRace() {
    MakeFreshMissionState();
    lua_State* L = g_ScriptWorld.State;
    if (!L || LoadScriptChunk(L, kTextsMission, sizeof kTextsMission - 1, "Missions\\texts.lua") != 0 ||
        !ScriptPCall(L, 0, 0, "Missions\\texts.lua"))
      return false;
    SetRace({1, 2});
    if (!LoadRace()) return false;
    for (PlayerInputRecord& in : PlayerInput) in.present = true;  // no lost pad pauses the race
    return true;
  }
  // Calls the mission's function `name`.
  bool Call(const char* name) {
    lua_State* L = g_ScriptWorld.State;
    lua_getglobal(L, name);
    return ScriptPCall(L, 0, 0, name);
  }
  static HUDList& Hud() { return Views[0].ViewHud; }
  static std::vector<HUDElement_Event*> Events() {
    std::vector<HUDElement_Event*> out;
    for (HUDElement* e = Hud().Head; e; e = e->Next)
      if (e->Kind == kHudKindEvent) out.push_back(static_cast<HUDElement_Event*>(e));
    return out;
  }

  // Race frames until no event is left in view 0's list (at most `seconds`):
  // each event that starts, in the order they start, with how long it held.
  // `countdownGoneAt` gets the time the countdown left the list.
  std::vector<Shown> Watch(float seconds, float* countdownGoneAt = nullptr) {
    std::vector<Shown> shown;
    std::vector<std::pair<HUDElement_Event*, size_t>> live;  // started events still in the list
    float t = 0;
    for (int frame = 0; frame < int(seconds / kStep); ++frame) {
      FrameTime = kStep;
      RaceFrame();
      t += kStep;
      if (countdownGoneAt && *countdownGoneAt < 0 && !FindHudElement(Hud(), kHudKindCountdown))
        *countdownGoneAt = t;
      const std::vector<HUDElement_Event*> events = Events();
      // An event that has played out is deleted: a later one may take its
      // address.
      std::erase_if(live, [&](const auto& l) {
        return std::find(events.begin(), events.end(), l.first) == events.end();
      });
      for (HUDElement_Event* e : events) {
        if (e->Phase == kEventWaiting) continue;
        auto at = std::find_if(live.begin(), live.end(), [&](const auto& l) { return l.first == e; });
        if (at == live.end()) {
          shown.push_back({e->Text, t, 0});
          live.push_back({e, shown.size() - 1});
          at = live.end() - 1;
        }
        if (e->Phase == kEventHold) shown[at->second].held += kStep;
      }
      if (events.empty() && !FindHudElement(Hud(), kHudKindCountdown) && !shown.empty()) break;
    }
    return shown;
  }

  // The shown texts that begin with `prefix`.
  static std::vector<std::string> TextsOf(const std::vector<Shown>& shown, const std::string& prefix) {
    std::vector<std::string> out;
    for (const Shown& s : shown)
      if (s.text.rfind(prefix, 0) == 0) out.push_back(s.text);
    return out;
  }
  // Each text held at least the shortest hold, the last one its full hold
  // (within a frame: the hold is counted in whole frames).
  static void ExpectHolds(const std::vector<Shown>& shown) {
    ASSERT_FALSE(shown.empty());
    for (const Shown& s : shown) EXPECT_GE(s.held, EventLayout.MinimumHoldTime - kStep) << s.text;
    EXPECT_NEAR(shown.back().held, EventLayout.DefaultHoldTime, kStep * 1.5f) << shown.back().text;
  }
};

// Ten lines posted at once while the countdown stands wait behind it; once
// it has gone they show one after the other, none dropped.
TEST_F(EventTextsE2ETest, ABriefingOfTenLinesBehindTheCountdownShowsEveryLine) {
  ASSERT_TRUE(LoadMissionRace()) << log_;
  ASSERT_NE(FindHudElement(Hud(), kHudKindCountdown), nullptr) << "the countdown stands";
  ASSERT_EQ(RaceState, 0);
  ASSERT_TRUE(Call("Briefing")) << log_;
  float countdownGoneAt = -1;
  const std::vector<Shown> shown = Watch(60.0f, &countdownGoneAt);
  ASSERT_GT(countdownGoneAt, 0.0f) << "the countdown ends";
  std::vector<std::string> expected;
  for (int i = 1; i <= 10; ++i) expected.push_back("Briefing line " + std::to_string(i));
  EXPECT_EQ(TextsOf(shown, "Briefing line "), expected);
  for (const Shown& s : shown)
    EXPECT_GE(s.startedAt, countdownGoneAt) << s.text << " started under the countdown";
  ExpectHolds(shown);
  EXPECT_FALSE(LogHas("is dropped unshown")) << log_;
}

// Nine messages in one frame of the running race: each shows, in order.
TEST_F(EventTextsE2ETest, ABurstOfNineMessagesInOneFrameShowsEveryOne) {
  ASSERT_TRUE(LoadMissionRace()) << log_;
  // The countdown and whatever the race's own script says at its start
  // play out first.
  Watch(30.0f);
  ASSERT_EQ(RaceState, 1);
  ASSERT_EQ(FindHudElement(Hud(), kHudKindCountdown), nullptr);
  ASSERT_TRUE(Events().empty());
  ASSERT_TRUE(Call("Burst")) << log_;
  const std::vector<Shown> shown = Watch(30.0f);
  std::vector<std::string> expected;
  for (int i = 1; i <= 9; ++i) expected.push_back("Burst " + std::to_string(i));
  EXPECT_EQ(TextsOf(shown, "Burst "), expected);
  ExpectHolds(shown);
  EXPECT_FALSE(LogHas("is dropped unshown")) << log_;
}

}  // namespace

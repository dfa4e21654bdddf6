// The events the engine raises in the mission script.

#include "script/script_events.h"
#include "script_fixture.h"
#include "state/profile.h"

namespace {

using script_fixture::ScriptTest;

TEST_F(ScriptTest, EventsPassCarsAndNumbers) {
  ASSERT_EQ(
      Run("Cars = { [0] = 'first', [2] = 'third' }\n"
          "Got = ''\n"
          "local function add(...) for _, v in ipairs({...}) do Got = Got .. tostring(v) .. ' ' end end\n"
          "OnRaceFinished = add; OnWaypointDone = add; OnStateChanged = add; OnLocation = add\n"
          "OnChangePoint = add; OnCollectable = add; OnHitCountCollision = add; OnWrecked = function() "
          "Got = Got .. 'wrecked ' end"),
      "");
  FireOnRaceFinished(2);
  FireOnWaypointDone(0, 4);
  FireOnStateChanged(1, 7);
  FireOnLocation(2, 11);
  FireOnChangePoint(0, 12);
  FireOnCollectable(0, 3, 5);
  FireOnHitCountCollision(0, 2, 9);
  CallScriptEvent("OnWrecked");
  EXPECT_EQ(Eval("Got"), "third first 4 1 7 third 11 first 12 first 3 5 first third 9 wrecked ");
}

TEST_F(ScriptTest, MissingOrBrokenEventsNeverReachTheCaller) {
  CallScriptEvent("OnRaceFinished");  // no such function: nothing at all
  EXPECT_FALSE(FireOnFailure("TimeOut"));
  EXPECT_EQ(log_, "");
  ASSERT_EQ(Run("function OnFailure(goal) Goal = goal; error('no') end\nOnStateChanged = 5"), "");
  EXPECT_TRUE(FireOnFailure("MaxDamagePlayer"));  // an error still counts as handled
  EXPECT_EQ(Eval("Goal"), "MaxDamagePlayer");
  EXPECT_TRUE(LogHas("Script error in event OnFailure")) << log_;
  FireOnStateChanged(1, 2);  // not a function: skipped

  // A script whose globals raise on unknown names, and one whose Cars is no table.
  ASSERT_EQ(Run("Cars = 5\n"
                "function OnRaceFinished(car) Car = tostring(car) end\n"
                "setmetatable(_G, { __index = function(_, k) error('undeclared ' .. k) end })"),
            "");
  FireOnRaceFinished(0);
  EXPECT_EQ(Eval("Car"), "nil");
  log_.clear();
  CallScriptEvent("OnLoadingDone");
  EXPECT_TRUE(LogHas("undeclared OnLoadingDone")) << log_;

  g_ScriptWorld.Clear(false, false);
  EXPECT_FALSE(FireOnFailure("TimeOut"));
  CallScriptEvent("OnLoadingDone");
}

TEST(ScriptEvents, CollectablesFoundAreTheSumOfTheTwelveSlots) {
  Profile p;
  p.slots[68] = p.slots[81] = 1;  // neighbours do not count
  p.slots[69] = p.slots[75] = p.slots[80] = 1;
  EXPECT_EQ(CountFoundCollectables(p), 3);
}

}  // namespace

// Event texts: the queue (one event at a time, behind the countdown), the
// phases with their delays and hold times, the points events' count-up and
// results, placement, and the creators and the value-event resolver.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame/script_budget.h"

#include "hud/countdown.h"
#include "hud_fixture.h"

namespace {

using hud_fixture::HudTest;

constexpr float kStep = 0.125f;  // a frame time that adds up exactly

class EventTextTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    Metrics(Views[0], 0, 0, 800, 600);
    list.Visible = 1;
    list.Alpha = 1;
    // Blend in over 0.5 s, blend out over 0.5 s; the next event starts
    // 0.25 s into the blend-out of the one ahead.
    EventLayoutRecord& l = EventLayout;
    const float rect[4] = {0, 0, 400, 100};
    std::copy(rect, rect + 4, l.ReferenceRect);
    l.ElementWidth = 400;
    l.ElementHeight = 100;
    for (auto& set : l.ElementPosRel) set[0] = 0.5f, set[1] = 0.25f;
    l.SingleText.BlendInTime = 0.5f;
    l.SingleText.BlendOutTime = 0.5f;
    l.Title.BlendInTime = 0.5f;
    l.Title.BlendOutTime = 0.5f;
    l.BlendOutStartNext = 0.25f;
    l.ValueBlendTime = 0.25f;
    DeriveEventLayout();
  }
  void Frame(float t = kStep) {
    FrameTime = t;
    list.Update();
  }
  // The events of view 0's list, head first.
  std::vector<HUDElement_Event*> Events() const {
    std::vector<HUDElement_Event*> out;
    for (HUDElement* e = list.Head; e; e = e->Next)
      if (e->Kind == kHudKindEvent) out.push_back(static_cast<HUDElement_Event*>(e));
    return out;
  }
  HUDElement_Event* PointsEvent(HUDList& into) {
    auto* e = new HUDElement_Event;
    e->Style = kEventTitleAndValue;
    e->WaitForResult = 1;
    e->HoldTime = EventLayout.OnChangeHoldTime;
    EXPECT_TRUE(QueueEvent(&into, e));
    return e;
  }

  HUDList& list = Views[0].ViewHud;
};

TEST_F(EventTextTest, TwoTextsInOneFrameShowOneAfterTheOther) {
  PostScriptEventText("first", 0);
  PostScriptEventText("second", 0);
  ASSERT_EQ(Events().size(), 2u);
  HUDElement_Event* first = Events()[0];
  HUDElement_Event* second = Events()[1];
  EXPECT_STREQ(first->Text, "first");
  EXPECT_EQ(first->Closing, 1) << "the second closes the first at once";
  EXPECT_EQ(second->Closing, 0);

  float holding = 0, secondStartedAt = -1, firstOutAt = -1;
  for (int frame = 1; frame <= 40 && secondStartedAt < 0; ++frame) {
    Frame();
    if (first->Phase == kEventHold) holding += kStep;
    if (first->Phase == kEventBlendOut && firstOutAt < 0) firstOutAt = float(frame) * kStep;
    if (second->Phase != kEventWaiting) {
      secondStartedAt = float(frame) * kStep;
      EXPECT_EQ(first->Phase, kEventBlendOut);
      EXPECT_EQ(first->PhaseTime, 0.25f) << "BlendOutStartNext into the first's blend-out";
    }
  }
  EXPECT_LE(holding, 0.5f) << "a closed event holds at most MinimumHoldTime";
  EXPECT_EQ(firstOutAt, 1.0f);  // 0.5 s of blend-in, 0.5 s of hold
  EXPECT_EQ(secondStartedAt, 1.25f);
  while (Events().size() == 2) Frame();
  EXPECT_EQ(Events()[0], second) << "the first deleted itself after its blend-out";
  EXPECT_EQ(second->HoldTime, 3.0f) << "the newest shows in full";
}

TEST_F(EventTextTest, ADelayedTextStartsNoEarlierThanItsDelay) {
  PostScriptEventText("later", 2.0f);
  HUDElement_Event* e = Events()[0];
  for (int i = 0; i < 15; ++i) Frame();
  EXPECT_EQ(e->Phase, kEventWaiting);
  Frame();
  EXPECT_EQ(e->Phase, kEventBlendIn);
  EXPECT_EQ(e->PhaseTime, 0.0f);
}

// The rest of the frame in which the delay runs out is blend-in time.
TEST_F(EventTextTest, TheOvershootOfTheDelayCountsInTheBlendIn) {
  PostScriptEventText("x", 0.1f);
  Frame(0.25f);
  EXPECT_EQ(Events()[0]->Phase, kEventBlendIn);
  EXPECT_NEAR(Events()[0]->PhaseTime, 0.15f, 1e-6f);
}

TEST_F(EventTextTest, ATextDuringTheCountdownWaitsUntilTheCountdownHasGone) {
  CarCount = 1;
  auto* countdown = new HUDElement_Countdown(&CarArray[0]);
  ASSERT_TRUE(list.Insert(countdown, nullptr));
  PostScriptEventText("go", 0);
  HUDElement_Event* e = Events()[0];
  EXPECT_EQ(e->Prev, countdown) << "queued behind the countdown";
  for (int i = 0; i < 7; ++i) Frame();
  EXPECT_EQ(e->Phase, kEventWaiting);
  EXPECT_EQ(e->PhaseTime, 0.0f);
  Frame();  // the countdown reaches -1 and goes; nothing is in front any more
  EXPECT_EQ(FindHudElement(list, kHudKindCountdown), nullptr);
  EXPECT_EQ(e->Phase, kEventBlendIn);
}

// A points event's difference shrinks to 1 % per second, then by 20 per
// second over the last 10; the clicks come every 0.05 s at 1000 and more,
// every 0.25 s at 10 and less.
TEST_F(EventTextTest, PointsCountUpAndClickFasterForBigDifferences) {
  HUDElement_Event* e = PointsEvent(list);
  for (int i = 0; i < 4; ++i) Frame();  // into the blend-in
  e->Value = 1500;
  Frame(0.0001f);
  EXPECT_NEAR(e->CountDiff, -1500.0f, 1.0f);
  for (int i = 0; i < 8; ++i) Frame();
  EXPECT_NEAR(e->CountDiff, -15.0f, 0.05f) << "1 % after a second";

  // Clicks: the timer starts again when it reaches the interval.
  e->Value += 2000;
  Frame(0.0001f);
  e->CountSoundTimer = 0;
  Frame(0.02f);
  Frame(0.02f);
  EXPECT_NEAR(e->CountSoundTimer, 0.04f, 1e-6f);
  Frame(0.02f);
  EXPECT_EQ(e->CountSoundTimer, 0.0f) << "0.06 s passed the 0.05 s interval";

  constexpr float kSixteenth = 0.0625f;
  while (std::fabs(e->CountDiff) > 10) Frame(kSixteenth);
  e->CountSoundTimer = 0;
  const float before = e->CountDiff;
  for (int i = 0; i < 3; ++i) Frame(kSixteenth);
  EXPECT_NEAR(e->CountDiff, before + 3.75f, 1e-4f) << "20 per second over the last 10";
  EXPECT_EQ(e->CountSoundTimer, 0.1875f);
  Frame(kSixteenth);
  EXPECT_EQ(e->CountSoundTimer, 0.0f) << "0.25 s near the end";
}

TEST_F(EventTextTest, APointsEventHoldsUntilItsResultAndTheResultRenewsTheHold) {
  EventLayout.OnChangeHoldTime = 1.0f;
  HUDElement_Event* e = PointsEvent(list);
  e->Value = 40;
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_EQ(e->Phase, kEventHold);
  EXPECT_LE(e->HoldTime, 0.0f);
  EXPECT_EQ(e->SeenValue, 40);
  EXPECT_EQ(e->CountDiff, 0.0f) << "counted up meanwhile";

  e->Value = 90;
  e->Result = kEventSuccess;
  Frame();
  EXPECT_EQ(e->SeenResult, kEventSuccess);
  EXPECT_EQ(e->CountDiff, 0.0f) << "the value jumps to its final figure";
  EXPECT_NEAR(e->HoldTime, 1.0f - kStep, 1e-6f) << "renewed to OnChangeHoldTime";
  EXPECT_NEAR(e->ValueBlendTimer, 0.25f, 1e-6f);
  for (int i = 0; i < 6; ++i) Frame();
  EXPECT_EQ(e->Phase, kEventHold);
  Frame();
  EXPECT_EQ(e->Phase, kEventBlendOut);
}

// Without "event.lua" every size, start and time is 0: the event has no
// size, skips its blends, holds DefaultHoldTime and ends; drawing it maps
// nothing.
TEST_F(EventTextTest, WithoutTheLayoutAnEventHoldsItsDefaultTimeAndEnds) {
  EventLayout = EventLayoutRecord{};
  PostScriptEventText("plain", 0);
  HUDElement_Event* e = Events()[0];
  EXPECT_EQ(e->X0, e->X1);
  EXPECT_EQ(e->Y0, e->Y1);
  Frame();
  EXPECT_EQ(e->Phase, kEventHold);
  e->Draw();  // nothing to map: no division by the reference rectangle
  int frames = 1;
  while (!Events().empty() && frames < 100) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 25) << "one frame to start, 3 s of hold, the blend-out of no length";
}

TEST_F(EventTextTest, PlacementFollowsTheViewsAndTheCameraMode) {
  EventLayout.ElementPosRel[0][0] = 0.5f;
  EventLayout.ElementPosRel[0][1] = 0.5f;
  EventLayout.ElementPosRel[3][1] = 0.1f;
  struct Case {
    const char* name;
    int views;
    bool sideBySide;
    float width, top;
  };
  // Safe rectangle 5..795 x 5..595: the centre at (400, 300); k the scale.
  for (const Case& c : {Case{"single view", 1, false, 400, 250}, Case{"two side by side", 2, true, 340, 250},
                        Case{"two stacked", 2, false, 280, 250}, Case{"four", 4, false, 280, 250}}) {
    SCOPED_TRACE(c.name);
    RaceInfo.SplitScreen = c.views > 1;
    ViewCount = c.views;
    GameSwitches.SplitSideBySide = c.sideBySide;
    CameraViewMode[0] = 1;  // set 0
    Views[0].WatchedCar = 0;
    PostScriptEventText("x", 0);
    HUDElement_Event* e = Events().back();
    EXPECT_FLOAT_EQ(e->X1 - e->X0, c.width);
    EXPECT_FLOAT_EQ(e->Y0, c.top) << "the top edge where it is at full size";
    EXPECT_FLOAT_EQ((e->X0 + e->X1) / 2, 400.0f);
    list.DeleteElements();
  }

  RaceInfo.SplitScreen = 0;
  ViewCount = 1;
  CameraViewMode[0] = 0;  // the camera mode of the car's player picks set 3
  PostScriptEventText("x", 0);
  EXPECT_FLOAT_EQ(Events()[0]->Y0, 5 + 590 * 0.1f - 50);
  list.DeleteElements();

  auto* placed = new HUDElement_Event;
  placed->X0 = 10, placed->Y0 = 20, placed->X1 = 30, placed->Y1 = 40;
  ASSERT_TRUE(QueueEvent(&list, placed));
  EXPECT_EQ(placed->X1, 30.0f) << "a creator's rectangle is kept";
}

TEST_F(EventTextTest, IconFramesLoopOrHoldTheLast) {
  EventLayout.IconFrameCount = 4;
  EventLayout.IconAniCycleLength = 1.0f;
  struct Case {
    float age;
    int loop, hold;
  };
  for (const Case& c : {Case{0.0f, 0, 0}, Case{0.24f, 0, 0}, Case{0.25f, 1, 1}, Case{0.8f, 3, 3},
                        Case{1.1f, 0, 3}, Case{2.6f, 2, 3}}) {
    SCOPED_TRACE(c.age);
    EventLayout.IconLoopAnimation = 1;
    EXPECT_EQ(EventIconFrame(c.age), c.loop);
    EventLayout.IconLoopAnimation = 0;
    EXPECT_EQ(EventIconFrame(c.age), c.hold);
  }
  EventLayout.IconAniCycleLength = 0;
  EXPECT_EQ(EventIconFrame(5.0f), 0);
  EventLayout.IconFrameCount = 0;
  EXPECT_EQ(EventIconFrame(5.0f), -1);
}

TEST_F(EventTextTest, CarTextsGoToTheViewThatWatchesTheCar) {
  CarCount = 3;
  RaceInfo.SplitScreen = 1;
  ViewCount = 2;
  Views[1].WatchedCar = 0;
  Views[2].WatchedCar = 2;
  PostCarEventText(&CarArray[2], std::string(300, 'x').c_str());
  ASSERT_NE(Views[2].ViewHud.Head, nullptr);
  EXPECT_EQ(std::strlen(static_cast<HUDElement_Event*>(Views[2].ViewHud.Head)->Text), 255u);
  EXPECT_EQ(Views[1].ViewHud.Head, nullptr);
  PostCarEventText(&CarArray[1], "nobody watches");
  for (const ViewRecord& v : Views) EXPECT_EQ(Count(v.ViewHud), &v == &Views[2] ? 1 : 0);
}

TEST_F(EventTextTest, TheResolverGivesAHoldingPointsEventItsResult) {
  CarCount = 2;
  Views[0].WatchedCar = 0;
  AutoStruct& car = CarArray[0];
  HUDElement_Event* e = PointsEvent(list);
  car.Race.ValueEventPending = 1;
  car.Race.PendingValue = 700;
  Frame();
  ResolveCarValueEvent(&car);
  EXPECT_EQ(e->Result, kEventNoResult) << "not yet holding";
  while (e->Phase != kEventHold || e->HoldTime > 0) Frame();
  ResolveCarValueEvent(&CarArray[1]);
  EXPECT_EQ(e->Result, kEventNoResult) << "another car's step";
  ResolveCarValueEvent(&car);
  EXPECT_EQ(e->Result, kEventSuccess);
  EXPECT_EQ(e->Value, 700);
  EXPECT_EQ(car.Race.ValueEventPending, 0);
}

TEST_F(EventTextTest, TheResolverFailsPastTheDamageCausedLimitAndTakesTheDroneAlong) {
  CarCount = 2;
  Views[0].WatchedCar = 0;
  RaceInfo.DamageCausedLimit = 100;
  RaceInfo.DamageCaused = 101;
  AutoStruct &car = CarArray[0], &drone = CarArray[1];
  car.Drone.Drone = 1;
  drone.Models.IsDrone = 1;
  drone.Drone.Owner = 0;
  HUDElement_Event* e = PointsEvent(list);
  while (e->Phase != kEventHold || e->HoldTime > 0) Frame();
  drone.Race.ValueEventPending = 1;  // the drone scored; the view watches its owner
  drone.Race.PendingValue = 5;
  ResolveCarValueEvent(&drone);
  EXPECT_EQ(e->Result, kEventFailure);
  EXPECT_EQ(e->Value, 5);
  EXPECT_EQ(drone.Race.ValueEventPending, 0);
  EXPECT_EQ(car.Race.ValueEventPending, 0);
}

// A burst of texts that cannot start (a delay without end) keeps at most
// kMaxWaitingEvents waiting, some hundreds: past it the oldest waiting text
// goes unshown, the newest ones stay in their order, each closed by the one
// behind it but the newest; what the scripts' texts were charged follows
// the list. The first text dropped is told in the log, the ones after it
// while the queue stays full are not.
TEST_F(EventTextTest, ABurstKeepsTheNewestWaitingTexts) {
  EXPECT_GE(kMaxWaitingEvents, 200) << "a mission's briefing or burst of messages is never cut";
  const size_t charged = ScriptMemoryHeldBy(kHeldByHudTexts);
  for (int burst :
       {1, 9, kMaxWaitingEvents - 1, kMaxWaitingEvents, kMaxWaitingEvents + 1, kMaxWaitingEvents + 50}) {
    SCOPED_TRACE(burst);
    list.DeleteElements();
    log_.clear();
    for (int i = 1; i <= burst; ++i) PostScriptEventText(("text " + std::to_string(i)).c_str(), 1e30f);
    const std::vector<HUDElement_Event*> events = Events();
    const int kept = std::min(burst, kMaxWaitingEvents);
    ASSERT_EQ(int(events.size()), kept);
    for (int k = 0; k < kept; ++k) {
      EXPECT_EQ(events[size_t(k)]->Text, "text " + std::to_string(burst - kept + 1 + k));
      EXPECT_EQ(events[size_t(k)]->Closing, k + 1 < kept ? 1 : 0) << k;
      EXPECT_EQ(events[size_t(k)]->Phase, kEventWaiting);
    }
    EXPECT_EQ(ScriptMemoryHeldBy(kHeldByHudTexts), charged + size_t(kept) * sizeof(HUDElement_Event));
    const std::string told = "HUD: " + std::to_string(kMaxWaitingEvents) +
                             " texts wait to be shown; the oldest of them, \"text 1\", is dropped unshown";
    EXPECT_EQ(LogHas(told), burst > kMaxWaitingEvents) << log_;
    EXPECT_EQ(LogHas("is dropped unshown"), burst > kMaxWaitingEvents) << log_;
    EXPECT_EQ(LogHas("\"text 2\", is dropped"), false) << "told once while the queue stays full";
  }
  list.DeleteElements();
  EXPECT_EQ(ScriptMemoryHeldBy(kHeldByHudTexts), charged);
}

// A queue that has emptied to half of its bound tells of the next text it
// drops again; one that stayed fuller does not.
TEST_F(EventTextTest, ADropIsToldAgainOnceTheQueueHasEmptiedToHalf) {
  constexpr int kHalf = kMaxWaitingEvents / 2;
  const auto fill = [&](const char* prefix, int n) {
    for (int i = 1; i <= n; ++i) PostScriptEventText((prefix + std::to_string(i)).c_str(), 1e30f);
  };
  const auto drops = [&] {
    size_t n = 0;
    for (size_t at = log_.find("is dropped unshown"); at != std::string::npos;
         at = log_.find("is dropped unshown", at + 1))
      ++n;
    return n;
  };
  // Deletes the `n` oldest waiting texts, as if they had started and ended.
  const auto take = [&](int n) {
    const std::vector<HUDElement_Event*> events = Events();
    for (int i = 0; i < n; ++i) delete events[size_t(i)];
  };
  fill("a ", kMaxWaitingEvents + 2);
  EXPECT_EQ(drops(), 1u) << log_;
  take(kHalf - 1);  // one more than half stay
  fill("b ", kHalf + 1);
  EXPECT_EQ(int(Events().size()), kMaxWaitingEvents);
  EXPECT_EQ(drops(), 1u) << "the queue never emptied to half\n" << log_;
  take(kHalf + 1);  // one less than half stay
  fill("c ", kHalf + 2);
  EXPECT_EQ(drops(), 2u) << log_;
  EXPECT_TRUE(LogHas("the oldest of them, \"b 3\", is dropped unshown")) << log_;
  list.DeleteElements();
}

// Played out, a burst in one frame shows its last kMaxWaitingEvents texts
// one after the other, the newest for its full hold time; the text on
// screen when the burst came is never dropped, nor a waiting points event
// (it holds a car's pending points). The race's own texts queue the same.
TEST_F(EventTextTest, ABurstPlaysOutItsNewestTextsAndTheNewestInFull) {
  constexpr int kBurst = kMaxWaitingEvents + 20;
  CarCount = 1;
  Views[0].WatchedCar = 0;
  PostScriptEventText("on screen", 0);
  Frame();
  ASSERT_EQ(Events()[0]->Phase, kEventBlendIn);
  HUDElement_Event* points = PointsEvent(list);
  for (int i = 1; i <= kBurst; ++i) {
    const std::string text = "burst " + std::to_string(i);
    if (i % 2)
      PostScriptEventText(text.c_str(), 0);
    else
      PostCarEventText(&CarArray[0], text.c_str());
  }
  std::vector<std::string> started;
  std::vector<HUDElement_Event*> seen;
  float newestHold = 0;
  for (int frame = 0; frame < 20 * kBurst && !Events().empty(); ++frame) {
    const std::vector<HUDElement_Event*> events = Events();
    // An event that has played out is deleted: its address may be taken
    // by a later one.
    if (std::find(events.begin(), events.end(), points) == events.end()) points = nullptr;
    for (HUDElement_Event* e : events) {
      if (e->Phase == kEventWaiting || std::find(seen.begin(), seen.end(), e) != seen.end()) continue;
      seen.push_back(e);
      started.push_back(e == points ? "points" : e->Text);
    }
    if (points && points->Phase == kEventHold && points->Result == kEventNoResult)
      points->Result = kEventSuccess;
    if (events.size() == 1 && events[0]->Phase == kEventHold) newestHold += kStep;
    Frame();
  }
  std::vector<std::string> expected = {"on screen", "points"};
  for (int i = kBurst - kMaxWaitingEvents + 2; i <= kBurst; ++i)
    expected.push_back("burst " + std::to_string(i));
  EXPECT_EQ(started, expected);
  EXPECT_EQ(newestHold, EventLayout.DefaultHoldTime) << "the newest holds in full";
}

// While an event is drawn after the finish, the race screen stays at least
// 0.5 s longer.
TEST_F(EventTextTest, DrawingAfterTheFinishPushesTheExitBack) {
  EventLayout = EventLayoutRecord{};
  PostScriptEventText("finished", 0);
  Frame();
  RaceState = 2;
  RaceStateTimer = 4.0f;
  AfterRaceWait = -1.0f;
  Events()[0]->Draw();
  EXPECT_EQ(AfterRaceWait, 4.5f);
  AfterRaceWait = 9.0f;
  Events()[0]->Draw();
  EXPECT_EQ(AfterRaceWait, 9.0f);
  RaceState = 1;
  AfterRaceWait = -1.0f;
  Events()[0]->Draw();
  EXPECT_EQ(AfterRaceWait, -1.0f);
}

}  // namespace

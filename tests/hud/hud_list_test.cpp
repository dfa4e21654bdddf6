// HUD lists and the element base: insertion and its refusals, the update
// pass (one update per element and frame, whatever the elements do during
// it), the list's visibility and fade, draw order, copies and assignment of
// lists and view records.
#include "hud_fixture.h"
#include "race/view_layout.h"

namespace {

using hud_fixture::HudTest;
using hud_fixture::Probe;
using Log = std::vector<std::string>;

class HudListTest : public HudTest {
 protected:
  HUDList& list = Views[0].ViewHud;
  Log calls;
  Probe* Add(const char* name, HUDElement* anchor = nullptr) {
    auto* p = new Probe(&calls, name);
    EXPECT_TRUE(list.Insert(p, anchor));
    return p;
  }
  // The element names from head to tail.
  Log Order() const {
    Log names;
    for (HUDElement* e = list.Head; e; e = e->Next) names.push_back(static_cast<Probe*>(e)->name_);
    return names;
  }
};

TEST_F(HudListTest, InsertLinksAtTheHeadOrAfterItsAnchorAndStarts) {
  list.UpdateCounter = 7;
  Probe* a = Add("a");
  Probe* b = Add("b");
  Add("c", a);
  EXPECT_EQ(Order(), (Log{"b", "a", "c"}));
  EXPECT_EQ(list.Tail->Prev, a);
  EXPECT_EQ(b->Prev, nullptr);
  EXPECT_EQ(a->UpdateStamp, 7);
  EXPECT_EQ(a->Owner, &list);
  EXPECT_EQ(calls, (Log{"start a", "start b", "start c"}));
  delete a;  // the middle goes: its neighbours close up
  EXPECT_EQ(Order(), (Log{"b", "c"}));
  delete list.Tail;
  delete list.Head;
  EXPECT_EQ(list.Head, nullptr);
  EXPECT_EQ(list.Tail, nullptr);
}

TEST_F(HudListTest, InsertRefusesAndChangesNothing) {
  HUDList& other = Views[2].ViewHud;
  Probe* a = Add("a");
  Probe* elsewhere = new Probe(&calls, "x");
  ASSERT_TRUE(other.Insert(elsewhere, nullptr));
  Probe loose(&calls, "loose");
  calls.clear();
  EXPECT_FALSE(list.Insert(nullptr, nullptr));
  EXPECT_FALSE(list.Insert(a, nullptr)) << "already in this list";
  EXPECT_FALSE(list.Insert(elsewhere, nullptr)) << "in another list";
  EXPECT_FALSE(list.Insert(&loose, elsewhere)) << "the anchor belongs to another list";
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Order(), (Log{"a"}));
  EXPECT_EQ(other.Head, elsewhere);
  EXPECT_EQ(other.Tail, elsewhere);
  EXPECT_EQ(loose.Owner, nullptr);
  list.DeleteElements();
}

TEST_F(HudListTest, AnElementInsertedDuringThePassWaitsForTheNextFrame) {
  Probe* a = Add("a");
  Add("b");
  a->onUpdate = [this](Probe* self) {
    Add("new", self);  // directly behind a, which the pass has not passed yet
    self->onUpdate = nullptr;
  };
  calls.clear();
  list.Update();
  EXPECT_EQ(calls, (Log{"update b", "update a", "start new"}));
  calls.clear();
  list.Update();
  EXPECT_EQ(calls, (Log{"update b", "update a", "update new"}));
}

// An element at the tail that puts one at the head is still the only one
// that pass updates: the second walk from the new head finds it stamped.
TEST_F(HudListTest, AnElementInsertedAtTheHeadDuringThePassIsNotUpdatedTwice) {
  Probe* a = Add("a");
  a->onUpdate = [this](Probe* self) {
    Add("head");
    self->onUpdate = nullptr;
  };
  calls.clear();
  list.Update();
  EXPECT_EQ(calls, (Log{"update a", "start head"}));
}

TEST_F(HudListTest, SelfDeletionDoesNotStopThePass) {
  Add("c");
  Probe* b = Add("b");
  Add("a");
  b->onUpdate = [](Probe* self) { delete self; };
  calls.clear();
  list.Update();
  EXPECT_EQ(calls, (Log{"update a", "update b", "gone b", "update c"}));
  EXPECT_EQ(Order(), (Log{"a", "c"}));
  calls.clear();
  list.Update();
  EXPECT_EQ(calls, (Log{"update a", "update c"}));
  list.DeleteElements();
}

TEST_F(HudListTest, PauseHidesAtOnceAndShowingFadesInOverASecond) {
  list.Visible = 1;
  list.Alpha = 1;
  Probe* a = Add("a");
  Frames(list, 10);
  EXPECT_FLOAT_EQ(a->Alpha, 1.0f);

  EngineLink.Paused = 1;
  list.Update();
  EXPECT_EQ(list.Alpha, 0.0f) << "the list's alpha drops in the same frame";
  EXPECT_EQ(list.Visible, 0);
  EXPECT_EQ(a->Alpha, 0.0f) << "clamped by the element's update";

  EngineLink.Paused = 0;
  list.Update();
  EXPECT_EQ(list.Alpha, 0.0f) << "Visible comes back one frame later";
  EXPECT_EQ(list.Visible, 1);
  Frames(list, 5);
  EXPECT_NEAR(list.Alpha, 0.5f, 1e-5f);
  EXPECT_NEAR(a->Alpha, 0.5f, 1e-5f);
  Frames(list, 6);
  EXPECT_EQ(list.Alpha, 1.0f);
  list.DeleteElements();
}

TEST_F(HudListTest, FlightsAndTheCountdownHoldFadeOutOverASecond) {
  struct Case {
    const char* name;
    uint8_t* flag;
  };
  for (const Case& c : {Case{"start flight", &StartFlightActive}, Case{"stunt camera", &StuntCamActive},
                        Case{"countdown", &list.CountdownHold}}) {
    SCOPED_TRACE(c.name);
    list.Visible = 1;
    list.Alpha = 1;
    *c.flag = 1;
    list.Update();
    EXPECT_EQ(list.Visible, 0);
    EXPECT_NEAR(list.Alpha, 0.9f, 1e-6f) << "hidden, fading out";
    Frames(list, 10);
    EXPECT_EQ(list.Alpha, 0.0f);
    *c.flag = 0;
  }
}

TEST_F(HudListTest, TheMapScreenListStaysVisibleWhilePaused) {
  HUDList& map = MapScreenHUD;
  map.Visible = 1;
  map.Alpha = 1;
  EngineLink.Paused = 1;
  EngineLink.MapScreen = 1;
  ASSERT_EQ(OverviewView.AlwaysShowHUD, 1);
  CurrentView = &OverviewView;
  map.Update();
  EXPECT_EQ(map.Visible, 1);
  EXPECT_EQ(map.Alpha, 1.0f);
}

TEST_F(HudListTest, ClosingElementsFadeOutAndNeverPassTheList) {
  list.Visible = 1;
  list.Alpha = 0.3f;
  Probe* a = Add("a");
  list.Update();
  EXPECT_NEAR(a->Alpha, 0.1f, 1e-6f) << "in by the frame time";
  a->Alpha = 1;  // shown before the list faded
  list.Update();
  EXPECT_NEAR(a->Alpha, 0.5f, 1e-6f) << "held at the list's fade";
  a->Closing = 1;
  list.Update();
  EXPECT_NEAR(a->Alpha, 0.4f, 1e-6f) << "out by the frame time while closing";
  list.DeleteElements();
}

TEST_F(HudListTest, DrawingRunsFromTailToHeadOnlyWhileTheHudMayBeDrawn) {
  Add("bottom");
  Add("top");
  calls.clear();
  list.PreDraw();
  list.Draw();
  EXPECT_EQ(calls, (Log{"pre bottom", "pre top", "draw bottom", "draw top"}));
  calls.clear();
  EngineLink.Paused = 1;
  list.PreDraw();
  list.Draw();
  EXPECT_TRUE(calls.empty());
  EngineLink.MapScreen = 1;  // the map screen over the paused race draws
  list.Draw();
  EXPECT_EQ(calls, (Log{"draw bottom", "draw top"}));
  list.DeleteElements();
}

TEST_F(HudListTest, ACopyKeepsTheMetricsOnlyAndAssignmentDeletesTheTargets) {
  Metrics(Views[0], 0, 0, 800, 600);
  list.Alpha = 0.5f;
  list.Visible = 1;
  list.UpdateCounter = 9;
  Add("a");
  Add("b");
  {
    HUDList copy(list);
    EXPECT_EQ(copy.Head, nullptr);
    EXPECT_EQ(copy.UpdateCounter, 0);
    EXPECT_EQ(copy.UnitsWidth, 800.0f);
    EXPECT_EQ(copy.SafeRectUnits[3], 595.0f);
    EXPECT_EQ(copy.Alpha, 0.5f);
  }
  EXPECT_EQ(Order(), (Log{"b", "a"})) << "the copy went without taking the original's elements";

  HUDList& target = Views[3].ViewHud;
  Probe* old = new Probe(&calls, "old");
  target.Insert(old, nullptr);
  target.UpdateCounter = 4;
  calls.clear();
  target = list;
  EXPECT_EQ(calls, (Log{"gone old"}));
  EXPECT_EQ(target.Head, nullptr);
  EXPECT_EQ(target.UpdateCounter, 0);
  EXPECT_EQ(target.UnitsHeight, 600.0f);
  EXPECT_EQ(Order(), (Log{"b", "a"}));
  list.DeleteElements();
}

// Copying the current view for a temporary pass, and deleting what that
// temporary view's list gathered, leaves the real view's elements alone.
TEST_F(HudListTest, TemporaryViewsNeverTakeTheRealViewsElements) {
  Metrics(Views[0], 0, 0, 800, 600);
  Views[0].WatchedCar = 3;
  Add("real");
  {
    ViewRecord temporary;
    CopyCurrentView(&temporary);
    EXPECT_EQ(temporary.WatchedCar, 3);
    EXPECT_EQ(temporary.ViewHud.UnitsWidth, 800.0f);
    EXPECT_EQ(temporary.ViewHud.Head, nullptr);
    temporary.ViewHud.Insert(new Probe(&calls, "temp"), nullptr);
    calls.clear();
    DeleteViewHudElements(&temporary);
    EXPECT_EQ(calls, (Log{"gone temp"}));
  }
  EXPECT_EQ(Order(), (Log{"real"}));

  // A view record assigned over another: the target's elements go.
  Views[1].ViewHud.Insert(new Probe(&calls, "mirror"), nullptr);
  calls.clear();
  CopyViewRecord(Views[0], &Views[1]);
  EXPECT_EQ(calls, (Log{"gone mirror"}));
  EXPECT_EQ(Views[1].ViewHud.Head, nullptr);
  EXPECT_EQ(Views[1].WatchedCar, 3);
  EXPECT_EQ(Order(), (Log{"real"}));
  list.DeleteElements();
}

// A list with nothing in it still counts its frames and fades in, draws
// nothing, and after an emptying takes elements as a new list does.
TEST_F(HudListTest, AnEmptyListIsValidEverywhere) {
  FrameTime = 0.25f;
  list.Visible = 1;
  list.Alpha = 0;
  list.Update();
  list.Update();
  EXPECT_EQ(list.UpdateCounter, 2);
  EXPECT_FLOAT_EQ(list.Alpha, 0.5f);
  list.PreDraw();
  list.Draw();
  EXPECT_TRUE(calls.empty());
  list.DeleteElements();
  EXPECT_EQ(list.UpdateCounter, 0);
  EXPECT_EQ(list.Head, nullptr);
  EXPECT_EQ(list.Tail, nullptr);
  EXPECT_EQ(FindHudElement(list, kHudKindEvent), nullptr);
  Probe* a = Add("a");
  EXPECT_EQ(list.Head, a);
  EXPECT_EQ(list.Tail, a);
  EXPECT_EQ(a->UpdateStamp, 0) << "it starts at the emptied list's count";
  list.DeleteElements();
}

}  // namespace

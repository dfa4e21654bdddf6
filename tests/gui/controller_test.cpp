// The GUI controller: press edges and releases, auto-repeat of the
// direction and delete buttons, delivery to the shared focus and the ports'
// focus, the exclusive slot, handlers that move the focus, typed characters.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui_fixture.h"
#include "support/fake_clock.h"

namespace {

using namespace QorGui;
using gui_fixture::Gui;
using gui_fixture::Log;
using gui_fixture::Probe;

struct ControllerTest : ::testing::Test {
  testsupport::ScopedManualClock clock{1000};
  Log log;
  Gui g;
  Probe* root = nullptr;

  void SetUp() override {
    root = new Probe(nullptr, &g.context, "root", nullptr, true);
    root->swallow = true;
  }
  Probe* Make(const char* name) {
    auto* p = new Probe(root, &g.context, name, &log);
    p->swallow = true;
    return p;
  }
  // One frame of `seconds` of real time with these port words (slots 1 to
  // 4) read at its start.
  void Frame(float seconds, uint32_t port1, uint32_t port2 = 0) {
    clock.AdvanceMs(uint32_t(seconds * 1000.0f + 0.5f));
    g.controller.currentButtons[1] = port1;
    g.controller.currentButtons[2] = port2;
    g.controller.Update(seconds);
  }
};

TEST_F(ControllerTest, HeldButtonsRepeatAfterTheDelayOnlyDirectionsAndDelete) {
  struct Case {
    ButtonID button;
    float frame;
    std::vector<int> deliveredFrames;  // frame numbers (from 1) with a delivery, over 8 frames
  };
  const Case cases[] = {
      // Held for 0.4 s of real time from the frame that saw it down to the
      // first repeat, then every 0.1 s (at most once a frame).
      {kButtonDown, 0.25f, {1, 3, 4, 5, 6, 7, 8}},
      {kButtonLeft, 0.1f, {1, 5, 6, 7, 8}},
      {kButtonDelete, 0.15f, {1, 4, 5, 6, 7, 8}},
      {kButtonConfirm, 0.25f, {1}},  // never repeats
      {kButtonHome, 0.1f, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.button));
    Controller_PC fresh;
    g.context.SetController(&fresh);
    Probe* target = Make("t");
    SetFocus(target, &fresh, 1);
    std::vector<int> delivered;
    for (int frame = 1; frame <= 8; ++frame) {
      log.clear();
      clock.AdvanceMs(uint32_t(c.frame * 1000.0f + 0.5f));
      fresh.currentButtons[1] = ButtonBit(c.button);
      fresh.Update(c.frame);
      if (!log.empty()) delivered.push_back(frame);
    }
    EXPECT_EQ(delivered, c.deliveredFrames);
    target->Remove();
    g.context.SetController(&g.controller);
  }
}

// Long frames: a tap is one step whatever the frames around it last; only a
// button held for the delay of real time repeats. (The frame time handed to
// the step is what the front end counts, which is not how long a button was
// held: a long frame before the press does not count.)
TEST_F(ControllerTest, OneTapIsOneStepAtAnyFrameLength) {
  struct Case {
    const char* what;
    std::vector<std::pair<float, bool>> frames;  // real length and the key held at its start
    size_t steps;
  };
  const Case cases[] = {
      {"a tap seen by one frame of 2.7 s", {{2.7f, false}, {2.7f, true}, {2.7f, false}}, 1},
      {"a tap of 150 ms seen by short frames after a long one",
       {{0.45f, false}, {0.45f, true}, {0.03f, true}, {0.03f, true}, {0.03f, true}, {0.03f, true}, {0.5f, false}},
       1},
      {"a tap of 150 ms across frames of 0.1 s", {{0.1f, true}, {0.1f, true}, {0.1f, false}}, 1},
      {"held across two frames of 2.7 s", {{2.7f, true}, {2.7f, true}, {2.7f, false}}, 2},
      {"held 0.45 s in frames of 0.05 s", std::vector<std::pair<float, bool>>(10, {0.05f, true}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Controller_PC fresh;
    g.context.SetController(&fresh);
    Probe* target = Make("t");
    SetFocus(target, &fresh, 1);
    log.clear();
    for (const auto& [length, down] : c.frames) {
      clock.AdvanceMs(uint32_t(length * 1000.0f + 0.5f));
      fresh.currentButtons[1] = down ? ButtonBit(kButtonDown) : 0;
      fresh.Update(length > 0.5f ? 0.1f : length);  // what the front end counts
    }
    EXPECT_EQ(log.size(), c.steps);
    target->Remove();
    g.context.SetController(&g.controller);
  }
}

TEST_F(ControllerTest, ReleasesAreNotDeliveredAndPressingAgainIsANewEdge) {
  Probe* t = Make("t");
  SetFocus(t, &g.controller, 1);
  Frame(0.05f, ButtonBit(kButtonConfirm));
  Frame(0.05f, 0);
  Frame(0.05f, 0);
  Frame(0.05f, ButtonBit(kButtonConfirm));
  EXPECT_EQ(log, (Log{"t:gained(null,t,1)", "t:button 1 pad 1", "t:button 1 pad 1"}));
  // A release resets the repeat delay.
  log.clear();
  Frame(0.15f, ButtonBit(kButtonUp));
  Frame(0.15f, 0);
  Frame(0.15f, ButtonBit(kButtonUp));
  Frame(0.15f, ButtonBit(kButtonUp));
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(ControllerTest, AButtonGoesToTheSharedFocusThenToThePortsFocus) {
  Probe* shared = Make("shared");
  Probe* mine = Make("port2");
  SetFocus(shared, &g.controller, 0);
  SetFocus(mine, &g.controller, 2);
  log.clear();
  Frame(0.05f, 0, ButtonBit(kButtonConfirm) | ButtonBit(kButtonRight));
  EXPECT_EQ(log, (Log{"shared:button 1 pad 0", "port2:button 1 pad 2", "shared:button 4 pad 0",
                      "port2:button 4 pad 2"}));
  EXPECT_EQ(g.controller.currentPad, 1);
  // With port 3 exclusive the shared focus ignores port 2.
  g.controller.exclusiveSlot = 3;
  log.clear();
  Frame(0.05f, 0, 0);
  Frame(0.05f, 0, ButtonBit(kButtonBack));
  EXPECT_EQ(log, (Log{"port2:button 2 pad 2"}));
  // Slot 0's own word never delivers and is cleared each frame.
  g.controller.exclusiveSlot = 0;
  log.clear();
  g.controller.currentButtons[0] = ButtonBit(kButtonConfirm);
  g.controller.Update(0.05f);
  EXPECT_EQ(g.controller.currentButtons[0], 0u);
}

TEST_F(ControllerTest, AHandlerThatMovesTheFocusEndsThatPortsButtonsForTheFrame) {
  Probe* a = Make("a");
  Probe* b = Make("b");
  SetFocus(a, &g.controller, 1);
  a->onButton = [&](ButtonID) { SetFocus(b, &g.controller, 1); };
  log.clear();
  Frame(0.05f, ButtonBit(kButtonConfirm) | ButtonBit(kButtonDown) | ButtonBit(kButtonEnd), 0);
  EXPECT_EQ(log, (Log{"a:button 1 pad 1", "a:lost(a,b,1)", "b:gained(a,b,1)"}));
}

TEST_F(ControllerTest, AHandlerThatRemovesItsElementIsNoticedEvenIfANewOneTakesItsPlace) {
  // The removed element's memory may go to a new element that then takes
  // the focus: the rest of the port's buttons must not reach that one.
  Probe* a = Make("a");
  SetFocus(a, &g.controller, 1);
  Probe* replacement = nullptr;
  a->onButton = [&](ButtonID) {
    a->Remove();
    replacement = Make("new");
    SetFocus(replacement, &g.controller, 1);
  };
  log.clear();
  Frame(0.05f, ButtonBit(kButtonConfirm) | ButtonBit(kButtonDown));
  EXPECT_EQ(std::count(log.begin(), log.end(), "new:button 6 pad 1"), 0);
  log.clear();
  Frame(0.05f, ButtonBit(kButtonDown));  // held: no new edge
  Frame(0.05f, ButtonBit(kButtonConfirm));
  EXPECT_EQ(log, (Log{"new:button 1 pad 1"}));
}

TEST_F(ControllerTest, TypedCharactersGoToTheSharedFocusInOrderAtMost32) {
  Probe* t = Make("t");
  std::string typed;
  for (int i = 0; i < 40; ++i) g.controller.PushTypedChar(char('A' + i % 26));
  // No shared focus yet: they wait.
  SetFocus(t, &g.controller, 1);
  g.controller.Update(0.05f);
  EXPECT_EQ(g.controller.waitingCount, 32);
  SetFocus(t, &g.controller, 0);
  log.clear();
  g.controller.Update(0.05f);
  for (const std::string& line : log) typed += line.back();
  EXPECT_EQ(typed, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF");
  EXPECT_EQ(g.controller.waitingCount, 0);
  // The ring goes on where it was.
  g.controller.PushTypedChar('x');
  log.clear();
  g.controller.Update(0.05f);
  EXPECT_EQ(log, (Log{"t:char x"}));
}

TEST_F(ControllerTest, SetFocusWithSlotMinusOneUsesThePadTheElementInherited) {
  root->pad = 3;
  Probe* t = Make("t");
  SetFocus(t, &g.controller, -1);
  EXPECT_EQ(g.controller.focus[3], t);
  // Focusing the focused element again runs both events.
  log.clear();
  SetFocus(t, &g.controller, 3);
  EXPECT_EQ(log, (Log{"t:lost(t,t,3)", "t:gained(t,t,3)"}));
  // Nothing without a controller, a context or an element.
  Controller_PC detached;
  SetFocus(t, &detached, 1);
  EXPECT_EQ(detached.focus[1], nullptr);
  SetFocus(nullptr, &g.controller, 1);
  SetFocus(t, nullptr, 1);
  // A pad beyond the slots is ignored rather than written past them.
  t->pad = 9;
  SetFocus(t, &g.controller, -1);
  EXPECT_EQ(g.controller.focus[3], t);
}

}  // namespace

// Keys and pad buttons through the real input poll into the front end's GUI
// controller: presses reach the focused elements with the right pad, held
// directions repeat on the controller's timing, releases are no events.
#include <gtest/gtest.h>

#include "frame/input_fixture.h"
#include "gui_fixture.h"
#include "support/fake_clock.h"

namespace {

using namespace QorGui;
using gui_fixture::Log;
using gui_fixture::Probe;
using platform::input::kKeyDown;
using platform::input::kKeyReturn;

// The log outlives the front end, whose teardown removes the probes.
struct LogHolder {
  Log log;
};

class ControllerPollTest : public LogHolder, public inputtest::InputTest {
 protected:
  testsupport::ScopedManualClock clock_{1000};
  Probe* Make(const char* name) {
    auto* p = new Probe(g_FEInterface->root, g_FEInterface->context, name, &log);
    p->swallow = true;
    p->logUpdates = false;
    return p;
  }
  // A poll and a GUI step of `seconds` (of real time), as the main loop
  // runs them.
  void Frame(float seconds) {
    clock_.AdvanceMs(uint32_t(seconds * 1000.0f + 0.5f));
    PollInput(false);
    g_FEInterface->UpdateGui(seconds);
  }
};

TEST_F(ControllerPollTest, KeysRepeatAndReleaseThroughThePoll) {
  sys_.AddKeyboard();
  Start();
  Probe* target = Make("t");
  SetFocus(target, g_FEInterface->controller, 1);  // the keyboard's port
  log.clear();

  // Down held in frames of 0.05 s: the press, then a repeat once it has
  // been held 0.4 s from the frame that saw it down (the ninth frame), then
  // every 0.1 s.
  sys_.SetKey(kKeyDown, true);
  int frame = 0;
  std::vector<int> delivered;
  for (; frame < 13; ++frame) {
    log.clear();
    Frame(0.05f);
    if (!log.empty()) delivered.push_back(frame);
    for (const std::string& line : log) EXPECT_EQ(line, "t:button 6 pad 1");
  }
  EXPECT_EQ(delivered, (std::vector<int>{0, 8, 10, 12}));
  // Released: nothing; pressed again: at once.
  sys_.SetKey(kKeyDown, false);
  log.clear();
  Frame(0.05f);
  EXPECT_TRUE(log.empty());
  sys_.SetKey(kKeyDown, true);
  Frame(0.05f);
  EXPECT_EQ(log, (Log{"t:button 6 pad 1"}));
  // Enter never repeats.
  sys_.SetKey(kKeyDown, false);
  sys_.SetKey(kKeyReturn, true);
  log.clear();
  for (int i = 0; i < 20; ++i) Frame(0.05f);
  EXPECT_EQ(log, (Log{"t:button 1 pad 1"}));
}

TEST_F(ControllerPollTest, APadButtonReachesTheSharedFocusAndItsPort) {
  sys_.AddKeyboard();
  const int pad = AddPad();
  Start();
  Probe* shared = Make("shared");
  Probe* mine = Make("port1");
  SetFocus(shared, g_FEInterface->controller, 0);
  SetFocus(mine, g_FEInterface->controller, 2);  // the pad's port 1
  log.clear();
  sys_.SetButton(pad, 0, true);
  Frame(0.05f);
  EXPECT_EQ(log, (Log{"shared:button 1 pad 0", "port1:button 1 pad 2"}));
  EXPECT_EQ(g_FEInterface->controller->currentPad, 1);
}

}  // namespace

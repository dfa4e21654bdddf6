// Engine.TextOut from a mission script: an event text queued in the whole
// screen's HUD behind what is already there.
#include <cstring>
#include <string>

#include "frame/script_budget.h"
#include "hud/countdown.h"
#include "hud/event_text.h"
#include "script_fixture.h"
#include "state/views.h"
#include "support/cpu_time.h"
#include "support/watchdog.h"

namespace {

using script_fixture::ScriptTest;

class TextOutTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    Views[0].ViewHud = HUDList{};
  }
  void TearDown() override {
    Views[0].ViewHud = HUDList{};
    ScriptMemoryLimit = kDefaultScriptMemoryLimit;
    ScriptTest::TearDown();
  }
  static HUDElement_Event* EventAt(HUDElement* e) {
    return e && e->Kind == kHudKindEvent ? static_cast<HUDElement_Event*>(e) : nullptr;
  }
};

TEST_F(TextOutTest, QueuesBehindTheCountdownAndTheEventsWithItsDelay) {
  HUDList& list = Views[0].ViewHud;
  ASSERT_TRUE(list.Insert(new HUDElement_Countdown(nullptr), nullptr));
  ASSERT_EQ(Run("Engine.TextOut('first')\nEngine.TextOut(42, 2)"), "");

  HUDElement_Event* first = EventAt(list.Head->Next);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->Text, "first");
  EXPECT_EQ(first->PhaseTime, 0.0f);
  HUDElement_Event* second = EventAt(first->Next);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second->Text, "42");  // a number is shown as its text
  EXPECT_EQ(second->PhaseTime, 2.0f);
  EXPECT_EQ(second->Next, nullptr);
  EXPECT_EQ(first->Closing, 1) << "the newer event closes the one ahead";
}

TEST_F(TextOutTest, TheWrongArgumentsShowNothing) {
  HUDList& list = Views[0].ViewHud;
  for (const char* call :
       {"Engine.TextOut()", "Engine.TextOut('a', 1, 2)", "Engine.TextOut({})", "Engine.TextOut(nil, 1)"}) {
    EXPECT_EQ(Run(call), "") << call;
    EXPECT_EQ(list.Head, nullptr) << call;
  }
  // A long text is cut to the event's 255 characters.
  ASSERT_EQ(Run("Engine.TextOut(string.rep('x', 400), 'soon')"), "");
  HUDElement_Event* event = EventAt(list.Head);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(std::strlen(event->Text), 255u);
  EXPECT_EQ(event->PhaseTime, 0.0f) << "a delay that is no number counts as 0";
}

// Engine.TextOut(text, 1e30) in a loop: the texts never start, and the
// HUD's queue keeps the newest kMaxWaitingEvents of them, told once in the
// log; the loop takes the thread well under the time a script may take (an
// unbounded queue made every call walk all the texts before it). What one
// call costs beside a queue of each length is bench_script_budget's
// BM_TextOutBehindWaitingTexts.
TEST_F(TextOutTest, ALoopOfTextsThatNeverStartKeepsTheQueueBounded) {
  testsupport::Watchdog watchdog(60.0, "Engine.TextOut in a loop");
  const double start = testsupport::ThreadCpuSeconds();
  const size_t charged = ScriptMemoryHeldBy(kHeldByHudTexts);
  ASSERT_EQ(Run("for i = 1, 100000 do Engine.TextOut('spam ' .. i, 1e30) end"), "");
  EXPECT_LT(testsupport::ThreadCpuSeconds() - start, 10.0);
  HUDList& list = Views[0].ViewHud;
  int n = 0;
  for (HUDElement* e = list.Head; e; e = e->Next, ++n)
    EXPECT_STREQ(EventAt(e)->Text, ("spam " + std::to_string(100000 - kMaxWaitingEvents + 1 + n)).c_str());
  EXPECT_EQ(n, kMaxWaitingEvents);
  EXPECT_EQ(ScriptMemoryHeldBy(kHeldByHudTexts), charged + size_t(n) * sizeof(HUDElement_Event));
  EXPECT_EQ(LogCount("the oldest of them, \"spam 1\", is dropped unshown"), 1u) << log_.substr(0, 2000);
  EXPECT_EQ(LogCount("is dropped unshown"), 1u);
}

// The texts are charged to the scripts' memory account: a text that would
// take it past the limit is not shown, told once in the log.
TEST_F(TextOutTest, ATextPastTheScriptsMemoryLimitIsRefused) {
  // Compiled before the limit is set: the calls take nothing of the state.
  ASSERT_EQ(Run("function Spam() for i = 1, 5 do Engine.TextOut('full', 1e30) end end"), "");
  ScriptMemoryLimit = ScriptMemoryHeld() + 3 * sizeof(HUDElement_Event);
  lua_getglobal(L(), "Spam");
  ASSERT_EQ(lua_pcall(L(), 0, 0, 0), 0) << lua_tostring(L(), -1);
  ScriptMemoryLimit = kDefaultScriptMemoryLimit;
  int n = 0;
  for (HUDElement* e = Views[0].ViewHud.Head; e; e = e->Next) ++n;
  EXPECT_EQ(n, 3);
  EXPECT_EQ(LogCount("Scripts' memory: the HUD text \"full\" would take what the scripts hold past"), 1u)
      << log_;
  Views[0].ViewHud.DeleteElements();
  EXPECT_EQ(ScriptMemoryHeldBy(kHeldByHudTexts), 0u);
}

}  // namespace

// Engine.TextOut from a mission script: an event text queued in the whole
// screen's HUD behind what is already there.
#include <cstring>

#include "hud/countdown.h"
#include "hud/event_text.h"
#include "script_fixture.h"
#include "state/views.h"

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

}  // namespace

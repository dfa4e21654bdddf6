/*
 * Runs the input poll on scripted devices and checks what each poll leaves in the shared state. A
 * test adds devices to sys_, starts input, scripts keys, axes or buttons, polls, and then reads
 * globals such as PlayerInput, InputDevices, KeyState and MouseState. Port p writes record and GUI
 * slot p + 1, so the keyboard on port 0 shows in slot 1 and the first pad in slot 2; record 0
 * follows the port chosen with SelectInputPort. Devices are added before input starts, and a
 * scripted change shows only after the next poll. The ForceFeedback tests read back what the poll
 * sent to a wheel's effects.
 */
#include <gtest/gtest.h>

#include <string>

#include "input_fixture.h"
#include "state/engine_link.h"

using namespace platform::input;
using inputtest::InputTest;

namespace {

// Bits of the GUI word. They combine when several buttons are held, so the tests compare the whole
// word.
constexpr uint32_t kGuiUp = 0x20, kGuiRight = 0x10, kGuiConfirm = 0x2, kGuiBack = 0x4;

class InputPoll : public InputTest {};

TEST_F(InputPoll, KeyboardAndTwoPadsFillPortsRecordsAndGuiSlots) {
  sys_.AddMouse();
  // The returned values only address the scripted system; ports and records are checked by their
  // own indices below.
  int pad1 = AddPad("Pad One");
  sys_.AddKeyboard();  // the keyboard takes port 0 wherever it is enumerated
  int pad2 = AddPad("Pad Two");
  ASSERT_TRUE(InitInput());

  EXPECT_EQ(InputDevices[0].kind, 0);
  EXPECT_STREQ(InputDevices[0].instance.instanceName, "Keyboard");
  EXPECT_STREQ(InputDevices[1].instance.instanceName, "Pad One");
  EXPECT_STREQ(InputDevices[2].instance.instanceName, "Pad Two");
  EXPECT_EQ(InputDevices[1].kind, 1);
  EXPECT_EQ(InputDevices[3].device, nullptr);

  // The ports are taken over at the second poll.
  PollInput(false);
  // One poll is not enough, which is why the tests that start input by hand poll twice.
  EXPECT_FALSE(PlayerInput[1].present);
  PollInput(false);
  for (int p = 0; p < 3; ++p) EXPECT_TRUE(PlayerInput[p + 1].present) << p;
  EXPECT_FALSE(PlayerInput[4].present);

  sys_.SetKey(kKeyUp, true);
  sys_.SetButton(pad1, 0, true);
  sys_.SetButton(pad1, 1, true);
  // POV angles are hundredths of a degree clockwise from up, so 9000 is right.
  sys_.SetPov(pad2, 0, 9000);
  Poll();
  // Port p writes slot p + 1; slot 0 belongs to the shared focus.
  EXPECT_EQ(GuiWord(0), 0u);
  EXPECT_EQ(GuiWord(1), kGuiUp);
  // Pad buttons 0 and 1 are confirm and back: 0x2 | 0x4 = 0x6.
  EXPECT_EQ(GuiWord(2), kGuiConfirm | kGuiBack);
  EXPECT_EQ(GuiWord(3), kGuiRight);
  EXPECT_EQ(GuiWord(4), 0u);
  // Keyboard navigation reaches every port; the POV only its own.
  EXPECT_EQ(PlayerInput[1].navigation, kNavUp);
  EXPECT_EQ(PlayerInput[2].navigation, kNavUp);
  EXPECT_EQ(PlayerInput[3].navigation, kNavUp | kNavRight);
  // Nothing was held in the poll before, so every direction held now also counts as changed.
  EXPECT_EQ(PlayerInput[3].navigationChanged, kNavUp | kNavRight);
  // Any of the first 16 buttons sets bit 30 of its port.
  EXPECT_TRUE(PlayerInput[2].actions & kActionBitAnyButton);
  EXPECT_FALSE(PlayerInput[3].actions & kActionBitAnyButton);
  EXPECT_FALSE(PlayerInput[1].actions & kActionBitAnyButton);
}

TEST_F(InputPoll, KeyboardGuiWordAndPollBits) {
  sys_.AddKeyboard();
  Start();
  // Each row holds one key alone and compares the whole word, so a stray extra bit fails too.
  // Space is the one key with two bits: 0x3 is confirm (0x2) plus 0x1.
  struct Case {
    uint8_t key;
    uint32_t gui;
  } cases[] = {{kKeySpace, 0x3}, {kKeyReturn, 0x2}, {kKeyEscape, 0x4}, {kKeyBack, 0x4},
               {kKeyX, 0x80},    {kKeyZ, 0x100},    {kKeyY, 0x100},    {kKeyDelete, 0x800},
               {kKeyEnd, 0x400}, {kKeyHome, 0x200}, {kKeyLeft, 0x8},   {kKeyDown, 0x40}};
  for (const Case& c : cases) {
    // Without this the previous row's key would stay down and add its bits to the word.
    sys_.ReleaseAllKeys();
    sys_.SetKey(c.key, true);
    Poll();
    EXPECT_EQ(GuiWord(1), c.gui) << int(c.key);
  }
  sys_.ReleaseAllKeys();
  sys_.SetKey(kKeyEscape, true);
  sys_.SetKey(kKeyV, true);
  sys_.SetKey(kKeyQ, true);
  Poll();
  EXPECT_EQ(PlayerInput[1].actions & (kActionBitEscape | kActionBitV), kActionBitEscape | kActionBitV);
  EXPECT_FLOAT_EQ(PlayerInput[1].extraValue, 0.7f);
  // Q is still down here, so the value flips from 0.7 to -0.7 instead of cancelling to 0.
  sys_.SetKey(kKeyW, true);
  Poll();
  EXPECT_FLOAT_EQ(PlayerInput[1].extraValue, -0.7f);  // W wins
  sys_.ReleaseAllKeys();
  Poll();
  EXPECT_EQ(PlayerInput[1].actions, 0u);
  // The changed bits report releases as well: the actions are 0 now, but both bits were set in the
  // poll before.
  EXPECT_EQ(PlayerInput[1].actionsChanged & (kActionBitEscape | kActionBitV), kActionBitEscape | kActionBitV);
  EXPECT_EQ(PlayerInput[1].extraValue, 0.0f);
}

// Steering from bindings 0 and 1, with direct axes and no dead zone.
TEST_F(InputPoll, SteeringPairRules) {
  sys_.AddKeyboard();
  int pad = AddPad();
  Start();
  SetMode(1, 1, 0);
  // One row gives the two steering bindings, the axis values x and y, and the result. Both
  // bindings on axis 0 at 0.25 give 0.25, not 0.5, while separate axes at 0.25 and 0.5 give 0.75.
  struct Case {
    const char* what;
    int16_t leftType, leftIndex, rightType, rightIndex;
    float x, y;
    float steering;
  } cases[] = {
      {"same axis counts once", kBindAxis, 0, kBindAxis, 0, 0.25f, 0.0f, 0.25f},
      {"same axis full left", kBindAxis, 0, kBindAxis, 0, -1.0f, 0.0f, -1.0f},
      {"two axes add", kBindAxis, 0, kBindAxis, 1, 0.25f, 0.5f, 0.75f},
      {"one axis, one unbound", kBindAxis, 1, kBindUnbound, 0, 0.0f, -0.5f, -0.5f},
  };
  for (const Case& c : cases) {
    Bind(1, 0, c.leftType, 1, c.leftIndex);
    Bind(1, 1, c.rightType, 1, c.rightIndex);
    // Both axes are set for every row, so no value is left over from the row before.
    sys_.SetAxis(pad, 0, c.x);
    sys_.SetAxis(pad, 1, c.y);
    Poll();
    EXPECT_NEAR(PlayerInput[2].steering, c.steering, 1e-4) << c.what;
  }

  // One key each: both held cancel out.
  Bind(0, 0, kBindButton, 0, kKeyLeft);
  Bind(0, 1, kBindButton, 0, kKeyRight);
  sys_.SetKey(kKeyLeft, true);
  sys_.SetKey(kKeyRight, true);
  // Twenty polls are more than a key ramp needs, so the 0 is a real cancellation and not a ramp
  // that has barely begun.
  Poll(20);
  EXPECT_EQ(PlayerInput[1].steering, 0.0f);
}

TEST_F(InputPoll, PedalPairRules) {
  sys_.AddKeyboard();
  int pad = AddPad();
  Start();
  SetMode(1, 1, 0);
  // With both pedals on one axis the sign picks the pedal: -0.6 gives throttle 0.6 and 0.3 gives
  // brake 0.3. On separate axes a pedal rests at 1 and is full at -1, so its value is (1 - a) / 2,
  // and an axis at 0.0 gives 0.5.
  struct Case {
    const char* what;
    int16_t throttleAxis, brakeAxis;
    float a1, a2;
    float throttle, brake;
  } cases[] = {
      {"combined axis, throttle side", 2, 2, -0.6f, 0, 0.6f, 0.0f},
      {"combined axis, brake side", 2, 2, 0.3f, 0, 0.0f, 0.3f},
      {"combined axis at rest", 2, 2, 0.0f, 0, 0.0f, 0.0f},
      {"pedals at rest", 1, 3, 1.0f, 1.0f, 0.0f, 0.0f},
      {"pedals pressed", 1, 3, -1.0f, 0.0f, 1.0f, 0.5f},
  };
  for (const Case& c : cases) {
    Bind(1, 2, kBindAxis, 1, c.throttleAxis);
    Bind(1, 3, kBindAxis, 1, c.brakeAxis);
    sys_.SetAxis(pad, c.throttleAxis, c.a1);
    // On a combined axis a2 would overwrite a1, and the -0.6 of the first row would become 0.
    if (c.brakeAxis != c.throttleAxis) sys_.SetAxis(pad, c.brakeAxis, c.a2);
    Poll();
    EXPECT_NEAR(PlayerInput[2].throttle, c.throttle, 1e-4) << c.what;
    EXPECT_NEAR(PlayerInput[2].brake, c.brake, 1e-4) << c.what;
  }
}

TEST_F(InputPoll, DeadZoneTable) {
  sys_.AddKeyboard();
  int pad = AddPad();
  Start();
  // Both steering bindings use the same axis, which counts once, so steering is that axis after
  // the dead zone.
  Bind(1, 0, kBindAxis, 1, 0);
  Bind(1, 1, kBindAxis, 1, 0);
  // The dead zone is a percentage, and the range beyond it is stretched back to 0..1: at 10, 0.55
  // gives (0.55 - 0.10) / 0.90 = 0.5. A negative value works like 0, and 150 becomes 99, so 0.995
  // gives 0.005 / 0.01 = 0.5.
  struct Case {
    int32_t deadZone;
    float axis, steering;
  } cases[] = {
      {10, 0.05f, 0.0f}, {10, 0.55f, 0.5f}, {10, -0.55f, -0.5f}, {10, -0.05f, 0.0f},
      {0, 0.05f, 0.05f}, {-5, 0.3f, 0.3f},  {150, 0.995f, 0.5f},  // capped at 99
  };
  for (const Case& c : cases) {
    SetMode(1, 1, c.deadZone);
    sys_.SetAxis(pad, 0, c.axis);
    Poll();
    // The tolerance is wide because a dead zone of 99 magnifies any rounding of the axis a
    // hundredfold.
    EXPECT_NEAR(PlayerInput[2].steering, c.steering, 2e-3) << c.deadZone << " " << c.axis;
  }
}

TEST_F(InputPoll, KeyRampAndSteeringReversal) {
  sys_.AddKeyboard();
  Start();
  // The test sets no bindings; it depends on this mode, in which the arrow keys steer and
  // accelerate by themselves.
  ASSERT_EQ(InputPorts[0].useMode, 0);
  sys_.SetKey(kKeyRight, true);
  sys_.SetKey(kKeyUp, true);
  // Each poll adds one eighth, so the eighth reaches exactly 1.
  for (int i = 1; i <= 8; ++i) {
    Poll();
    EXPECT_FLOAT_EQ(PlayerInput[1].steering, 0.125f * float(i)) << i;
  }
  EXPECT_EQ(PlayerInput[1].steering, 1.0f);  // full after 0.125 s
  EXPECT_EQ(PlayerInput[1].throttle, 1.0f);

  // Reversing jumps to 0 first, then ramps; the pedals have no such jump.
  sys_.SetKey(kKeyRight, false);
  sys_.SetKey(kKeyLeft, true);
  sys_.SetKey(kKeyUp, false);
  // Steering goes from 1 to 0 and takes one step left in the same poll, giving -0.125. The
  // throttle only takes one step down, from 1 to 0.875.
  Poll();
  EXPECT_FLOAT_EQ(PlayerInput[1].steering, -0.125f);
  EXPECT_FLOAT_EQ(PlayerInput[1].throttle, 0.875f);

  // The ramp step scales with FrameTime, so a zero frame time gives a zero step even with the key
  // held.
  FrameTime = 0.0f;
  Poll();
  EXPECT_FLOAT_EQ(PlayerInput[1].steering, -0.125f);  // a paused frame does not move it
}

TEST_F(InputPoll, AxisActionHysteresisAndSign) {
  sys_.AddKeyboard();
  int pad = AddPad();
  Start();
  Bind(1, 9, kBindAxis, 1, 3);      // bit 0 on RX, positive side
  Bind(1, 10, kBindAxis, 1, 4, 1);  // bit 1 on RY, negative side
  // The steps run in order and each depends on the state left by the one before. An axis at 0.45
  // does not switch an action on, but 0.55 does; once on, it holds at 0.45 and 0.41 and drops at
  // 0.35. After that 0.45 is too little again. For RY only negative values count, so 0.6 switches
  // bit 1 off.
  struct Step {
    float rx, ry;
    bool bit0, bit1;
  } steps[] = {
      {0.45f, 0, false, false},   {0.55f, -0.55f, true, true}, {0.45f, -0.45f, true, true},
      {0.41f, 0.6f, true, false}, {0.35f, 0, false, false},    {0.45f, 0, false, false},
  };
  for (const Step& s : steps) {
    sys_.SetAxis(pad, 3, s.rx);
    sys_.SetAxis(pad, 4, s.ry);
    Poll();
    EXPECT_EQ(bool(PlayerInput[2].actions & 1), s.bit0) << s.rx;
    EXPECT_EQ(bool(PlayerInput[2].actions & 2), s.bit1) << s.ry;
  }
}

TEST_F(InputPoll, PovRules) {
  sys_.AddKeyboard();
  int pad = AddPad();
  Start();
  Bind(1, 9, kBindPov, 1, 1);  // bit 0 on POV right
  // Navigation and the bound action accept diagonals, but the GUI word needs a single direction:
  // 4500 sets up and right in navigation and leaves the GUI word 0. The value 35999 is just short
  // of a full turn and must still read as up.
  struct Case {
    uint32_t pov;
    uint32_t navigation;
    uint32_t gui;
    bool right;
  } cases[] = {
      {4500, kNavUp | kNavRight, 0, true},  // a diagonal: two directions, no menu button
      {9000, kNavRight, kGuiRight, true},  {13500, kNavRight | kNavDown, 0, true}, {0, kNavUp, kGuiUp, false},
      {35999, kNavUp, kGuiUp, false},      {27000, kNavLeft, 0x8, false},          {0xFFFFFFFF, 0, 0, false},
      {0x0000FFFF, 0, 0, false},  // centred by its low word
  };
  for (const Case& c : cases) {
    sys_.SetPov(pad, 0, c.pov);
    Poll();
    EXPECT_EQ(PlayerInput[2].navigation, c.navigation) << c.pov;
    EXPECT_EQ(GuiWord(2), c.gui) << c.pov;
    EXPECT_EQ(bool(PlayerInput[2].actions & 1), c.right) << c.pov;
  }
}

TEST_F(InputPoll, MouseCursorModeKeepsTypingKeysFromDriving) {
  sys_.AddKeyboard();
  Start();
  SetMode(0, 1, 0);
  Bind(0, 0, kBindButton, 0, kKeyA);
  Bind(0, 1, kBindButton, 0, kKeyD);
  Bind(0, 2, kBindButton, 0, kKeyUp);
  // In this mode D already reads as released in KeyState, so its binding has nothing to act on.
  MouseCursorMode = true;
  sys_.SetKey(kKeyD, true);
  sys_.SetKey(kKeyUp, true);
  Poll(10);
  EXPECT_EQ(KeyState[kKeyD], 0);
  EXPECT_EQ(PlayerInput[1].steering, 0.0f);
  EXPECT_EQ(PlayerInput[1].throttle, 1.0f);  // the arrows are not typing keys
  // D has been held in the script all along, so it steers again without a new key press.
  MouseCursorMode = false;
  Poll(10);
  EXPECT_EQ(PlayerInput[1].steering, 1.0f);
}

TEST_F(InputPoll, MapScreenKeepsNavigationKeysFromBinding6) {
  sys_.AddKeyboard();
  Start();
  // Binding 6 sets action bit 18 and binding 7 sets bit 7. Both get an arrow key, to show that the
  // map screen holds back binding 6 and leaves binding 7 working.
  Bind(0, 6, kBindButton, 0, kKeyUp);
  Bind(0, 7, kBindButton, 0, kKeyDown);
  sys_.SetKey(kKeyUp, true);
  sys_.SetKey(kKeyDown, true);
  EngineLink.MapScreen = 1;
  Poll();
  EXPECT_FALSE(PlayerInput[1].actions & (1u << 18));
  EXPECT_TRUE(PlayerInput[1].actions & (1u << 7));
  EngineLink.MapScreen = 0;
  Poll();
  EXPECT_TRUE(PlayerInput[1].actions & (1u << 18));
}

TEST_F(InputPoll, ActiveRecordFollowsSelectedPort) {
  sys_.AddKeyboard();
  int pad = AddPad();
  Start();
  sys_.SetButton(pad, 5, true);
  Poll();
  // Until a port is selected, record 0 stays empty although the pad has a button down.
  EXPECT_EQ(ActivePort, -1);
  EXPECT_FALSE(PlayerInput[0].present);
  EXPECT_EQ(PlayerInput[0].actions, 0u);

  SelectInputPort(1);
  EXPECT_EQ(ActivePort, 1);
  EXPECT_EQ(PreferredPort, 1);
  // The button is still held, so after this poll record 0 carries the same action bits as the
  // record of port 1.
  Poll();
  EXPECT_TRUE(PlayerInput[0].present);
  EXPECT_EQ(PlayerInput[0].actions, PlayerInput[2].actions);
  EXPECT_TRUE(PlayerInput[0].actions & kActionBitAnyButton);

  SelectInputPort(3);  // no device there: port 0
  EXPECT_EQ(ActivePort, 0);
  SelectInputPort(9);  // ignored
  EXPECT_EQ(ActivePort, 0);
}

TEST_F(InputPoll, UnpluggedControllerReportsLostAndComesBack) {
  sys_.AddKeyboard();
  int pad = AddPad();
  Start();
  SetMode(1, 1, 0);
  // Port 1 is made the active one so that losing the pad also shows in record 0.
  SelectInputPort(1);
  sys_.SetAxis(pad, 0, 0.8f);
  sys_.SetButton(pad, 0, true);
  Poll();
  EXPECT_NEAR(PlayerInput[2].steering, 0.8f, 1e-4);
  EXPECT_EQ(GuiWord(2), kGuiConfirm);

  sys_.Unplug(pad);
  Poll();
  EXPECT_FALSE(InputDevices[1].connected);
  EXPECT_FALSE(PlayerInput[2].present);
  EXPECT_FALSE(PlayerInput[0].present);
  EXPECT_EQ(PlayerInput[2].steering, 0.0f);  // no steering stays held
  EXPECT_EQ(PlayerInput[2].actions, 0u);
  // Losing the pad counts as releasing its buttons: the actions are 0, and the bit held before is
  // reported as changed.
  EXPECT_TRUE(PlayerInput[2].actionsChanged & kActionBitAnyButton);
  EXPECT_EQ(GuiWord(2), 0u);
  EXPECT_TRUE(PlayerInput[1].present);  // the keyboard goes on

  sys_.Replug(pad);
  // One poll brings the port back, and the script still holds the axis at 0.8.
  Poll();
  EXPECT_TRUE(InputDevices[1].connected);
  EXPECT_TRUE(PlayerInput[2].present);
  EXPECT_NEAR(PlayerInput[2].steering, 0.8f, 1e-4);
}

TEST_F(InputPoll, LostAcquisitionIsRecoveredInTheSameRead) {
  sys_.AddKeyboard();
  int pad = AddPad();
  Start();
  // Starting has already acquired the pad, so only the difference from this count matters.
  int before = sys_.AcquireCount(pad);
  sys_.DropAcquisition(pad);
  sys_.SetButton(pad, 2, true);
  Poll();
  EXPECT_EQ(sys_.AcquireCount(pad), before + 1);
  EXPECT_TRUE(InputDevices[1].connected);
  // The press was scripted after the acquisition was dropped, so seeing it proves that the same
  // poll acquired the pad again and read it.
  EXPECT_EQ(ControllerStates[1].buttons[2], 0x80);
}

TEST_F(InputPoll, MouseMovementAndButtons) {
  sys_.AddKeyboard();
  sys_.AddMouse();
  Start();
  sys_.MoveMouse(5, -3, 120);
  sys_.SetMouseButton(0, true);
  sys_.SetMouseButton(3, true);
  Poll();
  EXPECT_EQ(MouseState.x, 5.0f);
  EXPECT_EQ(MouseState.y, -3.0f);
  EXPECT_EQ(MouseState.wheel, 120.0f);
  // Buttons 0 and 3 give bits 0 and 3: 0x1 | 0x8 = 0x9.
  EXPECT_EQ(MouseState.buttons, 0x9u);
  Poll();
  EXPECT_EQ(MouseState.x, 0.0f);  // movement since the last poll
}

TEST_F(InputPoll, WithoutInputSystemPollsKeepRecordsCleared) {
  std::string log;
  DebugLogSetCapture([&](std::string_view l) { log.append(l); });
  InstallInputSystemFailure("no devices here");
  EXPECT_FALSE(InitInput());
  InstallInputSystemFailure("");
  EXPECT_NE(log.find("DirectInput8Create(): no devices here\n"), std::string::npos);
  KeyboardMessages.KeyEvent = true;
  PollInput(false);
  // A second poll is included because that is the one that would take over the ports.
  PollInput(false);
  EXPECT_FALSE(KeyboardMessages.KeyEvent);  // the poll clears what the window procedure saw
  for (const PlayerInputRecord& r : PlayerInput) EXPECT_FALSE(r.present);
}

TEST_F(InputPoll, ReadOnlyPollReadsDevicesOnly) {
  sys_.AddKeyboard();
  Start();
  sys_.SetKey(kKeyRight, true);
  // With true the poll refreshes the key state but leaves the player records alone, so the held
  // key neither steers nor navigates.
  PollInput(true);
  EXPECT_EQ(KeyState[kKeyRight], 0x80);
  EXPECT_EQ(PlayerInput[1].steering, 0.0f);
  EXPECT_EQ(PlayerInput[1].navigation, 0u);
}

class ForceFeedback : public InputTest {
 protected:
  // Sets pad_, which Fb() needs to find the feedback record. The keyboard takes port 0, so the
  // wheel is InputDevices[1] and its record is PlayerInput[2].
  void StartWithWheel() {
    sys_.AddKeyboard();
    pad_ = AddPad("Wheel", MakeDevType(kDevTypeDriving, kDrivingDualPedals), true);
    Start();
  }
  ScriptedInputSystem::FeedbackRecord& Fb() { return sys_.Feedback(pad_); }
  int pad_ = -1;
};

TEST_F(ForceFeedback, StartsWithEffectsAndAutoCentreOff) {
  StartWithWheel();
  InputDevice& d = InputDevices[1];
  EXPECT_TRUE(d.forceFeedbackCapable);
  EXPECT_EQ(d.forceFeedbackWanted, 1);
  EXPECT_TRUE(d.forceFeedbackActive);
  EXPECT_TRUE(PlayerInput[2].forceFeedbackActive);
  EXPECT_FALSE(Fb().autoCenter);
  EXPECT_TRUE(Fb().constant.exists);
  EXPECT_TRUE(Fb().constant.playing);
  EXPECT_TRUE(Fb().sine.exists);
  // Both effects are created at the start, but the sine stays stopped until there is a rumble to
  // play.
  EXPECT_FALSE(Fb().sine.playing);
}

TEST_F(ForceFeedback, ForceIsTheMeanOfTwoStepsAndRumbleWaitsForAQuietPoll) {
  StartWithWheel();
  InputDevice& d = InputDevices[1];
  // The force sent is the mean of the previous and the new target, scaled to 10000: (0 + 0.5) / 2
  // gives 2500, and then (0.5 + 1) / 2 gives 7500.
  d.forceTarget = 0.5f;
  Poll();
  EXPECT_EQ(Fb().constant.magnitude, 2500);
  d.forceTarget = 3.0f;  // clamped to 1
  Poll();
  EXPECT_EQ(Fb().constant.magnitude, 7500);

  // A rumble change in a poll that sent the force goes out in the next poll,
  // which leaves the force out.
  int forceSets = Fb().constant.parameterSets;
  d.rumbleTarget = 0.4f;
  Poll();
  EXPECT_EQ(Fb().constant.parameterSets, forceSets + 1);
  EXPECT_EQ(Fb().sine.parameterSets, 0);
  EXPECT_TRUE(d.deferFlag);
  Poll();
  EXPECT_EQ(Fb().constant.parameterSets, forceSets + 1);
  EXPECT_TRUE(Fb().sine.playing);
  // Rumble is not averaged: 0.4 * 10000 = 4000 goes out at once.
  EXPECT_EQ(Fb().sine.magnitude, 4000);
  Poll();
  EXPECT_EQ(Fb().constant.parameterSets, forceSets + 2);
  EXPECT_EQ(Fb().sine.parameterSets, 1);  // unchanged rumble: nothing sent

  d.rumbleTarget = 0.0f;
  // Stopping the rumble takes a single poll here, where starting it took two.
  Poll();
  EXPECT_FALSE(Fb().sine.playing);
}

TEST_F(ForceFeedback, StoppedForceIsRestarted) {
  StartWithWheel();
  // Stops the effect on the device side only, with no target changed, so the poll has to notice it
  // by itself.
  Fb().constant.playing = false;
  Poll();
  EXPECT_TRUE(Fb().constant.playing);
}

TEST_F(ForceFeedback, SwitchedOffTakesEffectsDown) {
  StartWithWheel();
  // Clearing the wish is enough: the next poll removes both effects and gives the wheel its
  // auto-centre back.
  InputDevices[1].forceFeedbackWanted = 0;
  Poll();
  EXPECT_FALSE(InputDevices[1].forceFeedbackActive);
  EXPECT_TRUE(Fb().autoCenter);
  EXPECT_FALSE(Fb().constant.exists);
  EXPECT_FALSE(Fb().sine.exists);
}

TEST_F(ForceFeedback, FailedConstantForceSwitchesForceFeedbackOff) {
  sys_.AddKeyboard();
  pad_ = AddPad("Wheel", MakeDevType(kDevTypeDriving, kDrivingDualPedals), true);
  // This has to be set before Start(), whose polls create the effects.
  Fb().failConstant = true;
  Start();
  // The first poll created the sine, failed the constant force and switched
  // "UseFF" off; the second took it all down again.
  EXPECT_EQ(InputDevices[1].forceFeedbackWanted, 0);
  EXPECT_FALSE(InputDevices[1].forceFeedbackActive);
  EXPECT_TRUE(Fb().autoCenter);
}

TEST_F(ForceFeedback, WithoutConstantForceRumbleGoesOutAtOnce) {
  sys_.AddKeyboard();
  pad_ = AddPad("Wheel", MakeDevType(kDevTypeDriving, kDrivingDualPedals), true);
  Start();
  InputDevice& d = InputDevices[1];
  // With no constant force to send, the force target of 1 takes up no poll and the rumble need not
  // wait: 0.25 * 10000 = 2500.
  d.constantForce.reset();
  d.rumbleTarget = 0.25f;
  d.forceTarget = 1.0f;
  Poll();
  EXPECT_EQ(Fb().sine.magnitude, 2500);
  EXPECT_TRUE(Fb().sine.playing);
}

}  // namespace

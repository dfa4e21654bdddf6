/*
 * Runs the platform input layer against a real SDL, with hardware replaced by virtual joysticks
 * and by events pushed into SDL's queue. Tests go through the fixture: attach a virtual device,
 * find it by name in the enumeration, open and acquire it, change its raw state through SDL, then
 * read it back as axes, buttons and hats. The fixture owns the input system and the opened
 * devices, so the raw device pointers in the tests are borrowed. The key tables and the device
 * type mapping are plain functions and are checked without a device.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/input/input_system.h"
#include "platform/input/keys.h"
#include "platform/input/sdl_input.h"

using namespace platform::input;

namespace {

// The cases pin both directions at once: scancode to code, and code to display name. Values
// outside the table, such as a negative scancode or a code above 255, must give 0 or null instead
// of reading past it.
TEST(InputKeys, OneTableForCodesScancodesAndNames) {
  struct Case {
    SDL_Scancode scancode;
    uint8_t code;
    const char* name;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, kKeyEscape, "Esc"},
      {SDL_SCANCODE_A, kKeyA, "A"},
      {SDL_SCANCODE_LEFT, kKeyLeft, "Left"},
      {SDL_SCANCODE_LSHIFT, kKeyLShift, "Left Shift"},
      {SDL_SCANCODE_KP_ENTER, kKeyNumpadEnter, "Num Enter"},
      {SDL_SCANCODE_F1, kKeyF1, "F1"},
      {SDL_SCANCODE_RALT, kKeyRAlt, "Right Alt"},
      {SDL_SCANCODE_PAGEDOWN, kKeyNext, "Page Down"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyCodeFromSdlScancode(c.scancode), c.code) << c.name;
    EXPECT_STREQ(KeyName(c.code), c.name);
  }
  EXPECT_EQ(KeyName(0), nullptr);  // code 0 names no key
  EXPECT_EQ(KeyName(300), nullptr);
  EXPECT_EQ(KeyCodeFromSdlScancode(-1), 0);
  EXPECT_EQ(KeyCodeFromSdlScancode(SDL_NUM_SCANCODES), 0);
  // Every scancode that has a code has its own.
  std::set<uint8_t> codes;
  int mapped = 0;
  // Walks the whole scancode range, so a new table entry that reuses a code fails at the insert,
  // and one without a name fails right after it.
  for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
    uint8_t c = KeyCodeFromSdlScancode(s);
    if (!c) continue;
    ++mapped;
    EXPECT_TRUE(codes.insert(c).second) << s;
    EXPECT_NE(KeyName(c), nullptr);
  }
  // Keeps the loop from passing on an empty table, where no scancode would reach the checks.
  EXPECT_GT(mapped, 100);
}

// Holds the latest strengths SDL sent to the two motors, so a test compares the present level
// after a call and not a history.
struct RumbleLog {
  uint16_t low = 0, high = 0;
  int calls = 0;
};

// SDL hands back the descriptor's userdata as the first argument, which is how the log is reached
// without a global. Returning 0 reports success to SDL.
int SDLCALL RecordRumble(void* user, Uint16 low, Uint16 high) {
  auto* log = static_cast<RumbleLog*>(user);
  log->low = low;
  log->high = high;
  ++log->calls;
  return 0;
}

// Gives each test a new input system. Devices are kept here and not in the tests, so a pointer
// from Open stays good until TearDown.
class SdlInput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    system_ = CreateSdlInputSystem(&error);
    ASSERT_TRUE(system_) << error;
  }
  void TearDown() override {
    // Devices go before the system that created them, so none outlives it.
    devices_.clear();
    system_.reset();
  }

  // Describes a pad with the six axes and fifteen buttons of SDL's game controller order: axes 4
  // and 5 are the triggers, button 9 is the left shoulder and 11 to 14 are the d-pad. The zeroed
  // descriptor leaves unused callbacks null.
  static SDL_VirtualJoystickDesc Pad360(RumbleLog* rumble = nullptr) {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = 6;
    d.nbuttons = 15;
    d.vendor_id = 0x045E;
    d.product_id = 0x028E;
    d.name = "Virtual 360";
    // Without a log there is no rumble callback, and the pad is then expected to report no force
    // feedback.
    if (rumble) {
      d.userdata = rumble;
      d.Rumble = RecordRumble;
    }
    return d;
  }
  // The axis count is the parameter because the wheel's subtype is derived from it. Four buttons
  // and one hat give the tests a last valid index to step past.
  static SDL_VirtualJoystickDesc Wheel(int axes) {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_WHEEL;
    d.naxes = uint16_t(axes);
    d.nbuttons = 4;
    d.nhats = 1;
    d.name = "Virtual Wheel";
    return d;
  }

  std::vector<DeviceInstance> Enumerate() {
    std::vector<DeviceInstance> out(kMaxEnumeratedDevices);
    // The buffer starts at the maximum size and is cut to the count that EnumDevices returns.
    out.resize(size_t(system_->EnumDevices(out.data(), kMaxEnumeratedDevices)));
    return out;
  }

  // The enumerated device of that name (the n-th of them).
  DeviceInstance Find(const char* name, int n = 0) {
    // The right side of && runs only on a name match, so n counts matching devices alone. With n =
    // 1 the first match compares 1 with 0 and lowers n, and the second match is returned.
    for (const DeviceInstance& d : Enumerate())
      if (std::strcmp(d.instanceName, name) == 0 && n-- == 0) return d;
    // A fatal assertion cannot be used in a function that returns a value, so this records the
    // failure and hands back a default instance.
    ADD_FAILURE() << "no device " << name;
    return {};
  }

  // Returns null when no device was created, so callers assert on the result before using it.
  // Growing the vector moves the owning pointers but not the devices, so earlier results stay
  // valid.
  Device* Open(const DeviceInstance& inst) {
    devices_.push_back(system_->CreateDevice(inst.instanceGuid));
    Device* d = devices_.back().get();
    if (d) {
      EXPECT_EQ(d->Acquire(), Result::kOk);
    }
    return d;
  }

  // Polls first, because values set on a virtual joystick show up only after SDL updates its
  // joysticks.
  static JoystickState Read(Device* d) {
    d->Poll();
    JoystickState s;
    EXPECT_EQ(d->GetJoystickState(&s), Result::kOk);
    return s;
  }

  static std::string GuidText(const Guid& g) {
    char buf[64];
    // The eight trailing bytes are printed singly, with a dash after the second. The text takes 38
    // characters, well within the buffer.
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2,
                  g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                  g.data4[7]);
    return buf;
  }

  std::unique_ptr<InputSystem> system_;
  std::vector<std::unique_ptr<Device>> devices_;
};

TEST_F(SdlInput, KeyboardAndMouseComeFirstWithSystemGuids) {
  std::vector<DeviceInstance> all = Enumerate();
  // Fatal, since the lines below index the first two entries.
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0].instanceGuid, kSysKeyboardGuid);
  EXPECT_EQ(DevTypeOf(all[0].devType), kDevTypeKeyboard);
  EXPECT_EQ(all[1].instanceGuid, kSysMouseGuid);
  EXPECT_EQ(DevTypeOf(all[1].devType), kDevTypeMouse);
}

// No Poll is called here, so the state reads themselves have to take in the queued events. The
// keyboard is read first, and the mouse events queued beside its key must still reach the mouse.
TEST_F(SdlInput, QueuedEventsDriveKeyboardAndMouse) {
  Device* keyboard = Open(Find("Keyboard"));
  Device* mouse = Open(Find("Mouse"));
  ASSERT_TRUE(keyboard && mouse);
  // Takes the event by value, so the caller can change and push the same one again. SDL_PushEvent
  // returns 1 when the event was queued, 0 when it was filtered out.
  auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); };
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_LEFT;
  push(key);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.xrel = 3;
  motion.motion.yrel = -2;
  push(motion);
  push(motion);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  push(wheel);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.button = SDL_BUTTON_RIGHT;
  push(button);

  uint8_t keys[256];
  ASSERT_EQ(keyboard->GetKeyboardState(keys), Result::kOk);
  EXPECT_EQ(keys[kKeyLeft], 0x80);
  EXPECT_EQ(keys[kKeyRight], 0);
  MouseSample m;
  ASSERT_EQ(mouse->GetMouseState(&m), Result::kOk);
  // The two queued motions add up: 3 + 3 = 6 and -2 - 2 = -4. One wheel step reads as 120.
  EXPECT_EQ(m.x, 6);
  EXPECT_EQ(m.y, -4);
  EXPECT_EQ(m.z, 120);
  // SDL numbers the right button 3, after the middle one, while the sample keeps it at index 1.
  // Subtracting one from SDL's number would give the wrong slot.
  EXPECT_EQ(m.buttons[1], 0x80);
  ASSERT_EQ(mouse->GetMouseState(&m), Result::kOk);
  EXPECT_EQ(m.x, 0);  // movement is reported once

  key.type = SDL_KEYUP;
  push(key);
  ASSERT_EQ(keyboard->GetKeyboardState(keys), Result::kOk);
  EXPECT_EQ(keys[kKeyLeft], 0);

  keyboard->Unacquire();
  EXPECT_EQ(keyboard->GetKeyboardState(keys), Result::kNotAcquired);
  // The queue belongs to SDL and not to the fixture, so leftovers are dropped before another test
  // reads it.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// A key or button pressed and let go again between two reads (a tap shorter
// than a frame) reads as down once, then as up: whatever the frame rate, the
// game sees the press.
TEST_F(SdlInput, ATapBetweenTwoReadsIsSeenOnce) {
  Device* keyboard = Open(Find("Keyboard"));
  Device* mouse = Open(Find("Mouse"));
  ASSERT_TRUE(keyboard && mouse);
  auto push = [](uint32_t type, SDL_Scancode code) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  };
  uint8_t keys[256];
  // Three rounds show that the remembered press is cleared by the second read and can be set again
  // by the next tap.
  for (int tap = 0; tap < 3; ++tap) {
    push(SDL_KEYDOWN, SDL_SCANCODE_DOWN);
    push(SDL_KEYUP, SDL_SCANCODE_DOWN);
    ASSERT_EQ(keyboard->GetKeyboardState(keys), Result::kOk);
    EXPECT_EQ(keys[kKeyDown], 0x80) << tap;
    ASSERT_EQ(keyboard->GetKeyboardState(keys), Result::kOk);
    EXPECT_EQ(keys[kKeyDown], 0) << tap;
  }
  // A key held over two reads is down in both.
  push(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
  for (int read = 0; read < 2; ++read) {
    ASSERT_EQ(keyboard->GetKeyboardState(keys), Result::kOk);
    EXPECT_EQ(keys[kKeyReturn], 0x80) << read;
  }
  // Releases the held key, then queues a whole click, so the mouse has to remember a short press
  // just as the keyboard does.
  push(SDL_KEYUP, SDL_SCANCODE_RETURN);
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  ASSERT_EQ(SDL_PushEvent(&click), 1);
  click.type = SDL_MOUSEBUTTONUP;
  ASSERT_EQ(SDL_PushEvent(&click), 1);
  MouseSample m;
  ASSERT_EQ(mouse->GetMouseState(&m), Result::kOk);
  EXPECT_EQ(m.buttons[0], 0x80);
  ASSERT_EQ(mouse->GetMouseState(&m), Result::kOk);
  EXPECT_EQ(m.buttons[0], 0);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(SdlInput, KnownPadReadsInTheConsolePadLayout) {
  SDL_VirtualJoystickDesc desc = Pad360();
  // The result is a device index, negative on failure. The descriptor is also what decides the
  // name and ids seen by the enumeration.
  int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  DeviceInstance inst = Find("Virtual 360");
  // The first field packs the product id into the upper half and the vendor id into the lower:
  // 0x028E and 0x045E give 028E045E.
  EXPECT_EQ(GuidText(inst.productGuid), "{028E045E-0000-0000-0000-504944564944}");
  EXPECT_EQ(DevTypeOf(inst.devType), kDevTypeGamepad);
  Device* pad = Open(inst);
  ASSERT_TRUE(pad);

  // SDL finds a joystick by instance id only while it is open, so this has to come after Open. The
  // device index must first be turned into that id.
  SDL_Joystick* joy = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_TRUE(joy);
  // A raw trigger rests at the bottom of its range. Left at 0 it would count as half pulled.
  SDL_JoystickSetVirtualAxis(joy, 4, -32768);  // triggers released
  SDL_JoystickSetVirtualAxis(joy, 5, -32768);
  JoystickState s = Read(pad);
  // Signed SDL values are shifted up by 32768, so a centred stick reads 32768 and full left reads
  // 0.
  EXPECT_EQ(s.axes[0], 32768);
  EXPECT_EQ(s.axes[2], 32768);  // both triggers released
  EXPECT_EQ(s.axes[5], 32768);  // no RZ: centred
  EXPECT_EQ(s.pov[0], kPovCentred);
  EXPECT_EQ(s.pov[1], kPovCentred);

  SDL_JoystickSetVirtualAxis(joy, 0, -32768);  // left stick full left
  SDL_JoystickSetVirtualAxis(joy, 4, 32767);   // left trigger
  SDL_JoystickSetVirtualButton(joy, 0, 1);     // A
  SDL_JoystickSetVirtualButton(joy, 9, 1);     // left shoulder
  SDL_JoystickSetVirtualButton(joy, 11, 1);    // d-pad up
  SDL_JoystickSetVirtualButton(joy, 14, 1);    // d-pad right
  s = Read(pad);
  EXPECT_EQ(s.axes[0], 0);
  // Both triggers share this axis and pull it opposite ways. The checked values fit 32768 + left -
  // right with triggers from 0 to 32767: left alone gives 65535, right alone gives 1.
  EXPECT_EQ(s.axes[2], 65535);
  EXPECT_EQ(s.buttons[0], 0x80);
  // The left shoulder is button 9 in SDL's order but index 4 in this layout, so buttons are
  // remapped and not copied across.
  EXPECT_EQ(s.buttons[4], 0x80);
  // Hat angles are in hundredths of a degree, clockwise from up, so up and right together make 45
  // degrees, or 4500.
  EXPECT_EQ(s.pov[0], 4500u);
  // The left trigger is let go first, because two full triggers would cancel out at the centre.
  SDL_JoystickSetVirtualAxis(joy, 4, -32768);
  SDL_JoystickSetVirtualAxis(joy, 5, 32767);  // right trigger
  s = Read(pad);
  EXPECT_EQ(s.axes[2], 1);

  ObjectInfo info;
  ASSERT_TRUE(pad->GetObjectInfo(ButtonOffset(0), &info));
  EXPECT_STREQ(info.name, "A");
  ASSERT_TRUE(pad->GetObjectInfo(AxisOffset(2), &info));
  EXPECT_STREQ(info.name, "Triggers");
  EXPECT_TRUE(pad->GetObjectInfo(PovOffset(0), &info));
  // The state has a slot for this axis and reads it as centred, but the object query must still
  // say that the pad lacks it.
  EXPECT_FALSE(pad->GetObjectInfo(AxisOffset(5), &info));
  EXPECT_FALSE(pad->GetObjectInfo(PovOffset(1), &info));
  DeviceCaps caps = pad->GetCapabilities();
  // Six SDL axes become five, since the two triggers are merged into one.
  EXPECT_EQ(caps.axes, 5u);
  EXPECT_EQ(caps.povs, 1u);
  EXPECT_FALSE(caps.flags & kCapsForceFeedback);
}

TEST_F(SdlInput, WheelKindFromItsAxesAndRawLayout) {
  struct Case {
    int axes;
    uint32_t subtype;
  } cases[] = {
      {1, kSubtypeLimited}, {2, kDrivingCombinedPedals}, {3, kDrivingDualPedals}, {4, kDrivingThreePedals}};
  // The second argument matters when SDL does not know the type: with true an unknown device
  // becomes a gamepad, with false a joystick.
  for (const Case& c : cases) {
    EXPECT_EQ(DevTypeFromSdl(SDL_JOYSTICK_TYPE_WHEEL, false, c.axes),
              MakeDevType(kDevTypeDriving, c.subtype));
  }
  EXPECT_EQ(DevTypeOf(DevTypeFromSdl(SDL_JOYSTICK_TYPE_FLIGHT_STICK, false, 4)), kDevTypeFlight);
  EXPECT_EQ(DevTypeOf(DevTypeFromSdl(SDL_JOYSTICK_TYPE_UNKNOWN, true, 4)), kDevTypeGamepad);
  EXPECT_EQ(DevTypeOf(DevTypeFromSdl(SDL_JOYSTICK_TYPE_UNKNOWN, false, 4)), kDevTypeJoystick);

  SDL_VirtualJoystickDesc desc = Wheel(3);
  int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  DeviceInstance inst = Find("Virtual Wheel");
  // Three axes select the dual pedal subtype, the same answer the plain function gave above.
  EXPECT_EQ(inst.devType, MakeDevType(kDevTypeDriving, kDrivingDualPedals));
  Device* wheel = Open(inst);
  ASSERT_TRUE(wheel);
  SDL_Joystick* joy = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  SDL_JoystickSetVirtualAxis(joy, 0, 16384);
  SDL_JoystickSetVirtualAxis(joy, 2, 32767);
  SDL_JoystickSetVirtualButton(joy, 3, 1);
  SDL_JoystickSetVirtualHat(joy, 0, SDL_HAT_LEFTDOWN);
  JoystickState s = Read(wheel);
  // The raw layout keeps SDL's indices and shifts the range only: 16384 + 32768 = 49152 and 32767
  // + 32768 = 65535.
  EXPECT_EQ(s.axes[0], 49152);
  EXPECT_EQ(s.axes[2], 65535);
  EXPECT_EQ(s.axes[3], 32768);  // not there: centred
  EXPECT_EQ(s.buttons[3], 0x80);
  // Down and left is 225 degrees clockwise from up, in hundredths.
  EXPECT_EQ(s.pov[0], 22500u);
  ObjectInfo info;
  ASSERT_TRUE(wheel->GetObjectInfo(ButtonOffset(3), &info));
  // Names count from one while offsets count from zero, so offset 3 is the fourth and last button.
  EXPECT_STREQ(info.name, "Button 4");
  EXPECT_FALSE(wheel->GetObjectInfo(ButtonOffset(4), &info));
  EXPECT_FALSE(wheel->GetObjectInfo(AxisOffset(3), &info));
}

// One descriptor attached twice gives two devices with equal names and product ids. Only the
// instance GUID can tell them apart, and a fresh enumeration must not change it.
TEST_F(SdlInput, InstanceGuidsAreStableAndTellTwinsApart) {
  SDL_VirtualJoystickDesc desc = Wheel(2);
  ASSERT_GE(SDL_JoystickAttachVirtualEx(&desc), 0);
  ASSERT_GE(SDL_JoystickAttachVirtualEx(&desc), 0);
  DeviceInstance first = Find("Virtual Wheel", 0);
  DeviceInstance second = Find("Virtual Wheel", 1);
  EXPECT_FALSE(first.instanceGuid == second.instanceGuid);
  EXPECT_EQ(first.productGuid, second.productGuid);
  EXPECT_EQ(Find("Virtual Wheel", 0).instanceGuid, first.instanceGuid);  // again: the same
}

TEST_F(SdlInput, UnpluggedPadIsLostAndComesBackUnderItsGuid) {
  SDL_VirtualJoystickDesc desc = Pad360();
  int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0);
  DeviceInstance inst = Find("Virtual 360");
  Device* pad = Open(inst);
  ASSERT_TRUE(pad);
  Read(pad);

  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
  // The loss shows in the results of the state read and of Acquire, and Acquire keeps failing
  // until the pad is back.
  pad->Poll();
  JoystickState s;
  EXPECT_EQ(pad->GetJoystickState(&s), Result::kInputLost);
  EXPECT_EQ(pad->Acquire(), Result::kInputLost);

  index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0);
  // The same device object recovers through Acquire alone, with no new enumeration or
  // CreateDevice.
  EXPECT_EQ(pad->Acquire(), Result::kOk);
  // A joystick attached again has a new SDL instance id, so the handle is looked up afresh. The
  // button set on it shows that the device now reads the new joystick.
  SDL_Joystick* joy = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_TRUE(joy);
  SDL_JoystickSetVirtualButton(joy, 1, 1);
  s = Read(pad);
  EXPECT_EQ(s.buttons[1], 0x80);
}

TEST_F(SdlInput, RumbleCarriesBothEffects) {
  RumbleLog rumble;
  SDL_VirtualJoystickDesc desc = Pad360(&rumble);
  ASSERT_GE(SDL_JoystickAttachVirtualEx(&desc), 0);
  Device* pad = Open(Find("Virtual 360"));
  ASSERT_TRUE(pad);
  EXPECT_TRUE(pad->GetCapabilities().flags & kCapsForceFeedback);
  EXPECT_EQ(pad->SetAutoCenter(false), Result::kOk);
  EffectParams params;
  std::unique_ptr<Effect> force = pad->CreateEffect(EffectKind::kConstantForce, params);
  std::unique_ptr<Effect> sine = pad->CreateEffect(EffectKind::kSine, params);
  ASSERT_TRUE(force && sine);
  force->Start(0);
  params.magnitude = -5000;  // the side does not matter to a motor
  // Changing a playing effect reaches the motor at once. The size is 5000 of 10000, so 65535 / 2
  // is cut to 32767. The constant force drives the low motor and the sine the high one.
  force->SetParameters(params);
  EXPECT_TRUE(force->IsPlaying());
  EXPECT_EQ(rumble.low, 32767);
  EXPECT_EQ(rumble.high, 0);
  params.magnitude = 10000;
  sine->SetParameters(params);
  EXPECT_EQ(rumble.high, 0);  // not playing yet
  sine->Start(0);
  EXPECT_EQ(rumble.high, 65535);
  // Starting the sine must send the force's level along with its own, because SDL sets both motors
  // in one call.
  EXPECT_EQ(rumble.low, 32767);
  force->Stop();
  EXPECT_EQ(rumble.low, 0);
  EXPECT_FALSE(force->IsPlaying());
  sine.reset();  // releasing an effect stops it
  EXPECT_EQ(rumble.high, 0);
  force.reset();
}

}  // namespace

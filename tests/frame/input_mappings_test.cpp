/*
 * Checks how input devices get their bindings: the defaults for a kind of device, loading and
 * saving through CtrlMappings.ini and CtrlDefaults.ini, the names given to bindings, and the
 * capture of a new input. Scripted devices are added first, then InitInput gives them ports in
 * InputDevices, the keyboard at port 0 where there is one, and the tests read or change those
 * records directly. Loading and saving work on the active bindings, while conflict removal and
 * capture change workingBindings. The capture tests also install a scripted clock that presses and
 * releases inputs while WaitForInputBinding runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "input_fixture.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "support/file_faults.h"

using namespace platform::input;
using inputtest::InputTest;

namespace {

// The search resumes one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa". The part must not be empty, as an empty string matches at each position.
size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// The text with braces and hyphens is 38 characters plus the terminator, so 64 bytes leave room.
// Returning buf copies it into the string before the array goes away.
std::string GuidText(const Guid& g) {
  char buf[64];
  FormatGuid(g, buf, sizeof buf);
  return buf;
}

// Adds helpers for controllers of a chosen kind and for the GUID texts that the ini files use. The
// base class installs sys_ and points the mapping folder at the temp folder, so a file written
// with WriteFile is the one the loader sees.
class Mappings : public InputTest {
 protected:
  // A controller spec of the given kind; vendor/product make its product GUID.
  int AddController(uint32_t devType, uint32_t axisMask = 0x1F, uint16_t vendor = 0, uint16_t product = 0) {
    // The default mask 0x1F sets bits 0 to 4, giving axes X, Y, Z, RX and RY. The returned handle
    // is what the SetButton, SetAxis, SetPov and Unplug calls take; it is not the port number,
    // which InitInput assigns.
    ScriptedInputSystem::ControllerSpec spec;
    spec.name = "Test Device";
    spec.devType = devType;
    spec.axisMask = axisMask;
    spec.vendor = vendor;
    spec.product = product;
    return sys_.AddController(spec);
  }

  // Types are compared for each binding, but device and index only where the table binds
  // something: with a negative type the other fields carry no meaning. The sign is not compared.
  static void ExpectTable(const InputDevice& d, const DefaultBindingTable& t, const char* what) {
    for (int i = 0; i < kInputBindings; ++i) {
      EXPECT_EQ(d.bindings[i].type, t[i].type) << what << " binding " << i;
      if (t[i].type >= 0) {
        EXPECT_EQ(d.bindings[i].device, t[i].device) << what << " binding " << i;
        EXPECT_EQ(d.bindings[i].index, t[i].index) << what << " binding " << i;
      }
    }
  }

  // An ini section is named after the instance GUID, while its ProdGuid key holds the product
  // GUID. Both are read from the port's device record, so InitInput has to run first.
  std::string Section(int port) { return GuidText(InputDevices[port].instance.instanceGuid); }
  std::string Product(int port) { return GuidText(InputDevices[port].instance.productGuid); }
};

// The first field holds the product id in its high 16 bits and the vendor id in its low 16 bits:
// 0x045E and 0x028E give 028E045E. The ini lookup by ProdGuid compares this text, so a change of
// format would orphan saved sections.
TEST_F(Mappings, FormatsProductGuidsOfUsbPads) {
  EXPECT_EQ(GuidText(ProductGuidFromIds(0x045E, 0x028E)), "{028E045E-0000-0000-0000-504944564944}");
  EXPECT_EQ(GuidText(ProductGuidFromIds(0x045E, 0x02A1)), "{02A1045E-0000-0000-0000-504944564944}");
  EXPECT_EQ(GuidText(kSysKeyboardGuid), "{6F1D2B61-D5A0-11CF-BFC7-444553540000}");
}

TEST_F(Mappings, DefaultsByDeviceKind) {
  // Each device goes into a port of its own run of InitInput.
  struct Case {
    // Each row pairs a device with the table and use mode it must get. The second row shows that
    // the vendor and product ids decide before the device type: a 360 pad that reports itself as a
    // joystick still gets kXbox360Defaults.
    const char* what;
    uint32_t devType;
    uint16_t vendor, product;
    const DefaultBindingTable* table;
    int32_t useMode;
  } cases[] = {
      {"gamepad", MakeDevType(kDevTypeGamepad, 2), 0, 0, &kGamepadDefaults, 0},
      {"wired 360 pad as joystick", MakeDevType(kDevTypeJoystick, 2), 0x045E, 0x028E, &kXbox360Defaults, 1},
      {"wireless 360 pad", MakeDevType(kDevTypeGamepad, 2), 0x045E, 0x02A1, &kXbox360Defaults, 1},
      {"flight stick", MakeDevType(kDevTypeFlight, 2), 0, 0, &kWheelDefaults, 1},
      {"wheel, limited", MakeDevType(kDevTypeDriving, kSubtypeLimited), 0, 0, &kWheelDefaults, 2},
      {"wheel, combined pedals", MakeDevType(kDevTypeDriving, kDrivingCombinedPedals), 0, 0, &kWheelDefaults,
       2},
      {"wheel, dual pedals", MakeDevType(kDevTypeDriving, kDrivingDualPedals), 0, 0, &kPedalDefaults, 2},
      {"wheel, three pedals", MakeDevType(kDevTypeDriving, kDrivingThreePedals), 0, 0, &kPedalDefaults, 2},
      {"hand-held driving", MakeDevType(kDevTypeDriving, kDrivingHandheld), 0, 0, &kGamepadDefaults, 1},
      {"joystick", MakeDevType(kDevTypeJoystick, 2), 0, 0, &kGamepadDefaults, 1},
      {"first person", MakeDevType(kDevTypeFirstPerson, 1), 0, 0, &kGamepadDefaults, 1},
  };
  for (const Case& c : cases) {
    // A fresh system for each row keeps the earlier devices out, so the one controller lands in
    // port 0.
    ScriptedInputSystem sys;
    platform::input::InstallInputSystem(&sys);
    ScriptedInputSystem::ControllerSpec spec;
    spec.devType = c.devType;
    spec.vendor = c.vendor;
    spec.product = c.product;
    spec.axisMask = 0x1F;  // X, Y, Z, RX, RY: the tables' axis numbers stay
    sys.AddController(spec);
    ASSERT_TRUE(InitInput());
    const InputDevice& d = InputDevices[0];
    EXPECT_EQ(d.useMode, c.useMode) << c.what;
    // Dead zone 10, automatic reverse on and force feedback off are the same for each kind of
    // device; only the table and the use mode vary.
    EXPECT_EQ(d.deadZone, 10) << c.what;
    EXPECT_EQ(d.autoReverse, 1) << c.what;
    EXPECT_EQ(d.forceFeedbackWanted, 0) << c.what;
    ExpectTable(d, *c.table, c.what);
    // The input code must let go of its devices while the local system still exists, as sys is
    // destroyed at the end of this pass.
    ReleaseInput();
  }
  // The installed pointer still refers to the last local system, which is gone by now. The
  // fixture's own system has to be back before the next InitInput.
  platform::input::InstallInputSystem(&sys_);

  // The keyboard.
  sys_.AddKeyboard();
  // With no controller in sys_, the keyboard is the only device and takes port 0.
  ASSERT_TRUE(InitInput());
  EXPECT_EQ(InputDevices[0].useMode, 0);
  ExpectTable(InputDevices[0], kKeyboardDefaults, "keyboard");
  EXPECT_EQ(InputDevices[0].bindings[0].index, kKeyLeft);
  EXPECT_EQ(InputDevices[0].bindings[9].index, kKeyA);
  EXPECT_EQ(InputDevices[0].bindings[29].index, kKeyF1);
  EXPECT_EQ(InputDevices[0].bindings[13].type, kBindUnbound);
}

// The tables number axes by their place among the axes present, so a device with gaps in its axis
// mask needs a translation. Ports 1, 2 and 3 follow the order in which the three controllers are
// added, after the keyboard at port 0.
TEST_F(Mappings, DefaultAxesFollowTheAxesADeviceHas) {
  sys_.AddKeyboard();
  // Pedals on X, RX and RY: the pedal table's axes 0, 1, 2 are the first,
  // second and third axis present.
  AddController(MakeDevType(kDevTypeDriving, kDrivingDualPedals), 0x19);
  // A wheel with a single axis: no pedals in its table.
  AddController(MakeDevType(kDevTypeDriving, kDrivingCombinedPedals), 0x01);
  // A driving device of a kind without a table.
  AddController(MakeDevType(kDevTypeDriving, 9), 0x03);
  ASSERT_TRUE(InitInput());
  const InputDevice& pedals = InputDevices[1];
  // The shift binds tighter than the mask, so this takes bits 16 to 23, the axis mask. 0x19 is
  // binary 11001: axes 0, 3 and 4.
  EXPECT_EQ(pedals.presentObjects >> 16 & 0xFF, 0x19u);
  EXPECT_EQ(pedals.presentObjects >> 24 & 0xF, 0x1u);  // POV 0
  EXPECT_EQ(pedals.buttonCount, 10);
  EXPECT_EQ(pedals.bindings[0].index, 0);
  // Table axis 1 is the second axis present, which is 3 (RX), and table axis 2 is the third, which
  // is 4 (RY). Binding 0 keeps axis 0, as X is present.
  EXPECT_EQ(pedals.bindings[2].index, 3);
  EXPECT_EQ(pedals.bindings[3].index, 4);
  const InputDevice& wheel = InputDevices[2];
  EXPECT_EQ(wheel.bindings[0].index, 0);
  // The single axis goes to the steering. The bindings for a second axis become unbound instead of
  // pointing at an axis the wheel lacks, and button bindings such as 9 are not affected.
  EXPECT_EQ(wheel.bindings[2].type, kBindUnbound);
  EXPECT_EQ(wheel.bindings[3].type, kBindUnbound);
  EXPECT_EQ(wheel.bindings[9].type, kBindButton);
  const InputDevice& unknown = InputDevices[3];
  // Without a table nothing is bound, yet the use mode is still 2, since it follows from the
  // driving type.
  for (const InputBinding& b : unknown.bindings) EXPECT_EQ(b.type, kBindUnbound);
  EXPECT_EQ(unknown.useMode, 2);
}

// Covers each form a name can take, including inputs that the pad does not have.
TEST_F(Mappings, BindingNames) {
  sys_.AddKeyboard();
  AddController(MakeDevType(kDevTypeGamepad, 2));
  ASSERT_TRUE(InitInput());
  InputDevice& pad = InputDevices[1];
  // The name starts out empty, so a name found later was written by BuildBindingNames.
  auto set = [&](int i, int16_t type, int16_t device, int16_t index, int16_t sign = 0) {
    pad.bindings[i] = InputBinding{type, device, index, sign, {}};
  };
  set(0, kBindAxis, 1, 0);
  set(2, kBindButton, 1, 0);
  set(3, kBindUnbound, 0, 0);
  set(4, kBindPov, 1, 1);
  set(6, kBindAxis, 1, 2, 1);
  set(7, kBindAxis, 1, 3);
  set(8, kBindButton, 0, kKeyLShift);
  set(9, kBindButton, 1, 31);  // the pad has 10 buttons
  set(10, kBindAxis, 1, 6);    // and no slider
  BuildBindingNames(pad, false);
  EXPECT_STREQ(pad.bindings[0].name, "X Axis");
  // Button names count from 1, so index 0 is "Button 1".
  EXPECT_STREQ(pad.bindings[2].name, "Button 1");
  EXPECT_STREQ(pad.bindings[3].name, "---");
  EXPECT_STREQ(pad.bindings[4].name, "> Hat Switch");
  // Binding 6 uses one side of its axis, so its name starts with the side: sign 1 gives "-" and
  // sign 0, as in binding 7, gives "+". Binding 0 takes the axis as a whole and has no prefix.
  EXPECT_STREQ(pad.bindings[6].name, "- Z Axis");
  EXPECT_STREQ(pad.bindings[7].name, "+ X Rotation");
  EXPECT_STREQ(pad.bindings[8].name, "Left Shift");
  // An input the device lacks is shown as its type and its index in hexadecimal: type 0 (button)
  // with index 31 is $1f, and type 1 (axis) with index 6 is $06.
  EXPECT_STREQ(pad.bindings[9].name, "?0#$1f?");
  EXPECT_STREQ(pad.bindings[10].name, "?1#$06?");
  // This test never asks for the keyboard's names, so they must already be there after InitInput.
  EXPECT_STREQ(InputDevices[0].bindings[1].name, "Right");

  // The working set is named separately.
  std::memcpy(pad.workingBindings, pad.bindings, sizeof pad.bindings);
  // Only the working copy is changed, so the two sets now differ and a call that named the wrong
  // one would show.
  pad.workingBindings[0].type = kBindUnbound;
  BuildBindingNames(pad, true);
  EXPECT_STREQ(pad.workingBindings[0].name, "---");
  EXPECT_STREQ(pad.bindings[0].name, "X Axis");
}

// Which file and section LoadCtrlMappings takes. Each case writes the two
// files and says which dead zone the pad ends up with.
TEST_F(Mappings, LoadPrecedence) {
  sys_.AddKeyboard();
  AddController(MakeDevType(kDevTypeGamepad, 2), 0x1F, 0xABCD, 0xEF01);
  ASSERT_TRUE(InitInput());
  std::string own = Section(1);
  std::string product = Product(1);
  // The ids 0xABCD and 0xEF01 put letters into the GUID, so the lower-case form really differs.
  // The case that uses it shows that ProdGuid is matched without regard to case.
  std::string lowerProduct = product;
  for (char& c : lowerProduct) c = char(std::tolower(c));
  auto section = [](const std::string& name, const std::string& body) { return "[" + name + "]\r\n" + body; };
  const std::string other = "{00000000-1111-2222-3333-444444444444}";
  struct Case {
    // Each case that reads a section uses a dead zone of its own, so the resulting number tells
    // which section was taken. 10 means that no section was found, and 2 that one was found
    // without the key.
    const char* what;
    std::string mappings, defaults;
    int32_t deadZone;
  } cases[] = {
      {"no files: the defaults stay", "", "", 10},
      {"own section in CtrlMappings.ini", section(own, "Exist=1\r\nDeadZone=21\r\n"), "", 21},
      {"another device of the product",
       section(other, "Exist=1\r\nProdGuid=\"" + lowerProduct + "\"\r\nDeadZone=22\r\n"), "", 22},
      {"own section in CtrlDefaults.ini", "", section(own, "Exist=1\r\nDeadZone=23\r\n"), 23},
      {"product section in CtrlDefaults.ini", "",
       section(other, "ProdGuid=\"" + product + "\"\r\nDeadZone=24\r\n"), 24},
      {"CtrlMappings.ini before CtrlDefaults.ini", section(own, "Exist=1\r\nDeadZone=25\r\n"),
       section(own, "Exist=1\r\nDeadZone=26\r\n"), 25},
      {"a section without Exist is not the device's", section(own, "DeadZone=27\r\n"),
       section(own, "Exist=1\r\nDeadZone=28\r\n"), 28},
      {"another product is not taken", section(other, "Exist=1\r\nProdGuid=\"{0}\"\r\nDeadZone=29\r\n"), "",
       10},
      {"a found section without DeadZone gives 2", section(own, "Exist=1\r\nUseMode=1\r\n"), "", 2},
  };
  for (const Case& c : cases) {
    // Both files go before each case, since an empty string in the table means that the file is
    // absent, not that it is empty.
    std::remove((dir_ / "CtrlMappings.ini").c_str());
    std::remove((dir_ / "CtrlDefaults.ini").c_str());
    if (!c.mappings.empty()) WriteFile("CtrlMappings.ini", c.mappings);
    if (!c.defaults.empty()) WriteFile("CtrlDefaults.ini", c.defaults);
    // Puts the dead zone back to 10. Without this a case that loads nothing would show the value
    // of the case before it.
    CreateDeviceDefaults(InputDevices[1]);
    LoadCtrlMappings(1);
    EXPECT_EQ(InputDevices[1].deadZone, c.deadZone) << c.what;
  }
  // Keys a found section leaves out take the file defaults, not the device's.
  const InputDevice& d = InputDevices[1];
  // These look at the last case, whose section sets only Exist and UseMode. The mode comes from
  // the file, and the bindings that the pad had by default are now unbound.
  EXPECT_EQ(d.useMode, 1);
  EXPECT_EQ(d.autoReverse, 1);
  EXPECT_EQ(d.forceFeedbackWanted, 0);
  for (const InputBinding& b : d.bindings) EXPECT_EQ(b.type, kBindUnbound);
  EXPECT_STREQ(d.bindings[0].name, "---");

  // Neither call has a result to check; the test only needs them to return without harm.
  LoadCtrlMappings(3);  // no device: nothing happens
  LoadCtrlMappings(7);
}

// "CtrlDefaults.ini" beside the program that is a link out of the game
// folder is not read: the device keeps its defaults and the line names the
// link. A link that stays inside the game folder reads as the file.
TEST_F(Mappings, CtrlDefaultsLinkedFromOutsideAreNotRead) {
  sys_.AddKeyboard();
  AddController(MakeDevType(kDevTypeGamepad, 2), 0x1F, 0xABCD, 0xEF01);
  ASSERT_TRUE(InitInput());
  const std::string body = "[" + Section(1) + "]\r\nExist=1\r\nDeadZone=23\r\n";
  testsupport::TempDir outside;
  outside.Write("CtrlDefaults.ini", body);
  // The same body stands inside and outside the folder, so the place the link leads to is the only
  // difference between the cases.
  WriteFile("Input/CtrlDefaults.ini", body);
  const struct {
    const char* what;
    std::filesystem::path target;
    int32_t deadZone;
  } cases[] = {
      {"a link out", outside.path() / "CtrlDefaults.ini", 10},
      {"a link inside", dir_.path() / "Input" / "CtrlDefaults.ini", 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // std::filesystem::remove deletes the link itself and not its target, and does nothing on the
    // first pass, when no link exists yet. create_symlink fails if the name is taken.
    std::filesystem::remove(dir_.path() / "CtrlDefaults.ini");
    std::filesystem::create_symlink(c.target, dir_.path() / "CtrlDefaults.ini");
    std::string log;
    DebugLogSetCapture([&](std::string_view l) { log.append(l); });
    CreateDeviceDefaults(InputDevices[1]);
    LoadCtrlMappings(1);
    // The capture refers to log, which ends with this pass, so it is detached first.
    DebugLogSetCapture(nullptr);
    EXPECT_EQ(InputDevices[1].deadZone, c.deadZone);
    const bool named = log.find("CtrlDefaults.ini leads outside the game folder through the link \"" +
                                platform::GetCurrentDirectory() + "/CtrlDefaults.ini\"") != std::string::npos;
    // The log line is required when the link was refused (dead zone 10) and forbidden when it was
    // followed.
    EXPECT_EQ(named, c.deadZone == 10) << log;
  }
}

TEST_F(Mappings, OutOfRangeBindingsAreUnboundWithALogLine) {
  sys_.AddKeyboard();
  AddController(MakeDevType(kDevTypeGamepad, 2));
  ASSERT_TRUE(InitInput());
  std::string log;
  DebugLogSetCapture([&](std::string_view l) { log.append(l); });
  std::string body = "[" + Section(1) + "]\nExist=1\n";
  // Most rows come in pairs around a limit: axes end at 7, buttons at 31, POV directions at 3 and
  // keys at 255. For port 1 the device may be 1, the pad itself, or 0, the keyboard, which has
  // keys but no axes; device 2 and type 3 are refused.
  struct Entry {
    int i;
    const char* typ;
    const char* device;
    const char* index;
    bool valid;
  } entries[] = {
      {0, "1", "1", "7", true},       {1, "1", "1", "8", false},   {2, "0", "1", "31", true},
      {3, "0", "1", "32", false},     {4, "2", "1", "3", true},    {5, "2", "1", "4", false},
      {6, "0", "0", "255", true},     {7, "0", "0", "256", false}, {8, "0", "2", "1", false},
      {9, "3", "1", "1", false},      {10, "1", "0", "1", false},  {11, "0", "1", "-1", false},
      {12, "0", "0", "70000", false},
  };
  for (const Entry& e : entries) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "Action%02d_Typ=%s\nAction%02d_Device=%s\nAction%02d_Index=%s\n", e.i,
                  e.typ, e.i, e.device, e.i, e.index);
    body += buf;
  }
  // A negative type means unbound whatever its value, so -7 must not add a log line. If it did,
  // the count below would be 10 instead of 9.
  body += "Action13_Typ=-7\n";
  WriteFile("CtrlMappings.ini", body);
  LoadCtrlMappings(1);
  const InputDevice& d = InputDevices[1];
  int lines = 0;
  for (size_t p = log.find("out of range"); p != std::string::npos; p = log.find("out of range", p + 1))
    ++lines;
  int invalid = 0;
  for (const Entry& e : entries) {
    // Each refused row must give exactly one line, so the number of lines has to equal the number
    // of invalid rows, 9 of the 13.
    invalid += !e.valid;
    if (e.valid)
      EXPECT_NE(d.bindings[e.i].type, kBindUnbound) << e.i;
    else
      EXPECT_EQ(d.bindings[e.i].type, kBindUnbound) << e.i;
  }
  EXPECT_EQ(lines, invalid);
  EXPECT_EQ(d.bindings[13].type, kBindUnbound);

  // On the keyboard's port nothing names a controller.
  WriteFile("CtrlMappings.ini",
            "[" + Section(0) + "]\nExist=1\nAction00_Typ=0\nAction00_Device=1\nAction00_Index=2\n");
  // Device 1 was valid in the pad's section but is refused here: port 0 belongs to the keyboard
  // and accepts only device 0.
  LoadCtrlMappings(0);
  EXPECT_EQ(InputDevices[0].bindings[0].type, kBindUnbound);
}

// Device settings the game cannot use are named once, with the file, the
// key, the value and the default that is used instead: a value with no
// number, one past 32 bits (its first digits alone would read "-1e30" as -1)
// and a dead zone that is no percentage.
TEST_F(Mappings, BadSettingValuesTakeTheDefaultWithALine) {
  sys_.AddKeyboard();
  AddController(MakeDevType(kDevTypeGamepad, 2));
  ASSERT_TRUE(InitInput());
  // The member pointer says which field a line sets, so one loop can check different settings. The
  // expected 2 is the file default, not the 10 that CreateDeviceDefaults gives.
  const struct {
    const char* line;
    int32_t InputDevice::*field;
    int32_t expected;
    const char* named;  // null: no line
  } cases[] = {
      // An exponent is text after the number: -5.
      {"DeadZone=-5e30", &InputDevice::deadZone, 2,
       "DeadZone \"-5\" is out of range (0 to 100); the default 2"},
      {"DeadZone=-1", &InputDevice::deadZone, 2, "DeadZone \"-1\" is out of range (0 to 100); the default 2"},
      {"DeadZone=0", &InputDevice::deadZone, 0, nullptr},
      {"DeadZone=100", &InputDevice::deadZone, 100, nullptr},
      {"DeadZone=101", &InputDevice::deadZone, 2,
       "DeadZone \"101\" is out of range (0 to 100); the default 2"},
      {"DeadZone=nan", &InputDevice::deadZone, 2, "DeadZone \"nan\" is not a number; the default 2"},
      {"DeadZone=99999999999", &InputDevice::deadZone, 2, "DeadZone \"99999999999\" does not fit in 32 bits"},
      {"UseMode=1e38", &InputDevice::useMode, 1, nullptr},
      {"AutoRueck=0x0", &InputDevice::autoReverse, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WriteFile("CtrlMappings.ini", "[" + Section(1) + "]\nExist=1\n" + c.line + "\n");
    std::string log;
    DebugLogSetCapture([&](std::string_view l) { log.append(l); });
    // Starts from 10, so a rejected dead zone must be replaced by 2 and cannot just be left alone.
    CreateDeviceDefaults(InputDevices[1]);
    LoadCtrlMappings(1);
    DebugLogSetCapture(nullptr);
    EXPECT_EQ(InputDevices[1].*c.field, c.expected);
    const std::string start = "CtrlMappings.ini [" + Section(1) + "] ";
    if (c.named) {
      EXPECT_NE(log.find(start + c.named), std::string::npos) << log;
      // The first check wants the file and section in front of the message; this one wants the
      // message only once in the whole log.
      EXPECT_EQ(CountOf(log, c.named), 1u) << log;
    } else {
      // Only the three complaints are ruled out, not other lines, since loading may log something
      // else.
      EXPECT_EQ(log.find("is not a number"), std::string::npos) << log;
      EXPECT_EQ(log.find("does not fit"), std::string::npos) << log;
      EXPECT_EQ(log.find("out of range"), std::string::npos) << log;
    }
  }
}

TEST_F(Mappings, SaveThenLoadRoundTrip) {
  sys_.AddKeyboard();
  AddController(MakeDevType(kDevTypeDriving, kDrivingDualPedals));
  ASSERT_TRUE(InitInput());
  // Another device's section is already in the file and must survive.
  WriteFile("CtrlMappings.ini",
            "; keep me\r\n[{ABCDEF00-0000-0000-0000-000000000000}]\r\nExist=1\r\nDeadZone=33\r\n");
  InputDevice& d = InputDevices[1];
  // The four settings differ from this wheel's defaults of 2, 10, 1 and 0, so a value that is not
  // saved or not loaded shows up after the reset below.
  d.useMode = 1;
  d.deadZone = 17;
  d.autoReverse = 0;
  d.forceFeedbackWanted = 1;
  d.bindings[0] = InputBinding{kBindAxis, 1, 3, 0, {}};
  d.bindings[5] = InputBinding{kBindPov, 1, 2, 0, {}};
  d.bindings[12] = InputBinding{kBindAxis, 1, 4, 1, {}};
  d.bindings[13] = InputBinding{kBindButton, 1, 7, 0, {}};
  d.bindings[9] = InputBinding{kBindUnbound, 0, 0, 0, {}};
  InputBinding saved[kInputBindings];
  std::memcpy(saved, d.bindings, sizeof saved);
  SaveCtrlMappings(1);
  // The test changed only the device record, so the port record must have received the mode
  // through the save.
  EXPECT_EQ(InputPorts[1].useMode, 1);

  std::string text = ReadFile("CtrlMappings.ini");
  EXPECT_NE(text.find("; keep me"), std::string::npos);
  EXPECT_NE(text.find("DeadZone=33"), std::string::npos);
  EXPECT_NE(text.find("MyName=\"Test Device\""), std::string::npos);
  EXPECT_NE(text.find("ProdGuid=\"" + Product(1) + "\""), std::string::npos);
  EXPECT_NE(text.find("Action12_Sign=1"), std::string::npos);
  EXPECT_EQ(text.find("Action13_Sign"), std::string::npos);    // only axis actions
  EXPECT_EQ(text.find("Action09_Device"), std::string::npos);  // unbound: only the type
  EXPECT_NE(text.find("Action09_Typ=-1"), std::string::npos);
  // No partly written file may stay beside the finished one.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "CtrlMappings.ini.new"));

  // Overwrites the changed settings and bindings with the defaults, so that what is compared
  // afterwards can only come from the file.
  CreateDeviceDefaults(d);
  EXPECT_EQ(d.deadZone, 10);
  LoadCtrlMappings(1);
  EXPECT_EQ(d.useMode, 1);
  EXPECT_EQ(d.deadZone, 17);
  EXPECT_EQ(d.autoReverse, 0);
  EXPECT_EQ(d.forceFeedbackWanted, 1);
  for (int i = 0; i < kInputBindings; ++i) {
    EXPECT_EQ(d.bindings[i].type, saved[i].type) << i;
    // An unbound action is saved with its type alone, so its device, index and sign have nothing
    // to be compared with.
    if (saved[i].type < 0) continue;
    EXPECT_EQ(d.bindings[i].device, saved[i].device) << i;
    EXPECT_EQ(d.bindings[i].index, saved[i].index) << i;
    EXPECT_EQ(d.bindings[i].sign, saved[i].sign) << i;
  }
  // The binding was set with an empty name and the file was checked by index and sign, so loading
  // must have built the name anew: axis 4 with sign 1.
  EXPECT_STREQ(d.bindings[12].name, "- Y Rotation");
}

// The save must report the failure and must not create the folder on its own.
TEST_F(Mappings, SaveIntoAMissingFolderLeavesNothingBehind) {
  sys_.AddKeyboard();
  ASSERT_TRUE(InitInput());
  std::string missing = (dir_ / "no such folder").string();
  SetCtrlMappingsFolder(missing.c_str());
  std::string log;
  DebugLogSetCapture([&](std::string_view l) { log.append(l); });
  SaveCtrlMappings(0);
  EXPECT_NE(log.find("SaveCtrlMappings: cannot write"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(missing));
  SaveCtrlMappings(2);  // no device: ignored
}

// A save that cannot read the file it would replace, or cannot write the new
// one whole, reports failure with a line naming the file and leaves the file
// as it was: the other devices' sections are never dropped.
TEST_F(Mappings, ASaveThatCannotReadOrWriteKeepsTheFile) {
  sys_.AddKeyboard();
  ASSERT_TRUE(InitInput());
  const std::string other = "[{ABCDEF00-0000-0000-0000-000000000000}]\r\nExist=1\r\nDeadZone=33\r\n";
  const std::filesystem::path file = dir_ / "CtrlMappings.ini";
  // The first two faults stop the reading of the old file, the last two the writing of the new
  // one. The expected log text differs accordingly.
  enum Fault { kFolderInItsPlace, kUnreadable, kFullDisk, kReadOnlyFolder };
  const struct {
    Fault fault;
    const char* name;
    const char* logged;
  } cases[] = {
      {kFolderInItsPlace, "a folder in its place", "cannot be read"},
      {kUnreadable, "a file that cannot be read", "cannot be read"},
      {kFullDisk, "a full disk", "SaveCtrlMappings: cannot write"},
      {kReadOnlyFolder, "a read-only folder", "SaveCtrlMappings: cannot write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all is needed because the first case leaves a folder under this name, which the next
    // one replaces with a file.
    std::filesystem::remove_all(file);
    if (c.fault == kFolderInItsPlace)
      std::filesystem::create_directory(file);
    else
      WriteFile("CtrlMappings.ini", other);
    std::string log;
    DebugLogSetCapture([&](std::string_view l) { log.append(l); });
    // True only if the save reports failure and the log names both the reason and the file. The
    // log is examined inside the callable, so RunAsPlainOwner needs to pass back no more than one
    // bool.
    auto save = [&] {
      return !SaveCtrlMappings(0) && log.find(c.logged) != std::string::npos &&
             log.find("CtrlMappings.ini") != std::string::npos;
    };
    bool refused = false;
    if (c.fault == kUnreadable || c.fault == kReadOnlyFolder) {
      if (c.fault == kUnreadable)
        std::filesystem::permissions(file, std::filesystem::perms::none);
      else
        std::filesystem::permissions(dir_.path(), std::filesystem::perms(0555));
      // Permission bits do not hold back the root user, so these two cases go through this helper;
      // a direct call could succeed when the tests run as root.
      refused = testsupport::RunAsPlainOwner(dir_.path(), save);
    } else if (c.fault == kFullDisk) {
      // The old content fits with 16 bytes to spare, but the section header for the keyboard alone
      // takes 40 characters. The write therefore fails partway, after the old sections would have
      // fitted. The limit ends with this block, before the checks.
      testsupport::ScopedFileSizeLimit full(other.size() + 16);
      refused = save();
    } else {
      refused = save();
    }
    DebugLogSetCapture(nullptr);
    EXPECT_TRUE(refused) << log;
    if (c.fault == kFolderInItsPlace)
      EXPECT_TRUE(std::filesystem::is_directory(file));
    else
      EXPECT_EQ(ReadFile("CtrlMappings.ini"), other);
    // CtrlMappings.ini is the only entry allowed, so a temporary file of any name would be
    // noticed.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.path())) ++entries;
    EXPECT_EQ(entries, 1) << "something was left beside the file";
  }
}

// An input normally serves one action, so assigning it unbinds the others that use it. Axes have
// exceptions: the steering pair 0 and 1 may share one, as may throttle and brake, 2 and 3, and two
// actions may use opposite sides.
TEST_F(Mappings, UnbindConflictsTable) {
  sys_.AddKeyboard();
  AddController(MakeDevType(kDevTypeGamepad, 2));
  ASSERT_TRUE(InitInput());
  // The input is being assigned to binding k while the bindings in bound are already set. The
  // result is the lowest binding that lost its input, or -1 if none did: in the second case 2 and
  // 3 are unbound and 2 is returned, while 1 stays as the partner of 0.
  struct Case {
    const char* what;
    int k;
    InputBinding input;
    std::vector<std::pair<int, InputBinding>> bound;
    int result;
    std::vector<int> unbound;
  } cases[] = {
      {"throttle and brake share an axis",
       2,
       {kBindAxis, 1, 2, 0, {}},
       {{3, {kBindAxis, 1, 2, 0, {}}}},
       -1,
       {}},
      {"steering left takes the throttle axis",
       0,
       {kBindAxis, 1, 2, 0, {}},
       {{1, {kBindAxis, 1, 2, 0, {}}}, {2, {kBindAxis, 1, 2, 0, {}}}, {3, {kBindAxis, 1, 2, 0, {}}}},
       2,
       {2, 3}},
      {"actions on both sides of an axis",
       9,
       {kBindAxis, 1, 4, 1, {}},
       {{10, {kBindAxis, 1, 4, 0, {}}}},
       -1,
       {}},
      {"actions on one side of an axis",
       9,
       {kBindAxis, 1, 4, 1, {}},
       {{10, {kBindAxis, 1, 4, 1, {}}}},
       10,
       {10}},
      {"an action takes an analog axis whatever its sign",
       9,
       {kBindAxis, 1, 0, 1, {}},
       {{0, {kBindAxis, 1, 0, 0, {}}}},
       0,
       {0}},
      {"a key pair is no exception",
       0,
       {kBindButton, 0, 0x1E, 0, {}},
       {{1, {kBindButton, 0, 0x1E, 0, {}}}},
       1,
       {1}},
      {"a button on the keyboard is another input",
       7,
       {kBindButton, 1, 5, 0, {}},
       {{8, {kBindButton, 0, 5, 0, {}}}},
       -1,
       {}},
      {"the binding itself stays", 7, {kBindButton, 1, 5, 0, {}}, {{7, {kBindButton, 1, 5, 0, {}}}}, -1, {}},
  };
  for (const Case& c : cases) {
    InputDevice& d = InputDevices[1];
    // Clears what the case before left, as the calls below change the working set in place.
    for (InputBinding& b : d.workingBindings) b = InputBinding{};
    for (const auto& [i, b] : c.bound) d.workingBindings[i] = b;
    int r = UnbindConflicts(c.k, 1, c.input.type, c.input.device, c.input.index, c.input.sign);
    EXPECT_EQ(r, c.result) << c.what;
    for (const auto& [i, b] : c.bound) {
      bool expectUnbound = std::find(c.unbound.begin(), c.unbound.end(), i) != c.unbound.end();
      EXPECT_EQ(d.workingBindings[i].type == kBindUnbound, expectUnbound) << c.what << " binding " << i;
    }
  }
  // Binding number 40 and port 3, which has no device, are both answered with -1, the same as when
  // there is no conflict.
  EXPECT_EQ(UnbindConflicts(40, 1, 0, 0, 0, 0), -1);
  EXPECT_EQ(UnbindConflicts(0, 3, 0, 0, 0, 0), -1);
}

// Runs WaitForInputBinding against a scripted clock, so that the blocking wait sees inputs change
// at set times without real delay. The pad is at port 1 and the keyboard at port 0.
class Capture : public Mappings {
 protected:
  Capture() : prev_(&platform::GetClock()) {
    // A test whose capture never ends ends it here.
    clock_.limitMs = 60000;
    // WaitForInputBinding gives up when g_QuitGame is set, so a capture that hangs fails its test
    // after 60000 ms of scripted time.
    clock_.onLimit = [] { g_QuitGame = true; };
    platform::SetClock(&clock_);
  }
  // Takes clock_ out of use before it is destroyed. The base destructor, which calls ReleaseInput,
  // runs after that and must not find a dead clock.
  ~Capture() override { platform::SetClock(prev_); }
  // Capture writes to the working set and looks for conflicts there, so the active bindings are
  // copied first, as if an editing session had begun. Start polls twice, after which the ports are
  // assigned.
  void StartWithPad() {
    sys_.AddKeyboard();
    pad_ = AddController(MakeDevType(kDevTypeGamepad, 2));
    Start();
    std::memcpy(InputDevices[1].workingBindings, InputDevices[1].bindings, sizeof InputDevices[1].bindings);
  }
  testsupport::ScriptClock clock_;
  platform::Clock* prev_;
  int pad_ = -1;
};

TEST_F(Capture, WaitsForReleaseThenTakesAButton) {
  StartWithPad();
  sys_.SetKey(kKeyA, true);  // held from the menu: not captured
  // The script gets the clock's time in milliseconds. A is let go at 200, and only then does a new
  // press count, so the button pressed at 400 is the one taken.
  clock_.script = [&](uint32_t t) {
    if (t == 200) sys_.SetKey(kKeyA, false);
    if (t == 400) sys_.SetButton(pad_, 3, true);  // button 3 is binding 10's default
    if (t == 600) sys_.SetButton(pad_, 3, false);
  };
  int r = WaitForInputBinding(1, 12);
  // The return value is the binding that lost the button, not the one that was set.
  EXPECT_EQ(r, 10);
  const InputBinding& b = InputDevices[1].workingBindings[12];
  EXPECT_EQ(b.type, kBindButton);
  EXPECT_EQ(b.device, 1);
  EXPECT_EQ(b.index, 3);
  EXPECT_STREQ(b.name, "Button 4");
  EXPECT_EQ(InputDevices[1].workingBindings[10].type, kBindUnbound);
  EXPECT_EQ(InputDevices[1].bindings[10].type, kBindButton);  // the active set is the dialog's to change
  // The button goes up at 600, so the call may not return at the press at 400.
  EXPECT_GE(clock_.Milliseconds(), 650u);                     // it waited for the release
}

// An axis counts by its distance from where it stood at the start, not by its value.
TEST_F(Capture, AxisMovedFromWhereItRestedWithSide) {
  StartWithPad();
  sys_.SetAxis(pad_, 4, 0.5f);  // resting off centre (a pedal): the reference
  // From the reference 0.5, the step to 0.3 is 0.2 and stays below the threshold, while 0.1 is 0.4
  // away. The value is still positive there, so the negative side comes from the direction of the
  // movement. The return to 0.5 at 600 ends the capture.
  clock_.script = [&](uint32_t t) {
    if (t == 200) sys_.SetAxis(pad_, 4, 0.3f);  // moved less than 0.25
    if (t == 300) sys_.SetPov(pad_, 0, 4500);   // a diagonal is no direction
    if (t == 400) sys_.SetAxis(pad_, 4, 0.1f);  // moved 0.4 toward the negative side
    if (t == 400) sys_.SetPov(pad_, 0, kPovCentred);
    if (t == 600) sys_.SetAxis(pad_, 4, 0.5f);
  };
  EXPECT_EQ(WaitForInputBinding(1, 20), -1);
  const InputBinding& b = InputDevices[1].workingBindings[20];
  EXPECT_EQ(b.type, kBindAxis);
  EXPECT_EQ(b.index, 4);
  EXPECT_EQ(b.sign, 1);
  EXPECT_STREQ(b.name, "- Y Rotation");
}

TEST_F(Capture, PovDirectionAndKeyOnTheKeyboard) {
  StartWithPad();
  // POV angles are in hundredths of a degree: 27000 is 270 degrees, the fourth of the four
  // directions, so index 3.
  clock_.script = [&](uint32_t t) {
    if (t == 100) sys_.SetPov(pad_, 0, 27000);
    if (t == 200) sys_.SetPov(pad_, 0, kPovCentred);
  };
  EXPECT_EQ(WaitForInputBinding(1, 4), -1);
  EXPECT_EQ(InputDevices[1].workingBindings[4].type, kBindPov);
  EXPECT_EQ(InputDevices[1].workingBindings[4].index, 3);
  EXPECT_STREQ(InputDevices[1].workingBindings[4].name, "< Hat Switch");

  // The keyboard counts for every port; it takes the key W from binding 19.
  clock_.script = [&](uint32_t t) { sys_.SetKey(kKeyW, t >= 1400 && t < 1600); };
  EXPECT_EQ(WaitForInputBinding(1, 5), 19);
  EXPECT_EQ(InputDevices[1].workingBindings[5].device, 0);
  EXPECT_EQ(InputDevices[1].workingBindings[5].index, kKeyW);
}

// Escape ends the capture by clearing the binding, so it can never be bound itself. Clearing takes
// nothing from another action, hence the -1.
TEST_F(Capture, EscapeUnbindsAndIsNeverCaptured) {
  StartWithPad();
  clock_.script = [&](uint32_t t) { sys_.SetKey(kKeyEscape, t >= 100 && t < 300); };
  EXPECT_EQ(WaitForInputBinding(1, 9), -1);
  const InputBinding& b = InputDevices[1].workingBindings[9];
  EXPECT_EQ(b.type, kBindUnbound);
  EXPECT_STREQ(b.name, "---");
}

TEST_F(Capture, QuitWhileWaitingHasItsOwnResult) {
  StartWithPad();
  // The held button keeps the call in its first stage, the wait for release, when the quit comes
  // at 300.
  sys_.SetButton(pad_, 0, true);
  clock_.script = [&](uint32_t t) {
    if (t == 300) g_QuitGame = true;
  };
  EXPECT_EQ(WaitForInputBinding(1, 1), kWaitBindingQuit);         // not binding 1
  EXPECT_EQ(InputDevices[1].workingBindings[1].type, kBindAxis);  // untouched

  // The flag must be cleared, or the second wait would end at once. With the button up, this run
  // quits in the other stage, the wait for a press, at a later time of the same clock.
  g_QuitGame = false;
  sys_.SetButton(pad_, 0, false);
  clock_.script = [&](uint32_t t) {
    if (t == 1000) g_QuitGame = true;  // while nothing was pressed
  };
  EXPECT_EQ(WaitForInputBinding(1, 1), kWaitBindingQuit);
}

TEST_F(Capture, UnpluggedPortIsNotWaitedFor) {
  StartWithPad();
  // The pad goes away with its hat held up. If the port still counted, the wait for release could
  // not end and the clock's limit would turn the result into kWaitBindingQuit. The keyboard must
  // still be able to supply the input.
  sys_.SetPov(pad_, 0, 0);
  sys_.Unplug(pad_);
  clock_.script = [&](uint32_t t) { sys_.SetKey(kKeyB, t >= 200 && t < 400); };
  EXPECT_EQ(WaitForInputBinding(1, 6), 12);  // B was binding 12's key
  EXPECT_EQ(InputDevices[1].workingBindings[6].index, kKeyB);
}

}  // namespace

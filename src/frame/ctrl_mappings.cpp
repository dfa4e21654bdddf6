/*
 * Moves each input device's bindings to and from ini text, supplies built-in defaults and captures
 * new bindings from the player. Loading takes the device's section from the user's
 * CtrlMappings.ini, else from CtrlDefaults.ini in the current directory, and changes nothing when
 * neither has one, so the defaults must be in place before it runs. Saving edits the device's
 * section in the text of the whole file and replaces the file. Loading and saving use a device's
 * bindings, while capture and conflict removal use its workingBindings; nothing here copies one
 * set to the other.
 */
#include "frame/ctrl_mappings.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/settings.h"
#include "frame/user_data_folder.h"
#include "frame/winmain.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/ini.h"
#include "platform/input/keys.h"

using namespace platform::input;

namespace {

// The three fields are type, device and index. Device 0 means the keyboard and device 1 the port's
// own controller, the same numbers that the mapping files store.
constexpr DefaultBinding kUnbound = {kBindUnbound, 0, 0};
constexpr DefaultBinding Key(uint8_t code) {
  return {kBindButton, 0, code};
}
constexpr DefaultBinding Button(int16_t n) {
  return {kBindButton, 1, n};
}
constexpr DefaultBinding Axis(int16_t n) {
  return {kBindAxis, 1, n};
}

// Every table binds the actions to the same keys, apart from the analog
// bindings 0-3 and the actions 9 and 10.
constexpr DefaultBindingTable MakeTable(DefaultBinding left, DefaultBinding right, DefaultBinding throttle,
                                        DefaultBinding brake, DefaultBinding action9,
                                        DefaultBinding action10) {
  // Every entry is set to unbound first, since t{} alone would leave type 0 in the actions that
  // get no default below, such as 4, 5 and 13 to 15.
  DefaultBindingTable t{};
  for (DefaultBinding& b : t) b = kUnbound;
  t[0] = left;
  t[1] = right;
  t[2] = throttle;
  t[3] = brake;
  t[6] = Key(kKeyP);
  t[7] = Key(kKeySpace);
  t[8] = Key(kKeyC);
  t[9] = action9;
  t[10] = action10;
  t[11] = Key(kKeyR);
  t[12] = Key(kKeyB);
  t[16] = Key(kKeyLShift);
  t[17] = Key(kKeyH);
  t[18] = Key(kKeyL);
  t[19] = Key(kKeyW);
  t[20] = Key(kKeyQ);
  t[21] = Key(kKeyE);
  t[22] = Key(kKeyM);
  t[23] = Key(kKeyK);
  t[24] = Key(kKeyF);
  t[29] = Key(kKeyF1);
  t[30] = Key(0);  // key code 0: never held
  t[31] = Key(0);
  return t;
}

// Product GUIDs of the two console pads with their own table.
constexpr const char* kXbox360Products[] = {"{028E045E-0000-0000-0000-504944564944}",
                                            "{02A1045E-0000-0000-0000-504944564944}"};

// The pointer only tells whether an override is set and is never read through; the folder itself
// is the copied text. The string given to SetCtrlMappingsFolder therefore need not outlive the
// call.
const char* g_mappingsFolderOverride = nullptr;
std::string g_mappingsFolderOverrideText;

// The mapping files by the paths they have on the disk, as the lines about
// them name them.
std::string MappingsPath() {
  return platform::ResolvePath(CtrlMappingsFolder() + "\\CtrlMappings.ini");
}
std::string DefaultsPath() {
  return platform::ResolvePath(platform::GetCurrentDirectory() + "\\CtrlDefaults.ini");
}

bool ValidPort(int port) {
  // The range tests come first, so a bad port number never indexes InputDevices. A port in range
  // but without a device is refused too, which lets callers use the device afterwards.
  return port >= 0 && port < kInputPorts && InputDevices[port].device;
}

// Whether a binding read from a file names an input the port can have.
bool BindingInRange(int32_t type, int32_t device, int32_t index, int32_t kind) {
  if (device != 0 && device != 1) return false;
  if (device == 1 && kind != 1) return false;  // the keyboard port has no controller
  switch (type) {
    case kBindButton:
      // On device 0 the index is a key code, limited by the 256 key codes: index 300 is refused
      // there. On device 1 it is a button number below kJoyButtons.
      return index >= 0 && index < (device == 0 ? 256 : kJoyButtons);
    case kBindAxis:
      return device == 1 && index >= 0 && index < kJoyAxes;
    case kBindPov:
      // The index of a POV binding is one of four directions, not the number of a hat.
      return device == 1 && index >= 0 && index < 4;
    default:
      return false;
  }
}

// The section of the device in `file`: the one of its instance GUID when it
// exists, else the first whose product GUID is the device's.
bool FindSection(const std::string& file, const char* instance, const char* product, std::string* section) {
  // The instance GUID is tried first, so two controllers of the same product can each keep their
  // own section. "Exist" is the key that EditCtrlMappingsSection sets to 1 in each section it
  // writes.
  if (platform::GetPrivateProfileInt(instance, "Exist", 0, file.c_str()) != 0) {
    *section = instance;
    return true;
  }
  char names[4096];
  platform::GetPrivateProfileSectionNames(names, sizeof names, file.c_str());
  // The names lie one after another, each ended by a zero byte, and an empty name ends the list.
  for (const char* name = names; *name; name += std::strlen(name) + 1) {
    char prodGuid[64];
    platform::GetPrivateProfileString(name, "ProdGuid", "???", prodGuid, sizeof prodGuid, file.c_str());
    if (strcasecmp(prodGuid, product) == 0) {
      *section = name;
      return true;
    }
  }
  return false;
}

// A key of the section read as an integer: its leading number, as the
// profile reader takes it whatever follows it. `missing` counts the keys
// that are not there (or have no value) and so give their default. A value
// that begins with no number ("nan") or whose number does not fit in 32 bits
// ("99999999999") takes the default too, with a line.
int32_t ReadInt(const std::string& file, const std::string& section, const char* key, int32_t def,
                int* missing) {
  int32_t value = def;
  std::string text;
  const platform::ProfileNumber kind =
      platform::GetPrivateProfileNumber(section.c_str(), key, file.c_str(), &value, &text);
  // A missing key is only counted here; ReadSection reports the total in one line instead of one
  // line per key.
  if (kind == platform::ProfileNumber::kMissing) ++*missing;
  if (kind == platform::ProfileNumber::kNoNumber || kind == platform::ProfileNumber::kPast32Bits) {
    char line[600];
    std::snprintf(line, sizeof line, "CtrlMappings: %s [%s] %s \"%.63s\" %s; the default %d is used",
                  file.c_str(), section.c_str(), key, text.c_str(),
                  kind == platform::ProfileNumber::kNoNumber ? "is not a number" : "does not fit in 32 bits",
                  def);
    SayUnusableSetting(line);
  }
  return value;
}

// The dead zone, a percentage of the axis.
int32_t ReadDeadZone(const std::string& file, const std::string& section, int* missing) {
  // This fallback replaces the value the device had: a section without a usable "DeadZone" sets 2,
  // even though CreateDeviceDefaults started the device with 10.
  constexpr int32_t kDefault = 2;
  const int32_t value = ReadInt(file, section, "DeadZone", kDefault, missing);
  if (value >= 0 && value <= 100) return value;
  char line[600];
  std::snprintf(line, sizeof line,
                "CtrlMappings: %s [%s] DeadZone \"%d\" is out of range (0 to 100); the default %d is used",
                file.c_str(), section.c_str(), value, kDefault);
  SayUnusableSetting(line);
  return kDefault;
}

void ReadSection(InputDevice& d, const std::string& file, const std::string& section) {
  int missing = 0;
  // The section's name as the file spells it, for the lines about it.
  const std::string shown = ShowControlBytes(section);
  d.useMode = ReadInt(file, section, "UseMode", 0, &missing);
  d.deadZone = ReadDeadZone(file, section, &missing);
  d.autoReverse = ReadInt(file, section, "AutoRueck", 1, &missing);
  d.forceFeedbackWanted = ReadInt(file, section, "UseFF", 0, &missing);
  char key[32];
  for (int i = 0; i < kInputBindings; ++i) {
    InputBinding& b = d.bindings[i];
    std::snprintf(key, sizeof key, "Action%02d_Typ", i);
    // The default of -1 makes a missing type key mean unbound. The action's other keys are then
    // not read, so it adds just one to the count of missing keys.
    int32_t type = ReadInt(file, section, key, -1, &missing);
    b.sign = 0;
    if (type < 0) {
      b.type = kBindUnbound;  // device and index stay as they were
      continue;
    }
    std::snprintf(key, sizeof key, "Action%02d_Device", i);
    int32_t device = ReadInt(file, section, key, 0, &missing);
    std::snprintf(key, sizeof key, "Action%02d_Index", i);
    int32_t index = ReadInt(file, section, key, 0, &missing);
    int32_t sign = 0;
    // The sign picks one half of an axis and exists only for actions from 6 on. Actions 0 to 5
    // work in pairs on an axis, so for them the key is neither read nor written.
    if (i > 5 && type == kBindAxis) {
      std::snprintf(key, sizeof key, "Action%02d_Sign", i);
      sign = ReadInt(file, section, key, 0, &missing);
    }
    // The check is made on the 32-bit values, before they are narrowed to int16_t. An index of
    // 65537 would otherwise become 1 and pass for a real input.
    if (!BindingInRange(type, device, index, d.kind)) {
      DebugLog("CtrlMappings: %s [%s] Action%02d: type %d device %d index %d is out of range, unbound\n",
               file.c_str(), shown.c_str(), i, type, device, index);
      b.type = kBindUnbound;
      b.device = 0;
      b.index = 0;
      continue;
    }
    b.type = int16_t(type);
    b.device = int16_t(device);
    b.index = int16_t(index);
    // Any nonzero number in the file becomes 1, because UnbindConflicts compares signs for
    // equality.
    b.sign = sign ? 1 : 0;
  }
  if (missing > 0)
    DebugLog(
        "CtrlMappings: %s [%s]: %d keys missing; their settings keep the defaults, their actions are "
        "unbound\n",
        file.c_str(), shown.c_str(), missing);
}

void SetKey(std::string* text, const char* section, const char* key, const char* value) {
  platform::EditProfileText(text, section, key, value);
}

void SetInt(std::string* text, const char* section, const char* key, int32_t value) {
  char number[16];
  std::snprintf(number, sizeof number, "%i", value);
  SetKey(text, section, key, number);
}

// The text of a mapping file as it stands, or empty when there is none;
// false (logged with `consequence`) when it is there but cannot be read: a
// save must not replace what it could not read. With `link` the file lies
// beside the program and is read as the game's own files are: a link out of
// the game folder is not followed (false, its line said, `link` names it).
bool ReadMappingFile(const std::string& file, std::string* text, const char* consequence,
                     std::string* link = nullptr) {
  if (link ? ReadGameFolderFile(file.c_str(), text, link) : platform::ReadWholeFile(file, text)) return true;
  // Kept at once, since the calls that follow may change errno before the log line uses it.
  const int error = errno;
  text->clear();
  if (link && !link->empty()) return false;
  // A file that does not exist counts as an empty one, which lets a first save create it.
  if (!platform::FileExists(file)) return true;
  DebugLog("CtrlMappings: %s cannot be read (%s); %s\n", file.c_str(), std::strerror(error), consequence);
  return false;
}

constexpr const char* kNotSaved = "it is kept as it is and nothing is saved";

// The device's section written into a mapping file's text.
void EditCtrlMappingsSection(const InputDevice& d, std::string* text) {
  char section[64], product[64], quoted[kNameLength + 2], key[32];
  FormatGuid(d.instance.instanceGuid, section, sizeof section);
  FormatGuid(d.instance.productGuid, product, sizeof product);
  std::snprintf(quoted, sizeof quoted, "\"%s\"", d.instance.instanceName);
  SetKey(text, section, "MyName", quoted);
  SetKey(text, section, "Exist", "1");
  std::snprintf(quoted, sizeof quoted, "\"%s\"", product);
  SetKey(text, section, "ProdGuid", quoted);
  SetInt(text, section, "UseMode", d.useMode);
  SetInt(text, section, "DeadZone", d.deadZone);
  SetInt(text, section, "AutoRueck", d.autoReverse);
  SetInt(text, section, "UseFF", d.forceFeedbackWanted);
  for (int i = 0; i < kInputBindings; ++i) {
    const InputBinding& b = d.bindings[i];
    std::snprintf(key, sizeof key, "Action%02d_Typ", i);
    SetInt(text, section, key, b.type);
    // For an unbound action only the type is written. Device and index keys from an earlier save
    // are not removed here, but ReadSection does not look at them once the type is negative.
    if (b.type >= 0) {
      std::snprintf(key, sizeof key, "Action%02d_Device", i);
      SetInt(text, section, key, b.device);
      std::snprintf(key, sizeof key, "Action%02d_Index", i);
      SetInt(text, section, key, b.index);
    }
    if (i > 5 && b.type == kBindAxis) {
      std::snprintf(key, sizeof key, "Action%02d_Sign", i);
      SetInt(text, section, key, b.sign);
    }
  }
}

}  // namespace

bool WriteCtrlMappingsSection(const InputDevice& d, const std::string& file) {
  std::string text;
  if (!ReadMappingFile(file, &text, kNotSaved)) return false;
  EditCtrlMappingsSection(d, &text);
  return platform::WriteFileAtomically(file, text);
}

namespace {

// Is anything held on port p: a key, or one of the first 16 buttons or the
// first POV of a controller?
bool AnythingHeld(int port) {
  const InputDevice& d = InputDevices[port];
  // A controller that is not connected counts as released, so unplugging it while a button is down
  // cannot keep WaitForRelease going for ever.
  if (!d.device || !d.connected) return false;
  if (d.kind == 0) {
    for (uint8_t k : KeyState)
      if (k & 0x80) return true;
    return false;
  }
  const JoystickState& s = ControllerStates[port];
  // Axes are not looked at: a pedal or stick held off its rest position does not hold up
  // WaitForRelease. CaptureOn deals with it by comparing against reference states.
  for (int b = 0; b < 16; ++b)
    if (s.buttons[b] & 0x80) return true;
  // A hat at rest has 0xFFFF in its low 16 bits; any other value means that it is pressed in some
  // direction.
  return (s.pov[0] & 0xFFFF) != 0xFFFF;
}

// Polls every 50 ms until nothing is held on port 0 and port p; false when
// the player quit meanwhile.
bool WaitForRelease(int port) {
  // Quitting is checked before the pause and again after the poll, so a quit that arrives during
  // either ends the wait without another round. Port 0 is always included because capture listens
  // to it as well.
  for (;;) {
    if (g_QuitGame.load()) return false;
    platform::Sleep(50);
    PollInput(true);
    if (g_QuitGame.load()) return false;
    if (!AnythingHeld(0) && !AnythingHeld(port)) return true;
  }
}

struct Captured {
  int16_t type, device, index, sign;
};

// The input pressed on `port` since the reference states were taken, if any.
bool CaptureOn(int port, int k, const JoystickState (&reference)[kInputPorts], Captured* out, bool* escape) {
  // Gives the first match in a fixed order: buttons, then the hat, then axes. A button pressed
  // while a stick is moving is therefore the one taken.
  const InputDevice& d = InputDevices[port];
  if (!d.device || !d.connected) return false;
  if (d.kind == 1) {
    const JoystickState& s = ControllerStates[port];
    for (int b = 0; b < 16; ++b) {
      if (s.buttons[b] & 0x80) {
        *out = {kBindButton, 1, int16_t(b), 0};
        return true;
      }
    }
    int dir = PovStrictDirection(s.pov[0]);
    if (dir >= 0) {
      *out = {kBindPov, 1, int16_t(dir), 0};
      return true;
    }
    for (int a = 0; a < kJoyAxes; ++a) {
      // Movement is measured from the reference and not from zero, so a pedal that rests at one
      // end is not taken for a press. With a rest reading of 1.0 it counts only once it falls
      // below 0.75. For k = 8 that gives sign 1, for k = 2 sign 0.
      float moved = ReadAxis(s, a) - ReadAxis(reference[port], a);
      if (moved > 0.25f || moved < -0.25f) {
        *out = {kBindAxis, 1, int16_t(a), int16_t(k > 5 && moved < 0 ? 1 : 0)};
        return true;
      }
    }
    return false;
  }
  // Tested ahead of the key scan, so Escape clears the action being bound and can never be
  // captured as its key.
  if (KeyState[kKeyEscape] & 0x80) {
    *escape = true;
    return true;
  }
  // Starts at 1 because code 0 stands for a key that is never held, as in MakeTable. With several
  // keys down the lowest code wins.
  for (int key = 1; key < 256; ++key) {
    if (KeyState[key] & 0x80) {
      *out = {kBindButton, 0, int16_t(key), 0};
      return true;
    }
  }
  return false;
}

}  // namespace

const DefaultBindingTable kKeyboardDefaults =
    MakeTable(Key(kKeyLeft), Key(kKeyRight), Key(kKeyUp), Key(kKeyDown), Key(kKeyA), Key(kKeyZ));
const DefaultBindingTable kGamepadDefaults =
    MakeTable(Axis(0), Axis(0), Button(0), Button(1), Button(2), Button(3));
// The axis numbers here and in kPedalDefaults count the axes a device really has; AdaptDefaultAxes
// turns them into axis positions. Throttle and brake share axis 1 here, while kPedalDefaults puts
// the brake on an axis of its own.
const DefaultBindingTable kWheelDefaults =
    MakeTable(Axis(0), Axis(0), Axis(1), Axis(1), Button(0), Button(1));
const DefaultBindingTable kPedalDefaults =
    MakeTable(Axis(0), Axis(0), Axis(1), Axis(2), Button(0), Button(1));
// Unlike the wheel tables this one is applied without AdaptDefaultAxes, so its axis numbers are
// real positions.
const DefaultBindingTable kXbox360Defaults =
    MakeTable(Axis(0), Axis(0), Axis(2), Axis(2), Button(0), Button(1));

// The result is 38 characters long, so the 64-byte buffers used here hold it whole. It serves as
// section name and as "ProdGuid" value in the mapping files: another layout would no longer find
// the sections already saved.
void FormatGuid(const Guid& g, char* buffer, size_t size) {
  std::snprintf(buffer, size, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                g.data4[7]);
}

std::string CtrlMappingsFolder() {
  if (g_mappingsFolderOverride) return g_mappingsFolderOverrideText;
  return UserDataFolderPath();
}

void SetCtrlMappingsFolder(const char* folder) {
  g_mappingsFolderOverride = folder;
  g_mappingsFolderOverrideText = folder ? folder : "";
}

void ProbeControllerObjects(InputDevice& d) {
  d.presentObjects = 0;
  d.buttonCount = 0;
  ObjectInfo info;
  // Bits 0 to 15 of presentObjects stand for the first 16 buttons. The count is reset above, so
  // probing a device again does not add to it.
  for (int n = 0; n < 16; ++n) {
    if (d.device->GetObjectInfo(ButtonOffset(n), &info)) {
      d.presentObjects |= 1u << n;
      ++d.buttonCount;
    }
  }
  // Bits 16 to 27 stand for the objects at byte offsets 0, 4, up to 44. The first kJoyAxes of them
  // are the axes that AdaptDefaultAxes looks up.
  for (int k = 0; k < 12; ++k)
    if (d.device->GetObjectInfo(uint32_t(4 * k), &info)) d.presentObjects |= 1u << (16 + k);
  DebugLog("Number of buttons: %i\n", d.buttonCount);
}

DefaultBindingTable AdaptDefaultAxes(const DefaultBindingTable& table, const InputDevice& d) {
  DefaultBindingTable out = table;
  for (int e = 0; e < 4; ++e) {
    if (out[e].type <= 0) continue;
    int wanted = out[e].index;
    int axis = -1;
    // Finds the axis that is number `wanted` among those present, counting from 0. On a device
    // with axes 0, 1 and 5, a table entry for axis 2 passes over the missing 2, 3 and 4 and
    // becomes axis 5.
    for (int a = 0, seen = 0; a < kJoyAxes; ++a) {
      if (!((d.presentObjects >> (16 + a)) & 1)) continue;
      if (seen++ == wanted) {
        axis = a;
        break;
      }
    }
    // A device with too few axes gets the action unbound instead of bound to an axis it does not
    // have: with only two axes, the brake of kPedalDefaults is left out.
    out[e] = axis >= 0 ? DefaultBinding{out[e].type, out[e].device, int16_t(axis)} : kUnbound;
  }
  return out;
}

void CreateDeviceDefaults(InputDevice& d) {
  DebugLog("Create defaults for: %s\n", d.instance.instanceName);
  d.deadZone = 10;
  d.autoReverse = 1;
  d.forceFeedbackWanted = d.forceFeedbackCapable ? 1 : 0;
  DefaultBindingTable table;
  // A driving device whose subtype matches no case below keeps this table, and so ends with every
  // action unbound.
  table.fill(kUnbound);
  if (d.kind == 0) {
    table = kKeyboardDefaults;
    d.useMode = 0;
  } else {
    // Has to run before AdaptDefaultAxes, which reads the presentObjects bits set here. It calls
    // the device directly, so a controller must have its device open by now.
    ProbeControllerObjects(d);
    char product[64];
    FormatGuid(d.instance.productGuid, product, sizeof product);
    bool xbox = false;
    for (const char* p : kXbox360Products) xbox = xbox || strcasecmp(product, p) == 0;
    uint32_t type = DevTypeOf(d.instance.devType);
    uint32_t subtype = DevSubtypeOf(d.instance.devType);
    // The product is tested before the device type, so that these pads get throttle and brake on
    // axis 2 and not on the buttons of kGamepadDefaults.
    if (xbox) {
      table = kXbox360Defaults;
      d.useMode = 1;
    } else if (type == kDevTypeGamepad) {
      table = kGamepadDefaults;
      d.useMode = 0;
    } else if (type == kDevTypeFlight) {
      table = AdaptDefaultAxes(kWheelDefaults, d);
      d.useMode = 1;
    } else if (type == kDevTypeDriving) {
      if (subtype == kSubtypeLimited || subtype == kDrivingCombinedPedals) {
        table = AdaptDefaultAxes(kWheelDefaults, d);
      } else if (subtype == kDrivingDualPedals || subtype == kDrivingThreePedals) {
        table = AdaptDefaultAxes(kPedalDefaults, d);
      } else if (subtype == kDrivingHandheld) {
        table = kGamepadDefaults;
      }
      // Driving devices take direct mode; a hand-held one acts like a pad
      // with direct axes; an unknown kind starts unbound.
      d.useMode = subtype == kDrivingHandheld ? 1 : 2;
    } else {
      table = kGamepadDefaults;
      d.useMode = 1;
    }
  }
  ApplyDefaultTable(d, table);
}

// Overwrites bindings and leaves workingBindings as they are. The sign can be 0 throughout because
// the built-in tables use axes only for actions 0 to 3, which have no sign. The names are rebuilt
// at the end, as they would still describe the old inputs.
void ApplyDefaultTable(InputDevice& d, const DefaultBindingTable& table) {
  for (int i = 0; i < kInputBindings; ++i) {
    InputBinding& b = d.bindings[i];
    b.type = table[i].type;
    b.device = table[i].device;
    b.index = table[i].index;
    b.sign = 0;
  }
  BuildBindingNames(d, false);
}

void BuildBindingNames(InputDevice& d, bool working) {
  InputBinding* set = working ? d.workingBindings : d.bindings;
  // Key names come from the keyboard on port 0, also for the keys bound on a controller's port.
  Device* keyboard = InputDevices[0].kind == 0 ? InputDevices[0].device.get() : nullptr;
  for (int i = 0; i < kInputBindings; ++i) {
    InputBinding& b = set[i];
    if (b.type < 0) {
      std::snprintf(b.name, sizeof b.name, "---");
      continue;
    }
    ObjectInfo info;
    bool found = false;
    if (b.device == 1 && d.kind == 1 && d.device) {
      bool inRange = b.type == kBindButton ? b.index >= 0 && b.index < kJoyButtons
                     : b.type == kBindAxis ? b.index >= 0 && b.index < kJoyAxes
                                           : b.type == kBindPov && b.index >= 0 && b.index < 4;
      // This may be worked out from an index that is out of range, but it is used only when
      // inRange holds. All four directions of a POV binding share the object of hat 0; the
      // direction shows as the sign in front of the name.
      uint32_t offset = b.type == kBindButton ? ButtonOffset(b.index)
                        : b.type == kBindAxis ? AxisOffset(b.index)
                                              : PovOffset(0);
      found = inRange && d.device->GetObjectInfo(offset, &info);
    } else if (keyboard && b.index >= 0 && b.index < 256) {
      found = keyboard->GetObjectInfo(uint32_t(b.index), &info);
    }
    // An input without a name shows its raw numbers: type 1 with index 10 gives "?1#$0a?". The
    // lengths below keep the other texts to 31 characters, with the two leading characters counted
    // in.
    if (!found)
      std::snprintf(b.name, sizeof b.name, "?%01d#$%02x?", b.type, b.index);
    else if (b.type == kBindPov)
      std::snprintf(b.name, sizeof b.name, "%c %.29s", "^>v<"[b.index], info.name);
    else if (b.type == kBindAxis && i >= 6)
      std::snprintf(b.name, sizeof b.name, "%c %.29s", b.sign ? '-' : '+', info.name);
    else
      std::snprintf(b.name, sizeof b.name, "%.31s", info.name);
  }
}

void LoadCtrlMappings(int port) {
  if (!ValidPort(port)) return;
  InputDevice& d = InputDevices[port];
  char instance[64], product[64];
  FormatGuid(d.instance.instanceGuid, instance, sizeof instance);
  FormatGuid(d.instance.productGuid, product, sizeof product);
  std::string section, text;
  std::string file = MappingsPath();
  // The text is not used further: the call is there for the log line about a file that exists but
  // cannot be read. FindSection reads the file again through the profile functions.
  ReadMappingFile(file, &text, "read as empty");
  if (!FindSection(file, instance, product, &section)) {
    file = DefaultsPath();
    // The defaults lie beside the program: read as the game's own files
    // are, never through a link out of the game folder.
    std::string link;
    // Must come before FindSection, which is given only the path and knows nothing of the link
    // rule. A file that merely cannot be read leaves `link` empty and goes on to the search, which
    // then finds no section.
    if (!ReadMappingFile(file, &text, "read as empty", &link) && !link.empty()) {
      DebugLog(
          "CtrlMappings: %s leads outside the game folder through the link \"%s\"; the default bindings of "
          "%s stay\n",
          file.c_str(), link.c_str(), d.instance.instanceName);
      return;
    }
    if (!FindSection(file, instance, product, &section)) {
      DebugLog("CtrlMappings: neither %s nor %s has a section for %s (%s); its default bindings stay\n",
               MappingsPath().c_str(), file.c_str(), instance, d.instance.instanceName);
      return;
    }
  }
  // `file` is by now whichever of the two files had the section, which may bear the name of
  // another instance of the same product. A later save still writes to CtrlMappings.ini under this
  // device's own instance GUID.
  ReadSection(d, file, section);
  BuildBindingNames(d, false);
}

bool SaveCtrlMappings(int port) {
  if (!ValidPort(port)) return false;
  InputDevice& d = InputDevices[port];
  // Done ahead of the file work, so the port takes over the mode even when the save fails.
  InputPorts[port].useMode = d.useMode;
  // The whole file is written at once (and replaced whole), so it never
  // holds half a section, and the other devices' sections stay.
  const std::string file = MappingsPath();
  std::string text;
  if (!ReadMappingFile(file, &text, kNotSaved)) return false;
  EditCtrlMappingsSection(d, &text);
  if (!platform::WriteFileAtomically(file, text)) {
    DebugLog("SaveCtrlMappings: cannot write %s (%s)\n", file.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

int UnbindConflicts(int k, int port, int type, int device, int index, int sign) {
  if (!ValidPort(port) || k < 0 || k >= kInputBindings) return -1;
  InputBinding* set = InputDevices[port].workingBindings;
  // Actions 0 to 5 pair up as 0 and 1, 2 and 3, 4 and 5, and k ^ 1 gives the other one of the
  // pair. Binding an axis to action 2 thus leaves action 3 on the same axis, as the default tables
  // have it.
  int partner = (type == kBindAxis && k < 6) ? (k ^ 1) : -1;
  int first = -1;
  for (int i = 0; i < kInputBindings; ++i) {
    if (i == k || i == partner) continue;
    InputBinding& b = set[i];
    if (b.type != type || b.device != device || b.index != index) continue;
    // From action 6 on, two actions may share an axis when they use opposite halves. If either
    // action is below 6 the signs do not matter and the older binding goes.
    if (i >= 6 && k >= 6 && b.sign != sign) continue;
    b.type = kBindUnbound;
    b.device = 0;
    b.index = 0;
    // Every conflicting action is unbound, but only the lowest one is reported. The result -1
    // means that there was none, or that the port or action was not valid.
    if (first < 0) first = i;
  }
  return first;
}

int WaitForInputBinding(int port, int k) {
  if (!ValidPort(port) || k < 0 || k >= kInputBindings) return -1;
  InputDevice& d = InputDevices[port];
  // Without this wait, the key or button that opened the prompt would be captured as the new
  // binding.
  if (!WaitForRelease(port)) return kWaitBindingQuit;

  JoystickState reference[kInputPorts];
  // Taken after the release and kept for the whole wait, so a slow push on an axis still adds up
  // to the distance CaptureOn asks for.
  for (int p = 0; p < kInputPorts; ++p) reference[p] = ControllerStates[p];

  int result = -1;
  for (bool done = false; !done;) {
    platform::Sleep(50);
    PollInput(true);
    if (g_QuitGame.load()) return kWaitBindingQuit;
    // Port 0 is asked first, so its input wins when both ports have one in the same poll. For port
    // 0 itself the second pass just repeats the test.
    for (int p : {0, port}) {
      Captured c{};
      bool escape = false;
      if (!CaptureOn(p, k, reference, &c, &escape)) continue;
      InputBinding& b = d.workingBindings[k];
      if (escape) {
        b.type = kBindUnbound;
        b.device = b.index = b.sign = 0;
      } else {
        result = UnbindConflicts(k, port, c.type, c.device, c.index, c.sign);
        b.type = c.type;
        b.device = c.device;
        b.index = c.index;
        b.sign = c.sign;
      }
      done = true;
      break;
    }
  }
  // Rebuilds the names of the whole working set, since UnbindConflicts may have cleared other
  // actions besides k.
  BuildBindingNames(d, true);
  // Waits until the captured input is let go, so the same press does not reach whatever reads the
  // input next. A quit here gives kWaitBindingQuit although the working binding has already
  // changed.
  if (!WaitForRelease(port)) return kWaitBindingQuit;
  platform::Sleep(50);
  PollInput(true);
  return result;
}

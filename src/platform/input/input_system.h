#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The input device layer: keyboard, mouse and game controllers, shaped like
// the device interface the game was written against. States use that
// interface's layouts: a 256-byte keyboard state indexed by key code (see
// keys.h), a relative mouse state, and an 80-byte joystick state with axes in
// 0..65535, POV hats in hundredths of a degree (0xFFFFFFFF centred) and 32
// buttons (0x80 held). Devices are named by 128-bit GUIDs.
//
// Backends: SDL2 (sdl_input.cpp) for the game, and a scripted one
// (scripted_input.h) whose device states tests set frame by frame.

namespace platform::input {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};

  friend bool operator==(const Guid&, const Guid&) = default;
};

// The system keyboard and mouse: fixed GUIDs, as the mapping files written by
// other installations of the game know them.
extern const Guid kSysKeyboardGuid;
extern const Guid kSysMouseGuid;

// Product GUID of a USB or Bluetooth device: product id in the high and vendor
// id in the low half of the first field, then zeros and "PIDVID".
Guid ProductGuidFromIds(uint16_t vendor, uint16_t product);

// Device types (low byte of DeviceInstance::devType) and subtypes (second
// byte).
constexpr uint32_t kDevTypeMouse = 18;
constexpr uint32_t kDevTypeKeyboard = 19;
constexpr uint32_t kDevTypeJoystick = 20;
constexpr uint32_t kDevTypeGamepad = 21;
constexpr uint32_t kDevTypeDriving = 22;
constexpr uint32_t kDevTypeFlight = 23;
constexpr uint32_t kDevTypeFirstPerson = 24;

constexpr uint32_t kSubtypeLimited = 1;
constexpr uint32_t kSubtypeStandard = 2;  // joystick, gamepad
constexpr uint32_t kSubtypeStick = 2;     // flight
constexpr uint32_t kSubtypeTraditionalMouse = 2;
constexpr uint32_t kSubtypeEnhancedKeyboard = 4;
constexpr uint32_t kDrivingCombinedPedals = 2;
constexpr uint32_t kDrivingDualPedals = 3;
constexpr uint32_t kDrivingThreePedals = 4;
constexpr uint32_t kDrivingHandheld = 5;

constexpr uint32_t MakeDevType(uint32_t type, uint32_t subtype) {
  return type | (subtype << 8);
}
constexpr uint32_t DevTypeOf(uint32_t devType) {
  return devType & 0xFF;
}
constexpr uint32_t DevSubtypeOf(uint32_t devType) {
  return (devType >> 8) & 0xFF;
}

constexpr size_t kNameLength = 260;

// One attached device as enumeration reports it.
struct DeviceInstance {
  Guid instanceGuid;  // this device; stable across runs
  Guid productGuid;   // its product
  uint32_t devType = 0;
  char instanceName[kNameLength] = {};
  char productName[kNameLength] = {};
};

constexpr uint32_t kCapsAttached = 0x1;
constexpr uint32_t kCapsForceFeedback = 0x100;

struct DeviceCaps {
  uint32_t flags = 0;
  uint32_t devType = 0;
  uint32_t axes = 0;
  uint32_t buttons = 0;
  uint32_t povs = 0;
};

// The relative mouse state of one read: movement since the previous read
// (wheel in 120 per notch) and buttons 0 left, 1 right, 2 middle, 3 first
// extra (0x80 held).
struct MouseSample {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  uint8_t buttons[4] = {};
};
static_assert(sizeof(MouseSample) == 16);

constexpr int kJoyAxes = 8;  // X, Y, Z, RX, RY, RZ, slider 0, slider 1
constexpr int kJoyPovs = 4;
constexpr int kJoyButtons = 32;
constexpr uint32_t kPovCentred = 0xFFFFFFFFu;
constexpr int32_t kAxisCentre = 32768;

struct JoystickState {
  int32_t axes[kJoyAxes] = {};  // 0..65535
  uint32_t pov[kJoyPovs] = {};  // hundredths of a degree, 0xFFFFFFFF centred
  uint8_t buttons[kJoyButtons] = {};
};
static_assert(sizeof(JoystickState) == 80);

// Object offsets in the joystick state: axis n at 4n, POV n at 32 + 4n,
// button n at 48 + n. Keyboard objects are at their key code.
constexpr uint32_t AxisOffset(int axis) {
  return uint32_t(4 * axis);
}
constexpr uint32_t PovOffset(int pov) {
  return uint32_t(32 + 4 * pov);
}
constexpr uint32_t ButtonOffset(int button) {
  return uint32_t(48 + button);
}

struct ObjectInfo {
  uint32_t offset = 0;
  char name[kNameLength] = {};
};

enum class Result {
  kOk,
  kNotAcquired,  // the device is not acquired: acquire and read again
  kInputLost,    // the device lost its input (unplugged, focus lost)
  kFailed,
  kUnsupported,
};

// Force-feedback effects: a constant force along the X axis and a sine
// (periodic) vibration. Magnitudes in -10000..10000, period in microseconds.
enum class EffectKind { kConstantForce, kSine };

struct EffectParams {
  int32_t magnitude = 0;
  uint32_t periodUs = 100000;  // sine only
};

class Effect {
 public:
  virtual ~Effect() = default;  // unloads the effect
  // Starts playing; iterations 0 means until stopped.
  virtual Result Start(uint32_t iterations) = 0;
  virtual Result Stop() = 0;
  virtual Result SetParameters(const EffectParams& params) = 0;
  virtual bool IsPlaying() = 0;
};

class Device {
 public:
  virtual ~Device() = default;  // unacquires and releases the device

  virtual Result Acquire() = 0;
  virtual Result Unacquire() = 0;
  // Lets a polled device refresh its state before the read.
  virtual Result Poll() { return Result::kOk; }

  virtual Result GetKeyboardState(uint8_t (&keys)[256]) {
    (void)keys;
    return Result::kUnsupported;
  }
  virtual Result GetMouseState(MouseSample* state) {
    (void)state;
    return Result::kUnsupported;
  }
  virtual Result GetJoystickState(JoystickState* state) {
    (void)state;
    return Result::kUnsupported;
  }

  virtual DeviceCaps GetCapabilities() = 0;
  // Describes the object at `offset`; false when the device has none there.
  virtual bool GetObjectInfo(uint32_t offset, ObjectInfo* info) = 0;

  // Force feedback.
  virtual Result SetAutoCenter(bool on) {
    (void)on;
    return Result::kUnsupported;
  }
  virtual std::unique_ptr<Effect> CreateEffect(EffectKind kind, const EffectParams& params) {
    (void)kind;
    (void)params;
    return nullptr;
  }
};

constexpr int kMaxEnumeratedDevices = 64;

class InputSystem {
 public:
  virtual ~InputSystem() = default;
  // Fills `out` with the attached devices (keyboard, mouse, controllers);
  // returns their number, at most `max`.
  virtual int EnumDevices(DeviceInstance* out, int max) = 0;
  // Opens an enumerated device; null when it is gone.
  virtual std::unique_ptr<Device> CreateDevice(const Guid& instanceGuid) = 0;
};

// Opens the input system: the installed one when a test installed one, else
// the SDL backend. Null with `error` filled when it cannot be had.
InputSystem* OpenInputSystem(std::string* error);
// Closes a system from OpenInputSystem (an installed one stays with its owner).
void CloseInputSystem(InputSystem* system);
// Test hooks: OpenInputSystem returns `system` (not owned) until it is
// uninstalled with null; or it fails with `error` until that is cleared.
void InstallInputSystem(InputSystem* system);
void InstallInputSystemFailure(const std::string& error);

// Object names shared by the backends.
// Keyboard: the key's name; false for a code without a key.
bool GetKeyboardObjectInfo(uint32_t offset, ObjectInfo* info);

// Which objects a joystick has and, optionally, their names.
struct JoystickLayout {
  uint32_t axisMask = 0;                     // bit n: axis n exists
  uint32_t buttonMask = 0;                   // bit n: button n exists
  int povs = 0;                              // POVs 0..n-1 exist
  const char* const* axisNames = nullptr;    // kJoyAxes names, or null
  const char* const* buttonNames = nullptr;  // kJoyButtons names, or null
};
bool GetJoystickObjectInfo(const JoystickLayout& layout, uint32_t offset, ObjectInfo* info);
int CountBits(uint32_t mask);

// Small text helper: bounded copy that always terminates.
void CopyName(char* dst, size_t size, const char* src);

}  // namespace platform::input

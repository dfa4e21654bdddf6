#pragma once

#include <cstdint>
#include <memory>

#include "platform/input/input_system.h"

// Input devices and polling: the keyboard, the mouse and up to four input
// ports (the keyboard first, then game controllers), polled once per frame
// into one PlayerInput record per port. The bindings, their defaults, the
// mapping files and the binding capture are in frame/ctrl_mappings.h.

constexpr int kInputPorts = 4;
constexpr int kInputBindings = 32;

// One action binding of a port.
struct InputBinding {
  int16_t type = -1;   // -1 unbound, 0 key or button, 1 axis, 2 POV direction
  int16_t device = 0;  // 0 the keyboard (of port 0), 1 the port's own controller
  int16_t index = 0;   // key code; button 0-31; axis 0-7; POV direction 0 up, 1 right, 2 down, 3 left
  int16_t sign = 0;    // axis bindings of actions 6-31: 1 counts the negative side
  char name[32] = {};  // display name (BuildBindingNames)
};

// Binding roles: 0/1 steering left/right, 2 throttle, 3 brake, 4/5 value 3
// down/up, 6-31 the action bits (see kActionBitOfBinding).
enum BindingType : int16_t { kBindUnbound = -1, kBindButton = 0, kBindAxis = 1, kBindPov = 2 };

// The device of one input port.
struct InputDevice {
  std::unique_ptr<platform::input::Device> device;  // null: the port has no device
  platform::input::DeviceInstance instance;
  platform::input::DeviceCaps capabilities;
  int32_t kind = 0;             // 0 keyboard, 1 controller
  int32_t useMode = 0;          // "UseMode": 0 smoothed; otherwise axes act directly; 2 direct mode
  uint32_t presentObjects = 0;  // bits 0-15 buttons 0-15; bits 16-27 axes X..slider 1, POV 0-3
  int32_t buttonCount = 0;      // buttons among the first 16
  bool connected = false;       // the last state read succeeded
  InputBinding bindings[kInputBindings];
  int32_t deadZone = 0;             // "DeadZone", percent
  int32_t forceFeedbackWanted = 0;  // "UseFF"
  int32_t autoReverse = 0;          // "AutoRueck"
  bool forceFeedbackCapable = false;
  bool forceFeedbackActive = false;  // the effects exist and auto-centring is off
  std::unique_ptr<platform::input::Effect> constantForce;
  std::unique_ptr<platform::input::Effect> periodic;
  bool deferFlag = false;  // the constant force skips one poll after a rumble send
  float forceTarget = 0;   // written by race control, -1..1
  float previousForce = 0;
  float rumbleTarget = 0;  // written by race control, 0..1
  float previousRumble = 0;
  InputBinding workingBindings[kInputBindings];  // the copy the controls dialog edits
};
extern InputDevice InputDevices[kInputPorts];

// The ports the game plays with, filled from InputDevices at the second poll.
struct InputPort {
  InputDevice* device = nullptr;
  int32_t useMode = 0;
};
extern InputPort InputPorts[kInputPorts];
extern int32_t ActivePort;     // -1 none
extern int32_t PreferredPort;  // -1 none

struct MouseStateRecord {
  float x = 0, y = 0, wheel = 0;  // movement since the last poll
  uint32_t buttons = 0;           // bits 0-3: buttons 0-3
};
extern MouseStateRecord MouseState;
// The keyboard state of the last poll, indexed by key code (0x80 held).
extern uint8_t KeyState[256];
// The joystick state of each port's controller, cleared at every poll.
extern platform::input::JoystickState ControllerStates[kInputPorts];

// One player's input. Record 0 is a copy of the active port's record,
// records 1-4 belong to ports 0-3.
struct PlayerInputRecord {
  float steering = 0;  // -1 left .. +1 right; bindings 0 and 1
  float throttle = 0;  // 0..1; binding 2
  float brake = 0;     // 0..1; binding 3
  float value3 = 0;    // -1..+1; bindings 4 and 5
  // Words the poll does not write: the replay's shuttle axis and a spare.
  float shuttle = 0;
  uint32_t reserved0 = 0;
  uint32_t actions = 0;         // action bits of this poll
  uint32_t actionsChanged = 0;  // XOR the previous poll's actions
  // A second pair of action words (previous, current): not written by the
  // poll.
  uint32_t actions2Previous = 0;
  uint32_t actions2 = 0;
  uint32_t navigation = 0;           // navigation keys and POV directions
  uint32_t navigationChanged = 0;    // XOR the previous poll's navigation
  bool present = false;              // the port has a device that reads
  bool forceFeedbackActive = false;  // copy of the device's flag
  int32_t directMode = 0;            // 1 when the port's use mode is 2
  float extraValue = 0;              // keyboard Q/W value in port 0's record, else 0
  uint32_t reserved[7] = {};         // not written by the poll
};
extern PlayerInputRecord PlayerInput[1 + kInputPorts];

// Action bits set by the poll itself.
constexpr uint32_t kActionBitEscape = 1u << 18;
constexpr uint32_t kActionBitV = 1u << 11;
constexpr uint32_t kActionBitAnyButton = 1u << 30;
// The action bit of each binding, -1 for none.
extern const int8_t kActionBitOfBinding[kInputBindings];

// Navigation bits.
constexpr uint32_t kNavUp = 0x1, kNavDown = 0x2, kNavLeft = 0x4, kNavRight = 0x8;
constexpr uint32_t kNavPageUp = 0x10, kNavPageDown = 0x20, kNavHome = 0x40, kNavTab = 0x100,
                   kNavInsert = 0x200;

// GUI controller slot of port p (0 the keyboard's port, 1 to 3 the
// controllers'): slots 1 to 4. Slot 0 is the controller's shared focus,
// whose word the controller clears each frame; no port writes it.
constexpr int GuiSlotOfPort(int port) {
  return port + 1;
}

// What the poll reads and feeds above frame/: the race's frame step and
// cursor mode, the front end's map screen and the GUI controller's button
// words. The game fills these in at start-up; a hook left empty reads 0 or
// false, and the GUI gets no words.
struct InputHooks {
  float (*frameTime)() = nullptr;                            // FrameTime: the analog values ramp by it
  bool (*mouseCursorMode)() = nullptr;                       // MouseCursorMode: the typing keys do not drive
  bool (*mapScreenShown)() = nullptr;                        // the map screen keeps its navigation keys
  void (*setGuiButtons)(int slot, uint32_t word) = nullptr;  // the controller's current button word
};
extern InputHooks g_InputHooks;

// Creates the input system and the devices, then their bindings (defaults,
// then the mapping files). Without an input system the game runs without
// devices; the result says whether there is one.
bool InitInput();
// Releases effects, devices and the input system.
void ReleaseInput();
// Polls every device: pumps the window messages, reads the devices and, with
// readOnly false, fills the player records, the GUI controller's button words
// and drives force feedback. The binding capture polls read-only.
void PollInput(bool readOnly);
// The device-present word of a port (0..3): it has a device whose last read
// succeeded (a controller that is plugged in).
bool InputPortPresent(int port);
// Makes the port (0..3) the active and preferred port; a port without a
// device selects port 0; larger numbers are ignored.
void SelectInputPort(int port);
// Axis 0..7 of a controller state as -1 .. just below +1; 0 for another
// axis number.
float ReadAxis(const platform::input::JoystickState& state, int axis);

// POV directions (0 up, 1 right, 2 down, 3 left): the wide ranges of the
// driving controls (diagonals give two directions) and the strict ones of the
// menus and the binding capture (diagonals give none).
bool PovDirectionHeld(uint32_t pov, int direction);
int PovStrictDirection(uint32_t pov);  // -1 centred or between

// The input system InitInput opened (null without one).
platform::input::InputSystem* GetInputSystem();

/*
 * Turns raw keyboard, mouse and controller state into one input record per port, plus record 0,
 * which follows the active port. InitInput must succeed before polling starts. It gives a keyboard
 * the first device slot and controllers the following ones. Each PollInput then reads the devices
 * into the shared state arrays, builds the port records from the bindings and the previous
 * records, copies the active one and finally sends force feedback. The order matters, because
 * change bits, axis hysteresis and ramping all depend on what the previous full poll left in the
 * records. ReleaseInput gives the devices back.
 */
#include "frame/input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "frame/call_trace.h"
#include "frame/ctrl_mappings.h"
#include "frame/debug_log.h"
#include "frame/winmain.h"
#include "gui/controller_pc.h"
#include "platform/input/keys.h"

using namespace platform::input;

InputDevice InputDevices[kInputPorts];
// Empty after InitInput; the second PollInput attaches the devices. Until then every port record
// reports its port as not present. The use mode is copied at that moment, so changing it on the
// device later has no effect here.
InputPort InputPorts[kInputPorts];
int32_t ActivePort = -1;
int32_t PreferredPort = -1;
MouseStateRecord MouseState;
uint8_t KeyState[256];
JoystickState ControllerStates[kInputPorts];
// Record 0 is the active port's copy; port p owns record p + 1.
PlayerInputRecord PlayerInput[1 + kInputPorts];
// Each hook is tested before it is called here, so any of them may stay unset.
InputHooks g_InputHooks;

// Indexed by binding number, giving the bit in the action word, or -1 for a binding that sets no
// action here. Two bindings may share a bit: 8 and 29 both give bit 2, and either one sets it.
const int8_t kActionBitOfBinding[kInputBindings] = {
    -1, -1, -1, -1, -1, -1,                  // analog bindings 0-5
    18, 7,  2,  0,  1,  4,  3,  -1, -1, -1,  // 6-15
    6,  5,  23, 26, 24, 25, 27, 29, 28, -1,  // 16-25
    -1, -1, -1, 2,  -1, -1,                  // 26-31
};

namespace {

InputSystem* g_system = nullptr;
std::unique_ptr<Device> g_mouse;
// Polls since InitInput, stopping at 5; only the value 1 triggers anything.
int g_pollCount = 0;

constexpr float kAnalogRate = 8.0f;       // analog values move 8 per second
// The gap between the two thresholds stops flicker: an axis at 0.45 keeps an action on that was
// on, but does not switch it on.
constexpr float kAxisOnThreshold = 0.5f;  // an axis-bound action switches on above this
constexpr float kAxisOffThreshold = 0.4f;

// The keys of the typing block, cleared from the key state while the race
// shows the mouse cursor (so typing does not drive).
constexpr bool IsTypingKey(int code) {
  return (code >= 0x01 && code <= 0x0E) || (code >= 0x10 && code <= 0x1B) || (code >= 0x1E && code <= 0x27) ||
         code == 0x29 || (code >= 0x2B && code <= 0x35) || code == 0x37 || code == 0x39 || code == 0x3A ||
         (code >= 0x47 && code <= 0x53) || code == 0x8D || (code >= 0x91 && code <= 0x93) || code == 0x9C ||
         code == 0xB3 || code == 0xB5;
}

// Keys that the map screen uses for itself; binding 6 ignores them there.
constexpr bool IsNavigationKey(int code) {
  return code == kKeyUp || code == kKeyDown || code == kKeyLeft || code == kKeyRight || code == kKeyPrior ||
         code == kKeyNext || code == kKeyHome || code == kKeyTab || code == kKeyInsert;
}

bool KeyHeld(int code) {
  // The top bit of a key's byte means down. The range check lets an unset or odd binding index
  // read as not held instead of indexing outside the array.
  return code >= 0 && code < 256 && (KeyState[code] & 0x80);
}

bool ButtonHeld(const JoystickState& s, int button) {
  return button >= 0 && button < kJoyButtons && (s.buttons[button] & 0x80);
}

// Reads a device's state, acquiring it once again when it lost acquisition.
template <typename Read>
bool ReadWithReacquire(Device& device, bool pollAgain, Read read) {
  // There is only one retry, and only for a lost acquisition; any other failure is returned at
  // once. The callback can run twice, so it must not leave partial results behind after a failure.
  Result r = read();
  if (r == Result::kNotAcquired || r == Result::kInputLost) {
    if (device.Acquire() != Result::kOk) return false;
    if (pollAgain) device.Poll();
    r = read();
  }
  return r == Result::kOk;
}

// Is digital binding b held on port p's devices?
bool BindingHeld(const InputBinding& b, const JoystickState& pad, bool controllerPort) {
  // Keyboard bindings work on every port, including a controller's. Controller bindings need a
  // controller port. Axis bindings give false here, because the callers evaluate them themselves
  // with their own scaling or thresholds.
  if (b.device == 0) return b.type == kBindButton && KeyHeld(b.index);
  if (b.device != 1 || !controllerPort) return false;
  if (b.type == kBindButton) return ButtonHeld(pad, b.index);
  if (b.type == kBindPov) return PovDirectionHeld(pad.pov[0], b.index);
  return false;
}

// Refreshes the shared state arrays and each device's connected flag. A failed mouse read leaves
// the previous MouseState in place, while a failed keyboard read leaves all keys up.
void ReadDevices() {
  if (g_mouse) {
    platform::input::MouseSample m;
    if (ReadWithReacquire(*g_mouse, false, [&] { return g_mouse->GetMouseState(&m); })) {
      MouseState.x = float(m.x);
      MouseState.y = float(m.y);
      MouseState.wheel = float(m.z);
      MouseState.buttons = 0;
      for (int b = 0; b < 4; ++b)
        if (m.buttons[b] & 0x80) MouseState.buttons |= 1u << b;
    }
  }
  for (int p = 0; p < kInputPorts; ++p) {
    InputDevice& d = InputDevices[p];
    if (!d.device) {
      d.connected = false;
      continue;
    }
    Device& dev = *d.device;
    dev.Poll();
    if (d.kind == 0) {
      // Cleared before the read, so that a keyboard that cannot be read does not leave keys stuck
      // down.
      std::memset(KeyState, 0, sizeof KeyState);
      d.connected = ReadWithReacquire(dev, false, [&] {
        uint8_t keys[256];
        Result r = dev.GetKeyboardState(keys);
        if (r == Result::kOk) std::memcpy(KeyState, keys, sizeof KeyState);
        return r;
      });
      KeyState[0] = 0;  // key code 0 names no key and is never held
      if (g_InputHooks.mouseCursorMode && g_InputHooks.mouseCursorMode())
        for (int k = 0; k < 256; ++k)
          if (IsTypingKey(k)) KeyState[k] = 0;
    } else {
      d.connected = ReadWithReacquire(dev, true, [&] {
        JoystickState s;
        Result r = dev.GetJoystickState(&s);
        if (r == Result::kOk) ControllerStates[p] = s;
        return r;
      });
    }
  }
}

// Moves `stored` toward `raw` at the analog rate; steering drops to 0 first
// when it reverses.
float Ramp(float stored, float raw, bool isSteering) {
  // At 60 frames per second the step is about 0.133, so going from 0 to 1 takes an eighth of a
  // second. Steering at -0.5 with a target of 1 restarts from 0 and gives about 0.133. Without a
  // frameTime hook the step is 0 and the value stays where it is, apart from the reset on
  // reversal.
  float step = (g_InputHooks.frameTime ? g_InputHooks.frameTime() : 0.0f) * kAnalogRate;
  if (isSteering && ((raw > 0 && stored < 0) || (raw < 0 && stored > 0))) stored = 0;
  float diff = raw - stored;
  // Landing exactly on the target when it is nearer than one step prevents overshoot and jitter
  // around it.
  if (std::fabs(diff) < step) return raw;
  return stored + (diff > 0 ? step : -step);
}

// The dead zone is a percentage. What lies beyond it is stretched so that full deflection still
// gives 1: with 20, an input of 0.6 becomes (0.6 - 0.2) / 0.8 = 0.5, and 0.1 becomes 0. The cap at
// 99 keeps the divisor above zero.
float ApplyDeadZone(float v, int32_t deadZone) {
  if (deadZone <= 0) return v;
  float d = float(std::min(deadZone, 99)) / 100.0f;
  if (v >= 0) return std::max(0.0f, (v - d) / (1 - d));
  return std::min(0.0f, (v + d) / (1 - d));
}

uint32_t KeyboardGuiWord() {
  struct KeyButton {
    uint8_t key;
    uint32_t bits;
  };
  using namespace QorGui;
  static constexpr KeyButton kMap[] = {
      {kKeyUp, ButtonBit(kButtonUp)},
      {kKeyDown, ButtonBit(kButtonDown)},
      {kKeyLeft, ButtonBit(kButtonLeft)},
      {kKeyRight, ButtonBit(kButtonRight)},
      {kKeySpace, ButtonBit(kButtonSpace) | ButtonBit(kButtonConfirm)},
      {kKeyReturn, ButtonBit(kButtonConfirm)},
      {kKeyEscape, ButtonBit(kButtonBack)},
      {kKeyBack, ButtonBit(kButtonBack)},
      {kKeyX, ButtonBit(kButtonExtra1)},
      {kKeyZ, ButtonBit(kButtonExtra2)},
      {kKeyY, ButtonBit(kButtonExtra2)},
      {kKeyDelete, ButtonBit(kButtonDelete)},
      {kKeyEnd, ButtonBit(kButtonEnd)},
      {kKeyHome, ButtonBit(kButtonHome)},
  };
  uint32_t word = 0;
  // Bits are combined, so several keys may map to one button and one key, such as space, may press
  // two.
  for (const KeyButton& kb : kMap)
    if (KeyHeld(kb.key)) word |= kb.bits;
  return word;
}

uint32_t ControllerGuiWord(const JoystickState& pad) {
  using namespace QorGui;
  uint32_t word = 0;
  // The strict test gives at most one direction, so the menus never get two at once; an exact
  // diagonal gives none.
  switch (PovStrictDirection(pad.pov[0])) {
    case 0:
      word |= ButtonBit(kButtonUp);
      break;
    case 1:
      word |= ButtonBit(kButtonRight);
      break;
    case 2:
      word |= ButtonBit(kButtonDown);
      break;
    case 3:
      word |= ButtonBit(kButtonLeft);
      break;
    default:
      break;
  }
  if (ButtonHeld(pad, 0)) word |= ButtonBit(kButtonConfirm);
  if (ButtonHeld(pad, 1)) word |= ButtonBit(kButtonBack);
  return word;
}

void SetGuiWord(int slot, uint32_t word) {
  if (g_InputHooks.setGuiButtons) g_InputHooks.setGuiButtons(slot, word);
}

// Analog bindings 0-5 into the four raw values; a key, button or POV source
// marks its value digital.
void ReadAnalogSources(const InputBinding* b, const JoystickState& pad, bool controllerPort, float raw[4],
                       bool digital[4]) {
  // Adds to raw, which the caller must have zeroed: 0 steering, 1 throttle, 2 brake, 3 the fourth
  // value. A digital flag covers the whole value and is set even while the key is up, so a value
  // bound to both an axis and a key is treated as digital.
  auto sameAxis = [&](int i, int j) {
    return b[i].type == kBindAxis && b[j].type == kBindAxis && b[i].index == b[j].index;
  };
  auto axis = [&](const InputBinding& x) { return controllerPort ? ReadAxis(pad, x.index) : 0.0f; };
  for (int i = 0; i < 6; ++i) {
    const InputBinding& x = b[i];
    if (x.type < 0) continue;
    int value = i / 2;  // 0 steering, 1 throttle/brake pair, 2 value 3
    if (x.type == kBindAxis) {
      if (x.device != 1) continue;
      float a = axis(x);
      if (i < 2 || i >= 4) {
        // When both bindings of a pair name the same axis, each adds half, so the sum is the axis
        // value once and not twice.
        float weight = sameAxis(value * 2, value * 2 + 1) ? 0.5f : 1.0f;
        raw[i < 2 ? 0 : 3] += a * weight;
      } else if (!sameAxis(2, 3)) {
        // With separate pedal axes, -1 gives 1, the midpoint gives 0.5 and +1 gives 0.
        raw[i == 2 ? 1 : 2] += 0.5f - 0.5f * a;  // a pedal resting at +1 reads 0
      } else if (i == 2) {
        // One axis for both pedals: its negative side is the throttle, its
        // positive side the brake.
        if (a <= 0)
          raw[1] -= a;
        else
          raw[2] += a;
      }
      continue;
    }
    float held = BindingHeld(x, pad, controllerPort) ? 1.0f : 0.0f;
    switch (i) {
      case 0:
        raw[0] -= held;
        digital[0] = true;
        break;
      case 1:
        raw[0] += held;
        digital[0] = true;
        break;
      case 2:
        raw[1] += held;
        digital[1] = true;
        break;
      case 3:
        raw[2] += held;
        digital[2] = true;
        break;
      case 4:
        raw[3] -= held;
        digital[3] = true;
        break;
      case 5:
        raw[3] += held;
        digital[3] = true;
        break;
    }
  }
}

uint32_t ReadActionBits(const InputBinding* b, const JoystickState& pad, bool controllerPort,
                        uint32_t previous) {
  // The previous action word is needed to choose the axis threshold. It is looked up by action
  // bit, so bindings that share a bit also share that state.
  bool mapScreen = g_InputHooks.mapScreenShown && g_InputHooks.mapScreenShown();
  uint32_t actions = 0;
  for (int i = 6; i < kInputBindings; ++i) {
    const InputBinding& x = b[i];
    int bit = kActionBitOfBinding[i];
    if (bit < 0 || x.type < 0) continue;
    uint32_t mask = 1u << bit;
    bool held = false;
    if (x.device == 0) {
      held = x.type == kBindButton && KeyHeld(x.index) && !(i == 6 && mapScreen && IsNavigationKey(x.index));
    } else if (x.type == kBindAxis) {
      if (controllerPort && x.device == 1) {
        float a = ReadAxis(pad, x.index);
        // A set sign selects the negative half of the axis: -0.6 becomes 0.6, which passes the
        // switch-on threshold.
        if (x.sign) a = -a;
        held = a > ((previous & mask) ? kAxisOffThreshold : kAxisOnThreshold);
      }
    } else {
      held = BindingHeld(x, pad, controllerPort);
    }
    if (held) actions |= mask;
  }
  return actions;
}

uint32_t KeyboardNavigation() {
  uint32_t nav = 0;
  if (KeyHeld(kKeyUp)) nav |= kNavUp;
  if (KeyHeld(kKeyDown)) nav |= kNavDown;
  if (KeyHeld(kKeyLeft)) nav |= kNavLeft;
  if (KeyHeld(kKeyRight)) nav |= kNavRight;
  if (KeyHeld(kKeyPrior)) nav |= kNavPageUp;
  if (KeyHeld(kKeyNext)) nav |= kNavPageDown;
  if (KeyHeld(kKeyHome)) nav |= kNavHome;
  if (KeyHeld(kKeyTab)) nav |= kNavTab;
  if (KeyHeld(kKeyInsert)) nav |= kNavInsert;
  return nav;
}

void UpdatePortRecord(int p) {
  PlayerInputRecord& rec = PlayerInput[p + 1];
  // Saved before the words are cleared, because both the change bits and the axis hysteresis
  // compare with the previous poll.
  uint32_t previousActions = rec.actions;
  uint32_t previousNavigation = rec.navigation;
  rec.actions = 0;
  rec.navigation = 0;
  InputDevice* d = InputPorts[p].device;
  // Force feedback is driven after the records are built, so this shows the state left by the
  // previous poll.
  rec.forceFeedbackActive = d && d->forceFeedbackActive;
  if (!d || !d->device || !d->connected) {
    // No device, or one that cannot be read (unplugged): the record reports
    // the port lost, so race control can ask for the controller, and holds
    // no pedal or steering from before.
    rec.present = false;
    rec.steering = rec.throttle = rec.brake = rec.value3 = rec.extraValue = 0;
    // The action word is now 0, so the changed bits are exactly those held before. Listeners see
    // one release for each, and the next poll reports no change.
    rec.actionsChanged = previousActions;
    rec.navigationChanged = previousNavigation;
    if (d && d->kind == 1) SetGuiWord(GuiSlotOfPort(p), 0);  // no button stays held in the menus
    return;
  }
  int32_t useMode = InputPorts[p].useMode;
  rec.present = true;
  // Only use mode 2 sets directMode, but any mode other than 0 lets analog values skip the ramp
  // below.
  rec.directMode = useMode == 2 ? 1 : 0;

  const JoystickState& pad = ControllerStates[p];
  bool controllerPort = d->kind == 1;
  float raw[4] = {0, 0, 0, 0};
  bool digital[4] = {false, false, false, false};
  ReadAnalogSources(d->bindings, pad, controllerPort, raw, digital);

  rec.actions = ReadActionBits(d->bindings, pad, controllerPort, previousActions);
  if (controllerPort)
    for (int b = 0; b < 16; ++b)
      if (ButtonHeld(pad, b)) rec.actions |= kActionBitAnyButton;

  // Keyboard navigation, escape and V go into the record of every connected port, not just the
  // keyboard's.
  rec.navigation |= KeyboardNavigation();
  if (KeyHeld(kKeyEscape)) rec.actions |= kActionBitEscape;
  if (KeyHeld(kKeyV)) rec.actions |= kActionBitV;

  rec.extraValue = 0;
  if (p == 0) {
    // With both keys held, the second test wins and the value is -0.7.
    if (KeyHeld(kKeyQ)) rec.extraValue = 0.7f;
    if (KeyHeld(kKeyW)) rec.extraValue = -0.7f;
    SetGuiWord(GuiSlotOfPort(0), KeyboardGuiWord());
  }
  if (controllerPort) {
    // The directions overlap at their ends, so a hat at 4500 sets both up and right.
    for (int dir = 0; dir < 4; ++dir) {
      static constexpr uint32_t kPovNav[4] = {kNavUp, kNavRight, kNavDown, kNavLeft};
      if (PovDirectionHeld(pad.pov[0], dir)) rec.navigation |= kPovNav[dir];
    }
    SetGuiWord(GuiSlotOfPort(p), ControllerGuiWord(pad));
  }

  // These still hold the previous poll's values, which is where the ramp continues from; clearing
  // them earlier would restart it on every poll.
  float* stored[4] = {&rec.steering, &rec.throttle, &rec.brake, &rec.value3};
  for (int v = 0; v < 4; ++v) {
    float target = raw[v];
    // Key, button and hat sources skip the dead zone and always ramp. Pure axis values pass the
    // dead zone, then go straight in unless the use mode is 0, where they ramp too.
    if (!digital[v]) {
      target = ApplyDeadZone(target, d->deadZone);
      if (useMode != 0) {
        *stored[v] = target;
        continue;
      }
    }
    *stored[v] = Ramp(*stored[v], target, v == 0);
  }

  // A bit is set where the state differs from the previous poll, for press and release alike: 0101
  // followed by 0110 gives 0011.
  rec.actionsChanged = rec.actions ^ previousActions;
  rec.navigationChanged = rec.navigation ^ previousNavigation;
}

void UpdateActiveRecord() {
  PlayerInputRecord& rec = PlayerInput[0];
  if (ActivePort >= 0) {
    // Copies the whole record, change bits included, so the port records must be updated first.
    rec = PlayerInput[ActivePort + 1];
    return;
  }
  rec.actions = 0;
  rec.actionsChanged = 0;
  rec.steering = rec.throttle = rec.brake = 0;
  rec.present = false;
  rec.forceFeedbackActive = false;
}

void StopForceFeedback(InputDevice& d) {
  // DirectInput does not accept a change of auto-centering on an acquired device, hence the
  // release and reacquire around it.
  d.device->Unacquire();
  d.device->SetAutoCenter(true);
  d.device->Acquire();
  d.constantForce.reset();
  d.periodic.reset();
  d.forceFeedbackActive = false;
}

void StartForceFeedback(InputDevice& d) {
  d.device->Unacquire();
  d.device->SetAutoCenter(false);
  d.device->Acquire();
  EffectParams params;  // magnitude 0; the sine's period 100 ms
  if (!d.constantForce) {
    d.constantForce = d.device->CreateEffect(EffectKind::kConstantForce, params);
    if (d.constantForce)
      d.constantForce->Start(0);
    else
      d.forceFeedbackWanted = 0;  // the next poll takes force feedback down again
  }
  // The sine effect is optional: without it, rumble is skipped and the force still works. It is
  // first started when a rumble above 0 is sent.
  if (!d.periodic) d.periodic = d.device->CreateEffect(EffectKind::kSine, params);
  d.forceFeedbackActive = true;
  // Targets set before the start are dropped, so the device begins at rest.
  d.forceTarget = d.previousForce = 0;
  d.rumbleTarget = d.previousRumble = 0;
}

// Sends the force target (the mean of this and the previous step) and the
// rumble. To keep to one effect update per poll, a rumble change in a poll
// that sent the force is held back and the force skips the next poll.
void UpdateForceFeedback(InputDevice& d) {
  bool forceSent = false;
  if (d.constantForce) {
    if (!d.constantForce->IsPlaying()) d.constantForce->Start(0);
    float target = std::clamp(d.forceTarget, -1.0f, 1.0f);
    EffectParams params;
    // Half the sum times 10000: going from 0 to a full target of 1 sends 5000 in this poll and
    // 10000 in the next.
    params.magnitude = int32_t((target + d.previousForce) * 5000.0f);
    // Updated even when the send is skipped, so the next mean uses the latest target.
    d.previousForce = target;
    if (d.deferFlag) {
      d.deferFlag = false;
    } else {
      d.constantForce->SetParameters(params);
      forceSent = true;
    }
  }
  float rumble = std::clamp(d.rumbleTarget, 0.0f, 1.0f);
  // Compared after clamping, so an unchanged or equally out-of-range rumble causes no device call.
  if (rumble == d.previousRumble || !d.periodic) return;
  if (rumble > 0) {
    if (forceSent) {
      // previousRumble keeps its old value, so the next poll still sees the change. That poll
      // clears the flag, skips the force and sends the rumble.
      d.deferFlag = true;  // sent next poll, when the force stays quiet
      return;
    }
    if (!d.periodic->IsPlaying()) d.periodic->Start(0);
    EffectParams params;
    params.magnitude = int32_t(rumble * 10000.0f);
    d.periodic->SetParameters(params);
  } else {
    d.periodic->Stop();
  }
  d.previousRumble = rumble;
}

void DriveForceFeedback() {
  // Compares what is wanted with what is active. A poll either starts, stops or updates a device,
  // so the first force goes out one poll after the start.
  for (InputDevice& d : InputDevices) {
    if (!d.device) continue;
    if (!d.forceFeedbackWanted) {
      if (d.forceFeedbackActive) StopForceFeedback(d);
      continue;
    }
    if (!d.forceFeedbackActive) {
      StartForceFeedback(d);
      continue;
    }
    UpdateForceFeedback(d);
  }
}

bool PortHasDevice(int p) {
  // Tests attachment, not connection: an unplugged controller keeps its port, so the active port
  // stays selected and reports itself as not present. Port -1 is valid input and gives false.
  return p >= 0 && p < kInputPorts && InputPorts[p].device;
}

char* FormatGuidText(const Guid& g, char (&buf)[64]) {
  // The text lives in the caller's buffer and is overwritten by the next call with the same one.
  FormatGuid(g, buf, sizeof buf);
  return buf;
}

}  // namespace

float ReadAxis(const JoystickState& state, int axis) {
  // An index outside the axes reads as centered. Otherwise 0 gives -1, 32768 gives 0 and 65535
  // gives just under 1.
  if (axis < 0 || axis >= kJoyAxes) return 0.0f;
  return float(state.axes[axis] - 32768) / 32768.0f;
}

bool PovDirectionHeld(uint32_t pov, int direction) {
  // Angles are in hundredths of a degree, clockwise from up, and a low word of 0xFFFF means
  // centered. The ranges include both ends, so 4500 counts as both up and right.
  if ((pov & 0xFFFF) == 0xFFFF) return false;
  switch (direction) {
    case 0:
      return pov >= 31500 || pov <= 4500;
    case 1:
      return pov >= 4500 && pov <= 13500;
    case 2:
      return pov >= 13500 && pov <= 22500;
    case 3:
      return pov >= 22500 && pov <= 31500;
    default:
      return false;
  }
}

int PovStrictDirection(uint32_t pov) {
  // Unlike PovDirectionHeld, the exact diagonals 4500, 13500, 22500 and 31500 belong to no
  // direction and give -1.
  if ((pov & 0xFFFF) == 0xFFFF) return -1;
  if (pov > 31500 || pov < 4500) return 0;
  if (pov >= 4501 && pov <= 13499) return 1;
  if (pov >= 13501 && pov <= 22499) return 2;
  if (pov >= 22501 && pov <= 31499) return 3;
  return -1;
}

InputSystem* GetInputSystem() {
  // Null before InitInput, after ReleaseInput and when opening failed.
  return g_system;
}

bool InitInput() {
  RecordSubsystemCall("InitInput");
  // Must come before the resets below, which would otherwise drop the old devices without
  // unacquiring them or closing their system.
  if (g_system) ReleaseInput();  // a run that did not release its input
  for (InputDevice& d : InputDevices) d = InputDevice{};
  for (PlayerInputRecord& r : PlayerInput) r = PlayerInputRecord{};
  for (InputPort& p : InputPorts) p = InputPort{};
  ActivePort = PreferredPort = -1;
  g_pollCount = 0;
  g_mouse.reset();
  MouseState = MouseStateRecord{};
  std::memset(KeyState, 0, sizeof KeyState);

  std::string error;
  g_system = OpenInputSystem(&error);
  if (!g_system) {
    DebugLog("DirectInput8Create(): %s\n", error.c_str());
    return false;
  }

  static DeviceInstance table[kMaxEnumeratedDevices];
  int count = g_system->EnumDevices(table, kMaxEnumeratedDevices);
  int nextPort = 0;
  bool keyboardTaken = false;
  char guidText[64];
  // Keyboards are placed in this first pass and controllers in the second, so a keyboard gets the
  // first slot wherever it stands in the enumeration.
  for (int i = 0; i < count; ++i) {
    const DeviceInstance& inst = table[i];
    DebugLog("DiDevice #%i: %s (0x%04x) %s\n", i, inst.instanceName, inst.devType,
             FormatGuidText(inst.instanceGuid, guidText));
    uint32_t type = DevTypeOf(inst.devType);
    if (type == kDevTypeMouse && !g_mouse) {
      g_mouse = g_system->CreateDevice(inst.instanceGuid);
      if (g_mouse) g_mouse->Acquire();
    } else if (type == kDevTypeKeyboard && !keyboardTaken && nextPort < kInputPorts) {
      auto dev = g_system->CreateDevice(inst.instanceGuid);
      if (!dev) continue;
      // Set only once the device exists, so when one keyboard cannot be created the next one
      // listed is tried. The mouse works the same way through g_mouse.
      keyboardTaken = true;
      InputDevice& d = InputDevices[nextPort++];
      d.device = std::move(dev);
      d.device->Acquire();
      d.kind = 0;
      d.instance = inst;
      d.capabilities = d.device->GetCapabilities();
    }
  }
  for (int i = 0; i < count && nextPort < kInputPorts; ++i) {
    const DeviceInstance& inst = table[i];
    uint32_t type = DevTypeOf(inst.devType);
    if (type < kDevTypeJoystick || type > kDevTypeFirstPerson) continue;
    auto dev = g_system->CreateDevice(inst.instanceGuid);
    // A controller that cannot be created uses up no port.
    if (!dev) continue;
    InputDevice& d = InputDevices[nextPort++];
    d.device = std::move(dev);
    d.device->Acquire();
    d.kind = 1;
    d.instance = inst;
    d.capabilities = d.device->GetCapabilities();
    d.forceFeedbackCapable = (d.capabilities.flags & kCapsForceFeedback) != 0;
  }
  for (InputDevice& d : InputDevices) {
    if (!d.device) continue;
    // Assumed until the first read, which sets the real state.
    d.connected = true;
    d.useMode = 0;
  }
  for (int p = 0; p < kInputPorts; ++p) {
    if (!InputDevices[p].device) continue;
    // Defaults go in first, so that they cannot replace what LoadCtrlMappings sets.
    CreateDeviceDefaults(InputDevices[p]);
    LoadCtrlMappings(p);
  }
  for (int p = 0; p < kInputPorts; ++p)
    if (InputDevices[p].device) DebugLog("Port #%i: %s\n", p + 1, InputDevices[p].instance.productName);
  for (InputPort& p : InputPorts) p = InputPort{};
  KeyboardMessages.KeyReleased = false;
  KeyboardMessages.KeyEvent = false;
  // Having no devices at all is still a success; only a failure to open the input system gives
  // false.
  return true;
}

void ReleaseInput() {
  RecordSubsystemCall("ReleaseInput");
  if (g_mouse) g_mouse->Unacquire();
  g_mouse.reset();
  // Effects go before their device, and devices before the system that created them. The player
  // records and key state keep their last values until the next InitInput.
  for (InputDevice& d : InputDevices) {
    d.constantForce.reset();
    d.periodic.reset();
    d.forceFeedbackActive = false;
    if (d.device) d.device->Unacquire();
    d.device.reset();
    d.connected = false;
  }
  for (InputPort& p : InputPorts) p = InputPort{};
  ActivePort = PreferredPort = -1;
  CloseInputSystem(g_system);
  g_system = nullptr;
}

void PollInput(bool readOnly) {
  for (JoystickState& s : ControllerStates) s = JoystickState{};
  // True on the second poll after InitInput only.
  if (g_pollCount == 1) {
    for (int p = 0; p < kInputPorts; ++p) {
      InputDevice& d = InputDevices[p];
      InputPorts[p] = d.device ? InputPort{&d, d.useMode} : InputPort{};
    }
  }
  if (g_pollCount < 5) ++g_pollCount;

  // Cleared just before pumping, so nothing from an earlier poll remains.
  KeyboardMessages = KeyboardMessagesRecord{};
  while (PumpOneMessage()) {
  }

  // Runs after the ports are attached and before the records are copied. A port selected right
  // after InitInput drops to -1 on the first poll, as no port is attached yet, and returns through
  // PreferredPort on the second.
  if (!PortHasDevice(ActivePort)) ActivePort = PortHasDevice(PreferredPort) ? PreferredPort : -1;

  ReadDevices();
  // A read-only poll refreshes device state but leaves records and force feedback alone, so the
  // next full poll still reports every change since the last full one.
  if (readOnly) return;

  for (int p = 0; p < kInputPorts; ++p) UpdatePortRecord(p);
  UpdateActiveRecord();
  DriveForceFeedback();
}

bool InputPortPresent(int port) {
  if (port < 0 || port >= kInputPorts) return false;
  // Looks at the device itself, so it can be true before the ports are attached.
  const InputDevice& d = InputDevices[port];
  return d.device && d.connected;
}

void SelectInputPort(int port) {
  if (port < 0 || port >= kInputPorts) return;
  // A port without a device falls back to port 0, which is not itself checked.
  if (!InputDevices[port].device) port = 0;
  ActivePort = PreferredPort = port;
  // Shows the player as present at once; the next full poll replaces it with the port's real
  // state.
  PlayerInput[0].present = true;
}
